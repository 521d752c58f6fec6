// The local music controller as the app wires it: a signed-in account on the
// fake Moravine server, folders of hand-made audio files in a temporary
// directory, the preference store of the installation. Scans store and
// reload their tracks; uploads post multipart to the server one at a time;
// batch scraping applies only confident matches; the player's resolver
// plays only scanned files, and a scanned WAV plays through libmpv
// (ao=null).

#include "core/media/media_engine.h"
#include "l10n/app_localizations.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/state_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/local_music/application/local_music_controller.h"
#include "features/local_music/local_audio_fixtures.h"
#include "features/offline/application/offline_cached_lyrics_provider.h"
#include "features/offline/application/offline_playback_services.h"
#include "features/offline/application/offline_providers.h"
#include "features/player/application/player_controller.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "features/scrape/data/scrape_api.h"
#include "support/await_task.h"
#include "support/fake_local_music_routes.h"
#include "support/fake_stream_routes.h"
#include "support/sign_in_world.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// Compact output matters because several tests compare a stored value with this text character for
// character. Only arrays and objects are supported: toObject() on a plain number or string yields
// an empty object, so such a value would silently come out as {}.
QString jsonText(const QJsonValue &value) {
    return QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

}  // namespace

// Each test gets its own world, server state and music folder from init() and loses them in
// cleanup(), so no test may lean on what another one stored. Tests that only need the controller
// build one with makeController(); tests that go through the resolver or the player use bound().
class LocalMusicControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SignInWorld> _world;
    // Both a recorder and a control panel: tests set the answer status, the delay or the scrape
    // candidates before acting, and read the received uploads and queries afterwards.
    std::shared_ptr<FakeLocalMusicBackend> _server;
    // Audio files written below this folder disappear with it, so a path taken from it is only
    // good within one test.
    std::unique_ptr<QTemporaryDir> _music;

    // Valid only between init() and cleanup(), since it dereferences the world.
    ProviderContainer &container() { return _world->container(); }

    // A controller over the world's store and registry, with no standard
    // folders (a device scan must never walk the real home folder).
    std::shared_ptr<LocalMusicController> makeController(std::shared_ptr<PreferenceStore> prefs = nullptr,
                                                         std::shared_ptr<PreferenceStore> library = nullptr) {
        // Without arguments two controllers made in one test share the world's store, which is how
        // a restart is imitated: the second one loads what the first one saved.
        LocalMusicEnvironment environment;
        environment.prefs = prefs ? prefs : _world->prefs;
        // May stay null. The folders, tracks and uploaded paths then live in prefs, which is where
        // the tests without a library store look them up.
        environment.library = library;
        environment.container = &container();
        environment.standardDirectories = [] { return QStringList(); };
        auto controller = std::make_shared<LocalMusicController>(std::move(environment));
        // The stored state is loaded inside this call, so a test can check the folders, tracks and
        // minimum as soon as the controller is returned. Anything a test wants loaded has to be in
        // the store before then.
        controller->init();
        return controller;
    }

    // The one instance that the container's playback, lyrics and artwork providers work with. A
    // controller from makeController() is unknown to them, so a scan run there would not make a
    // file playable.
    std::shared_ptr<LocalMusicController> bound() { return container().read(localMusicControllerProvider); }

    // init() only points the app at the server; a test that uploads or scrapes has to call this
    // first, as an upload without an account is refused before anything is sent.
    void signIn() {
        _world->accounts->addUser({QStringLiteral("u1"), QStringLiteral("Alice"), QStringLiteral("secret")});
        _world->signIn(QStringLiteral("alice"), QStringLiteral("secret"));
    }

    // Returns a copy of the first track with this title, so it does not follow later changes to
    // the state; callers look the track up again after a scrape.
    Track scannedTrack(const std::shared_ptr<LocalMusicController> &c, const QString &title) {
        for (const Track &track : c->state().tracks)
            if (track.title == title) return track;
        // The fallback has an empty id and no path. A caller that dereferences the path must
        // therefore be sure that the title is in the list.
        return Track(QString(), QString());
    }

private slots:
    void initTestCase() {
        // Its messages are checked in the Chinese catalogue.
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        // Done once for the whole run, before any test asks the container for a player.
        MediaEngine::ensureInitialized();
    }

    // Runs before every test and every data row. The order counts: the routes and the provider
    // overrides are in place before the world is configured and before a test body first reads a
    // provider.
    void init() {
        // The token is held statically, outside the world, so replacing the world does not reset
        // it. It is cleared here and again in cleanup() to keep one test's sign-in out of the
        // next.
        MediaAccessToken::clear();
        _world = std::make_unique<SignInWorld>();
        // A failed check here makes Qt Test skip the test body, so no test runs against a server
        // that never came up.
        QVERIFY(_world->listening());
        _server = registerLocalMusicRoutes(*_world->server);
        _music = std::make_unique<QTemporaryDir>();
        // The bound controller never looks at the real home folder either.
        container().overrideProvider(localMusicControllerProvider, [this](ProviderRef &ref) {
            LocalMusicEnvironment environment;
            environment.prefs = _world->prefs;
            // The container that is building the provider is handed on, so the controller looks up
            // its other services in the same place as the rest of the app.
            environment.container = &ref.container();
            environment.standardDirectories = [] { return QStringList(); };
            auto controller = std::make_shared<LocalMusicController>(std::move(environment));
            // Comes before bindChanges(), so the stored state is already loaded when the provider
            // starts to follow stateChanged.
            controller->init();
            ref.bindChanges(controller.get(), &LocalMusicController::stateChanged);
            return controller;
        });
        // The null audio output plays without a sound device, so the engine tests can run on a
        // machine that has none.
        container().overrideWithValue(playerEngineOptionsProvider,
                                      std::make_shared<MpvAudioPlayerBackend::Options>(
                                          MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));
        // Needs the address of the running server, hence last. It does not sign anybody in.
        _world->configure(_world->serverUrl());
    }

    // The world goes first, and with it the container and the bound controller, so the music
    // folder is deleted only after its users are gone. Controllers made by a test body are locals
    // and have already been released.
    void cleanup() {
        _world.reset();
        _music.reset();
        MediaAccessToken::clear();
    }

    // One damaged value costs only its own key: the others load, and a later
    // save leaves their stored values as they were.
    void eachStoredKeyIsReadOnItsOwn_data() {
        // The column holds the storage key to spoil. Each row spoils one key and expects the state
        // of the other five to load unchanged.
        QTest::addColumn<QString>("damaged");
        QTest::newRow("folders") << LocalMusicController::directoriesKey;
        QTest::newRow("uploaded") << LocalMusicController::uploadedPathsKey;
        QTest::newRow("scraped") << LocalMusicController::scrapedMetadataKey;
        QTest::newRow("lyrics") << LocalMusicController::lyricsKey;
        QTest::newRow("tracks") << LocalMusicController::cachedTracksKey;
        // The minimum is stored as a number and not as JSON text, so the test body damages this
        // row in its own way.
        QTest::newRow("minimum") << LocalMusicController::minDurationKey;
    }
    void eachStoredKeyIsReadOnItsOwn() {
        QFETCH(QString, damaged);
        QTemporaryDir dir;
        // A store of its own, apart from the world's, so its file holds nothing but the values
        // written below.
        auto prefs = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        // Neither the folder nor the song is ever created on disk. Loading must take the stored
        // values as they are, without checking that the files exist.
        const QString folder = _music->filePath(QStringLiteral("Kept"));
        const QString song = folder + QStringLiteral("/a.mp3");
        const QHash<QString, QString> good = {
            {LocalMusicController::directoriesKey, jsonText(QJsonArray{folder})},
            {LocalMusicController::uploadedPathsKey, jsonText(QJsonArray{song})},
            {LocalMusicController::scrapedMetadataKey, jsonText(QJsonObject{{song, QJsonObject{{"title", "Scraped"}}}})},
            {LocalMusicController::lyricsKey, jsonText(QJsonObject{{song, "[00:01.00]la"}})},
            {LocalMusicController::cachedTracksKey,
             jsonText(QJsonArray{QJsonObject{{"id", "local:" + song}, {"title", "A"}, {"path", song}}})},
        };
        // The spoiled value is cut-off JSON that no parser accepts. For the minimum row no key
        // matches, so all five JSON values are written intact.
        for (auto it = good.cbegin(); it != good.cend(); ++it)
            prefs->set(it.key(), it.key() == damaged ? QStringLiteral("{not json") : it.value());
        if (damaged == LocalMusicController::minDurationKey)
            prefs->set(damaged, QStringLiteral("not a number"));  // a value of the wrong type
        else
            prefs->set(LocalMusicController::minDurationKey, qint64(12));

        auto controller = makeController(prefs);
        const LocalMusicState &state = controller->state();
        QVERIFY(state.isInitialized);
        // The damaged key falls back to its empty value while the rest load. In the folders row,
        // for example, the folder list is empty but the cached track, the lyrics and the uploaded
        // path are all still there.
        QCOMPARE(state.directories, damaged == LocalMusicController::directoriesKey ? QStringList() : QStringList{folder});
        QCOMPARE(state.uploadedFilePaths.contains(song), damaged != LocalMusicController::uploadedPathsKey);
        QCOMPARE(state.scrapedMetadataByPath.contains(song), damaged != LocalMusicController::scrapedMetadataKey);
        QCOMPARE(state.localLyrics.contains(song), damaged != LocalMusicController::lyricsKey);
        QCOMPARE(state.tracks.size(), damaged == LocalMusicController::cachedTracksKey ? 0 : 1);
        // 30 is the default that takes over when the stored value cannot be read; 12 differs from
        // it, so a value that was ignored by mistake would show.
        QCOMPARE(state.minDurationSeconds, damaged == LocalMusicController::minDurationKey ? 30 : 12);

        // A save of another key (and of everything the controller saves
        // together) keeps the good values.
        controller->setMinDurationSeconds(40);
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state().isScanning, 30000);  // no tracks: a scan of the folder runs
        for (auto it = good.cbegin(); it != good.cend(); ++it) {
            if (it.key() == damaged) continue;
            // Compares the whole text, so a value that was rewritten in another form or merged
            // with an empty state would fail, not just one that was lost. The damaged key is left
            // out because nothing is promised about its text after a save.
            QCOMPARE(prefs->getString(it.key()), std::optional<QString>(it.value()));
        }
    }

    // A folder added or removed while a scan runs is not lost: the scan runs
    // again over the folders as they are now.
    void folderChangedDuringAScanIsScannedAgain() {
        const QString first = _music->filePath(QStringLiteral("First"));
        const QString second = _music->filePath(QStringLiteral("Second"));
        // 1764000 * 4 bytes make 40 s of sound, above the default minimum of 30 s, so neither file
        // is dropped as too short.
        writeFixture(first, QStringLiteral("One.wav"), wavFile(1764000 * 4));
        writeFixture(second, QStringLiteral("Two.wav"), wavFile(1764000 * 4));
        QTemporaryDir dir;
        auto prefs = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        auto controller = makeController(prefs);
        awaitTask(controller->addDirectory(first));
        // The end of a scan is read from the state, because awaiting addDirectory() alone is not
        // relied on to cover the scan that it sets off.
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state().isScanning, 30000);
        // Reads the state anew on each call, so the same lambda serves before and after every
        // scan.
        const auto titles = [&] {
            QStringList out;
            for (const Track &track : controller->state().tracks) out << track.title;
            return out;
        };
        QCOMPARE(titles(), QStringList{"One"});

        // The scan starts at the call and not when it is awaited: isScanning is already true on
        // the next line. That gives a sure moment at which a folder can be added in the middle of
        // a scan.
        auto running = controller->scan();  // runs until its worker answers
        QVERIFY(controller->state().isScanning);
        // The running scan began with First only. Awaiting it is not enough for Two to show up, so
        // the wait below is for the state to settle after the follow-up scan.
        auto adding = controller->addDirectory(second);
        awaitTask(std::move(running));
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state().isScanning, 30000);
        QCOMPARE(titles(), QStringList({"One", "Two"}));

        running = controller->scan();
        QVERIFY(controller->state().isScanning);
        // The opposite case: the running scan still walks First, and its result must not bring One
        // back after the folder was removed.
        auto removing = controller->removeDirectory(first);
        awaitTask(std::move(running));
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state().isScanning, 30000);
        QCOMPARE(titles(), QStringList{"Two"});
        // Both tasks were kept unawaited so that they could overlap the scans; they are finished
        // here, before the controller and the store go out of scope.
        awaitTask(std::move(adding));
        awaitTask(std::move(removing));
    }

    void scanStoresTracksAndAFreshStartReloadsThem() {
        const QString folder = _music->filePath(QStringLiteral("Albums"));
        // 7056000 bytes at 176400 bytes a second give 40 s. The name also tests the split at " -
        // ": the title becomes Wave, without the part in front.
        writeFixture(folder, QStringLiteral("b - Wave.wav"), wavFile(1764000 * 4));   // 40 s
        writeFixture(folder, QStringLiteral("short.wav"), wavFile(176400));           // 1 s
        // 10584000 samples at 44100 a second are 240 s, the duration that the reloaded track must
        // show further down.
        writeFixture(folder, QStringLiteral("Alpha.flac"), flacFile(44100, 10584000));  // 240 s

        auto controller = makeController();
        QVERIFY(controller->state().isInitialized);
        QCOMPARE(controller->state().minDurationSeconds, 30);
        // With no folder added, a scan ends at once with an error for the user and does not fall
        // back to the whole device.
        awaitTask(controller->scan());
        QCOMPARE(controller->state().errorMessage,
                 std::optional(QStringLiteral("尚未配置指定目录，请先添加目录，或改用“扫描本机全部歌曲”")));

        // The blanks around the path must be trimmed, otherwise the stored folder would differ
        // from the real one and the later check for a duplicate would not match.
        awaitTask(controller->addDirectory(QStringLiteral("  ") + folder + QStringLiteral(" ")));
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state().isScanning, 30000);
        const LocalMusicState &state = controller->state();
        QCOMPARE(state.directories, QStringList{folder});
        QCOMPARE(state.tracks.size(), 2);
        QCOMPARE(state.tracks.at(0).title, QStringLiteral("Alpha"));
        QCOMPARE(state.tracks.at(1).title, QStringLiteral("Wave"));
        // Only short.wav falls under the minimum, 1 s against 30 s. It is counted and named in the
        // summary but is not in the list.
        QCOMPARE(state.ignoredCount, 1);
        QCOMPARE(state.scanSummary,
                 std::optional(QStringLiteral("指定目录扫描完成：共发现 2 首歌曲，已忽略 1 首短音频（小于 30 秒）")));
        // Progress exists only while a scan runs; the summary takes its place at the end.
        QVERIFY(!state.scanProgress);
        // The English summary counts each part in its own number.
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        // The summary text is made during the scan in the language active at that time, so a new
        // scan is needed to see it in English.
        awaitTask(controller->scan());
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state().isScanning, 30000);
        QCOMPARE(controller->state().scanSummary,
                 std::optional(QStringLiteral("Folder scan done: 2 tracks found, 1 short file skipped (under 30 s)")));
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));

        // Adding it again changes nothing; a minimum of -5 stores 0 and the
        // next summary has no ignored part.
        awaitTask(controller->addDirectory(folder));
        QCOMPARE(controller->state().directories.size(), 1);
        controller->setMinDurationSeconds(-5);
        // Read back directly after the setter, so the clamped value has to be in the store by the
        // time the call returns.
        QCOMPARE(_world->prefs->getInt(LocalMusicController::minDurationKey), std::optional<qint64>(0));
        awaitTask(controller->scan());
        // With the minimum at 0 the 1 s file is no longer ignored: the two earlier tracks and
        // short.wav make 3.
        QCOMPARE(controller->state().tracks.size(), 3);
        QCOMPARE(controller->state().scanSummary, std::optional(QStringLiteral("指定目录扫描完成：共发现 3 首歌曲")));

        // A second controller on the same store shows the stored tracks
        // without scanning.
        auto again = makeController();
        // Taken from the store, as isScanning is false straight after init(). The minimum of 0 is
        // reloaded too, so the short file stays in the list.
        QCOMPARE(again->state().tracks.size(), 3);
        QCOMPARE(again->state().minDurationSeconds, 0);
        QVERIFY(!again->state().isScanning);
        // The first track is still Alpha with its 240 s, which shows that both the order and the
        // duration survive being stored.
        QCOMPARE(again->state().tracks.at(0).durationSeconds, std::optional(240));

        // Removing the last folder keeps the list and shows the no-folder error.
        awaitTask(controller->removeDirectory(folder));
        // Removing the folder does not empty the list: with no folder left there is nothing to
        // scan, so the old tracks stay beside the error, and the summary of the earlier scan is
        // cleared.
        QCOMPARE(controller->state().tracks.size(), 3);
        QVERIFY(controller->state().errorMessage.has_value());
        QVERIFY(!controller->state().scanSummary);
    }

    // Each folder a scan walks is named in the progress: the folder scan
    // as "Scanning <name>", the device scan as "Scanning folder: <name>".
    void scanProgressNamesEachFolder_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("device");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder scan, zh") << "zh" << false << QStringLiteral("正在扫描: Albums...");
        QTest::newRow("device scan, zh") << "zh" << true << QStringLiteral("正在扫描文件夹: Albums...");
        QTest::newRow("folder scan, en") << "en" << false << QStringLiteral("Scanning Albums...");
        QTest::newRow("device scan, en") << "en" << true << QStringLiteral("Scanning folder: Albums...");
    }
    // Progress messages are replaced quickly and are gone when the scan ends, so they are
    // collected from the change signal and checked afterwards.
    void scanProgressNamesEachFolder() {
        QFETCH(QString, locale);
        QFETCH(bool, device);
        QFETCH(QString, expected);
        const QString folder = _music->filePath(QStringLiteral("Albums"));
        writeFixture(folder, QStringLiteral("b - Wave.wav"), wavFile(1764000 * 4));
        auto controller = makeController();
        // This first scan runs before the listener is connected and before the language changes,
        // so its messages do not get into the list.
        awaitTask(controller->addDirectory(folder));
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state().isScanning, 30000);
        AppLocalizations::setActiveLocaleName(locale);
        QStringList shown;
        connect(controller.get(), &LocalMusicController::stateChanged, this, [&] {
            // stateChanged also fires for changes that leave the progress text alone, so a text is
            // added once only.
            if (controller->state().scanProgress && !shown.contains(*controller->state().scanProgress))
                shown << *controller->state().scanProgress;
        });
        // With no standard folders, the device scan has only the added folder to walk. It must
        // still visit Albums and find its one track.
        if (device)
            awaitTask(controller->scanAll());
        else
            awaitTask(controller->scan());
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state().isScanning, 30000);
        // Reset before the checks below, because a failed check leaves the function at once and
        // later tests would then run in the wrong language.
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        QVERIFY2(shown.contains(expected), qPrintable(shown.join(QStringLiteral(" | "))));
        QCOMPARE(controller->state().tracks.size(), 1);
    }

    void storedFoldersWithoutTracksScanAtOnce() {
        const QString folder = _music->filePath(QStringLiteral("Stored"));
        writeFixture(folder, QStringLiteral("Song.wav"), wavFile(1764000 * 4));
        // Written before the controller exists, since the folders are read in init(). Folders
        // without cached tracks make it scan by itself, so the test never calls scan().
        _world->prefs->set(LocalMusicController::directoriesKey, jsonText(QJsonArray{folder}));
        auto controller = makeController();
        QTRY_COMPARE_WITH_TIMEOUT(controller->state().tracks.size(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state().isScanning, 30000);
    }

    void storedStateIsReadLeniently() {
        // Three kinds of damage inside one valid list: a track without a title, a date that cannot
        // be parsed and an entry that is not an object. The first two keep the track, and the 42
        // is dropped without taking its neighbour along.
        _world->prefs->set(LocalMusicController::cachedTracksKey,
                           jsonText(QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("local:/x/a.mp3")},
                                                           {QStringLiteral("path"), QStringLiteral("/x/a.mp3")},
                                                           {QStringLiteral("addedAt"), QStringLiteral("not a date")}},
                                               42}));
        _world->prefs->set(LocalMusicController::scrapedMetadataKey,
                           jsonText(QJsonObject{{QStringLiteral("/x/a.mp3"),
                                                 QJsonObject{{QStringLiteral("title"), QStringLiteral("Scraped")},
                                                             {QStringLiteral("genre"), QStringLiteral("Pop/Rock, Jazz")}}}}));
        auto controller = makeController();
        QCOMPARE(controller->state().tracks.size(), 1);
        const Track &track = controller->state().tracks.first();
        // The scraped facts are matched by path and laid over the cached track while loading, so
        // they fill in the title that the cached entry lacks.
        QCOMPARE(track.title, QStringLiteral("Scraped"));
        // One genre text is split at the slash as well as at the comma, and the blank after the
        // comma is trimmed: "Pop/Rock, Jazz" gives three genres.
        QCOMPARE(track.genres, (QStringList{QStringLiteral("Pop"), QStringLiteral("Rock"), QStringLiteral("Jazz")}));
        QVERIFY(!track.addedAt);

        // A value of the wrong type costs its own key only: the tracks start
        // empty, the scraped facts of the other key are kept.
        _world->prefs->set(LocalMusicController::cachedTracksKey,
                           jsonText(QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("local:/y")},
                                                           {QStringLiteral("title"), 5}}}));
        // Stricter than with the stray 42: a track object whose title is a number makes the whole
        // cached list unreadable. A new controller is needed each time because stored values are
        // read in init().
        auto broken = makeController();
        QVERIFY(broken->state().isInitialized);
        QVERIFY(broken->state().tracks.isEmpty());
        QVERIFY(broken->state().scrapedMetadataByPath.contains(QStringLiteral("/x/a.mp3")));

        // Without a title: "Untitled track".
        _world->prefs->set(LocalMusicController::cachedTracksKey,
                           jsonText(QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("local:/z")}}}));
        // The expected text is English even though the Chinese catalogue is active, so this
        // fallback title is not translated.
        QCOMPARE(makeController()->state().tracks.first().title, QStringLiteral("Untitled track"));
    }

    void uploadPostsMultipartAndRecordsThePath() {
        signIn();
        const QString folder = _music->filePath(QStringLiteral("Up"));
        const QString path = writeFixture(folder, QStringLiteral("Song.wav"), wavFile(1764000 * 4));
        auto controller = makeController();
        awaitTask(controller->addDirectory(folder));
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state().isScanning, 30000);
        // A copy, taken before the scrape. It has to be fetched again after
        // applyScrapedMetadata(), or the old title would be used.
        Track track = controller->state().tracks.first();

        // Scraped metadata goes along as the "metadata" part.
        ScrapeCandidate candidate;
        candidate.provider = QStringLiteral("fixture");
        candidate.confidence = 1;
        candidate.values.insert(ScrapeField::title, QStringLiteral("Better Title"));
        candidate.values.insert(ScrapeField::year, 1999.0);
        // The set names only the title, yet the upload below must carry the year as well. The set
        // therefore does not limit which of the candidate's values are kept for the metadata part.
        controller->applyScrapedMetadata(candidate, {ScrapeField::title}, track);
        track = controller->state().tracks.first();
        QCOMPARE(track.title, QStringLiteral("Better Title"));

        QList<std::optional<double>> progress;
        connect(controller.get(), &LocalMusicController::stateChanged, this, [&] {
            if (controller->state().uploadProgress) {
                // Whenever progress is shown, the id of the track must be set too. A failed
                // QCOMPARE leaves only this lambda, but the test is still marked as failed.
                QCOMPARE(controller->state().uploadingTrackId, std::optional(track.id));
                progress << controller->state().uploadProgress;
            }
        });
        QVERIFY(awaitTask(controller->uploadTrack(track)));
        QCOMPARE(_server->uploads.size(), 1);
        const auto &upload = _server->uploads.first();
        QVERIFY(upload.authorization.startsWith("Bearer "));
        QCOMPARE(upload.part("file")->fileName, QStringLiteral("Song.wav"));
        // The number of bytes received must equal the size on disk, so a cut-off or re-encoded
        // file part would be noticed.
        QCOMPARE(upload.part("file")->data.size(), qint64(QFileInfo(path).size()));
        const QJsonObject metadata = QJsonDocument::fromJson(upload.part("metadata")->data).object();
        QCOMPARE(metadata.value(QLatin1String("title")).toString(), QStringLiteral("Better Title"));
        QCOMPARE(metadata.value(QLatin1String("year")).toDouble(), 1999.0);
        QVERIFY(!progress.isEmpty());
        // Id and progress are both cleared by the time the upload has answered, so nothing still
        // appears to be uploading.
        QVERIFY(!controller->state().uploadingTrackId);
        QVERIFY(!controller->state().uploadProgress);
        QVERIFY(controller->state().uploadedFilePaths.contains(path));
        QCOMPARE(_world->prefs->getString(LocalMusicController::uploadedPathsKey),
                 std::optional(jsonText(QJsonArray{path})));
    }

    void uploadFailures_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("deleteFile");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");  // "%1": the path
        // In this row and the next, 201 is never sent: the upload must be refused before it
        // reaches the server. The test body uses 201 to mean that no upload is expected.
        QTest::newRow("signed out") << false << false << 201 << "请先登录 Moravine 服务器后再上传歌曲";
        QTest::newRow("file deleted") << true << true << 201 << "文件不存在: %1";
        // A status in the 2xx range is not enough. 204 reaches the client without a network error
        // and still has to be reported as a failed upload.
        QTest::newRow("204 is not accepted") << true << false << 204 << "上传失败: HTTP 204";
        // A status the client refuses is a failed send, told in the user's words.
        QTest::newRow("500") << true << false << 500
                             << AppLocalizations::of().text(QStringLiteral("localMusic.uploadError"),
                                                            {{QStringLiteral("error"),
                                                              AppLocalizations::of().text(QStringLiteral("failure.serverProblem"),
                                                                                          {{QStringLiteral("code"), 500}})}});
    }

    void uploadFailures() {
        QFETCH(bool, signedIn);
        QFETCH(bool, deleteFile);
        QFETCH(int, status);
        QFETCH(QString, error);
        if (signedIn) signIn();
        _server->uploadStatus = status;
        // The track is built by hand and never scanned. Uploading needs only a path and an
        // existing file, unlike playback, which insists on a scanned file.
        const QString path = writeFixture(_music->path(), QStringLiteral("x.wav"), wavFile(1000));
        Track track(QStringLiteral("local:") + path, QStringLiteral("x"));
        track.path = path;
        if (deleteFile) QFile::remove(path);
        auto controller = makeController();
        QVERIFY(!awaitTask(controller->uploadTrack(track)));
        // Only texts with a place marker go through arg(), because QString prints a warning when
        // there is no marker to replace.
        QCOMPARE(controller->state().errorMessage, std::optional(error.contains(QLatin1String("%1")) ? error.arg(path) : error));
        // The two 201 rows stop before sending, so nothing arrives. With 204 and 500 the file did
        // arrive and the answer was the failure.
        QCOMPARE(_server->uploads.size(), status == 201 ? 0 : 1);
        QVERIFY(!controller->state().uploadingTrackId);
        QVERIFY(controller->state().uploadedFilePaths.isEmpty());
        // A track without a path must be turned down with false in every row, signed in or not.
        Track pathless(QStringLiteral("local:"), QStringLiteral("none"));
        QVERIFY(!awaitTask(controller->uploadTrack(pathless)));
    }

    void uploadsRunOneAtATime() {
        signIn();
        // The server holds each answer back for 300 ms, long enough for a second upload to overlap
        // if the controller did not make it wait.
        _server->uploadDelayMs = 300;
        QList<Track> tracks;
        for (const QString &name : {QStringLiteral("a.wav"), QStringLiteral("b.wav")}) {
            const QString path = writeFixture(_music->path(), name, wavFile(1000));
            Track track(QStringLiteral("local:") + path, name);
            track.path = path;
            tracks << track;
        }
        auto controller = makeController();
        // All three requests are made before any is awaited, so they really compete: the first one
        // runs, the repeat joins it and the batch has to queue.
        auto first = controller->uploadTrack(tracks[0]);
        // The same file again while it uploads: it is not sent a second
        // time; the request answers with the first one's outcome.
        auto again = controller->uploadTrack(tracks[0]);
        auto batch = controller->uploadTracks({tracks[1]});
        QVERIFY(awaitTask(first));
        QVERIFY(awaitTask(again));
        QVERIFY(!controller->state().errorMessage);
        // A batch answers with the number of tracks that were uploaded, here the one that it was
        // given.
        QCOMPARE(awaitTask(batch), 1);
        // Three requests, two files sent: a.wav went out once although it was asked for twice.
        QCOMPARE(_server->uploads.size(), 2);
        // The highest number of uploads that the server saw at the same moment. A count of 2 here
        // would mean that the queue was bypassed.
        QCOMPARE(_server->maxUploadsInFlight, 1);
        QCOMPARE(controller->state().uploadedFilePaths.size(), 2);
    }

    // The file reached the server but the record of it cannot be stored:
    // the answer is the upload error, as after any failure of the steps.
    void aFailedWriteOfTheUploadedPathsReportsTheUploadError() {
        signIn();
        const QString path = writeFixture(_music->path(), QStringLiteral("y.wav"), wavFile(1000));
        Track track(QStringLiteral("local:") + path, QStringLiteral("y"));
        track.path = path;
        // A store whose folder cannot be made: every write fails.
        writeFixture(_music->path(), QStringLiteral("blocker"), "file, not a folder");
        // The path runs through a plain file as if it were a folder, so the store's directory can
        // never be created. No library store is passed, so the uploaded paths are written to this
        // one.
        auto prefs = std::make_shared<PreferenceStore>(_music->filePath(QStringLiteral("blocker/prefs.json")));
        auto controller = makeController(prefs);
        QVERIFY(!awaitTask(controller->uploadTrack(track)));
        // The upload did arrive. The false answer therefore comes from the record that followed
        // and not from the sending.
        QCOMPARE(_server->uploads.size(), 1);
        const QString error = controller->state().errorMessage.value_or(QString());
        // The listener's words, not the store's own message with its path.
        QCOMPARE(error, QStringLiteral("上传错误: 无法保存已上传文件的列表。"));
        QVERIFY(!controller->state().uploadingTrackId);
    }

    // The same with the app's own local-library store, which writes its
    // file on a worker: the answer waits for the write and is the upload
    // error when it failed, and the next start does not find the record.
    void aFailedBackgroundWriteOfTheUploadedPathsReportsTheUploadError() {
        signIn();
        const QString path = writeFixture(_music->path(), QStringLiteral("z.wav"), wavFile(1000));
        Track track(QStringLiteral("local:") + path, QStringLiteral("z"));
        track.path = path;
        auto library = container().read(localLibraryStateStoreProvider);
        // Guards the point of this test: if the store wrote in the foreground, the case would be
        // the same as the one above and the waiting would go unchecked.
        QCOMPARE(library->writeMode(), PreferenceWriteMode::background);
        // A folder in the file's place: the store's atomic rename fails,
        // whoever runs the test.
        QFile::remove(library->filePath());
        // The inner folder keeps the one in the file's place from being empty, so it cannot be
        // cleared away as an empty folder either.
        QVERIFY(QDir().mkpath(library->filePath() + QStringLiteral("/in-the-way")));
        auto controller = makeController(nullptr, library);
        QVERIFY(!awaitTask(controller->uploadTrack(track)));
        QCOMPARE(_server->uploads.size(), 1);
        const QString error = controller->state().errorMessage.value_or(QString());
        QCOMPARE(error, QStringLiteral("上传错误: 无法保存已上传文件的列表。"));
        QVERIFY(!controller->state().uploadingTrackId);

        // Once the file can be written again, the upload answers true and
        // the record is on disk when it does.
        QVERIFY(QDir(library->filePath()).removeRecursively());
        // The same controller and track are used again, so the earlier failure must not leave the
        // track marked as uploading or as already done.
        QVERIFY(awaitTask(controller->uploadTrack(track)));
        // A second store over the same file sees what is on disk, not what the first one holds in
        // memory. It is opened right after the answer, so a write still under way would be caught.
        PreferenceStore reread(library->filePath());
        QCOMPARE(reread.getString(LocalMusicController::uploadedPathsKey), std::optional(jsonText(QJsonArray{path})));
    }

    void batchScrapeAppliesOnlyConfidentMatches() {
        signIn();
        // The fake server answers by track title. A confidence of 0.59 is just too low to be
        // applied, so the title Nope must never appear.
        _server->candidatesByTitle.insert(
            QStringLiteral("Low"),
            QJsonArray{QJsonObject{{QStringLiteral("provider"), QStringLiteral("p")},
                                   {QStringLiteral("confidence"), 0.59},
                                   {QStringLiteral("metadata"), QJsonObject{{QStringLiteral("title"), QStringLiteral("Nope")}}}}});
        // 60 is given on a scale of a hundred and must pass where 0.59 fails. The artist is only
        // blanks, to check that an empty value does not wipe out a known one.
        _server->candidatesByTitle.insert(
            QStringLiteral("High"),
            QJsonArray{QJsonObject{{QStringLiteral("provider"), QStringLiteral("p")},
                                   {QStringLiteral("confidence"), 60},
                                   {QStringLiteral("metadata"),
                                    QJsonObject{{QStringLiteral("title"), QStringLiteral("Matched")},
                                                {QStringLiteral("artist"), QStringLiteral("  ")},
                                                {QStringLiteral("genres"), QJsonArray{QStringLiteral("Pop"), QStringLiteral("Rock")}},
                                                {QStringLiteral("lyrics"), QStringLiteral("[00:01.00]la")}}}}});
        const QString folder = _music->filePath(QStringLiteral("Scrape"));
        writeFixture(folder, QStringLiteral("Low.wav"), wavFile(1764000 * 4));
        // The file name yields artist and title, and the server is asked for High, not for the
        // whole name.
        writeFixture(folder, QStringLiteral("Artist - High.wav"), wavFile(1764000 * 4));
        auto controller = makeController();
        awaitTask(controller->addDirectory(folder));
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state().isScanning, 30000);
        // Fetched before the scrape because the title is about to change; its id and path are
        // needed to recognise the track later.
        const Track high = scannedTrack(controller, QStringLiteral("High"));

        const int matched = awaitTask(controller->batchAutoScrapeTracks(controller->state().tracks,
                                                                        container().read(scrapeApiProvider)));
        QCOMPARE(matched, 1);
        // Both tracks are looked up, though only one match is applied: the confidence is judged
        // after the answer.
        QCOMPARE(_server->scrapeQueries.size(), 2);
        for (const QJsonObject &query : _server->scrapeQueries) {
            // The 40 s of each file, sent in milliseconds.
            QCOMPARE(query.value(QLatin1String("duration_ms")).toInteger(), 40000);
            // A local id contains the full path of the file on this computer, so it must not be
            // part of what is sent.
            QVERIFY(!QJsonDocument(query).toJson().contains("local:"));
        }
        const Track updated = scannedTrack(controller, QStringLiteral("Matched"));
        // The new title leaves the id alone, so whatever refers to the track by its id still finds
        // it.
        QCOMPARE(updated.id, high.id);
        QCOMPARE(updated.artist, std::optional(QStringLiteral("Artist")));  // blank value keeps the old one
        QCOMPARE(updated.genres, (QStringList{QStringLiteral("Pop"), QStringLiteral("Rock")}));
        // Scraped lyrics are filed under the track's id, while the scraped metadata checked next
        // is filed under its path.
        QCOMPARE(controller->state().localLyrics.value(high.id), QStringLiteral("[00:01.00]la"));
        QVERIFY(controller->state().scrapedMetadataByPath.contains(*high.path));
        QVERIFY(!controller->state().scrapedMetadataByPath.contains(*scannedTrack(controller, QStringLiteral("Low")).path));
    }

    void resolverPlaysOnlyScannedFiles() {
        const QString folder = _music->filePath(QStringLiteral("Play"));
        const QString scanned = writeFixture(folder, QStringLiteral("Tone.wav"), generateToneWav(30000));
        const QString outside = writeFixture(_music->filePath(QStringLiteral("Elsewhere")), QStringLiteral("Other.wav"),
                                             generateToneWav(30000));
        // Has to be the container's own controller, since the resolver read below knows only the
        // files that this one found.
        auto controller = bound();
        controller->setMinDurationSeconds(0);
        awaitTask(controller->addDirectory(folder));
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state().isScanning, 30000);
        QCOMPARE(controller->state().tracks.size(), 1);

        auto resolver = container().read(offlinePlaybackSourceResolverProvider);
        const auto found = awaitTask(resolver->resolve(QStringLiteral("local:") + scanned));
        QVERIFY(found && found->isLocalFile());
        QCOMPARE(found->toLocalFile(), scanned);
        // The file exists and could be played; it is refused only because no scan found it.
        QVERIFY(!awaitTask(resolver->resolve(QStringLiteral("local:") + outside)));
        // This id starts with the scanned folder but leads out of it through "..", to a file that
        // exists. A test that merely compared the start of the path would let it through.
        QVERIFY(!awaitTask(resolver->resolve(QStringLiteral("local:") + folder + QStringLiteral("/../Elsewhere/Other.wav"))));
        QVERIFY(!awaitTask(resolver->resolve(QStringLiteral("local:/etc/passwd"))));
        // A bare path is not an id, even for a scanned file; the "local:" in front is required.
        QVERIFY(!awaitTask(resolver->resolve(scanned)));
        QCOMPARE(container().read(localMusicSourceProvider)->tracks().size(), 1);

        // A scanned file that was deleted no longer resolves.
        const QString gone = writeFixture(folder, QStringLiteral("Gone.wav"), generateToneWav(30000));
        // The file is deleted after the scan and no new scan follows, so the list still names it.
        // The resolver must look at the disk at the time of the request as well.
        awaitTask(controller->scan());
        QFile::remove(gone);
        QVERIFY(!awaitTask(resolver->resolve(QStringLiteral("local:") + gone)));
    }

    // The lyrics and the cover beside a local id follow the playback rule:
    // read only for a file the scans found.
    void lyricsAndCoverBesideOnlyScannedFiles() {
        const QString folder = _music->filePath(QStringLiteral("Sung"));
        const QString scanned = writeFixture(folder, QStringLiteral("Tone.wav"), generateToneWav(30000));
        writeFixture(folder, QStringLiteral("Tone.lrc"), QByteArray("[00:01.00]found by a scan"));
        writeFixture(folder, QStringLiteral("cover.png"), QByteArray("png"));
        // This folder holds the same kinds of files as the scanned one, so the only difference
        // between them is that it was never added.
        const QString outsideFolder = _music->filePath(QStringLiteral("Private"));
        const QString outside = writeFixture(outsideFolder, QStringLiteral("Secret.wav"), generateToneWav(30000));
        writeFixture(outsideFolder, QStringLiteral("Secret.lrc"), QByteArray("[00:01.00]private text"));
        writeFixture(outsideFolder, QStringLiteral("cover.png"), QByteArray("png"));

        auto controller = bound();
        controller->setMinDurationSeconds(0);
        awaitTask(controller->addDirectory(folder));
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state().isScanning, 30000);
        QCOMPARE(controller->state().tracks.size(), 1);

        // Waits for the provider's future, as the lyrics are loaded asynchronously. No lyrics and
        // empty lyrics both come back as an empty string.
        const auto lyricsOf = [this](const QString &path) {
            const auto value = container().read(offlineCachedLyricsProvider(QStringLiteral("local:") + path));
            const std::optional<OfflineCachedLyrics> lyrics = awaitTask(value->future());
            return lyrics ? lyrics->content : QString();
        };
        const auto coverOf = [this](const QString &path) {
            return container().read(offlineCachedArtworkUriProvider(QStringLiteral("local:") + path))->uri;
        };
        QCOMPARE(lyricsOf(scanned), QStringLiteral("[00:01.00]found by a scan"));
        QVERIFY(coverOf(scanned));
        QCOMPARE(lyricsOf(outside), QString());
        QVERIFY(!coverOf(outside));
        // The way round through ".." is tried here too: the path begins in the scanned folder and
        // ends at the private lyrics.
        QCOMPARE(lyricsOf(folder + QStringLiteral("/../Private/Secret.wav")), QString());
    }

    void anUnscannedLocalIdNeverReachesTheServer() {
        signIn();
        const QString path = writeFixture(_music->filePath(QStringLiteral("NotScanned")), QStringLiteral("Tone.wav"),
                                          generateToneWav(3000));
        Track track(QStringLiteral("local:") + path, QStringLiteral("Tone"));
        track.path = path;
        // Drops the requests made while signing in, so the loop at the end looks only at what
        // playing the track caused.
        _world->server->clearRequests();
        auto player = container().read(playerControllerProvider);
        try {
            awaitTask(player->setQueue({track}, 0));
        } catch (const std::exception &) {
            // The refusal may also reach the caller.
        }
        // The refusal is awaited in the player's state, because setQueue() may either throw or
        // return normally.
        QTRY_VERIFY_WITH_TIMEOUT(player->state().errorMessage.has_value(), 30000);
        QVERIFY(player->state().status != PlaybackStatus::playing);
        // Both ways out are checked: the id in the request target and the folder name in the body.
        for (const RecordedRequest &request : _world->server->requests())
            QVERIFY2(!request.target.contains("local") && !request.body.contains("NotScanned"), request.target.constData());
    }

    void aScannedWavPlaysThroughTheEngine() {
        const QString folder = _music->filePath(QStringLiteral("Engine"));
        writeFixture(folder, QStringLiteral("Tone.wav"), generateToneWav(30000));
        auto controller = bound();
        // The minimum stays at its default of 30 s here, so the tone must be no shorter than that;
        // otherwise it would be ignored and the list would be empty.
        awaitTask(controller->addDirectory(folder));
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state().isScanning, 30000);
        QCOMPARE(controller->state().tracks.size(), 1);
        const Track track = controller->state().tracks.first();
        // Stopped before the queue is set, so the sound can only come from the file on disk.
        _world->server->stop();

        auto player = container().read(playerControllerProvider);
        awaitTask(player->setQueue({track}, 0));
        QTRY_COMPARE_WITH_TIMEOUT(player->state().status, PlaybackStatus::playing, 30000);
        QCOMPARE(player->state().currentTrack->id, track.id);
        // A status of playing could be set without any sound being decoded. A position above zero
        // shows that the engine is really moving through the file.
        QTRY_VERIFY_WITH_TIMEOUT(player->state().position > std::chrono::milliseconds(0), 30000);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// after it; without that the test would not link.
QTEST_MAIN(LocalMusicControllerTest)
#include "tst_local_music_controller.moc"
