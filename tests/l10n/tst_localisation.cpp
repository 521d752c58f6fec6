// The text catalogue: completeness in both languages, the choice of language
// from the system, lookups with placeholders and plurals, the display
// helpers, and QML bindings that follow a language switch.

#include "core/network/api_error.h"
#include "features/lyrics/presentation/lyrics_overlay_notes.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_helpers.h"
#include "l10n/text_catalog.h"
#include "support/test_env.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSet>

using namespace moravine;

namespace {

// Texts of this test, registered like a feature's.
constexpr TextEntry kTestTexts[] = {
    {"test.greeting", "Hello, {name}. {name}!", "你好，{name}。{name}！"},
    plural("test.tracks", "{count} track", "{count} tracks", "{count} 首歌曲"),
    enOnly("test.enOnly", "English only"),
};
// Constructing the table puts these entries into the same catalogue as the application's, so the
// lookups below find "test." keys and the completeness check covers them too.
const TextTable testTable("test", kTestTexts);

// Collects the names inside braces as a set, so order and repetition do not count: "Hello, {name}.
// {name}!" gives just "name". A translation may therefore move or repeat a placeholder but not
// drop or rename one.
QSet<QString> placeholders(const char *text) {
    // A name starts with a letter or an underscore, so "{}" and "{1}" are not taken for
    // placeholders. The expression is static so that it is compiled once for the whole catalogue.
    static const QRegularExpression re(QStringLiteral(R"(\{([A-Za-z_][A-Za-z0-9_]*)\})"));
    QSet<QString> names;
    auto it = re.globalMatch(QString::fromUtf8(text));
    while (it.hasNext()) names.insert(it.next().captured(1));
    return names;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and the first one depends on
// that. The later cases either ask the English and Chinese catalogues directly or set the active
// language before they read it.
class LocalisationTest : public QObject {
    Q_OBJECT

private slots:
    // main() set the system's languages to Traditional Chinese, then French.
    // Runs first: the active catalogue is chosen on first use.
    void systemLanguageChoosesCatalogue() {
        QCOMPARE(AppLocalizations::systemLocaleName(), QStringLiteral("zh"));
        QCOMPARE(AppLocalizations::of().localeName(), QStringLiteral("zh"));
        // The cast gives null for any other class, so this checks which catalogue object is active
        // and not only the name it reports.
        QVERIFY(qobject_cast<AppLocalizationsZh *>(&AppLocalizations::of()));
        QCOMPARE(AppLocalizations::of().text("core.appTitle"), QStringLiteral("岚舟"));
    }

    // The list is in order of preference and the first language with a catalogue wins; English is
    // the answer when none has one. Region and script do not matter for Chinese.
    void resolveLocaleName_data() {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("expected");
        QTest::newRow("traditional Chinese, Taiwan") << QStringList{"zh-Hant-TW"} << "zh";
        // The same language is written with hyphens here and with an underscore in the next row,
        // and both spellings must be understood.
        QTest::newRow("POSIX name, Hong Kong") << QStringList{"zh_HK"} << "zh";
        QTest::newRow("simplified Chinese") << QStringList{"zh-CN", "en-US"} << "zh";
        QTest::newRow("French") << QStringList{"fr-FR"} << "en";
        // French has no catalogue, so it is passed over and the second choice decides. Falling
        // back to English at the first miss would give "en" here.
        QTest::newRow("French, then Chinese") << QStringList{"fr", "zh-Hans-CN"} << "zh";
        // English counts as a real match and ends the search, so the Chinese entry after it is not
        // reached.
        QTest::newRow("English before Chinese") << QStringList{"en-GB", "zh-CN"} << "en";
        QTest::newRow("retired code, then Chinese") << QStringList{"iw", "zh"} << "zh";
        QTest::newRow("nothing offered") << QStringList{"ja-JP", "de"} << "en";
        QTest::newRow("C locale") << QStringList{"C"} << "en";
        QTest::newRow("no preference") << QStringList{} << "en";
    }

    void resolveLocaleName() {
        QFETCH(QStringList, preferred);
        QFETCH(QString, expected);
        QCOMPARE(AppLocalizations::resolveLocaleName(preferred), expected);
    }

    // Every key is unique, belongs to its table's feature, and is defined in
    // both languages, except the entries marked as one-language texts; the
    // placeholders agree between the forms.
    void catalogueIsComplete() {
        // Kept across all tables, so a key defined by two features is caught as well as one
        // repeated within a table.
        QSet<QString> seen;
        int entries = 0;
        for (const TextCatalog::Table &table : TextCatalog::tables()) {
            for (const TextEntry &entry : table.entries) {
                ++entries;
                // Comes before the conversion because a null pointer would become an empty string,
                // and the later messages would then name no key.
                QVERIFY(entry.key);
                const QString key = QString::fromUtf8(entry.key);
                QVERIFY2(!seen.contains(key), qPrintable(QStringLiteral("duplicate key ") + key));
                seen.insert(key);
                // The dot is part of the prefix; without it a key such as "testing.x" would pass
                // as belonging to "test".
                QVERIFY2(key.startsWith(table.feature + QLatin1Char('.')),
                         qPrintable(key + QStringLiteral(" is not in feature ") + table.feature));
                // The pointer is tested before it is read, so a null text and an empty one both
                // fail with the same message.
                QVERIFY2(entry.en && *entry.en, qPrintable(key + QStringLiteral(": no English text")));
                QVERIFY2(entry.zh && *entry.zh, qPrintable(key + QStringLiteral(": no Chinese text")));
                if (entry.languages != TextLanguages::both) {
                    // The entry holds a text in both fields even when it is meant for one
                    // language, so either catalogue can show it without a special case.
                    QVERIFY2(qstrcmp(entry.en, entry.zh) == 0,
                             qPrintable(key + QStringLiteral(": a one-language text must read the same in both")));
                    // A singular form would make the English reading depend on a count, and then
                    // the two languages could no longer read the same.
                    QVERIFY2(!entry.enOne, qPrintable(key));
                }
                QVERIFY2(placeholders(entry.en) == placeholders(entry.zh),
                         qPrintable(key + QStringLiteral(": placeholders differ between English and Chinese")));
                // The singular is optional, but when present it must keep the placeholders of the
                // plural: "{count} track" passes beside "{count} tracks", while a fixed "1 track"
                // would fail.
                if (entry.enOne)
                    QVERIFY2(*entry.enOne && placeholders(entry.enOne) == placeholders(entry.en),
                             qPrintable(key + QStringLiteral(": singular form differs")));
            }
        }
        // The loops pass trivially on an empty catalogue, so this minimum catches tables that were
        // not linked in or registered. The three entries of this test count towards it.
        QVERIFY(entries >= 15);
    }

    // The English catalogue is English: no application text shows Han
    // characters, CJK punctuation or full-width forms (a "：" after "Sort")
    // in the English UI, and none is kept in Chinese for both languages.
    void englishTextsHoldNoChinese() {
        // The ranges are CJK punctuation, two blocks of Han characters, the compatibility
        // ideographs and the full-width forms; "：" is U+FF1A and falls in the last. The doubled
        // backslashes leave the \x{...} escapes for the regular expression to read.
        static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{303F}\\x{3400}-\\x{4DBF}\\x{4E00}-\\x{9FFF}"
                                                           "\\x{F900}-\\x{FAFF}\\x{FF00}-\\x{FFEF}]"));
        // Offenders are gathered and reported together, so one run lists every text to correct
        // instead of stopping at the first.
        QStringList offenders;
        for (const TextCatalog::Table &table : TextCatalog::tables()) {
            // The entries registered by this test are not application text, so they are left out.
            if (table.feature == QLatin1String("test")) continue;
            for (const TextEntry &entry : table.entries) {
                // The Chinese field need not be looked at. A text kept in Chinese for both
                // languages has the same Han in its English field, as catalogueIsComplete
                // requires, and is found there.
                for (const char *form : {entry.en, entry.enOne})
                    if (form && cjk.match(QString::fromUtf8(form)).hasMatch())
                        offenders << QString::fromUtf8(entry.key) + QStringLiteral(": ") + QString::fromUtf8(form);
            }
        }
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
    }

    // One spelling throughout the English UI: the American "favorite" the
    // screens use, never a British "favourite" beside it.
    void englishTextsSpellFavoriteOneWay() {
        // Matching the middle of the word without regard to case also finds "Favourites" and
        // "FAVOURITE". Keys are not searched, only the English forms.
        QStringList offenders;
        for (const TextCatalog::Table &table : TextCatalog::tables()) {
            for (const TextEntry &entry : table.entries) {
                for (const char *form : {entry.en, entry.enOne})
                    if (form && QString::fromUtf8(form).contains(QLatin1String("avourite"), Qt::CaseInsensitive))
                        offenders << QString::fromUtf8(entry.key) + QStringLiteral(": ") + QString::fromUtf8(form);
            }
        }
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
    }

    void sharedTexts_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("zh");
        QTest::newRow("title") << "core.appTitle" << "Moravine" << "岚舟";
        QTest::newRow("failed") << "core.networkRequestFailed" << "Network request failed" << "网络请求失败";
        QTest::newRow("timed out")
            << "core.networkRequestTimedOut"
            << "Timed out connecting to the server. Check the address, the network, and whether the server is running."
            << "连接服务器超时。请检查服务器地址是否正确、网络是否通畅、服务端是否已启动。";
        QTest::newRow("unreachable")
            << "core.networkUnreachable"
            << "Cannot reach the server. Check the address, the network, and whether the server is running."
            << "无法连接到服务器。请检查服务器地址是否正确、网络是否通畅、服务端是否已启动。";
        QTest::newRow("untitled") << "tracks.untitledTrack" << "Untitled track" << "未命名曲目";
        QTest::newRow("unknown artist") << "tracks.unknownArtist" << "Unknown artist" << "未知艺人";
    }

    void sharedTexts() {
        QFETCH(QString, key);
        QFETCH(QString, en);
        QFETCH(QString, zh);
        // Both catalogues are asked directly, so the result does not depend on the active
        // language.
        QCOMPARE(AppLocalizations::english().text(key), en);
        QCOMPARE(AppLocalizations::chinese().text(key), zh);
    }

    void lookup_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantMap>("args");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("zh");
        // One argument fills every occurrence of its placeholder, not just the first.
        QTest::newRow("placeholder used twice") << "test.greeting" << QVariantMap{{"name", "Ann"}} << "Hello, Ann. Ann!"
                                                << "你好，Ann。Ann！";
        // A forgotten argument leaves the braces visible instead of an empty gap, which makes the
        // mistake easy to spot on screen.
        QTest::newRow("placeholder without argument stays")
            << "test.greeting" << QVariantMap{} << "Hello, {name}. {name}!" << "你好，{name}。{name}！";
        // Only a count of exactly 1 selects the English singular; the next row shows that 0 takes
        // the plural. Chinese has one form, so there the count is merely filled in.
        QTest::newRow("plural of 1") << "test.tracks" << QVariantMap{{"count", 1}} << "1 track" << "1 首歌曲";
        QTest::newRow("plural of 0") << "test.tracks" << QVariantMap{{"count", 0}} << "0 tracks" << "0 首歌曲";
        QTest::newRow("plural of 2") << "test.tracks" << QVariantMap{{"count", 2}} << "2 tracks" << "2 首歌曲";
        QTest::newRow("English only") << "test.enOnly" << QVariantMap{} << "English only" << "English only";
        QTest::newRow("unknown key") << "test.missing" << QVariantMap{} << "test.missing" << "test.missing";
    }

    void lookup() {
        QFETCH(QString, key);
        QFETCH(QVariantMap, args);
        QFETCH(QString, en);
        QFETCH(QString, zh);
        // Each ignoreMessage call accounts for one warning, and the two lookups below log one
        // each. The text has to match exactly, and an expected warning that never comes also fails
        // the test.
        if (key == QLatin1String("test.missing")) {  // reported to the developer log each time
            for (int i = 0; i < 2; ++i)
                QTest::ignoreMessage(QtWarningMsg, "[WARN] module=l10n action=missing_text fields={key: test.missing}");
        }
        QCOMPARE(AppLocalizations::english().text(key, args), en);
        QCOMPARE(AppLocalizations::chinese().text(key, args), zh);
    }

    // Messages the client itself produces in English are recognised and replaced by catalogue
    // texts; a message from the server is kept as it is in both languages. A status, if there is
    // one, is added at the end.
    void apiErrorMessage_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");  // -1: none
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("zh");
        // The suffix is translated even when the message is not: English adds a space and plain
        // brackets, Chinese uses full-width brackets with no space.
        QTest::newRow("server message with status") << "Forbidden" << 403 << "Forbidden (HTTP 403)"
                                                    << "Forbidden（HTTP 状态码 403）";
        QTest::newRow("server message alone") << "未找到" << -1 << "未找到" << "未找到";
        QTest::newRow("unreachable")
            << "Network unreachable" << -1
            << "Cannot reach the server. Check the address, the network, and whether the server is running."
            << "无法连接到服务器。请检查服务器地址是否正确、网络是否通畅、服务端是否已启动。";
        QTest::newRow("unreachable with status")
            << "Network unreachable" << 502
            << "Cannot reach the server. Check the address, the network, and whether the server is running. (HTTP 502)"
            << "无法连接到服务器。请检查服务器地址是否正确、网络是否通畅、服务端是否已启动。（HTTP 状态码 502）";
        QTest::newRow("timed out")
            << "Network request timed out" << -1
            << "Timed out connecting to the server. Check the address, the network, and whether the server is running."
            << "连接服务器超时。请检查服务器地址是否正确、网络是否通畅、服务端是否已启动。";
        QTest::newRow("failed with status") << "Network request failed" << 500 << "Network request failed (HTTP 500)"
                                            << "网络请求失败（HTTP 状态码 500）";
    }

    void apiErrorMessage() {
        QFETCH(QString, message);
        QFETCH(int, status);
        QFETCH(QString, en);
        QFETCH(QString, zh);
        const ApiError error(message, status < 0 ? std::nullopt : std::optional<int>(status));
        QCOMPARE(ApiErrorL10n::localizedMessage(error, AppLocalizations::english()), en);
        QCOMPARE(ApiErrorL10n::localizedMessage(error, AppLocalizations::chinese()), zh);
        // QML passes numbers as doubles and a missing status as an invalid QVariant. A status of
        // 403.0 must still read "HTTP 403", the same as the int given to ApiError above.
        const QVariant qmlStatus = status < 0 ? QVariant() : QVariant(double(status));
        QCOMPARE(AppLocalizations::english().apiErrorMessage(message, qmlStatus), en);
    }

    // Trimming serves only to decide whether there is a real title. A title that passes is
    // returned with its spaces, so "  Song  " stays as it is.
    void trackTitle_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("zh");
        QTest::newRow("spaces kept") << "  Song  " << "  Song  " << "  Song  ";
        QTest::newRow("spaces only") << "   " << "Untitled track" << "未命名曲目";
        QTest::newRow("empty") << "" << "Untitled track" << "未命名曲目";
        // The stored English placeholder counts as no title, so that a Chinese user sees it
        // translated. It is compared after trimming but with case respected, as the next row
        // shows.
        QTest::newRow("the English placeholder") << " Untitled track " << "Untitled track" << "未命名曲目";
        QTest::newRow("other case is a real title") << "untitled track" << "untitled track" << "untitled track";
    }

    void trackTitle() {
        QFETCH(QString, title);
        QFETCH(QString, en);
        QFETCH(QString, zh);
        QCOMPARE(TrackL10n::localizedTitle(title, AppLocalizations::english()), en);
        QCOMPARE(TrackL10n::localizedTitle(title, AppLocalizations::chinese()), zh);
        // A struct local to this function is accepted, so the overload works with any type of the
        // right shape and is not bound to one track class.
        struct Track {
            QString title;
            std::optional<QString> artist;
        } track{title, std::nullopt};
        QCOMPARE(TrackL10n::localizedTitle(track, AppLocalizations::chinese()), zh);
    }

    void trackArtist() {
        const auto en = [](std::optional<QString> a) { return TrackL10n::localizedArtist(a, AppLocalizations::english()); };
        const auto zh = [](std::optional<QString> a) { return TrackL10n::localizedArtist(a, AppLocalizations::chinese()); };
        QCOMPARE(en(std::nullopt), QStringLiteral("Unknown artist"));
        QCOMPARE(zh(std::nullopt), QStringLiteral("未知艺人"));
        QCOMPARE(en(QStringLiteral("  ")), QStringLiteral("Unknown artist"));
        QCOMPARE(zh(QStringLiteral("  ")), QStringLiteral("未知艺人"));
        // As with titles, a real name keeps its surrounding spaces; only a blank one is replaced.
        QCOMPARE(zh(QStringLiteral(" Band ")), QStringLiteral(" Band "));
        // A null passed from QML arrives as a QVariant that holds nullptr, which is a valid
        // QVariant, so it has to be treated as a missing artist in its own right.
        QCOMPARE(AppLocalizations::english().trackArtist(QVariant::fromValue(nullptr)), QStringLiteral("Unknown artist"));
        QCOMPARE(AppLocalizations::english().trackArtist(QStringLiteral("Band")), QStringLiteral("Band"));
    }

    void lyricsOverlayNotes_data() {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("zh");
        QTest::newRow("windows") << int(LyricsOverlayPlatform::windows)
                                 << "Native Windows transparent lyrics overlay is available."
                                 << "Windows 原生透明歌词悬浮窗已可用。";
        QTest::newRow("macos") << int(LyricsOverlayPlatform::macos) << "Native macOS transparent lyrics overlay is available."
                               << "macOS 原生透明歌词悬浮窗已可用。";
        QTest::newRow("android") << int(LyricsOverlayPlatform::android)
                                 << "Android system lyrics overlay is available after permission is granted."
                                 << "授予权限后可使用 Android 系统歌词悬浮窗。";
        QTest::newRow("unsupported") << int(LyricsOverlayPlatform::unsupported)
                                     << "Lyrics overlay capabilities are not defined for this platform."
                                     << "当前平台未定义歌词悬浮窗能力。";
    }

    void lyricsOverlayNotes() {
        QFETCH(int, platform);
        QFETCH(QString, en);
        QFETCH(QString, zh);
        // The platform is an argument, so the note of each one can be checked on whatever system
        // runs the test.
        const auto p = LyricsOverlayPlatform(platform);
        QCOMPARE(LyricsOverlayCapabilityL10n::localizedNotes(p, AppLocalizations::english()), en);
        QCOMPARE(LyricsOverlayCapabilityL10n::localizedNotes(p, AppLocalizations::chinese()), zh);
    }

    // On Linux the host's floating lyrics window answers on the desktop
    // overlay channel; the note says what that window does here, never
    // another platform's overlay, in both languages.
    void linuxFloatingWindowNotes_data() {
        // Only the English text is listed in the rows; the Chinese note gets the looser checks at
        // the end of linuxFloatingWindowNotes().
        QTest::addColumn<bool>("drawable");
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<bool>("movable");
        QTest::addColumn<QString>("en");
        QTest::newRow("transparent, movable") << true << true << true
            << "A transparent lyrics window floats above other windows. Drag it to move it; locking it lets clicks "
               "pass through.";
        QTest::newRow("no compositing") << true << false << true
            << "A lyrics window floats above other windows, without transparency (no compositing manager runs). Drag "
               "it to move it; locking it lets clicks pass through.";
        // A window that cannot be moved must not come with the hint to drag it, so this text
        // replaces that hint with the reason.
        QTest::newRow("placed by the display server") << true << true << false
            << "A lyrics window floats above other windows; this display server places it, so it cannot be dragged.";
        QTest::newRow("no windowing system") << false << false << false
            << "This display has no windowing system: the floating lyrics window cannot be shown.";
    }

    void linuxFloatingWindowNotes() {
#if !defined(Q_OS_LINUX)
        // QSKIP returns from the function, so the checks below do not run on other systems,
        // although they are still compiled there.
        QSKIP("the Linux desktop build's note");
#endif
        QFETCH(bool, drawable);
        QFETCH(bool, transparent);
        QFETCH(bool, movable);
        QFETCH(QString, en);
        // The platform passed is macos even though this is the Linux build, because both answer on
        // the same desktop channel. The three flags describe what the window can do.
        const auto notes = [&](const AppLocalizations &l10n) {
            return LyricsOverlayCapabilityL10n::localizedNotes(LyricsOverlayPlatform::macos, drawable, transparent,
                                                               movable, l10n);
        };
        QCOMPARE(notes(AppLocalizations::english()), en);
        const QString zh = notes(AppLocalizations::chinese());
        // The macos value must not select the macOS sentence here. The check after it makes sure
        // that the note still speaks of lyrics and is not simply empty.
        QVERIFY(!zh.contains(QStringLiteral("macOS")));
        QVERIFY(zh.contains(QStringLiteral("歌词")));
    }

    // QML reads the active catalogue through the L10n singleton; its bindings
    // follow a switch of language.
    void qmlBindingsFollowLanguage() {
        // The language is set explicitly because the run starts in Chinese, taken from the
        // environment prepared in main().
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        QQmlEngine engine;
        // The import path lets the engine find the Moravine module, which is compiled into the
        // program's resources.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            import Moravine
            QtObject {
                property string title: L10n.current.text("core.appTitle")
                property string tracks: L10n.current.text("test.tracks", { count: 1 })
                property string error: L10n.current.apiErrorMessage("Network request failed", 500)
                property string artist: L10n.current.trackArtist(null)
                property string locale: L10n.localeName
                property bool zh: L10n.current.isZh
            })",
                          QUrl());
        // The caller owns what create() returns. Being declared after the engine and the
        // component, the object is destroyed before both. It is null when the QML does not load,
        // and the next line then shows why.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QCOMPARE(root->property("title").toString(), QStringLiteral("Moravine"));
        QCOMPARE(root->property("tracks").toString(), QStringLiteral("1 track"));
        QCOMPARE(root->property("error").toString(), QStringLiteral("Network request failed (HTTP 500)"));
        QCOMPARE(root->property("artist").toString(), QStringLiteral("Unknown artist"));
        QCOMPARE(root->property("locale").toString(), QStringLiteral("en"));
        QCOMPARE(root->property("zh").toBool(), false);

        // The same object is read again after the switch and is not created anew, so the new
        // values can only come from bindings that were evaluated again. That needs a change
        // notification from the L10n singleton.
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        QCOMPARE(root->property("title").toString(), QStringLiteral("岚舟"));
        QCOMPARE(root->property("tracks").toString(), QStringLiteral("1 首歌曲"));
        QCOMPARE(root->property("error").toString(), QStringLiteral("网络请求失败（HTTP 状态码 500）"));
        QCOMPARE(root->property("artist").toString(), QStringLiteral("未知艺人"));
        QCOMPARE(root->property("locale").toString(), QStringLiteral("zh"));
        QCOMPARE(root->property("zh").toBool(), true);
        QCOMPARE(AppLocalizations::of().text("core.appTitle"), QStringLiteral("岚舟"));
    }

    // Qt's own texts (a dialog's standard buttons) follow the language too.
    void standardButtonsFollowLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("close");
        QTest::newRow("en") << "en" << "Close";
        QTest::newRow("zh") << "zh" << "关闭";
    }

    void standardButtonsFollowLanguage() {
        QFETCH(QString, locale);
        QFETCH(QString, close);
        AppLocalizations::setActiveLocaleName(locale);
        // Qt looks up the labels of standard buttons in this context. Without a matching
        // translation translate() returns the source text, which is why "Close" is right for
        // English.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Close"), close);
        // The engine and the button are created after the language is set, so this covers the
        // label of a new dialog, not the change of one already open.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls.Basic
            Item {
                property string close: box.standardButton(DialogButtonBox.Close).text
                DialogButtonBox { id: box; standardButtons: DialogButtonBox.Close }
            })",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QCOMPARE(root->property("close").toString(), close);
    }
};

// This test has its own main() because the language variables have to be in place before the
// application object exists and before anything asks for the system's language.
int main(int argc, char *argv[]) {
    moravine::test::prepareIsolatedEnvironment();
    // The system prefers Traditional Chinese, then French.
    qunsetenv("LC_ALL");
    // LC_ALL and LC_MESSAGES take precedence over LANG, so a value inherited from the machine
    // would override the one set below.
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", "zh_TW.UTF-8");
    // LANGUAGE is a list in order of preference, separated by colons. With French second, the
    // first test also shows that the first entry decides.
    qputenv("LANGUAGE", "zh_TW:fr");
    QGuiApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("MoravineTest"));
    LocalisationTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return moravine::test::runTests(&test, argc, argv);
}

#include "tst_localisation.moc"
