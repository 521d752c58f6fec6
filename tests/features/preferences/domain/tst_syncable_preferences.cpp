// The synchronised payload: what travels to the server, in which order and
// form, and how the server's copy is merged back, including the values the
// merge must refuse.

#include "features/preferences/domain/syncable_preferences.h"

#include "support/preference_records.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QtTest>

using namespace moravine;

namespace {

// Encodes preference records to JSON, merges JSON back into records, and describes the outcome as
// sorted "field=value" lists. A merge row goes through parse() to applySyncablePreferences();
// changes() then compares the record before and after by walking its Qt properties, and the
// refused keys come back through an output list. The two constant lists name the fields that the
// payload leaves out and those that the merge passes over, and the counts in the tests depend on
// them.
QJsonObject parse(QString text) {
    // Fixtures use single quotes to stay readable inside C++ strings. The swap is blind, so a
    // fixture can't contain an apostrophe.
    text.replace(QLatin1Char('\''), QLatin1Char('"'));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Stops the run on a malformed fixture. Otherwise it would become an empty object, and rows
    // that expect no change would pass without testing anything.
    if (error.error != QJsonParseError::NoError) qFatal("bad fixture: %s", qPrintable(text));
    return document.object();
}

QString render(const QVariant &value) {
    // QVariant converts a string list to text only if it has exactly one item. Without the join,
    // two different longer lists would both render as empty and look equal.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// "field=value" for every property of `after` that differs from `before`,
// sorted.
QStringList changes(const PlayerPreferences &before, const PlayerPreferences &after) {
    QStringList result;
    const QMetaObject &meta = PlayerPreferences::staticMetaObject;
    // Starts at propertyOffset() so that only properties declared by the record itself are
    // compared. Derived read-only values are among them and show up in the result too.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const QString a = render(property.readOnGadget(&before));
        const QString b = render(property.readOnGadget(&after));
        // Both arguments go into one arg() call, so a percent sign in a value isn't taken for a
        // placeholder.
        if (a != b) result << QStringLiteral("%1=%2").arg(QLatin1String(property.name()), b);
    }
    result.sort();
    return result;
}


const QStringList kLocalFields{"desktopLyricsPositionLocked", "autoCheckUpdates", "skippedUpdateVersion", "closeToTray",
                               "musicVolume", "audiobookVolume", "mediaVolumeUnified"};
// These travel to the server but are neither applied nor reported as refused when they come back.
// A field added here also lowers the count of 46 in mergeTakesEverySynchronisedFieldBack().
const QStringList kSentNotMerged{"backgroundPlaybackProtection", "concurrentPlaybackEnabled", "foldersBrowseEnabled",
                                 "musicDownloadSearchEnabled", "audiobookModeEnabled"};

}  // namespace

class SyncablePreferencesTest : public QObject {
    Q_OBJECT

private slots:
    void payloadCarriesTheSynchronisedFieldsOnly() {
        const PlayerPreferences record = test::everyFieldChangedPreferences();
        const QJsonObject payload = encodeSyncablePreferences(record);
        // Equal sizes together with the key loop below show that the payload has no key beyond the
        // declared ones. A new synchronised field changes both numbers.
        QCOMPARE(payload.size(), 51);
        QCOMPARE(syncablePreferenceKeys().size(), 51);
        for (const QString &key : syncablePreferenceKeys()) QVERIFY2(payload.contains(key), qPrintable(key));
        for (const QString &local : kLocalFields) QVERIFY2(!payload.contains(local), qPrintable(local));

        QCOMPARE(payload.value("themeMode").toString(), QStringLiteral("light"));
        QCOMPARE(payload.value("layoutStyle").toString(), QStringLiteral("vinylBorderless"));
        QCOMPARE(payload.value("desktopLyricsAlignment").toString(), QStringLiteral("split"));
        // Colours travel as unsigned numbers. Opaque ones exceed the signed 32-bit range, hence
        // the 64-bit read.
        QCOMPARE(payload.value("lyricsColorArgb").toInteger(), qint64(0xFF010203));
        QCOMPARE(payload.value("desktopWordLyricsColorArgb").toInteger(), qint64(0xFFFFFFFF));
        QCOMPARE(payload.value("inAppLyricsLineCount").toInteger(), qint64(3));
        QCOMPARE(payload.value("taskbarLyricsFontSize").toDouble(), 13.5);
        QCOMPARE(payload.value("syncPreferences").toBool(), false);
        // In the order the sections were added.
        QCOMPARE(payload.value("infoSections").toArray(), (QJsonArray{"recommendations", "artist"}));
    }

    void payloadTextKeepsTheKeyOrderAndWritesRealsWithAFraction() {
        const QJsonObject payload = encodeSyncablePreferences(PlayerPreferences());
        // The text has its own writer because QJsonObject keeps its keys sorted and QJsonDocument
        // writes 22.0 as 22; neither would give the order and form checked here.
        const QByteArray text = syncablePreferencesJson(payload);
        QVERIFY(text.startsWith(R"({"themeMode":"dark","accentScheme":"violet","layoutStyle":"glass",)"));
        QVERIFY(text.endsWith(R"("autoPlayOnLaunch":false,"seamlessRoaming":false,"syncPreferences":true})"));
        QVERIFY(text.contains(R"("inAppLyricsFontSize":22.0,)"));
        QVERIFY(text.contains(R"("taskbarLyricsFontSize":13.0,)"));
        QVERIFY(text.contains(R"("initialRailBackgroundOpacity":0.92,)"));
        QVERIFY(text.contains(R"("lyricsColorArgb":4294967295,)"));
        QVERIFY(text.contains(R"("inAppLyricsLineCount":1,)"));
        QVERIFY(text.contains(R"("infoSections":["album","artist","recommendations"],)"));
        qsizetype last = -1;
        for (const QString &key : syncablePreferenceKeys()) {
            // The quotes and the colon are part of the search, so a key can't match inside a
            // longer key or as a value. A missing key gives -1, which is never above last, so it
            // fails as well.
            const qsizetype at = text.indexOf('"' + key.toUtf8() + "\":");
            QVERIFY2(at > last, qPrintable(key));
            last = at;
        }
        // The custom text must still be ordinary JSON that parses back to the same object.
        QCOMPARE(QJsonDocument::fromJson(text).object(), payload);
    }

    void mergeTakesEverySynchronisedFieldBack() {
        const PlayerPreferences source = test::everyFieldChangedPreferences();
        const PlayerPreferences merged =
            applySyncablePreferences(PlayerPreferences(), encodeSyncablePreferences(source));
        // Starts from the full difference between the defaults and the source, then removes the
        // fields the merge doesn't take.
        QStringList expected = changes(PlayerPreferences(), source);
        // Only what stays on this device, or is never taken back, is missing.
        expected.removeIf([](const QString &change) {
            const QString field = change.section(QLatin1Char('='), 0, 0);
            return kLocalFields.contains(field) || kSentNotMerged.contains(field);
        });
        // 51 keys are sent and 5 of them aren't merged, which leaves 46.
        QCOMPARE(expected.size(), 46 + 2);  // with the derived seed colour and effective roaming
        QCOMPARE(changes(PlayerPreferences(), merged), expected);
    }

    void merge_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("autoPlayOnLaunch");  // of the local record
        QTest::addColumn<QStringList>("expectedChanges");
        QTest::addColumn<QStringList>("expectedRejected");

        // 'Dark' fails on case and 1 isn't accepted as a boolean, but 3.9 is a number and is cut
        // to 3 instead of being refused.
        QTest::newRow("wrong kinds, fraction dropped")
            << "{'themeMode': 'Dark', 'wordBounceEnabled': 1, 'inAppLyricsLineCount': 3.9}" << false
            << QStringList{"inAppLyricsLineCount=3"} << QStringList{"themeMode", "wordBounceEnabled"};
        // Each value just breaks a rule: 15 is off the size grid, 30 is above 24, and 4294967296
        // is one more than 0xFFFFFFFF. 1e300 doesn't fit any integer type, so the range has to be
        // checked before the conversion. The local values stay.
        QTest::newRow("values the setters refuse")
            << "{'inAppLyricsFontSize': 0, 'desktopLyricsFontSize': 15, 'taskbarLyricsFontSize': 30,"
               " 'inAppLyricsLineCount': 1000, 'desktopLyricsBackgroundOpacity': 1.5,"
               " 'initialRailBackgroundOpacity': -0.1, 'lyricsColorArgb': -1, 'taskbarLyricsColorArgb': 4294967296,"
               " 'inAppLyricsAlignment': 'split', 'inAppWordLyricsColorArgb': 1e300}"
            << false << QStringList{}
            << QStringList{"desktopLyricsBackgroundOpacity", "desktopLyricsFontSize", "inAppLyricsAlignment",
                           "inAppLyricsFontSize", "inAppLyricsLineCount", "inAppWordLyricsColorArgb",
                           "initialRailBackgroundOpacity", "lyricsColorArgb", "taskbarLyricsColorArgb",
                           "taskbarLyricsFontSize"};
        // Bounds are inclusive. 4294967295.7 is cut to 4294967295 and 1.2 to 1, both equal to the
        // defaults, so these two keys are accepted yet appear in neither list. 'split' is valid
        // for the desktop alignment, though refused for the in-app one above.
        QTest::newRow("values at the edges")
            << "{'inAppLyricsFontSize': 36, 'desktopLyricsFontSize': 14, 'taskbarLyricsFontSize': 10,"
               " 'desktopLyricsBackgroundOpacity': 0, 'initialRailBackgroundOpacity': 1,"
               " 'lyricsColorArgb': 4294967295.7, 'inAppLyricsColorArgb': 0, 'desktopLyricsAlignment': 'split',"
               " 'inAppLyricsLineCount': 1.2}"
            << false
            << QStringList{"desktopLyricsAlignment=split", "desktopLyricsBackgroundOpacity=0",
                           "desktopLyricsFontSize=14", "inAppLyricsColorArgb=0", "inAppLyricsFontSize=36",
                           "initialRailBackgroundOpacity=1", "taskbarLyricsFontSize=10"}
            << QStringList{};
        // The merge is stricter than fromName(): "vinyl" and "spectrum" are aliases there but are
        // refused here, and no fallback replaces the local value.
        QTest::newRow("exact names only, no aliases")
            << "{'layoutStyle': 'vinyl', 'secondScreen': 'spectrum', 'accentScheme': 'Mint', 'playerMode': 'audiobook'}"
            << false << QStringList{"playerMode=audiobook"} << QStringList{"accentScheme", "layoutStyle", "secondScreen"};
        // One usable name is enough to accept the list; the repeated 'album' and the number 7 are
        // dropped without a report.
        QTest::newRow("sections in array order, repeats and others skipped")
            << "{'infoSections': ['recommendations', 'album', 'album', 7]}" << false
            << QStringList{"infoSections=recommendations,album"} << QStringList{};
        // An empty list is refused, so the server can't leave the record without sections.
        QTest::newRow("empty section list keeps the set") << "{'infoSections': []}" << false << QStringList{}
                                                          << QStringList{"infoSections"};
        QTest::newRow("unknown sections keep the set") << "{'infoSections': ['lyrics']}" << false << QStringList{}
                                                       << QStringList{"infoSections"};
        QTest::newRow("local and send-only keys are ignored")
            << "{'audiobookModeEnabled': true, 'musicVolume': 3, 'closeToTray': true,"
               " 'backgroundPlaybackProtection': true, 'skippedUpdateVersion': '9'}"
            << false << QStringList{} << QStringList{};
        QTest::newRow("null and absent keep the value") << "{'themeMode': null}" << false << QStringList{}
                                                        << QStringList{};
        // The flag is well formed, so it isn't reported as refused; it is cleared afterwards
        // because auto-play is off in the merged record.
        QTest::newRow("roaming without auto-play is switched off") << "{'seamlessRoaming': true}" << false
                                                                   << QStringList{} << QStringList{};
        QTest::newRow("roaming with local auto-play") << "{'seamlessRoaming': true}" << true
                                                      << QStringList{"effectiveSeamlessRoaming=true", "seamlessRoaming=true"}
                                                      << QStringList{};
        // Both flags arrive together, so the roaming check has to look at the merged auto-play
        // value, not the local one, which is false here.
        QTest::newRow("roaming and auto-play from the server")
            << "{'seamlessRoaming': true, 'autoPlayOnLaunch': true}" << false
            << QStringList{"autoPlayOnLaunch=true", "effectiveSeamlessRoaming=true", "seamlessRoaming=true"}
            << QStringList{};
        QTest::newRow("synchronisation switched off") << "{'syncPreferences': false}" << false
                                                      << QStringList{"syncPreferences=false"} << QStringList{};
    }
    void merge() {
        QFETCH(QString, payload);
        QFETCH(bool, autoPlayOnLaunch);
        QFETCH(QStringList, expectedChanges);
        QFETCH(QStringList, expectedRejected);
        PlayerPreferences local;
        local.autoPlayOnLaunch = autoPlayOnLaunch;
        QStringList rejected;
        const PlayerPreferences merged = applySyncablePreferences(local, parse(payload), &rejected);
        // Compared with the local record rather than the defaults, so the preset auto-play flag
        // doesn't count as a change.
        QCOMPARE(changes(local, merged), expectedChanges);
        // Sorted because the rows list the refused keys alphabetically, whatever order the merge
        // reports them in.
        rejected.sort();
        QCOMPARE(rejected, expectedRejected);
    }

    void mergeKeepsARecordWithRoamingFromBeforeWhenAutoPlayIsOff() {
        // A record that holds roaming without auto-play (possible through
        // the setters) is corrected by any merge.
        PlayerPreferences local;
        local.seamlessRoaming = true;
        // The payload names neither roaming nor auto-play, so the correction can't be tied to
        // those keys being present. The rejected list is optional and left out here.
        const PlayerPreferences merged = applySyncablePreferences(local, parse("{'compactUiEnabled': true}"));
        QVERIFY(merged.compactUiEnabled);
        QVERIFY(!merged.seamlessRoaming);
    }
};

MORAVINE_TEST_CORE_MAIN(SyncablePreferencesTest)
#include "tst_syncable_preferences.moc"
