// The settings hub in the signed-in shell, rendered offscreen: every keyed
// control is changed once and exactly that value is what the store holds
// afterwards; a failing save shows a message naming the setting (also for
// transcoding and storage); the visibility rules of the feature and
// interface cards, the WebDAV card and the About dot; the text helpers of
// the storage, transcoding and colour fields; screenshots of the hub at 800
// and 1400 px in both themes.

#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "features/lyrics/desktop_lyrics/desktop_lyrics_overlay.h"
#include "features/lyrics/desktop_lyrics/taskbar_lyrics_controller.h"
#include "features/offline/application/playback_cache_controller.h"
#include "features/player/application/playback_settings_controllers.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/preferences/data/player_preferences_repository.h"
#include "features/settings/presentation/server_settings_page_model.h"
#include "l10n/app_localizations.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTemporaryDir>

#include <functional>

using namespace moravine;
using namespace moravine::test;

namespace {

constexpr int kWait = 20000;

// The stored repository, with saves that fail on demand.
class SwitchableRepository : public PlayerPreferencesRepository {
public:
    explicit SwitchableRepository(std::shared_ptr<PreferenceStore> store) : _stored(std::move(store)) {}
    QCoro::Task<PlayerPreferences> load() override { return _stored.load(); }
    QCoro::Task<void> save(PlayerPreferences preferences) override {
        if (failSaves) throw PreferenceWriteError("disk is full");
        return _stored.save(std::move(preferences));
    }
    bool failSaves = false;

private:
    StoredPlayerPreferencesRepository _stored;
};

// A preference store whose folder is replaced by a file: every write fails.
struct BlockedStore {
    BlockedStore() {
        const QString folder = dir.filePath(QStringLiteral("blocked"));
        QDir().mkpath(folder);
        store = std::make_shared<PreferenceStore>(folder + QStringLiteral("/prefs.json"));
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        blocker.open(QIODevice::WriteOnly);
    }
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> store;
};

std::shared_ptr<PreferenceStore> storeOf(RouterScene &scene) {
    return std::shared_ptr<PreferenceStore>(std::shared_ptr<void>(), &scene.preferences());
}

PlayerPreferences storedRecord(RouterScene &scene) { return StoredPlayerPreferencesRepository(storeOf(scene)).read(); }

QQuickItem *page(RouterScene &scene) { return shown(scene, QStringLiteral("server-settings-page")); }

ServerSettingsPageModel *modelOf(RouterScene &scene) {
    return qobject_cast<ServerSettingsPageModel *>(QQmlProperty::read(page(scene), "model").value<QObject *>());
}

// Scrolls the hub so that `item` is inside the window, again while the
// content above it still changes height.
void reveal(RouterScene &scene, QQuickItem *item) {
    QQuickItem *flick = scene.findVisible(QStringLiteral("server-settings-content"));
    QVERIFY(flick && item);
    QQuickItem *content = qvariant_cast<QQuickItem *>(flick->property("contentItem"));
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QPointF inContent = item->mapToItem(content, QPointF(0, 0));
        const qreal maxY = qMax(0.0, flick->property("contentHeight").toReal() - flick->height());
        flick->setProperty("contentY", qBound(0.0, inContent.y() - flick->height() / 3, maxY));
        scene.settle(80);
        const QPointF inFlick = item->mapToItem(flick, QPointF(0, 0));
        if (inFlick.y() >= 0 && inFlick.y() + item->height() <= flick->height()) return;
    }
}

// The open help dialog of a setting under `item`, or null.
QObject *shownHelpDialogUnder(QQuickItem *item) {
    for (QObject *child : item->children())
        if (!qobject_cast<QQuickItem *>(child) && child->objectName() == QLatin1String("settingHelpDialog") &&
            child->property("visible").toBool())
            return child;
    for (QQuickItem *child : item->childItems())
        if (QObject *found = shownHelpDialogUnder(child)) return found;
    return nullptr;
}
QObject *shownHelpDialog(RouterScene &scene) { return shownHelpDialogUnder(scene.window().contentItem()); }

QQuickItem *control(RouterScene &scene, const QString &name) {
    QQuickItem *item = shown(scene, name);
    if (item) reveal(scene, item);
    return item;
}

void clickAt(RouterScene &scene, QQuickItem *item, qreal fraction) {
    const QPoint at = item->mapToScene(QPointF(item->width() * fraction, item->height() / 2)).toPoint();
    QTest::mouseClick(&scene.window(), Qt::LeftButton, Qt::NoModifier, at);
}

bool showHub(RouterScene &scene, int width, int height, const QString &user = QStringLiteral("demo"),
             const QString &password = QStringLiteral("moravine-demo")) {
    if (!scene.signIn(user, password)) return false;
    if (!scene.show(width, height)) return false;
    scene.router().go(QStringLiteral("/settings"));
    return QTest::qWaitFor([&] { return scene.findVisible(QStringLiteral("feature-settings-card")) != nullptr; }, kWait);
}

// A tray host that answers what it can do and ignores the rest.
class TrayWithSupport : public TaskbarLyricsOverlay {
public:
    explicit TrayWithSupport(TaskbarLyricsSupport support) : _support(support) {}
    QCoro::Task<bool> isAvailable() override { co_return _support.trayAvailable; }
    QCoro::Task<TaskbarLyricsSupport> support() override { co_return _support; }
    QCoro::Task<void> setEnabled(bool) override { co_return; }
    QCoro::Task<void> setStyle(qint64, bool, double) override { co_return; }
    QCoro::Task<void> updateLyricLine(QString, QList<TaskbarLyricSyllableValue>) override { co_return; }
    QCoro::Task<void> updatePlaybackProgress(LyricDuration, bool) override { co_return; }
    void dispose() override {}

private:
    TaskbarLyricsSupport _support;
};

// One control of the hub, how to change it, and what the record holds after.
struct KeyedChange {
    QString control;
    std::function<void(RouterScene &, QQuickItem *)> act;
    // Applied to the record before the change: the record expected after it.
    std::function<void(PlayerPreferences &, QQuickItem *)> expect;
};

void press(RouterScene &scene, QQuickItem *item) { click(scene, item); }

// A desktop lyric panel that can lock its position and remembers, for each
// lock call, what the store held at that moment.
class LockablePanel : public DesktopLyricsOverlay {
public:
    explicit LockablePanel(RouterScene &scene) : _scene(scene) {}
    QCoro::Task<LyricsOverlayCapability> getCapability() override {
        LyricsOverlayCapability c;
        c.supportsLockPosition = true;
        c.supportsSystemOverlay = true;
        co_return c;
    }
    QCoro::Task<LyricsOverlayStatus> setLocked(bool locked) override {
        lockCalls.append({locked, storedRecord(_scene).desktopLyricsPositionLocked});
        co_return LyricsOverlayStatus{};
    }
    QCoro::Task<LyricsOverlayStatus> getStatus() override { co_return LyricsOverlayStatus{}; }
    QCoro::Task<LyricsOverlayStatus> requestPermission() override { co_return LyricsOverlayStatus{}; }
    QCoro::Task<LyricsOverlayStatus> configure(bool, LyricsTextAlignment, qint64, double, double) override {
        co_return LyricsOverlayStatus{};
    }
    QCoro::Task<LyricsOverlayStatus> show(QString) override { co_return LyricsOverlayStatus{}; }
    QCoro::Task<LyricsOverlayStatus> update(QString) override { co_return LyricsOverlayStatus{}; }
    QCoro::Task<LyricsOverlayStatus> updateWordByWord(DesktopLyricsWordFrame) override { co_return LyricsOverlayStatus{}; }
    QCoro::Task<LyricsOverlayStatus> hide() override { co_return LyricsOverlayStatus{}; }
    QCoro::Task<LyricsOverlayStatus> dispose() override { co_return LyricsOverlayStatus{}; }
    // (requested lock, stored lock at the time of the call)
    QList<std::pair<bool, bool>> lockCalls;

private:
    RouterScene &_scene;
};

}  // namespace

class ServerSettingsPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void everyKeyedControlStoresExactlyItsValue() {
        RouterScene scene;
        QVERIFY(showHub(scene, 1400, 1000));
        using P = PlayerPreferences;
        const auto flip = [](bool P::*field) {
            return [field](P &p, QQuickItem *) { p.*field = !(p.*field); };
        };
        const auto slider = [](double fraction) {
            return [fraction](RouterScene &s, QQuickItem *item) { clickAt(s, item, fraction); };
        };
        const auto sliderValue = [](double P::*field) {
            return [field](P &p, QQuickItem *item) { p.*field = item->property("value").toDouble(); };
        };
        const qint64 preset = 0xFF80DEEA;
        const QList<KeyedChange> changes{
            {"theme-mode-system", press, [](P &p, QQuickItem *) { p.themeMode = ThemeMode::system; }},
            {"accent-scheme-mint", press, [](P &p, QQuickItem *) { p.accentScheme = PlayerAccentScheme::mint; }},
            {"player-layout-style-vinylCard", press, [](P &p, QQuickItem *) { p.layoutStyle = PlayerLayoutStyle::vinylCard; }},
            {"driving-mode-enabled-switch", press, flip(&P::drivingModeEnabled)},
            {"concurrent-playback-switch", press, flip(&P::concurrentPlaybackEnabled)},
            {"music-volume-slider", slider(0.3), sliderValue(&P::musicVolume)},
            {"audiobook-volume-slider", slider(0.6), sliderValue(&P::audiobookVolume)},
            {"word-by-word-render-mode-leftToRightFill", press,
             [](P &p, QQuickItem *) { p.wordByWordRenderMode = WordByWordRenderMode::leftToRightFill; }},
            {"word-bounce-lyrics-switch", press, flip(&P::wordBounceEnabled)},
            {"synthesize-word-timing-switch", press, flip(&P::synthesizeWordTimingEnabled)},
            {"in-app-lyrics-base-color-argb-preset-1", press, [=](P &p, QQuickItem *) { p.inAppLyricsColorArgb = preset; }},
            {"in-app-word-lyrics-color-argb-preset-1", press, [=](P &p, QQuickItem *) { p.inAppWordLyricsColorArgb = preset; }},
            {"desktop-lyrics-base-color-argb-preset-1", press, [=](P &p, QQuickItem *) { p.lyricsColorArgb = preset; }},
            {"desktop-word-lyrics-color-argb-preset-1", press, [=](P &p, QQuickItem *) { p.desktopWordLyricsColorArgb = preset; }},
            {"desktop-word-by-word-lyrics-switch", press, flip(&P::desktopWordByWordEnabled)},
            {"in-app-lyrics-line-count-3", press, [](P &p, QQuickItem *) { p.inAppLyricsLineCount = 3; }},
            {"desktop-lyrics-background-opacity", slider(0.8), sliderValue(&P::desktopLyricsBackgroundOpacity)},
            {"increase-in-app-lyrics-font-size", press, [](P &p, QQuickItem *) { p.inAppLyricsFontSize += 2; }},
            {"increase-desktop-lyrics-font-size", press, [](P &p, QQuickItem *) { p.desktopLyricsFontSize += 2; }},
            {"in-app-lyrics-alignment-right", press, [](P &p, QQuickItem *) { p.inAppLyricsAlignment = LyricsAlignment::right; }},
            {"desktop-lyrics-alignment-split", press, [](P &p, QQuickItem *) { p.desktopLyricsAlignment = LyricsAlignment::split; }},
            {"desktop-lyrics-line-mode-doubleLine", press,
             [](P &p, QQuickItem *) { p.desktopLyricsLineMode = DesktopLyricsLineMode::doubleLine; }},
            {"lyrics-screen-keep-awake-switch", press, flip(&P::lyricsScreenKeepAwake)},
            {"reset-position-on-open-switch", press, flip(&P::resetPositionOnOpen)},
            {"taskbar-lyrics-switch", press, flip(&P::taskbarLyricsEnabled)},
            {"taskbar-lyrics-word-by-word-switch", press, flip(&P::taskbarLyricsWordByWordEnabled)},
            {"taskbar-lyrics-follow-theme-switch", press, flip(&P::taskbarLyricsFollowTheme)},
            {"taskbar-lyrics-color-argb-preset-1", press, [=](P &p, QQuickItem *) { p.taskbarLyricsColorArgb = preset; }},
            {"increase-taskbar-lyrics-font-size", press, [](P &p, QQuickItem *) { p.taskbarLyricsFontSize += 1; }},
            {"online-lyrics-switch", press, flip(&P::onlineLyricsEnabled)},
            {"online-lyrics-local-only-switch", press, [](P &p, QQuickItem *) { p.onlineLyricsMode = OnlineLyricsMode::always; }},
            {"word-by-word-lyrics-switch", press, flip(&P::wordByWordEnabled)},
            {"music-download-search-enabled-switch", press, flip(&P::musicDownloadSearchEnabled)},
            {"audiobook-mode-enabled-switch", press, flip(&P::audiobookModeEnabled)},
            {"background-playback-protection-switch", press, flip(&P::backgroundPlaybackProtection)},
            {"folders-browse-enabled-switch", press, flip(&P::foldersBrowseEnabled)},
            {"auto-check-updates-switch", press, flip(&P::autoCheckUpdates)},
            {"sync-preferences-switch", press, flip(&P::syncPreferences)},
            {"auto-play-on-launch-switch", press, flip(&P::autoPlayOnLaunch)},
            {"seamless-roaming-switch", press, flip(&P::seamlessRoaming)},
            {"auto-hide-library-chrome-switch", press, flip(&P::autoHideLibraryChrome)},
            {"compact-mode-enabled-switch", press, flip(&P::compactModeEnabled)},
            {"glass-navigation-enabled-switch", press, flip(&P::glassNavigationEnabled)},
            {"liquid-glass-enabled-switch", press, flip(&P::liquidGlassEnabled)},
            {"spectrum-verdict-mode-dropdown",
             [](RouterScene &, QQuickItem *item) { QMetaObject::invokeMethod(item, "choose", Q_ARG(QVariant, QStringLiteral("brief"))); },
             [](P &p, QQuickItem *) { p.spectrumVerdictMode = SpectrumVerdictMode::brief; }},
            {"separate-album-discs-switch", press, flip(&P::separateAlbumDiscs)},
            {"show-playback-info-chips-switch", press, flip(&P::showPlaybackInfoChips)},
            {"player-info-section-album", press,
             [](P &p, QQuickItem *) { p.infoSections = {PlayerInfoSection::artist, PlayerInfoSection::recommendations}; }},
            {"player-second-screen-segments-visualizer", press, [](P &p, QQuickItem *) { p.secondScreen = PlayerSecondScreen::visualizer; }},
            {"desktop-side-panel-segments-setting-spectrum", press,
             [](P &p, QQuickItem *) { p.desktopSidePanel = DesktopPlayerSidePanel::spectrum; }},
            {"initial-rail-background-opacity-slider", slider(0.5), sliderValue(&P::initialRailBackgroundOpacity)},
            {"compact-ui-enabled-switch", press, flip(&P::compactUiEnabled)},
            // Unified: both volumes take the music volume (music mode).
            {"media-volume-unified-switch", press,
             [](P &p, QQuickItem *) {
                 p.mediaVolumeUnified = true;
                 p.audiobookVolume = p.musicVolume;
             }},
        };
        for (const KeyedChange &change : changes) {
            const PlayerPreferences before = storedRecord(scene);
            QQuickItem *item = control(scene, change.control);
            QVERIFY2(item, qPrintable(change.control + QStringLiteral(" is not shown")));
            QVERIFY2(item->isEnabled(), qPrintable(change.control + QStringLiteral(" is disabled")));
            change.act(scene, item);
            PlayerPreferences expected = before;
            change.expect(expected, item);
            QVERIFY2(expected != before, qPrintable(change.control + QStringLiteral(" changes nothing")));
            QVERIFY2(QTest::qWaitFor([&] { return storedRecord(scene) == expected; }, 5000),
                     qPrintable(change.control + QStringLiteral(" did not store exactly its value")));
        }
    }

    void storageAndTranscodingControlsStoreTheirKeys() {
        RouterScene scene;
        QVERIFY(showHub(scene, 1400, 1000));
        PreferenceStore &store = scene.preferences();
        QQuickItem *dl = control(scene, QStringLiteral("auto-download-playback"));
        click(scene, dl);
        QTRY_COMPARE(store.getBool(QStringLiteral("offline.auto_download_playback.v1")), std::optional<bool>(true));
        click(scene, control(scene, QStringLiteral("auto-cache-playback")));
        QTRY_COMPARE(store.getBool(QStringLiteral("offline.auto_cache_playback.v1")), std::optional<bool>(true));

        // The quota slider starts at 1 GiB (step 7 of 79) and stores on the 128 MiB grid.
        QQuickItem *quota = control(scene, QStringLiteral("playback-cache-quota"));
        QVERIFY(quota);
        QCOMPARE(quota->property("value").toDouble(), 1073741824.0);
        QCOMPARE(textOf(scene, QStringLiteral("playback-cache-usage")), QStringLiteral("0 KB / 1.0 GB"));
        if (quota->isEnabled()) {
            clickAt(scene, quota, 0.25);
            QTRY_VERIFY(store.getInt(QStringLiteral("playback_cache_quota_bytes.v1")).has_value());
            const qint64 stored = *store.getInt(QStringLiteral("playback_cache_quota_bytes.v1"));
            QCOMPARE(stored % 134217728, 0);
            QCOMPARE(double(stored), quota->property("value").toDouble());
        }

        QMetaObject::invokeMethod(control(scene, QStringLiteral("playback-strategy-lan")), "choose",
                                  Q_ARG(QVariant, QStringLiteral("transcode")));
        QTRY_COMPARE(store.getString(QStringLiteral("playback.strategy.lan.v1")), std::optional<QString>(QStringLiteral("transcode")));
        // Chosen with the keys: Down on the field takes the next entry.
        QQuickItem *strm = control(scene, QStringLiteral("playback-strategy-strm"));
        QVERIFY(strm);
        strm->forceActiveFocus();
        QTRY_VERIFY(strm->hasActiveFocus());
        QTest::keyClick(&scene.window(), Qt::Key_Down);
        QTRY_COMPARE(store.getString(QStringLiteral("playback.strategy.strm.v1")), std::optional<QString>(QStringLiteral("proxy")));
        QCOMPARE(QQmlProperty::read(strm, "displayText").toString(),
                 QQmlProperty::read(strm, "options").toList().at(1).toMap().value(QStringLiteral("text")).toString());
        QMetaObject::invokeMethod(control(scene, QStringLiteral("playback-transcoding-format")), "choose",
                                  Q_ARG(QVariant, QStringLiteral("opus")));
        QTRY_COMPARE(store.getString(QStringLiteral("playback.transcoding.format.v1")), std::optional<QString>(QStringLiteral("opus")));
        // The LAN choice made before is kept: only the changed field differs.
        QCOMPARE(store.getString(QStringLiteral("playback.strategy.lan.v1")), std::optional<QString>(QStringLiteral("transcode")));

        // The bit rate is taken on Enter, normalised; a refused one changes nothing.
        QQuickItem *bitrate = control(scene, QStringLiteral("playback-transcoding-bitrate"));
        QVERIFY(bitrate);
        bitrate->setProperty("text", QStringLiteral("  320K "));
        QMetaObject::invokeMethod(bitrate, "accepted");
        QTRY_COMPARE(store.getString(QStringLiteral("playback.transcoding.bitrate.v1")), std::optional<QString>(QStringLiteral("320k")));
        bitrate->setProperty("text", QStringLiteral("0320k"));
        QMetaObject::invokeMethod(bitrate, "accepted");
        scene.settle(100);
        QCOMPARE(store.getString(QStringLiteral("playback.transcoding.bitrate.v1")), std::optional<QString>(QStringLiteral("320k")));
        QCOMPARE(textOf(bitrate), QStringLiteral("0320k"));
    }

    void aFailingSaveIsAnnounced() {
        RouterScene scene;
        auto repository = std::make_shared<SwitchableRepository>(storeOf(scene));
        scene.container().overrideWithValue<PlayerPreferencesRepository>(playerPreferencesRepositoryProvider, repository);
        BlockedStore blocked;
        scene.container().overrideWithValue(playbackTranscodingProvider, std::make_shared<PlaybackTranscodingController>(blocked.store));
        scene.container().overrideWithValue(
            autoDownloadPlaybackControllerProvider,
            std::make_shared<PlaybackAutomaticSetting>(blocked.store, QStringLiteral("offline.auto_download_playback.v1")));
        QVERIFY(showHub(scene, 1400, 1000));

        repository->failSaves = true;
        QQuickItem *light = control(scene, QStringLiteral("theme-mode-light"));
        click(scene, light);
        // The store's own words ("disk is full") go to the log, not to the screen.
        QTRY_COMPARE(textOf(scene, QStringLiteral("server-settings-snack")),
                     QStringLiteral("Could not save lyrics settings: Something went wrong. Try again."));
        QCOMPARE(storedRecord(scene).themeMode, ThemeMode::dark);
        QVERIFY(!QQmlProperty::read(light, "selected").toBool());
        QVERIFY(QQmlProperty::read(shown(scene, QStringLiteral("theme-mode-dark")), "selected").toBool());

        // A switch keeps showing the stored value.
        QQuickItem *compact = control(scene, QStringLiteral("compact-mode-enabled-switch"));
        click(scene, compact);
        QTRY_COMPARE(textOf(scene, QStringLiteral("server-settings-snack")),
                     QStringLiteral("Could not save lyrics settings: Something went wrong. Try again."));
        QVERIFY(!compact->property("checked").toBool());

        // Transcoding and storage failures are shown too.
        QMetaObject::invokeMethod(control(scene, QStringLiteral("playback-strategy-wan")), "choose",
                                  Q_ARG(QVariant, QStringLiteral("transcode")));
        QTRY_VERIFY(textOf(scene, QStringLiteral("server-settings-snack")).startsWith(QStringLiteral("Could not save lyrics settings: ")));
        click(scene, control(scene, QStringLiteral("auto-download-playback")));
        QTRY_VERIFY(textOf(scene, QStringLiteral("server-settings-snack")).startsWith(QStringLiteral("Could not save lyrics settings: ")));
        QVERIFY(!shown(scene, QStringLiteral("auto-download-playback"))->property("checked").toBool());

        // Saving works again once the store does.
        repository->failSaves = false;
        click(scene, control(scene, QStringLiteral("theme-mode-light")));
        QTRY_COMPARE(storedRecord(scene).themeMode, ThemeMode::light);
    }

    void visibilityRules() {
        RouterScene scene;
        QVERIFY(showHub(scene, 1400, 1000, QStringLiteral("listener"), QStringLiteral("listen-pw")));
        // Not an administrator: no WebDAV card; not an fnOS server: no subtitle.
        QVERIFY(!scene.find(QStringLiteral("webdav-settings-card")));
        auto *model = modelOf(scene);
        QVERIFY(model);
        QCOMPARE(model->accountSubtitle(), QString());

        // Seamless roaming follows auto-play.
        auto prefs = scene.container().read(playerPreferencesProvider);
        QQuickItem *roaming = control(scene, QStringLiteral("seamless-roaming-switch"));
        QVERIFY(!roaming->isEnabled());
        QVERIFY(!roaming->property("checked").toBool());
        (void)QTest::qWaitFor([&] { return prefs->record().has_value(); }, kWait);
        {
            auto on = prefs->setAutoPlayOnLaunch(true);
            (void)QTest::qWaitFor([&] { return prefs->preferences().autoPlayOnLaunch; }, kWait);
        }
        {
            auto on = prefs->setSeamlessRoaming(true);
            (void)QTest::qWaitFor([&] { return prefs->preferences().seamlessRoaming; }, kWait);
        }
        QTRY_VERIFY(roaming->isEnabled() && roaming->property("checked").toBool());
        {
            auto off = prefs->setAutoPlayOnLaunch(false);
        }
        QTRY_VERIFY(!roaming->isEnabled());
        QVERIFY(!roaming->property("checked").toBool());  // stored true, shown off

        // The last information section cannot be switched off.
        {
            auto a = prefs->toggleInfoSection(PlayerInfoSection::album, false);
            auto b = prefs->toggleInfoSection(PlayerInfoSection::recommendations, false);
        }
        QTRY_VERIFY(!control(scene, QStringLiteral("player-info-section-artist"))->isEnabled());
        QVERIFY(control(scene, QStringLiteral("player-info-section-artist"))->property("checked").toBool());
        QVERIFY(control(scene, QStringLiteral("player-info-section-album"))->isEnabled());
        QVERIFY(!control(scene, QStringLiteral("player-info-section-album"))->property("checked").toBool());

        // The About dot shows until the page was opened once, also on later visits.
        QVERIFY(control(scene, QStringLiteral("about-entry-unread-indicator")));
        click(scene, control(scene, QStringLiteral("about-settings-entry")));
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/about"));
        QCOMPARE(scene.preferences().getBool(QStringLiteral("about_page_viewed")), std::optional<bool>(true));
        scene.router().go(QStringLiteral("/settings"));
        QTRY_VERIFY(scene.findVisible(QStringLiteral("feature-settings-card")));
        QVERIFY(!shown(scene, QStringLiteral("about-entry-unread-indicator")));
    }

    // A row switched off by another setting keeps its help: its help button
    // opens the help by a click and by Tab and Space, and the help of
    // seamless roaming says what to turn on first.
    void helpOfADisabledRowOpens_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("switchName");
        QTest::addColumn<QString>("titleKey");
        QTest::addColumn<QString>("helpKey");
        QTest::addColumn<QString>("before");
        QTest::newRow("seamless roaming, en") << "en" << "seamless-roaming-switch" << "settings.features.seamlessRoaming"
                                             << "settings.features.seamlessRoamingHelpOff" << "auto-play-on-launch-switch";
        QTest::newRow("seamless roaming, zh") << "zh" << "seamless-roaming-switch" << "settings.features.seamlessRoaming"
                                             << "settings.features.seamlessRoamingHelpOff" << "auto-play-on-launch-switch";
        QTest::newRow("word bounce") << "en" << "word-bounce-lyrics-switch" << "settings.lyrics.wordBounce"
                                     << "settings.lyrics.wordBounceHelp" << "word-by-word-lyrics-switch";
        QTest::newRow("taskbar word by word") << "en" << "taskbar-lyrics-word-by-word-switch"
                                              << "settings.lyrics.taskbarWordByWord"
                                              << "settings.lyrics.taskbarWordByWordHelp" << "taskbar-lyrics-switch";
        QTest::newRow("online every track") << "zh" << "online-lyrics-local-only-switch" << "settings.lyrics.onlineAlways"
                                            << "settings.lyrics.onlineAlwaysHelp" << "online-lyrics-switch";
    }
    void helpOfADisabledRowOpens() {
        QFETCH(QString, locale);
        QFETCH(QString, switchName);
        QFETCH(QString, titleKey);
        QFETCH(QString, helpKey);
        QFETCH(QString, before);
        AppLocalizations::setActiveLocaleName(locale);
        RouterScene scene;
        QVERIFY(showHub(scene, 1400, 1000));
        auto prefs = scene.container().read(playerPreferencesProvider);
        (void)QTest::qWaitFor([&] { return prefs->record().has_value(); }, kWait);
        {
            // Word-by-word lyrics start on: switched off, the bounce row is off too.
            auto off = prefs->setWordByWordEnabled(false);
            (void)QTest::qWaitFor([&] { return !prefs->preferences().wordByWordEnabled; }, kWait);
        }
        QQuickItem *toggle = control(scene, switchName);
        QVERIFY(toggle);
        QTRY_VERIFY(!toggle->isEnabled());
        const QString title = AppLocalizations::of().text(titleKey);
        const QString help = AppLocalizations::of().text(helpKey);
        QQuickItem *helpButton = control(scene, QStringLiteral("setting-help-") + title);
        QVERIFY2(helpButton, qPrintable(title));
        QVERIFY(helpButton->isEnabled());
        // The help's text shown in a popup, or null.
        const std::function<QQuickItem *(QQuickItem *)> helpShown = [&](QQuickItem *item) -> QQuickItem * {
            if (!item->isVisible()) return nullptr;
            if (item->property("text").toString() == help && item->height() > 0) return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = helpShown(child)) return found;
            return nullptr;
        };
        QVERIFY(!helpShown(scene.window().contentItem()));

        click(scene, helpButton);
        QTRY_VERIFY(helpShown(scene.window().contentItem()));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/settings_disabled_row_help_%1.png")
                                                       .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'))));
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!helpShown(scene.window().contentItem()));

        // From the control before it, Tab reaches the help button; Space opens it.
        QQuickItem *previous = control(scene, before);
        QVERIFY(previous);
        previous->forceActiveFocus(Qt::TabFocusReason);
        for (int presses = 0; presses < 6 && !helpButton->hasActiveFocus(); ++presses)
            QTest::keyClick(&scene.window(), Qt::Key_Tab);
        QVERIFY2(helpButton->hasActiveFocus(), "Tab reaches the help button of the switched-off row");
        QTest::keyClick(&scene.window(), Qt::Key_Space);
        QTRY_VERIFY(helpShown(scene.window().contentItem()));
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!helpShown(scene.window().contentItem()));
        // Still switched off.
        QVERIFY(!toggle->isEnabled());
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }

    // The font-size steppers name their buttons in the UI's language.
    void fontSizeStepperTooltipsFollowTheLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tip");
        QTest::newRow("zh decrease") << "zh" << "decrease-in-app-lyrics-font-size" << QStringLiteral("减小歌词字号");
        QTest::newRow("zh increase") << "zh" << "increase-desktop-lyrics-font-size" << QStringLiteral("增大歌词字号");
        QTest::newRow("en increase") << "en" << "increase-in-app-lyrics-font-size" << "Increase lyrics font size";
    }
    void fontSizeStepperTooltipsFollowTheLanguage() {
        QFETCH(QString, locale);
        QFETCH(QString, button);
        QFETCH(QString, tip);
        AppLocalizations::setActiveLocaleName(locale);
        RouterScene scene;
        QVERIFY(showHub(scene, 1400, 1000));
        QQuickItem *item = control(scene, button);
        QVERIFY(item && item->isEnabled());
        // The button's tool tip (shown on hover where the platform hovers).
        QCOMPARE(QQmlProperty(item, QStringLiteral("ToolTip.text"), qmlContext(item)).read().toString(), tip);
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }

    // Resting the pointer on an alignment segment names the alignment.
    void alignmentSegmentsHaveTooltips_data() {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QString>("tip");
        QTest::newRow("left") << "in-app-lyrics-alignment-left" << "Align lyrics left";
        QTest::newRow("center") << "in-app-lyrics-alignment-center" << "Center lyrics";
        QTest::newRow("right") << "desktop-lyrics-alignment-right" << "Align lyrics right";
        QTest::newRow("split") << "desktop-lyrics-alignment-split" << "Split lyrics alignment";
    }
    void alignmentSegmentsHaveTooltips() {
        QFETCH(QString, segment);
        QFETCH(QString, tip);
        RouterScene scene;
        QVERIFY(showHub(scene, 1400, 1000));
        QQuickItem *item = control(scene, segment);
        QVERIFY(item);
        QTest::mouseMove(&scene.window(), centerOf(item));
        // A text of that wording shows inside a popup (the window's tool tip).
        const std::function<bool(QQuickItem *, bool)> inPopup = [&](QQuickItem *item, bool underPopup) -> bool {
            if (!item->isVisible()) return false;
            underPopup = underPopup || QByteArray(item->metaObject()->className()).contains("PopupItem");
            if (underPopup && item->property("text").toString() == tip) return true;
            for (QQuickItem *child : item->childItems())
                if (inPopup(child, underPopup)) return true;
            return false;
        };
        const auto shownTip = [&]() -> QString { return inPopup(scene.window().contentItem(), false) ? tip : QString(); };
        QTRY_COMPARE_WITH_TIMEOUT(shownTip(), tip, 5000);
    }

    // Labels and choices show whole in both languages: each volume label
    // ends before its mute button, and each drop-down shows every one of
    // its entries uncut, picked with clicks from its list.
    void labelsAndChoicesShowWhole_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("zh") << QStringLiteral("zh");
    }
    void labelsAndChoicesShowWhole() {
        QFETCH(QString, locale);
        AppLocalizations::setActiveLocaleName(locale);
        RouterScene scene;
        QVERIFY(showHub(scene, 1400, 900));
        for (const QString &name : {QStringLiteral("music-volume-slider"), QStringLiteral("audiobook-volume-slider")}) {
            QQuickItem *label = control(scene, name + QStringLiteral("-label"));
            QQuickItem *mute = shown(scene, name + QStringLiteral("-mute"));
            QVERIFY2(label && mute, qPrintable(name));
            // The words fit the label's own column, uncut, and the column
            // ends before the button.
            QVERIFY2(!QQmlProperty::read(label, "truncated").toBool(), qPrintable(name));
            QVERIFY2(QQmlProperty::read(label, "contentWidth").toReal() <= label->width(),
                     qPrintable(QStringLiteral("%1: %2 in %3").arg(name).arg(QQmlProperty::read(label, "contentWidth").toReal()).arg(label->width())));
            QVERIFY2(label->mapToScene(QPointF(label->width(), 0)).x() <= mute->mapToScene(QPointF(0, 0)).x(), qPrintable(name));
        }
        const QStringList drops = {QStringLiteral("playback-strategy-lan"), QStringLiteral("playback-strategy-wan"),
                                   QStringLiteral("playback-strategy-strm"), QStringLiteral("playback-transcoding-format")};
        for (const QString &name : drops) {
            QQuickItem *drop = control(scene, name);
            QVERIFY2(drop, qPrintable(name));
            auto *shownText = QQmlProperty::read(drop, "contentItem").value<QQuickItem *>();
            QVERIFY(shownText);
            const QVariantList options = QQmlProperty::read(drop, "options").toList();
            QVERIFY(!options.isEmpty());
            for (const QVariant &option : options) {
                const QString text = option.toMap().value(QStringLiteral("text")).toString();
                click(scene, drop);
                auto *popup = QQmlProperty::read(drop, "popup").value<QObject *>();
                QVERIFY(popup);
                QTRY_VERIFY(popup->property("opened").toBool());
                auto *list = QQmlProperty::read(popup, "contentItem").value<QQuickItem *>();
                QVERIFY(list);
                auto *rows = QQmlProperty::read(list, "contentItem").value<QQuickItem *>();
                QQuickItem *row = nullptr;
                QTRY_VERIFY(rows && [&] {
                    for (QQuickItem *child : rows->childItems()) {
                        auto *label = QQmlProperty::read(child, "contentItem").value<QQuickItem *>();
                        if (label && QQmlProperty::read(label, "text").toString() == text) row = child;
                    }
                    return row != nullptr;
                }());
                click(scene, row);
                QTRY_VERIFY(!popup->property("visible").toBool());
                QTRY_COMPARE(QQmlProperty::read(drop, "displayText").toString(), text);
                QTRY_VERIFY2(!QQmlProperty::read(shownText, "truncated").toBool(), qPrintable(name + QLatin1String(": ") + text));
            }
        }
        // The bit-rate box is as tall as the format drop-down beside it, and
        // its text ends clear of the box's border.
        {
            QQuickItem *format = control(scene, QStringLiteral("playback-transcoding-format"));
            QQuickItem *bitrate = control(scene, QStringLiteral("playback-transcoding-bitrate"));
            QVERIFY(format && bitrate);
            QVERIFY2(bitrate->height() >= format->height() - 1,
                     qPrintable(QStringLiteral("%1 beside %2").arg(bitrate->height()).arg(format->height())));
            QRectF caret;
            QVERIFY(QMetaObject::invokeMethod(bitrate, "positionToRectangle", Q_RETURN_ARG(QRectF, caret),
                                              Q_ARG(int, textOf(bitrate).size())));
            // The caret's place is counted from the start of the text area.
            const qreal textEnd = QQmlProperty::read(bitrate, "leftPadding").toReal() + caret.x();
            QVERIFY2(textEnd <= bitrate->width() - 8, qPrintable(QStringLiteral("text ends at %1 of %2").arg(textEnd).arg(bitrate->width())));
        }
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/settings_whole_labels_%1.png").arg(locale)));
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }

    void muteStoresZeroThenFifty() {
        RouterScene scene;
        QVERIFY(showHub(scene, 1400, 1000));
        QQuickItem *mute = control(scene, QStringLiteral("music-volume-slider-mute"));
        QVERIFY(mute);
        click(scene, mute);
        QTRY_COMPARE(storedRecord(scene).musicVolume, 0.0);
        QTRY_COMPARE(textOf(scene, QStringLiteral("music-volume-slider-percent")), QStringLiteral("0%"));
        click(scene, mute);
        QTRY_COMPARE(storedRecord(scene).musicVolume, 50.0);  // not the volume before muting
        QCOMPARE(storedRecord(scene).audiobookVolume, 100.0);
    }

    void thePanelLocksBeforeTheLockIsStored() {
        RouterScene scene;
        auto panel = std::make_shared<LockablePanel>(scene);
        scene.container().overrideWithValue<DesktopLyricsOverlay>(desktopLyricsOverlayProvider, panel);
        QVERIFY(showHub(scene, 1400, 1000));
        QTRY_VERIFY(shown(scene, QStringLiteral("desktop-lyrics-position-lock-switch")));
        QCOMPARE(textOf(scene, QStringLiteral("desktop-lyrics-capability-value-3")), QStringLiteral("Supported"));
        click(scene, control(scene, QStringLiteral("desktop-lyrics-position-lock-switch")));
        QTRY_VERIFY(storedRecord(scene).desktopLyricsPositionLocked);
        QCOMPARE(panel->lockCalls.size(), 1);
        QCOMPARE(panel->lockCalls.first(), std::make_pair(true, false));
    }

    // Without a desktop lyric host the card says the host is not available
    // (not a platform's panel with every feature off); the tray part says
    // in plain words where the tray lyric shows, by what its host answers.
    void capabilityCardSaysWhatTheHostsCan_data() {
        QTest::addColumn<bool>("trayHost");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("label");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("trayNote");
        QTest::addColumn<QString>("panelNote");
        const QString noPanel = QStringLiteral("The desktop lyric host is not available, so the desktop lyric panel cannot be shown.");
        QTest::newRow("no tray host") << false << false << false << "en"
                                      << "The tray lyric host is not available, so the tray lyric cannot be shown." << noPanel;
        QTest::newRow("no tray") << true << false << false << "en"
                                 << "No system tray is running on this desktop, so the tray lyric cannot be shown." << noPanel;
        QTest::newRow("tooltip only") << true << true << false << "en"
                                      << "The tray on this desktop cannot show text beside its icon: the current line appears "
                                         "in the tray icon's tooltip, and the icon fills as the line is sung." << noPanel;
        QTest::newRow("label") << true << true << true << "en" << "The tray shows the current line beside its icon." << noPanel;
        QTest::newRow("tooltip only, Chinese") << true << true << false << "zh"
                                               << "当前桌面的托盘无法在图标旁显示文字：当前歌词显示在托盘图标的提示中，图标随演唱进度填充。"
                                               << "桌面歌词宿主不可用，无法显示桌面歌词面板。";
    }
    void capabilityCardSaysWhatTheHostsCan() {
        QFETCH(bool, trayHost);
        QFETCH(bool, tray);
        QFETCH(bool, label);
        QFETCH(QString, locale);
        QFETCH(QString, trayNote);
        QFETCH(QString, panelNote);
        AppLocalizations::setActiveLocaleName(locale);
        RouterScene scene;
        scene.container().overrideWithValue<TaskbarLyricsOverlay>(
            taskbarLyricsOverlayProvider, std::make_shared<TrayWithSupport>(TaskbarLyricsSupport{trayHost, tray, label}));
        QVERIFY(showHub(scene, 1400, 1000));
        QTRY_COMPARE(textOf(scene, QStringLiteral("tray-lyrics-capability-note")), trayNote);
        QTRY_COMPARE(textOf(scene, QStringLiteral("desktop-lyrics-capability-notes")), panelNote);
        QVERIFY(!scene.find(QStringLiteral("desktop-lyrics-capability-row-0")));
        QVERIFY(!shown(scene, QStringLiteral("desktop-lyrics-position-lock-switch")));
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }

    void administratorsSeeTheWebDavCard() {
        RouterScene scene;
        QVERIFY(showHub(scene, 1400, 1000));
        QVERIFY(scene.find(QStringLiteral("webdav-settings-card")));
    }

    void storageTexts_data() {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.5 GiB") << 1610612736.0 << "1.5 GB";
        QTest::newRow("1 GiB") << 1073741824.0 << "1.0 GB";
        QTest::newRow("128 MiB") << 134217728.0 << "128 MB";
        QTest::newRow("64 MiB") << 67108864.0 << "64 MB";
        QTest::newRow("2 KiB") << 2048.0 << "2 KB";
        QTest::newRow("nothing") << 0.0 << "0 KB";
    }
    void storageTexts() {
        QFETCH(double, bytes);
        QFETCH(QString, text);
        QCOMPARE(ServerSettingsPageModel::formatStorageBytes(bytes), text);
    }

    void bitrateRule_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("upper case with blanks") << " 320K " << "320k";
        QTest::newRow("lowest") << "32k" << "32k";
        QTest::newRow("highest") << "512k" << "512k";
        QTest::newRow("too low") << "31k" << "";
        QTest::newRow("leading zero") << "0320k" << "";
        QTest::newRow("too high") << "600k" << "";
        QTest::newRow("no unit") << "320" << "";
        QTest::newRow("empty") << "" << "";
    }
    void bitrateRule() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(ServerSettingsPageModel::normalizedBitrate(typed), stored);
    }

    void argbField_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::newRow("lower case with sign") << "#80deeaff" << double(0x80DEEAFFLL);
        QTest::newRow("blanks, no sign") << "  80DEEAFF " << double(0x80DEEAFFLL);
        QTest::newRow("six digits") << "#FFCC00" << -1.0;
        QTest::newRow("two signs") << "##FFFFFFFF" << -1.0;
        QTest::newRow("not hexadecimal") << "#GGFFFFFF" << -1.0;
    }
    void argbField() {
        QFETCH(QString, typed);
        QFETCH(double, value);
        QCOMPARE(ServerSettingsPageModel::parseArgb(typed), value);
        if (value >= 0) QCOMPARE(ServerSettingsPageModel::formatArgb(value), QStringLiteral("#80DEEAFF"));
    }

    void aTypedColourIsCheckedBeforeItIsStored() {
        RouterScene scene;
        QVERIFY(showHub(scene, 1400, 1000));
        QQuickItem *field = control(scene, QStringLiteral("in-app-lyrics-base-color-argb"));
        QVERIFY(field);
        QCOMPARE(textOf(field), QStringLiteral("#FFFFFFFF"));
        // The field is labelled (its hint only shows the form to type).
        QCOMPARE(textOf(scene, QStringLiteral("in-app-lyrics-base-color-argb-label")), QStringLiteral("Custom ARGB color"));
        field->setProperty("text", QStringLiteral("#FFCC00"));
        QMetaObject::invokeMethod(field, "accepted");
        QTRY_VERIFY(shown(scene, QStringLiteral("in-app-lyrics-base-color-argb-error")));
        QCOMPARE(textOf(scene, QStringLiteral("in-app-lyrics-base-color-argb-error")),
                 QStringLiteral("Enter an 8-digit ARGB value, for example #FFFFFFFF."));
        QCOMPARE(storedRecord(scene).inAppLyricsColorArgb, qint64(0xFFFFFFFF));
        field->setProperty("text", QStringLiteral(" 80deeaff "));
        QMetaObject::invokeMethod(field, "accepted");
        QTRY_COMPARE(storedRecord(scene).inAppLyricsColorArgb, qint64(0x80DEEAFF));
        QTRY_COMPARE(textOf(field), QStringLiteral("#80DEEAFF"));
        QVERIFY(!shown(scene, QStringLiteral("in-app-lyrics-base-color-argb-error")));
    }

    // A setting's help opens in a dialog drawn in the app's theme: light
    // on light, dark on dark, its text readable on it.
    void helpDialogsWearTheTheme_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void helpDialogsWearTheTheme() {
        QFETCH(bool, dark);
        RouterScene scene;
        QVERIFY(showHub(scene, 800, 600));
        auto prefs = scene.container().read(playerPreferencesProvider);
        {
            auto set = prefs->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        }
        QTRY_COMPARE(prefs->preferences().themeMode, dark ? ThemeMode::dark : ThemeMode::light);
        const QString title = AppLocalizations::of().text(QStringLiteral("settings.theme.title"));
        QQuickItem *helpButton = control(scene, QStringLiteral("setting-help-") + title);
        QVERIFY(helpButton);
        click(scene, helpButton);
        QTRY_VERIFY(shownHelpDialog(scene));
        scene.settle(400);
        QQuickItem *dialog = qvariant_cast<QQuickItem *>(shownHelpDialog(scene)->property("background"));
        QVERIFY(dialog);
        const QImage picture = scene.grab();
        QVERIFY(picture.save(artifactsDir() + QStringLiteral("/settings_help_%1.png").arg(dark ? "dark" : "light")));
        // The dialog's own face, just inside its top-left corner.
        const QPointF corner = dialog->mapToScene(QPointF(6, 6));
        const QColor face = picture.pixelColor(corner.toPoint());
        QVERIFY2(dark ? face.lightness() < 100 : face.lightness() > 180,
                 qPrintable(QStringLiteral("dialog face %1 in the %2 theme").arg(face.name(), dark ? "dark" : "light")));
        // Its button row too.
        const QColor foot = picture.pixelColor(dialog->mapToScene(QPointF(6, dialog->height() - 6)).toPoint());
        QVERIFY2(dark ? foot.lightness() < 100 : foot.lightness() > 180,
                 qPrintable(QStringLiteral("button row %1 in the %2 theme").arg(foot.name(), dark ? "dark" : "light")));
        // Its button closes it.
        QQuickItem *footer = qvariant_cast<QQuickItem *>(shownHelpDialog(scene)->property("footer"));
        QVERIFY(footer);
        const QString close = AppLocalizations::of().text(QStringLiteral("widgets.settingHelpClose"));
        QQuickItem *button = nullptr;
        for (QQuickItem *item : footer->findChildren<QQuickItem *>())
            if (item->isVisible() && item->property("text").toString() == close && item->inherits("QQuickAbstractButton"))
                button = item;
        QVERIFY(button);
        click(scene, button);
        QTRY_VERIFY(!shownHelpDialog(scene));
    }

    void screenshots_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::newRow("800 dark") << 800 << true;
        QTest::newRow("800 light") << 800 << false;
        QTest::newRow("1400 dark") << 1400 << true;
        QTest::newRow("1400 light") << 1400 << false;
    }
    void screenshots() {
        QFETCH(int, width);
        QFETCH(bool, dark);
        RouterScene scene;
        QVERIFY(showHub(scene, width, 1000));
        auto prefs = scene.container().read(playerPreferencesProvider);
        {
            auto set = prefs->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        }
        QTRY_COMPARE(prefs->preferences().themeMode, dark ? ThemeMode::dark : ThemeMode::light);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/server_settings_hub_%1_%2.png").arg(width).arg(dark ? "dark" : "light")));
        // The lyric colours and steppers.
        reveal(scene, shown(scene, QStringLiteral("desktop-lyrics-base-color-setting")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/server_settings_hub_%1_%2_lyrics.png").arg(width).arg(dark ? "dark" : "light")));
        // Lower down: the interface card.
        reveal(scene, shown(scene, QStringLiteral("interface-settings-card")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/server_settings_hub_%1_%2_interface.png").arg(width).arg(dark ? "dark" : "light")));
        // Nothing spills past the window's right edge.
        QQuickItem *feature = shown(scene, QStringLiteral("feature-settings-card"));
        QVERIFY(feature->mapToScene(QPointF(feature->width(), 0)).x() <= width);
    }
};

MORAVINE_TEST_MAIN(ServerSettingsPageTest)
#include "tst_server_settings_page.moc"
