// The settings hub in the signed-in shell, rendered offscreen: labels and
// choices shown whole; mute; the desktop lyrics panel locking before its
// lock is stored; the capability card, the WebDAV card; the text helpers of
// the storage, transcoding and colour fields; the help dialogs' theme; and
// screenshots of the hub at 800 and 1400 px in both themes.

#include "server_settings_page_test.h"

// The active language belongs to the process and not to a scene, so it outlives the RouterScene
// that each test builds for itself. Tests that switch it to a data row's language set it back to
// English as their last step, because the tests after them compare English texts.
class ServerSettingsViewsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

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
        // The language is set before the scene exists, so the hub is built in it from the start
        // and no live language switch is part of this test.
        AppLocalizations::setActiveLocaleName(locale);
        RouterScene scene;
        QVERIFY(showHub(scene, 1400, 900));
        // A slider's parts are found by its own name plus a suffix: "music-volume-slider" leads to
        // "music-volume-slider-label" and "music-volume-slider-mute".
        for (const QString &name : {QStringLiteral("music-volume-slider"), QStringLiteral("audiobook-volume-slider")}) {
            QQuickItem *label = control(scene, name + QStringLiteral("-label"));
            QQuickItem *mute = shown(scene, name + QStringLiteral("-mute"));
            QVERIFY2(label && mute, qPrintable(name));
            // The words fit the label's own column, uncut, and the column
            // ends before the button.
            QVERIFY2(!QQmlProperty::read(label, "truncated").toBool(), qPrintable(name));
            // This is needed beside the check above: a QML Text without elision or a line limit
            // reports truncated as false even when its words run past its edge. Comparing the
            // width the words take with the width of the item catches that case.
            QVERIFY2(QQmlProperty::read(label, "contentWidth").toReal() <= label->width(),
                     qPrintable(QStringLiteral("%1: %2 in %3").arg(name).arg(QQmlProperty::read(label, "contentWidth").toReal()).arg(label->width())));
            // The label's right edge and the button's left edge are both mapped to the scene, as
            // each item's x counts from its own parent and the two could not be compared directly.
            QVERIFY2(label->mapToScene(QPointF(label->width(), 0)).x() <= mute->mapToScene(QPointF(0, 0)).x(), qPrintable(name));
        }
        const QStringList drops = {QStringLiteral("playback-strategy-lan"), QStringLiteral("playback-strategy-wan"),
                                   QStringLiteral("playback-strategy-strm"), QStringLiteral("playback-transcoding-format")};
        for (const QString &name : drops) {
            QQuickItem *drop = control(scene, name);
            QVERIFY2(drop, qPrintable(name));
            // This is the part of the closed drop-down that draws the chosen text. The truncated
            // property is read from it after each pick.
            auto *shownText = QQmlProperty::read(drop, "contentItem").value<QQuickItem *>();
            QVERIFY(shownText);
            const QVariantList options = QQmlProperty::read(drop, "options").toList();
            QVERIFY(!options.isEmpty());
            // Truncation is known only for the text being drawn, so every entry has to be chosen
            // in turn. Checking just the initial choice would miss a longer one further down the
            // list.
            for (const QVariant &option : options) {
                const QString text = option.toMap().value(QStringLiteral("text")).toString();
                click(scene, drop);
                auto *popup = QQmlProperty::read(drop, "popup").value<QObject *>();
                QVERIFY(popup);
                // A popup counts as opened once its enter transition has ended. A click made
                // earlier could land on a row that is still moving.
                QTRY_VERIFY(popup->property("opened").toBool());
                auto *list = QQmlProperty::read(popup, "contentItem").value<QQuickItem *>();
                QVERIFY(list);
                // The popup's content is the list view, and the list view's own content item is
                // the parent of the row delegates. That is why contentItem is read twice.
                auto *rows = QQmlProperty::read(list, "contentItem").value<QQuickItem *>();
                QQuickItem *row = nullptr;
                // The search runs again on each poll, because the rows may be created after the
                // popup opens. Children without a content item are passed over, and the match is
                // left in row for the click that follows.
                QTRY_VERIFY(rows && [&] {
                    for (QQuickItem *child : rows->childItems()) {
                        auto *label = QQmlProperty::read(child, "contentItem").value<QQuickItem *>();
                        if (label && QQmlProperty::read(label, "text").toString() == text) row = child;
                    }
                    return row != nullptr;
                }());
                click(scene, row);
                // The next round clicks the drop-down again, so the popup has to be gone first.
                // The visible property stays true through the exit transition, while opened turns
                // false as soon as that begins.
                QTRY_VERIFY(!popup->property("visible").toBool());
                // Waiting for the new text first ensures that the truncation check below judges
                // this entry and not the one picked before it.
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
            // One pixel of difference is tolerated: beside a drop-down 40 high, a box of 39 passes
            // and one of 38 fails.
            QVERIFY2(bitrate->height() >= format->height() - 1,
                     qPrintable(QStringLiteral("%1 beside %2").arg(bitrate->height()).arg(format->height())));
            QRectF caret;
            // The position after the last character gives the caret rectangle at the end of the
            // text, so its x is where the text stops. The call goes through the meta-object, and
            // the check also fails if the item has no such method.
            QVERIFY(QMetaObject::invokeMethod(bitrate, "positionToRectangle", Q_RETURN_ARG(QRectF, caret),
                                              Q_ARG(int, textOf(bitrate).size())));
            // The caret's place is counted from the start of the text area.
            const qreal textEnd = QQmlProperty::read(bitrate, "leftPadding").toReal() + caret.x();
            // The last 8 pixels must stay free: in a box 120 wide the text may end at 112 but not
            // at 113.
            QVERIFY2(textEnd <= bitrate->width() - 8, qPrintable(QStringLiteral("text ends at %1 of %2").arg(textEnd).arg(bitrate->width())));
        }
        // The language is part of the file name, so the second data row does not overwrite the
        // picture of the first.
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/settings_whole_labels_%1.png").arg(locale)));
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }

    void muteStoresZeroThenFifty() {
        RouterScene scene;
        QVERIFY(showHub(scene, 1400, 1000));
        QQuickItem *mute = control(scene, QStringLiteral("music-volume-slider-mute"));
        QVERIFY(mute);
        click(scene, mute);
        // The click is handled and stored asynchronously, so the record is polled. The second
        // click must wait for this zero, since what the button does depends on whether the volume
        // is already muted.
        QTRY_COMPARE(storedRecord(scene).musicVolume, 0.0);
        QTRY_COMPARE(textOf(scene, QStringLiteral("music-volume-slider-percent")), QStringLiteral("0%"));
        click(scene, mute);
        QTRY_COMPARE(storedRecord(scene).musicVolume, 50.0);  // not the volume before muting
        // The other slider's volume must keep its initial 100 through both clicks, which shows
        // that the two mute buttons do not share a value.
        QCOMPARE(storedRecord(scene).audiobookVolume, 100.0);
    }

    void thePanelLocksBeforeTheLockIsStored() {
        RouterScene scene;
        auto panel = std::make_shared<LockablePanel>(scene);
        // The override is set before the hub is shown, so the page finds this test's panel when it
        // first asks for one.
        scene.container().overrideWithValue<DesktopLyricsOverlay>(desktopLyricsOverlayProvider, panel);
        QVERIFY(showHub(scene, 1400, 1000));
        // The switch is shown because this panel stands in for a host; the capability test below
        // checks that it stays hidden when there is none.
        QTRY_VERIFY(shown(scene, QStringLiteral("desktop-lyrics-position-lock-switch")));
        QCOMPARE(textOf(scene, QStringLiteral("desktop-lyrics-capability-value-3")), QStringLiteral("Supported"));
        click(scene, control(scene, QStringLiteral("desktop-lyrics-position-lock-switch")));
        // Only the stored flag is waited for. The panel's calls are then compared at once, so a
        // lock call made some time after storing would be missing and fail the test.
        QTRY_VERIFY(storedRecord(scene).desktopLyricsPositionLocked);
        QCOMPARE(panel->lockCalls.size(), 1);
        QCOMPARE(panel->lockCalls.first(), std::make_pair(true, false));
    }

    // Without a desktop lyric host the card says the host is not available
    // (not a platform's panel with every feature off); the tray part says
    // in plain words where the tray lyric shows, by what its host answers.
    void capabilityCardSaysWhatTheHostsCan_data() {
        // The three flags fill TaskbarLyricsSupport in this order, and the rows turn them on one
        // after another. The first flag that is off decides the note: with a host and a tray but
        // no label (true, true, false), the tooltip text is expected.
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
        // Just the tray overlay is replaced. The desktop lyrics overlay keeps the scene's own
        // value, which is why every row expects the same note about the missing panel, in the
        // row's language.
        scene.container().overrideWithValue<TaskbarLyricsOverlay>(
            taskbarLyricsOverlayProvider, std::make_shared<TrayWithSupport>(TaskbarLyricsSupport{trayHost, tray, label}));
        QVERIFY(showHub(scene, 1400, 1000));
        QTRY_COMPARE(textOf(scene, QStringLiteral("tray-lyrics-capability-note")), trayNote);
        QTRY_COMPARE(textOf(scene, QStringLiteral("desktop-lyrics-capability-notes")), panelNote);
        // With no host there are no features to list, so even the first capability row must be
        // absent, and the position lock is not offered either.
        QVERIFY(!scene.find(QStringLiteral("desktop-lyrics-capability-row-0")));
        QVERIFY(!shown(scene, QStringLiteral("desktop-lyrics-position-lock-switch")));
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }

    void administratorsSeeTheWebDavCard() {
        RouterScene scene;
        QVERIFY(showHub(scene, 1400, 1000));
        QVERIFY(scene.find(QStringLiteral("webdav-settings-card")));
    }

    // Units step by 1024 although they are written KB, MB and GB: 1610612736 / 1073741824 gives
    // "1.5 GB", and 134217728 / 1048576 gives "128 MB". Gigabytes carry one decimal and the
    // smaller units none. Zero is shown in KB, not in bytes.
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

    // An empty result means the text is refused. Accepted text is trimmed and put in lower case,
    // so " 320K " becomes "320k", and the number must lie from 32 to 512 with both ends allowed.
    // "0320k" is refused for its leading zero although 320 is in range, and the unit is required.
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

    // A colour is carried as a double, which holds each 32-bit value exactly; 0x80DEEAFF is
    // 2162092799, too large for a signed 32-bit int. Refused text gives -1, which cannot be
    // mistaken for a colour because colours start at 0.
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
        // Formatting is checked only for accepted text. Both accepted rows hold the same colour,
        // so one expected string serves them: capitals, eight digits and a leading sign, however
        // it was typed.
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
        // Text is set directly and the accepted signal is raised by hand, which runs the field's
        // handler as pressing Return would, with no need for focus or key events. Six digits lack
        // the alpha part and must be refused.
        field->setProperty("text", QStringLiteral("#FFCC00"));
        QMetaObject::invokeMethod(field, "accepted");
        QTRY_VERIFY(shown(scene, QStringLiteral("in-app-lyrics-base-color-argb-error")));
        QCOMPARE(textOf(scene, QStringLiteral("in-app-lyrics-base-color-argb-error")),
                 QStringLiteral("Enter an 8-digit ARGB value, for example #FFFFFFFF."));
        // Once the error shows, the record must still hold the initial opaque white. The literal
        // is unsigned before it is widened to 64 bits, so it means 4294967295 and not -1.
        QCOMPARE(storedRecord(scene).inAppLyricsColorArgb, qint64(0xFFFFFFFF));
        // Blanks, small letters and a missing sign are all accepted. The field is then rewritten
        // in the standard form, so the user sees the stored value and not the raw typing, and the
        // earlier error goes away.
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
        // The change is asynchronous, so the preference is polled before the dialog is opened;
        // otherwise it could open in the previous theme.
        QTRY_COMPARE(prefs->preferences().themeMode, dark ? ThemeMode::dark : ThemeMode::light);
        // The help button's object name ends in the translated title, so it has to be looked up in
        // the same language as the one the hub was built in.
        const QString title = AppLocalizations::of().text(QStringLiteral("settings.theme.title"));
        QQuickItem *helpButton = control(scene, QStringLiteral("setting-help-") + title);
        QVERIFY(helpButton);
        click(scene, helpButton);
        QTRY_VERIFY(shownHelpDialog(scene));
        // The colours below are read from pixels, so the dialog gets time to finish appearing. A
        // half-faded dialog would mix its face with the page behind it.
        scene.settle(400);
        QQuickItem *dialog = qvariant_cast<QQuickItem *>(shownHelpDialog(scene)->property("background"));
        QVERIFY(dialog);
        const QImage picture = scene.grab();
        QVERIFY(picture.save(artifactsDir() + QStringLiteral("/settings_help_%1.png").arg(dark ? "dark" : "light")));
        // The dialog's own face, just inside its top-left corner.
        const QPointF corner = dialog->mapToScene(QPointF(6, 6));
        // Six pixels in from both edges keeps clear of the border. The scene point is used
        // directly as a picture pixel, which relies on the offscreen window being drawn at a scale
        // of one.
        const QColor face = picture.pixelColor(corner.toPoint());
        // Lightness runs from 0 to 255, and the gap between the two limits makes a middling grey
        // of 140 fail in both themes.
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
        // The text alone is not enough, since the label inside a button can carry the same words
        // as the button. Testing the class by name picks the control itself without needing Qt's
        // private header for it.
        for (QQuickItem *item : footer->findChildren<QQuickItem *>())
            if (item->isVisible() && item->property("text").toString() == close && item->inherits("QQuickAbstractButton"))
                button = item;
        QVERIFY(button);
        click(scene, button);
        // The dialog is looked up afresh on each poll, so no pointer to it is kept past the click
        // that closes it.
        QTRY_VERIFY(!shownHelpDialog(scene));
    }

    // Each row saves three pictures, twelve in all. Width, theme and a suffix go into the name,
    // for example server_settings_hub_800_dark_lyrics.png, so none replaces another.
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
        // The picture must not be taken before the theme has changed, or a file named for one
        // theme could show the other.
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
        // The card's right edge is mapped to the scene, where x counts from the window's left
        // side, so it can be compared with the window width of the row.
        QVERIFY(feature->mapToScene(QPointF(feature->width(), 0)).x() <= width);
    }
};

MORAVINE_TEST_MAIN(ServerSettingsViewsTest)
#include "tst_server_settings_views.moc"
