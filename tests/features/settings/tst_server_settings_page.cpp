// The settings hub in the signed-in shell, rendered offscreen: every keyed
// control is changed once and exactly that value is what the store holds
// afterwards; a failing save shows a message naming the setting (also for
// transcoding and storage); the visibility rules of the feature and
// interface cards; the help of a disabled row; the font size stepper's and
// the alignment segments' tooltips.

#include "server_settings_page_test.h"

// Drives the settings page through a RouterScene and compares what the controls show with what the
// stores hold. Each case builds its own scene, opens the page with showHub and looks up controls
// by name; a change is then awaited in the store, because saving need not be finished when the
// click returns. The failure case replaces providers in the scene's container before the page is
// opened. The locale is shared by the whole process, so a case that switches it does so before
// building its scene and sets English again at its end.
class ServerSettingsPageTest : public QObject {
    Q_OBJECT

private slots:
    // The messages and tooltips compared below are English unless a case chooses its own locale.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    // Runs a table in which an entry names a control, the action on it and the change expected in
    // the record. One scene serves the whole table, so the changes add up from entry to entry.
    void everyKeyedControlStoresExactlyItsValue() {
        RouterScene scene;
        QVERIFY(showHub(scene, 1400, 1000));
        using P = PlayerPreferences;
        // Builds an expectation that inverts one field. It works on a copy of the record from
        // before the click, so the entry holds whether the switch starts on or off.
        const auto flip = [](bool P::*field) {
            return [field](P &p, QQuickItem *) { p.*field = !(p.*field); };
        };
        // Builds an action that hands the fraction to clickAt, so 0.3 asks for a click about a
        // third of the way along the slider.
        const auto slider = [](double fraction) {
            return [fraction](RouterScene &s, QQuickItem *item) { clickAt(s, item, fraction); };
        };
        // Reads the expected value from the slider itself, because the number a click gives
        // depends on its width and steps. This only works after the action has run; before it, the
        // old value would be read.
        const auto sliderValue = [](double P::*field) {
            return [field](P &p, QQuickItem *item) { p.*field = item->property("value").toDouble(); };
        };
        // The colour entries all press preset 1 and expect this value. It needs 64 bits: as an
        // unsigned number it is 4286635754, above the 2147483647 a 32-bit signed integer can hold.
        const qint64 preset = 0xFF80DEEA;
        // The order matters, because a disabled control fails the loop below. Auto-play, taskbar
        // lyrics and online lyrics are switched on before the rows that depend on them, and word
        // bounce is pressed before word-by-word lyrics are switched off. The unified volume comes
        // last, after both volume sliders have been used separately. An entry that makes another
        // row available has to stay ahead of it.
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
                 // The sliders were set at 0.3 and 0.6 earlier in the table, so the volumes differ
                 // by now and the copy is a second visible change in the record.
                 p.audiobookVolume = p.musicVolume;
             }},
        };
        for (const KeyedChange &change : changes) {
            // Read anew for each entry, since the entries before it have already changed the
            // record.
            const PlayerPreferences before = storedRecord(scene);
            QQuickItem *item = control(scene, change.control);
            QVERIFY2(item, qPrintable(change.control + QStringLiteral(" is not shown")));
            QVERIFY2(item->isEnabled(), qPrintable(change.control + QStringLiteral(" is disabled")));
            // The action has to come before the expectation, which for sliders reads the control's
            // new value.
            change.act(scene, item);
            PlayerPreferences expected = before;
            change.expect(expected, item);
            // Without this check an entry that expects no change would pass at once, because the
            // stored record would already equal the expected one.
            QVERIFY2(expected != before, qPrintable(change.control + QStringLiteral(" changes nothing")));
            // The whole record is compared, not just one field, so a control that also writes a
            // neighbouring setting fails. The wait gives the save up to five seconds.
            QVERIFY2(QTest::qWaitFor([&] { return storedRecord(scene) == expected; }, 5000),
                     qPrintable(change.control + QStringLiteral(" did not store exactly its value")));
        }
    }

    // These settings are kept under keys of their own in the preference store and not in the
    // player record, so they are checked key by key.
    void storageAndTranscodingControlsStoreTheirKeys() {
        RouterScene scene;
        QVERIFY(showHub(scene, 1400, 1000));
        PreferenceStore &store = scene.preferences();
        QQuickItem *dl = control(scene, QStringLiteral("auto-download-playback"));
        click(scene, dl);
        // The store returns an optional, so a key that was never written is told apart from a
        // stored false.
        QTRY_COMPARE(store.getBool(QStringLiteral("offline.auto_download_playback.v1")), std::optional<bool>(true));
        click(scene, control(scene, QStringLiteral("auto-cache-playback")));
        QTRY_COMPARE(store.getBool(QStringLiteral("offline.auto_cache_playback.v1")), std::optional<bool>(true));

        // The quota slider starts at 1 GiB (step 7 of 79) and stores on the 128 MiB grid.
        QQuickItem *quota = control(scene, QStringLiteral("playback-cache-quota"));
        QVERIFY(quota);
        // 1073741824 is 1024 × 1024 × 1024, or 8 times 134217728, the grid size used below.
        QCOMPARE(quota->property("value").toDouble(), 1073741824.0);
        QCOMPARE(textOf(scene, QStringLiteral("playback-cache-usage")), QStringLiteral("0 KB / 1.0 GB"));
        // Where the slider is disabled only the starting value and the usage text are checked.
        if (quota->isEnabled()) {
            clickAt(scene, quota, 0.25);
            // The key is absent until the first change, so the value may be read only after this
            // wait.
            QTRY_VERIFY(store.getInt(QStringLiteral("playback_cache_quota_bytes.v1")).has_value());
            const qint64 stored = *store.getInt(QStringLiteral("playback_cache_quota_bytes.v1"));
            // A remainder of 0 means a whole number of grid steps: 2684354560, for example, is
            // exactly 20 × 134217728.
            QCOMPARE(stored % 134217728, 0);
            QCOMPARE(double(stored), quota->property("value").toDouble());
        }

        // Calls the field's own choose function with the value, so no popup has to be opened and
        // searched.
        QMetaObject::invokeMethod(control(scene, QStringLiteral("playback-strategy-lan")), "choose",
                                  Q_ARG(QVariant, QStringLiteral("transcode")));
        QTRY_COMPARE(store.getString(QStringLiteral("playback.strategy.lan.v1")), std::optional<QString>(QStringLiteral("transcode")));
        // Chosen with the keys: Down on the field takes the next entry.
        QQuickItem *strm = control(scene, QStringLiteral("playback-strategy-strm"));
        QVERIFY(strm);
        // The key press below is sent to the window, which passes it to the item with active
        // focus. Without focus on this field, Down would go elsewhere.
        strm->forceActiveFocus();
        QTRY_VERIFY(strm->hasActiveFocus());
        QTest::keyClick(&scene.window(), Qt::Key_Down);
        QTRY_COMPARE(store.getString(QStringLiteral("playback.strategy.strm.v1")), std::optional<QString>(QStringLiteral("proxy")));
        // Down moved from the first option to the second, so the text shown is compared with the
        // entry at index 1. Reading it from the options keeps the test free of the wording.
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
        // Setting the text from code does not emit accepted, so the signal is raised by hand in
        // place of Enter. "  320K " is then stored as "320k", trimmed and in lower case.
        QMetaObject::invokeMethod(bitrate, "accepted");
        QTRY_COMPARE(store.getString(QStringLiteral("playback.transcoding.bitrate.v1")), std::optional<QString>(QStringLiteral("320k")));
        // The leading zero makes this one invalid, although the digits after it are those of the
        // stored rate.
        bitrate->setProperty("text", QStringLiteral("0320k"));
        QMetaObject::invokeMethod(bitrate, "accepted");
        // Nothing is expected to change, so there is no condition to wait for. The events run for
        // a moment so that a wrong save would have time to show up.
        scene.settle(100);
        QCOMPARE(store.getString(QStringLiteral("playback.transcoding.bitrate.v1")), std::optional<QString>(QStringLiteral("320k")));
        // The refused text stays in the field while the store keeps 320k.
        QCOMPARE(textOf(bitrate), QStringLiteral("0320k"));
    }

    void aFailingSaveIsAnnounced() {
        RouterScene scene;
        // Wraps the scene's store and adds a switch that makes saves fail. It is put in place
        // before showHub so that the page is built on it.
        auto repository = std::make_shared<SwitchableRepository>(storeOf(scene));
        scene.container().overrideWithValue<PlayerPreferencesRepository>(playerPreferencesRepositoryProvider, repository);
        BlockedStore blocked;
        // Transcoding and automatic download do not save through the player repository, so each
        // gets a controller on the blocked store.
        scene.container().overrideWithValue(playbackTranscodingProvider, std::make_shared<PlaybackTranscodingController>(blocked.store));
        scene.container().overrideWithValue(
            autoDownloadPlaybackControllerProvider,
            std::make_shared<PlaybackAutomaticSetting>(blocked.store, QStringLiteral("offline.auto_download_playback.v1")));
        QVERIFY(showHub(scene, 1400, 1000));

        // Turned on only after the page is open, so that the failure belongs to the click below
        // and not to loading.
        repository->failSaves = true;
        QQuickItem *light = control(scene, QStringLiteral("theme-mode-light"));
        click(scene, light);
        // The store's own words ("disk is full") go to the log, not to the screen.
        QTRY_COMPARE(textOf(scene, QStringLiteral("server-settings-snack")),
                     QStringLiteral("Could not save lyrics settings: Something went wrong. Try again."));
        // Dark is the theme from before the click. The record must keep it, and the two theme
        // buttons must show it as well.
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
        // Only the beginning is compared here, as the part after the colon depends on the error.
        QTRY_VERIFY(textOf(scene, QStringLiteral("server-settings-snack")).startsWith(QStringLiteral("Could not save lyrics settings: ")));
        click(scene, control(scene, QStringLiteral("auto-download-playback")));
        QTRY_VERIFY(textOf(scene, QStringLiteral("server-settings-snack")).startsWith(QStringLiteral("Could not save lyrics settings: ")));
        QVERIFY(!shown(scene, QStringLiteral("auto-download-playback"))->property("checked").toBool());

        // Saving works again once the store does.
        repository->failSaves = false;
        // The click that failed above is repeated on the same page, which shows that a failure
        // does not block later saves.
        click(scene, control(scene, QStringLiteral("theme-mode-light")));
        QTRY_COMPARE(storedRecord(scene).themeMode, ThemeMode::light);
    }

    // Signs in with an ordinary account, then changes preferences through their controller and
    // watches how the rows follow.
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
        // The switch is looked up once and the same item is watched through all the changes below.
        QQuickItem *roaming = control(scene, QStringLiteral("seamless-roaming-switch"));
        QVERIFY(!roaming->isEnabled());
        QVERIFY(!roaming->property("checked").toBool());
        (void)QTest::qWaitFor([&] { return prefs->record().has_value(); }, kWait);
        {
            // The wait makes sure auto-play is on before roaming, which depends on it, is set.
            auto on = prefs->setAutoPlayOnLaunch(true);
            (void)QTest::qWaitFor([&] { return prefs->preferences().autoPlayOnLaunch; }, kWait);
        }
        {
            auto on = prefs->setSeamlessRoaming(true);
            (void)QTest::qWaitFor([&] { return prefs->preferences().seamlessRoaming; }, kWait);
        }
        QTRY_VERIFY(roaming->isEnabled() && roaming->property("checked").toBool());
        {
            // Only auto-play is turned off; roaming is not written. The switch must therefore show
            // both settings combined: stored true with auto-play off reads as unchecked and
            // disabled.
            auto off = prefs->setAutoPlayOnLaunch(false);
        }
        QTRY_VERIFY(!roaming->isEnabled());
        QVERIFY(!roaming->property("checked").toBool());  // stored true, shown off

        // The last information section cannot be switched off.
        {
            // Of artist, album and recommendations only artist is left after these two calls. Its
            // control stays checked but is disabled, while album is unchecked and enabled so that
            // it can be added again.
            auto a = prefs->toggleInfoSection(PlayerInfoSection::album, false);
            auto b = prefs->toggleInfoSection(PlayerInfoSection::recommendations, false);
        }
        QTRY_VERIFY(!control(scene, QStringLiteral("player-info-section-artist"))->isEnabled());
        QVERIFY(control(scene, QStringLiteral("player-info-section-artist"))->property("checked").toBool());
        QVERIFY(control(scene, QStringLiteral("player-info-section-album"))->isEnabled());
        QVERIFY(!control(scene, QStringLiteral("player-info-section-album"))->property("checked").toBool());

        // The About dot shows until the page was opened once, also on later visits.
        QVERIFY(control(scene, QStringLiteral("about-entry-unread-indicator")));
        // Opening the page is what stores about_page_viewed; the dot depends on that key on the
        // next visit.
        click(scene, control(scene, QStringLiteral("about-settings-entry")));
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/about"));
        QCOMPARE(scene.preferences().getBool(QStringLiteral("about_page_viewed")), std::optional<bool>(true));
        scene.router().go(QStringLiteral("/settings"));
        // Waits until the settings are on screen again. Otherwise the dot could be missing merely
        // because its page is not there yet.
        QTRY_VERIFY(scene.findVisible(QStringLiteral("feature-settings-card")));
        QVERIFY(!shown(scene, QStringLiteral("about-entry-unread-indicator")));
    }

    // A row switched off by another setting keeps its help: its help button
    // opens the help by a click and by Tab and Space, and the help of
    // seamless roaming says what to turn on first.
    void helpOfADisabledRowOpens_data() {
        // The last column names the control from which Tab is pressed to reach the help button.
        // The title and help columns hold localisation keys, so the same row can be read in either
        // language.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("switchName");
        QTest::addColumn<QString>("titleKey");
        QTest::addColumn<QString>("helpKey");
        QTest::addColumn<QString>("before");
        QTest::newRow("seamless roaming, en") << "en" << "seamless-roaming-switch" << "settings.features.seamlessRoaming"
                                             << "settings.features.seamlessRoamingHelpOff" << "auto-play-on-launch-switch";
        QTest::newRow("seamless roaming, zh") << "zh" << "seamless-roaming-switch" << "settings.features.seamlessRoaming"
                                             << "settings.features.seamlessRoamingHelpOff" << "auto-play-on-launch-switch";
        // Unlike the other rows this one does not start disabled; the test body switches
        // word-by-word lyrics off first to get it there.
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
        // Set before the scene is built, so that the page and the texts looked up below use the
        // same language.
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
        // Polled because the row follows the stored preferences, which reach the page some time
        // after the change.
        QTRY_VERIFY(!toggle->isEnabled());
        const QString title = AppLocalizations::of().text(titleKey);
        const QString help = AppLocalizations::of().text(helpKey);
        // The button's name contains the translated title, so it is found only when the locale
        // here matches the one the page was built in.
        QQuickItem *helpButton = control(scene, QStringLiteral("setting-help-") + title);
        QVERIFY2(helpButton, qPrintable(title));
        QVERIFY(helpButton->isEnabled());
        // The help's text shown in a popup, or null.
        const std::function<QQuickItem *(QQuickItem *)> helpShown = [&](QQuickItem *item) -> QQuickItem * {
            // Stops at an invisible item together with its children, so a help text kept in a
            // closed popup is not taken as shown.
            if (!item->isVisible()) return nullptr;
            // The wording has to match exactly, and an item without height does not count, since
            // nothing of it can be seen.
            if (item->property("text").toString() == help && item->height() > 0) return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = helpShown(child)) return found;
            return nullptr;
        };
        // Confirms that the help is closed at first, so finding it after the click proves that the
        // click opened it.
        QVERIFY(!helpShown(scene.window().contentItem()));

        click(scene, helpButton);
        QTRY_VERIFY(helpShown(scene.window().contentItem()));
        // The row's tag becomes part of the file name with its spaces replaced: "word bounce" is
        // saved as settings_disabled_row_help_word_bounce.png.
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/settings_disabled_row_help_%1.png")
                                                       .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'))));
        // Closed again, so that the keyboard part below starts without the help showing.
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!helpShown(scene.window().contentItem()));

        // From the control before it, Tab reaches the help button; Space opens it.
        QQuickItem *previous = control(scene, before);
        QVERIFY(previous);
        previous->forceActiveFocus(Qt::TabFocusReason);
        // Other focusable items may lie between the two controls, so up to six presses are
        // allowed. The limit makes a button that Tab cannot reach fail the next check instead of
        // looping for ever.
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
    // Reads the tooltip text straight from the button without hovering. ToolTip.text is an
    // attached property, so the lookup needs the item's QML context, where the name ToolTip is
    // imported.
    void fontSizeStepperTooltipsFollowTheLanguage() {
        QFETCH(QString, locale);
        QFETCH(QString, button);
        QFETCH(QString, tip);
        // The scene has to be built after this, so that its buttons take their wording from the
        // chosen language.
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
    // Hovers for real, unlike the stepper test, so the tooltip must appear on screen and not
    // merely be set.
    void alignmentSegmentsHaveTooltips() {
        QFETCH(QString, segment);
        QFETCH(QString, tip);
        RouterScene scene;
        QVERIFY(showHub(scene, 1400, 1000));
        QQuickItem *item = control(scene, segment);
        QVERIFY(item);
        // Only the pointer moves and no button is pressed, so the alignment itself is not changed.
        QTest::mouseMove(&scene.window(), centerOf(item));
        // A text of that wording shows inside a popup (the window's tool tip).
        const std::function<bool(QQuickItem *, bool)> inPopup = [&](QQuickItem *item, bool underPopup) -> bool {
            if (!item->isVisible()) return false;
            // Once an ancestor's class name contains "PopupItem", everything below it counts as
            // inside the popup. The same words elsewhere on the page are not accepted.
            underPopup = underPopup || QByteArray(item->metaObject()->className()).contains("PopupItem");
            if (underPopup && item->property("text").toString() == tip) return true;
            for (QQuickItem *child : item->childItems())
                if (inPopup(child, underPopup)) return true;
            return false;
        };
        // Returns the wording itself or an empty string, so a failure prints the tip that was
        // expected.
        const auto shownTip = [&]() -> QString { return inPopup(scene.window().contentItem(), false) ? tip : QString(); };
        // The search runs again on each poll, for up to five seconds, because a tooltip may open
        // only after the pointer has rested for a while.
        QTRY_COMPARE_WITH_TIMEOUT(shownTip(), tip, 5000);
    }
};

MORAVINE_TEST_MAIN(ServerSettingsPageTest)
#include "tst_server_settings_page.moc"
