// The preferences controller over a real preference store: loading, the
// ordered update chain, refused arguments, the special rules of single
// operations, save and load failures, the single-field views and the
// record as QML sees it.

#include "features/preferences/application/player_preferences_providers.h"
#include "features/preferences/domain/preference_argument_error.h"

#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

using namespace moravine;
using moravine::test::awaitTask;

namespace {

// The stored repository, with a gate that holds loads back, a number of
// loads to fail, and counters.
class ObservedRepository : public PlayerPreferencesRepository {
public:
    explicit ObservedRepository(std::shared_ptr<PreferenceStore> store) : _inner(std::move(store)) {}

    // The call is counted on entry, before the gate and before the failure check, so a load that
    // is held back or made to fail still shows up in `loads`.
    QCoro::Task<PlayerPreferences> load() override {
        ++loads;
        if (gate) {
            // The local copy keeps the completer alive while this coroutine is suspended, even if
            // the test assigns another gate in the meantime.
            auto waitFor = gate;
            co_await waitFor->future();
        }
        // The failure comes after the gate, so a load can be held first and then fail. The number
        // counts down: with 1, the first load throws and the second reaches the real repository.
        if (failingLoads > 0) {
            --failingLoads;
            throw std::runtime_error("store unavailable");
        }
        co_return co_await _inner.load();
    }

    QCoro::Task<void> save(PlayerPreferences preferences) override {
        // Counted before the write is tried, so a save that throws is counted as well.
        ++saves;
        co_await _inner.save(std::move(preferences));
    }

    // Null lets loads pass straight through. A test sets it before its first call of controller(),
    // because creating the controller already starts the load.
    std::shared_ptr<Completer<void>> gate;
    int failingLoads = 0;
    int loads = 0;
    int saves = 0;

private:
    // The real repository does the work, so what the tests save ends up in a file that stored()
    // can read back.
    StoredPlayerPreferencesRepository _inner;
};

}  // namespace

namespace moravine {
// Lets QCOMPARE print the section names when two sets differ. It stands in the namespace of the
// type because Qt Test finds such overloads by argument-dependent lookup, and the returned buffer
// is freed by Qt Test.
char *toString(const PlayerInfoSectionSet &sections) { return QTest::toString(sections.names().join(u',')); }
}  // namespace moravine

namespace {

using Call = std::function<QCoro::Task<void>(PlayerPreferencesController &)>;

}  // namespace

// Qt Test data columns need a type known to the meta-type system, and std::function is not one by
// itself. The macro has to stand at global scope, which is why the anonymous namespace is closed
// before it.
Q_DECLARE_METATYPE(Call)

class PlayerPreferencesControllerTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    // Set anew by init() for each test, and used by stored() to open the same file a second time.
    QString _path;
    // The store behind the controller's repository. Some tests also write through it before the
    // controller exists, to start from a file that is already filled.
    std::shared_ptr<PreferenceStore> _store;
    std::shared_ptr<ObservedRepository> _repository;
    // Holds the overrides of one test. Tests then read through ProviderContainer::instance(), so
    // the scope has to stay alive until the test function is over.
    std::unique_ptr<ProviderScope> _scope;

    // The first read in a test builds the controller and starts loading at once. Stored data, the
    // gate and the number of failing loads must therefore be set up before it.
    std::shared_ptr<PlayerPreferencesController> controller() {
        return ProviderContainer::instance().read(playerPreferencesProvider);
    }
    // Opens a second store on the same file, so the result is what was really written and not what
    // the controller or `_store` holds in memory. It also goes round the observed repository and
    // leaves its counters alone.
    PlayerPreferences stored() {
        StoredPlayerPreferencesRepository fresh(std::make_shared<PreferenceStore>(_path));
        return awaitTask(fresh.load());
    }
    void run(QCoro::Task<void> task) { awaitTask(std::move(task)); }

private slots:
    void init() {
        // Each test function gets its own directory, which one of the tests moves away and back
        // without disturbing the others.
        _path = _tmp.filePath(QStringLiteral("%1/preferences.json").arg(QTest::currentTestFunction()));
        QDir().mkpath(QFileInfo(_path).absolutePath());
        // The rows of a data-driven test share one function name and so one path. Without the
        // removal, a row would start with the volume saved by the row before it.
        QFile::remove(_path);
        _store = std::make_shared<PreferenceStore>(_path);
        _repository = std::make_shared<ObservedRepository>(_store);
        _scope = std::make_unique<ProviderScope>();
        // Both overrides must be in place before anything reads the controller, since it starts to
        // load from the repository as soon as it is created.
        _scope->container().overrideWithValue(preferenceStoreProvider, _store);
        _scope->container().overrideWithValue<PlayerPreferencesRepository>(playerPreferencesRepositoryProvider,
                                                                           _repository);
    }
    // init() creates its new scope before the assignment would destroy the old one, so without
    // this reset two scopes would exist at the same time.
    void cleanup() { _scope.reset(); }

    void loadsDefaultsFromAnEmptyStore() {
        auto c = controller();
        QCOMPARE(awaitTask(c->loadedRecord()), PlayerPreferences());
        // Reading the record leaves the published one whole.
        QCOMPARE(awaitTask(c->loadedRecord()), PlayerPreferences());
        QCOMPARE(*c->record(), PlayerPreferences());
        QVERIFY(!c->isLoading());
        QVERIFY(!c->hasError());
        // Falling back to the defaults is not a change: nothing is saved and the file is not even
        // created.
        QCOMPARE(_repository->saves, 0);
        QVERIFY(!QFile::exists(_path));
        QCOMPARE(ProviderContainer::instance().read(playerPreferencesControllerProvider), c);
    }

    void refusedArguments_data() {
        QTest::addColumn<Call>("call");
        QTest::addColumn<bool>("isRange");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<QVariant>("end");
        const QString fontSteps = QStringLiteral("must be a 14.0–36.0 value in 2.0 point steps");
        // An invalid variant stands for an error that carries no bounds, as with the stepped font
        // sizes and the split alignment.
        const QVariant none;
        // The colour limits are 64-bit values because 0xFFFFFFFF, that is 4294967295, does not fit
        // into an int.
        const QVariant argbEnd = QVariant::fromValue(qint64(0xFFFFFFFF));
        const QVariant zero = QVariant::fromValue(qint64(0));
        auto row = [](const char *tag, Call call, bool isRange, QString message, QVariant start, QVariant end) {
            QTest::newRow(tag) << call << isRange << message << start << end;
        };
        row("desktop opacity 1.5", [](auto &c) { return c.setDesktopLyricsBackgroundOpacity(1.5); }, true,
            QStringLiteral("Not in inclusive range 0..1"), 0, 1);
        // Every ordered comparison with NaN is false, so a check written as "below 0 or above 1"
        // would let it through. This row pins that it is refused.
        row("desktop opacity NaN", [](auto &c) { return c.setDesktopLyricsBackgroundOpacity(std::nan("")); }, true,
            QStringLiteral("Not in inclusive range 0..1"), 0, 1);
        row("rail opacity -0.1", [](auto &c) { return c.setInitialRailBackgroundOpacity(-0.1); }, true,
            QStringLiteral("Not in inclusive range 0..1"), 0, 1);
        // 0x100000000 is 4294967296, exactly one above the largest accepted colour.
        row("lyrics colour too large", [](auto &c) { return c.setLyricsColorArgb(0x100000000); }, true,
            QStringLiteral("Not in inclusive range 0..4294967295"), zero, argbEnd);
        row("lyrics colour -1", [](auto &c) { return c.setLyricsColorArgb(-1); }, true,
            QStringLiteral("Not in inclusive range 0..4294967295"), zero, argbEnd);
        row("in-app colour -1", [](auto &c) { return c.setInAppLyricsColorArgb(-1); }, true,
            QStringLiteral("Not in inclusive range 0..4294967295"), zero, argbEnd);
        row("in-app word colour", [](auto &c) { return c.setInAppWordLyricsColorArgb(-2); }, true,
            QStringLiteral("Not in inclusive range 0..4294967295"), zero, argbEnd);
        // The low 32 bits are all set, so cutting the number down to 32 bits before the check
        // would turn it into the valid 0xFFFFFFFF.
        row("desktop word colour", [](auto &c) { return c.setDesktopWordLyricsColorArgb(0x1FFFFFFFF); }, true,
            QStringLiteral("Not in inclusive range 0..4294967295"), zero, argbEnd);
        row("taskbar colour", [](auto &c) { return c.setTaskbarLyricsColorArgb(-1); }, true,
            QStringLiteral("Not in inclusive range 0..4294967295"), zero, argbEnd);
        // 15 lies inside 14 to 36 but between two steps, while the 38 of the next row is on a step
        // but past the end. Together they cover both halves of the rule.
        row("in-app size 15", [](auto &c) { return c.setInAppLyricsFontSize(15); }, true, fontSteps, none, none);
        row("desktop size 38", [](auto &c) { return c.setDesktopLyricsFontSize(38); }, true, fontSteps, none, none);
        // Here the value is a known one that this setting does not support, so the plain argument
        // error is expected and not the range error. The desktop setting accepts the same value.
        row("in-app split", [](auto &c) { return c.setInAppLyricsAlignment(LyricsAlignment::split); }, false,
            QStringLiteral("split alignment is only supported for desktop lyrics"), none, none);
        // 0 and 4 are the whole numbers next to the accepted range of 1 to 3 on either side.
        row("line count 0", [](auto &c) { return c.setInAppLyricsLineCount(0); }, true,
            QStringLiteral("Not in inclusive range 1..3"), 1, 3);
        row("line count 4", [](auto &c) { return c.setInAppLyricsLineCount(4); }, true,
            QStringLiteral("Not in inclusive range 1..3"), 1, 3);
        // Half a point over the upper limit; 24 itself is accepted, as acceptedBoundaryValues()
        // shows.
        row("taskbar size 24.5", [](auto &c) { return c.setTaskbarLyricsFontSize(24.5); }, true,
            QStringLiteral("Taskbar lyrics font size must be between 10.0 and 24.0."), none, none);
    }
    void refusedArguments() {
        QFETCH(Call, call);
        QFETCH(bool, isRange);
        QFETCH(QString, message);
        QFETCH(QVariant, start);
        QFETCH(QVariant, end);
        // Hold the chain with a pending update (behind a pending load): a
        // refused call must not wait behind it.
        _repository->gate = std::make_shared<Completer<void>>();
        auto c = controller();
        QVERIFY(c->isLoading());
        // This update waits for the gated load, so the chain stays occupied until the gate is
        // opened below.
        auto pending = c->setMusicVolume(10);
        auto refused = call(*c);
        // The task is finished as soon as the call returns, while the update queued before it is
        // still waiting. The argument check thus happens outside the chain.
        QVERIFY(refused.isReady());
        QVERIFY(!pending.isReady());
        try {
            awaitTask(std::move(refused));
            QFAIL("the call was accepted");
        } catch (const PreferenceRangeError &e) {
            // The row says which of the two handlers must be reached, so an error of the wrong
            // kind fails here even when its message is right. The range handler stands first so
            // that a range error always ends up in it.
            QVERIFY(isRange);
            QCOMPARE(e.name(), QStringLiteral("value"));
            QCOMPARE(e.message(), message);
            QCOMPARE(e.start(), start);
            QCOMPARE(e.end(), end);
        } catch (const PreferenceArgumentError &e) {
            QVERIFY(!isRange);
            QCOMPARE(e.name(), QStringLiteral("value"));
            QCOMPARE(e.message(), message);
        }
        // Opening the gate lets the load finish and then the queued volume update. One save in
        // total shows that the refused call wrote nothing, and the stored 10 shows that it did not
        // break the chain.
        _repository->gate->complete();
        run(std::move(pending));
        QCOMPARE(_repository->saves, 1);
        QCOMPARE(stored().musicVolume, 10.0);
    }

    void acceptedBoundaryValues() {
        auto c = controller();
        // These values sit on a limit or a special case: 16 is a regular font step, 24 and 3 are
        // upper limits, 0xFFFFFFFF is the largest colour, and split is allowed for desktop lyrics.
        run(c->setInAppLyricsFontSize(16));
        run(c->setDesktopLyricsAlignment(LyricsAlignment::split));
        run(c->setTaskbarLyricsFontSize(24));
        run(c->setLyricsColorArgb(0xFFFFFFFF));
        run(c->setInAppLyricsLineCount(3));
        const PlayerPreferences s = stored();
        QCOMPARE(s.inAppLyricsFontSize, 16.0);
        QCOMPARE(s.desktopLyricsAlignment, LyricsAlignment::split);
        QCOMPARE(s.taskbarLyricsFontSize, 24.0);
        QCOMPARE(s.inAppLyricsLineCount, 3);
    }

    void updatesRunInCallOrder() {
        auto c = controller();
        // The load is finished before the signal is connected, so the list below holds only what
        // the two updates publish.
        awaitTask(c->loadedRecord());
        QList<double> published;
        // The record is read inside the handler, so each entry shows the state at the moment of
        // the signal. An update that signalled before changing the record would leave the old
        // volume here.
        connect(c.get(), &PlayerPreferencesController::stateChanged, this,
                [&] { published << c->record()->musicVolume; });
        auto first = c->setMusicVolume(40);
        auto second = c->setMusicVolume(60);
        // Only the second update is awaited. That the first is ready afterwards shows that the
        // later call ran behind it, and the list 40, 60 shows that neither was skipped or merged
        // into the other.
        run(std::move(second));
        QVERIFY(first.isReady());
        QCOMPARE(published, (QList<double>{40, 60}));
        QCOMPARE(stored().musicVolume, 60.0);
    }

    void unchangedRecordIsNeitherSavedNorPublished() {
        auto c = controller();
        run(c->setAccentScheme(PlayerAccentScheme::mint));
        QCOMPARE(_repository->saves, 1);
        // The spy starts after the first, real change, so every signal it counts would come from
        // the three calls that change nothing.
        QSignalSpy published(c.get(), &PlayerPreferencesController::stateChanged);
        run(c->setAccentScheme(PlayerAccentScheme::mint));
        // Both of these set what the default record already contains, which has to count as
        // unchanged just like repeating an earlier call.
        run(c->setSeparateAlbumDiscs(false));
        run(c->toggleInfoSection(PlayerInfoSection::album, true));
        QCOMPARE(_repository->saves, 1);
        QCOMPARE(published.count(), 0);
    }

    void volumesAreClampedAndFollowEachOtherWhenUnified() {
        auto c = controller();
        // Volumes outside 0 to 100 are pulled to the nearest limit: 150 gives 100 and -5 gives 0.
        // This differs from the opacities, which are refused when out of range.
        run(c->setMusicVolume(150));
        QCOMPARE(c->record()->musicVolume, 100.0);
        run(c->setMusicVolume(-5));
        QCOMPARE(c->record()->musicVolume, 0.0);
        QCOMPARE(c->record()->audiobookVolume, 100.0);

        run(c->setMusicVolume(80));
        run(c->setAudiobookVolume(30));
        // When the volumes are joined, the mode passed in decides which one wins. With music at 80
        // and audiobook at 30, passing audiobook sets both to 30.
        run(c->setMediaVolumeUnified(true, PlayerMode::audiobook));
        QCOMPARE(c->record()->musicVolume, 30.0);
        QCOMPARE(c->record()->audiobookVolume, 30.0);
        // While joined, setting either volume moves the other too, so 55 reaches the audiobook
        // volume as well.
        run(c->setMusicVolume(55));
        QCOMPARE(c->record()->audiobookVolume, 55.0);
        // Separating keeps the shared 55 on both sides and does not bring back the earlier 80 and
        // 30. From then on, 20 for audiobooks leaves music at 55.
        run(c->setMediaVolumeUnified(false, PlayerMode::music));
        QCOMPARE(c->record()->musicVolume, 55.0);
        QCOMPARE(c->record()->audiobookVolume, 55.0);
        run(c->setAudiobookVolume(20));
        QCOMPARE(c->record()->musicVolume, 55.0);
        QCOMPARE(stored().audiobookVolume, 20.0);
    }

    void lightThemeSwapsTheInAppLyricColour() {
        auto c = controller();
        run(c->setInAppLyricsColorArgb(0xFF00FF00));
        run(c->setThemeMode(ThemeMode::light));
        // Entering the light theme replaces the chosen colour with a fixed one and remembers the
        // chosen one for the way back.
        QCOMPARE(c->record()->inAppLyricsColorArgb, 0xFFB39DDB);
        // Selecting light again must not remember the replacement colour as the user's choice, or
        // the switch to system below would restore 0xFFB39DDB instead of 0xFF00FF00.
        run(c->setThemeMode(ThemeMode::light));
        QCOMPARE(c->record()->inAppLyricsColorArgb, 0xFFB39DDB);
        run(c->setThemeMode(ThemeMode::system));
        QCOMPARE(c->record()->inAppLyricsColorArgb, 0xFF00FF00);
        QCOMPARE(c->record()->themeMode, ThemeMode::system);

        // A colour chosen while light is what leaving light restores.
        run(c->setThemeMode(ThemeMode::light));
        // This choice takes the place of the remembered 0xFF00FF00, so going to dark yields
        // 0xFF000000, both in the record and in the file.
        run(c->setInAppLyricsColorArgb(0xFF000000));
        run(c->setThemeMode(ThemeMode::dark));
        QCOMPARE(c->record()->inAppLyricsColorArgb, 0xFF000000);
        QCOMPARE(stored().inAppLyricsColorArgb, 0xFF000000);
    }

    void lightThemeAfterRestartKeepsTheCurrentColour() {
        PlayerPreferences light;
        light.themeMode = ThemeMode::light;
        light.inAppLyricsColorArgb = 0xFFB39DDB;
        // Written before the controller exists, as if an earlier run had ended in the light theme.
        // The new controller has not seen the colour from before light, so leaving light has
        // nothing to restore and keeps the current one.
        awaitTask(StoredPlayerPreferencesRepository(_store).save(light));
        auto c = controller();
        run(c->setThemeMode(ThemeMode::dark));
        QCOMPARE(c->record()->inAppLyricsColorArgb, 0xFFB39DDB);
    }

    void audiobookModeOffForcesMusicInOneSave() {
        auto c = controller();
        run(c->setAudiobookModeEnabled(true));
        run(c->setPlayerMode(PlayerMode::audiobook));
        const int saves = _repository->saves;
        // Both fields change in a single save. With two, a failure in between could leave a file
        // with audiobook mode off and the player still in audiobook mode.
        run(c->setAudiobookModeEnabled(false));
        QCOMPARE(_repository->saves, saves + 1);
        QCOMPARE(stored().playerMode, PlayerMode::music);
        QCOMPARE(stored().audiobookModeEnabled, false);
        run(c->setAudiobookModeEnabled(true));
        run(c->setPlayerMode(PlayerMode::audiobook));
        // Switching on what is already on leaves the player mode alone; only switching off forces
        // music.
        run(c->setAudiobookModeEnabled(true));
        QCOMPARE(c->record()->playerMode, PlayerMode::audiobook);
    }

    void roamingNeedsAutoPlay() {
        auto c = controller();
        awaitTask(c->loadedRecord());
        // Without auto-play the request is dropped silently: the task ends without an error, and
        // nothing is saved or changed.
        run(c->setSeamlessRoaming(true));
        QCOMPARE(_repository->saves, 0);
        QVERIFY(!c->record()->seamlessRoaming);

        run(c->setAutoPlayOnLaunch(true));
        run(c->setSeamlessRoaming(true));
        QVERIFY(c->record()->effectiveSeamlessRoaming());
        // Switching auto-play off keeps the roaming choice in the record and in the file, and only
        // its effect goes away. Code that needs the effect has to ask effectiveSeamlessRoaming().
        run(c->setAutoPlayOnLaunch(false));
        QVERIFY(c->record()->seamlessRoaming);
        QVERIFY(!c->record()->effectiveSeamlessRoaming());
        QVERIFY(stored().seamlessRoaming);
    }

    void lastInfoSectionStays() {
        auto c = controller();
        // The default set has all three sections, so two can be taken away one after the other
        // before the rule for the last one applies.
        run(c->toggleInfoSection(PlayerInfoSection::album, false));
        QCOMPARE(c->record()->infoSections, (PlayerInfoSectionSet{PlayerInfoSection::artist,
                                                                  PlayerInfoSection::recommendations}));
        run(c->toggleInfoSection(PlayerInfoSection::artist, false));
        const int saves = _repository->saves;
        // Removing the only remaining section is ignored without an error or a save, so the set
        // never becomes empty here.
        run(c->toggleInfoSection(PlayerInfoSection::recommendations, false));
        QCOMPARE(_repository->saves, saves);
        QCOMPARE(c->record()->infoSections, PlayerInfoSectionSet{PlayerInfoSection::recommendations});
        run(c->toggleInfoSection(PlayerInfoSection::album, true));
        // Album was added last but is listed first, so the order of names() does not follow the
        // order of the toggles.
        QCOMPARE(stored().infoSections.names(), (QStringList{"album", "recommendations"}));
    }

    void failedSaveKeepsTheRecordAndLaterUpdatesRun() {
        auto c = controller();
        run(c->setMusicVolume(40));
        const QString dir = QFileInfo(_path).absolutePath();
        // The directory is moved aside and a plain file takes its name, so the path of the
        // preferences file leads through something that is not a directory and writing fails.
        QVERIFY(QDir().rename(dir, dir + QStringLiteral(".moved")));
        {
            // The inner block closes the file again at its end. Only its presence is needed, and
            // it has to be removable later.
            QFile blocker(dir);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QSignalSpy published(c.get(), &PlayerPreferencesController::stateChanged);
        // The error reaches the caller, while the record stays at 40 and nothing is published, so
        // an update takes effect only once its save has succeeded.
        QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, run(c->setMusicVolume(60)));
        QCOMPARE(c->record()->musicVolume, 40.0);
        QCOMPARE(published.count(), 0);

        // The blocking file has to go first, because the directory can only get its name back when
        // that name is free.
        QVERIFY(QFile::remove(dir));
        QVERIFY(QDir().rename(dir + QStringLiteral(".moved"), dir));
        // The chain goes on after a failed update: this one is saved and published as usual.
        run(c->setMusicVolume(70));
        QCOMPARE(c->record()->musicVolume, 70.0);
        QCOMPARE(stored().musicVolume, 70.0);
    }

    void failedLoadIsPublishedAndTheNextUpdateLoadsAgain() {
        _repository->failingLoads = 1;
        // Announced before the controller is created, because the load fails, and warns, during
        // that very call. Qt Test also fails the test if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("preferences_load_failed")));
        auto c = controller();
        QVERIFY(c->hasError());
        QVERIFY(c->loadError());
        // After a failed load the single-field views still answer, with the defaults false and
        // 22.0.
        QCOMPARE(*ProviderContainer::instance().read(liquidGlassEnabledProvider), false);
        QCOMPARE(*ProviderContainer::instance().read(inAppLyricsFontSizeProvider), 22.0);

        // The update has no record to build on, so it loads again first, which makes two loads in
        // all. That load succeeds and clears the error.
        run(c->setLiquidGlassEnabled(true));
        QCOMPARE(_repository->loads, 2);
        QVERIFY(!c->hasError());
        QCOMPARE(*ProviderContainer::instance().read(liquidGlassEnabledProvider), true);
        QVERIFY(stored().liquidGlassEnabled);
    }

    void updateQueuedDuringLoadAppliesToTheLoadedRecord() {
        PlayerPreferences before;
        before.accentScheme = PlayerAccentScheme::azure;
        awaitTask(StoredPlayerPreferencesRepository(_store).save(before));
        _repository->gate = std::make_shared<Completer<void>>();
        auto c = controller();
        QVERIFY(c->isLoading());
        QCOMPARE(*ProviderContainer::instance().read(playerModeProvider), PlayerMode::music);
        QCOMPARE(*ProviderContainer::instance().read(inAppLyricsTextAlignProvider), Qt::AlignHCenter);
        // While the load is held back, preferences() gives the default violet although the file
        // already says azure.
        QCOMPARE(c->preferences().accentScheme, PlayerAccentScheme::violet);
        // Queued while the record is still missing. Applied to the defaults, it would save violet
        // over the stored azure; the checks below show that it waits for the loaded record.
        auto change = c->setDrivingModeEnabled(true);
        _repository->gate->complete();
        run(std::move(change));
        QCOMPARE(c->record()->accentScheme, PlayerAccentScheme::azure);
        QVERIFY(c->record()->drivingModeEnabled);
        QCOMPARE(stored().accentScheme, PlayerAccentScheme::azure);
    }

    void viewsChangeOnlyWithTheirField() {
        auto &container = ProviderContainer::instance();
        auto c = controller();
        awaitTask(c->loadedRecord());
        QList<PlayerAccentScheme> accents;
        auto subscription = container.listen(
            accentSchemeProvider,
            std::function<void(const std::shared_ptr<PlayerAccentScheme> &)>(
                [&](const std::shared_ptr<PlayerAccentScheme> &v) { accents << *v; }));
        QList<Qt::Alignment> aligns;
        auto alignSubscription = container.listen(
            inAppLyricsTextAlignProvider,
            std::function<void(const std::shared_ptr<Qt::Alignment> &)>(
                [&](const std::shared_ptr<Qt::Alignment> &v) { aligns << *v; }));
        // Both updates change the record but not the accent, so a listener on the accent view must
        // hear nothing.
        run(c->setMusicVolume(20));
        run(c->setLiquidGlassEnabled(true));
        QVERIFY(accents.isEmpty());
        run(c->setAccentScheme(PlayerAccentScheme::sakura));
        QCOMPARE(accents, QList<PlayerAccentScheme>{PlayerAccentScheme::sakura});
        QCOMPARE(*container.read(liquidGlassEnabledProvider), true);
        QCOMPARE(*container.read(musicVolumeProvider), 20.0);
        QCOMPARE(*container.read(playerInfoSectionsProvider), PlayerInfoSectionSet::all());

        // The alignment starts centred, so right and left are two real changes, each reported once
        // and already translated to the Qt flag.
        run(c->setInAppLyricsAlignment(LyricsAlignment::right));
        run(c->setInAppLyricsAlignment(LyricsAlignment::left));
        QCOMPARE(aligns, (QList<Qt::Alignment>{Qt::AlignRight, Qt::AlignLeft}));
    }

    void qmlReadsTheRecord() {
        auto c = controller();
        run(c->setLiquidGlassEnabled(true));
        run(c->setLayoutStyle(PlayerLayoutStyle::vinylCard));
        QQmlEngine engine;
        // The context does not take ownership of the controller. The engine is declared after `c`
        // and is therefore destroyed first, so QML never holds a dead object.
        engine.rootContext()->setContextProperty(QStringLiteral("preferencesController"), c.get());
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            QtObject {
                property bool glass: preferencesController.preferences.liquidGlassEnabled
                property string layout: preferencesController.preferences.layoutStyle
                property real size: preferencesController.preferences.inAppLyricsFontSize
                property var sections: preferencesController.preferences.infoSections
                property bool loading: preferencesController.loading
            })",
                          QUrl());
        // The caller owns what create() returns. On a QML error the pointer is null, and the next
        // line then prints the component's error text.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("glass").toBool(), true);
        // The layout arrives in QML as the name of the enum value, not as a number.
        QCOMPARE(object->property("layout").toString(), QStringLiteral("vinylCard"));
        QCOMPARE(object->property("size").toDouble(), 22.0);
        QCOMPARE(object->property("sections").toStringList(),
                 (QStringList{"album", "artist", "recommendations"}));
        QCOMPARE(object->property("loading").toBool(), false);
        // The object is not created again, so the new value can only arrive through the binding,
        // which depends on the controller announcing the change.
        run(c->setLiquidGlassEnabled(false));
        QCOMPARE(object->property("glass").toBool(), false);
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so its moc output has
// to be included after it.
MORAVINE_TEST_MAIN(PlayerPreferencesControllerTest)
#include "tst_player_preferences_controller.moc"
