// Every route of the signed-in shell speaks the chosen language: in English
// no shown text holds a Han character or full-width punctuation, in Chinese
// no shown text is an English text of the catalogue (a text that exists in
// Chinese too and was not translated on screen). Each route is scanned at
// 1400 × 900 and 800 × 600, in the dark and the light theme, against the
// fake server's demo routes; the audiobook routes in audiobook mode. Texts
// that come from the library (titles, artists, albums, book titles, their
// initials) are user data and left out. Screenshots are kept.

#include "core/theme/theme_data.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"
#include "l10n/text_catalog.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_audiobook_routes.h"
#include "support/fake_collection_routes.h"
#include "support/fake_demo_media_routes.h"
#include "support/fake_discovery_routes.h"
#include "support/fake_library_admin_routes.h"
#include "support/fake_playback_routes.h"
#include "support/fake_preference_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/shown_texts.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

using namespace moravine;
using namespace moravine::test;

namespace {

// The English side of the catalogue, as patterns of whole texts: a
// placeholder stands for any text. Only texts that differ in Chinese and
// hold a word count: a name or a code is the same in both.
const QList<QRegularExpression> &englishCatalogueTexts() {
    // The list is built once, on the first call, and reused for each text checked after that. It
    // reads the table's English forms directly, so it doesn't depend on which language is active
    // at that moment.
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> out;
        // At least three ASCII letters in a row are needed, so an English form such as "OK" or "5
        // s" never becomes a pattern.
        static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
        // Matches a placeholder after escaping, when "{version}" has become "\{version\}"; that is
        // why the expression looks for a backslash before each brace.
        static const QRegularExpression placeholder(QStringLiteral("\\\\\\{[A-Za-z_][A-Za-z0-9_]*\\\\\\}"));
        for (const TextCatalog::Table &table : TextCatalog::tables()) {
            for (const TextEntry &entry : table.entries) {
                if (entry.languages != TextLanguages::both) continue;
                // An entry can give two English forms, and either one on screen counts as English.
                // A form that is null is skipped.
                for (const char *form : {entry.en, entry.enOne}) {
                    if (!form) continue;
                    const QString en = QString::fromUtf8(form).trimmed();
                    if (en == QString::fromUtf8(entry.zh).trimmed() || !word.match(en).hasMatch()) continue;
                    QString pattern = QRegularExpression::escape(en);
                    pattern.replace(placeholder, QStringLiteral(".*"));
                    // The anchors make the pattern cover the whole text, so a longer text that
                    // merely contains a catalogue word doesn't match. The option lets a
                    // placeholder's value run over a line break.
                    out.append(QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$"),
                                                  QRegularExpression::DotMatchesEverythingOption));
                }
            }
        }
        return out;
    }();
    return patterns;
}

// True when the whole text, trimmed as the patterns were, fits one English form. Text with CJK
// characters is ruled out first, because a pattern's ".*" could otherwise accept a Chinese value
// next to English words.
bool isEnglishCatalogueText(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || hasCjk(trimmed)) return false;
    for (const QRegularExpression &pattern : englishCatalogueTexts())
        if (pattern.match(trimmed).hasMatch()) return true;
    return false;
}

// The shown texts that are in the other language, the library's own
// strings taken out.
QStringList wrongLanguageTexts(RouterScene &scene, const QStringList &userData) {
    const QList<ShownText> texts = shownTexts(scene.window());
    // The rule applied below follows the active locale, so the caller must have set it before the
    // screen was built.
    const bool zh = AppLocalizations::of().isZh();
    QStringList found;
    for (const ShownText &shown : std::as_const(texts)) {
        // Library strings are cut from a copy; the original is kept for the comparison and for the
        // report. A space takes the place of each value so that the words around it don't run
        // together.
        QString rest = shown.text;
        for (const QString &value : userData)
            if (rest.contains(value)) rest.replace(value, QStringLiteral(" "));
        // The two languages are judged differently. In Chinese a text is reported only if no
        // library string was cut from it, so a title that happens to equal a catalogue text
        // passes. In English whatever remains is still checked: "播放 Blue" with "Blue" cut out
        // leaves "播放" and is reported.
        const bool wrong = zh ? (rest == shown.text && isEnglishCatalogueText(rest)) : hasCjk(rest);
        if (wrong) found << shown.where + QStringLiteral(": ") + shown.text;
    }
    found.removeDuplicates();
    return found;
}

// Turns a route pattern into a file name: "/albums/{album}" becomes "_albums_album_" and then
// "albums_album_". A route with no letters or digits, such as "/", ends up empty and is named
// "root".
QString shotName(const QString &route) {
    QString name = route;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    if (name.startsWith(u'_')) name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("root") : name;
}

// The routes of the shell, parameters filled from the demo data ("{album}",
// "{artist}", "{track}" are the first demo track's).
const QStringList &musicRoutes() {
    static const QStringList routes{
        QStringLiteral("/discover"),
        QStringLiteral("/tracks"),
        QStringLiteral("/folders"),
        QStringLiteral("/plugins"),
        QStringLiteral("/plugins/downloads"),
        QStringLiteral("/plugins/playlists/import"),
        QStringLiteral("/plugins/local-output"),
        QStringLiteral("/plugins/airplay"),
        QStringLiteral("/plugins/xiaoai"),
        QStringLiteral("/plugins/deduplicate"),
        QStringLiteral("/plugins/encrypted-cleaner"),
        QStringLiteral("/report"),
        QStringLiteral("/settings"),
        QStringLiteral("/settings/account"),
        QStringLiteral("/settings/hidden-tracks"),
        QStringLiteral("/about"),
        QStringLiteral("/support"),
        QStringLiteral("/legal/notice"),
        QStringLiteral("/legal/privacy"),
        QStringLiteral("/management"),
        QStringLiteral("/downloads"),
        QStringLiteral("/collections"),
        QStringLiteral("/albums"),
        QStringLiteral("/albums/{album}"),
        QStringLiteral("/artists"),
        QStringLiteral("/artists/{artist}"),
        QStringLiteral("/player"),
        QStringLiteral("/player/lyrics/{track}"),
        QStringLiteral("/tracks/{track}/details"),
        QStringLiteral("/tracks/{track}/scrape"),
    };
    return routes;
}

// Several of these paths are also in the music list; here they are opened with audiobook mode
// switched on. The book id is written out, since filled() replaces only album, artist and track.
const QStringList &audiobookRoutes() {
    static const QStringList routes{
        QStringLiteral("/tracks"),
        QStringLiteral("/discover"),
        QStringLiteral("/report"),
        QStringLiteral("/plugins"),
        QStringLiteral("/audiobooks/books/ab-long"),
        QStringLiteral("/audiobooks/player"),
        QStringLiteral("/audiobooks/downloads"),
        QStringLiteral("/audiobooks/plugins/scrape"),
    };
    return routes;
}

}  // namespace

// Each language row builds its own scene: scanRoutes() sets the locale, prepare() registers the
// fake routes and signs in, and then the routes are opened one by one in that same scene. The
// shared pointers outlive the scene, which is local to scanRoutes(), and are released in
// cleanup().
class ScreensBothLanguagesTest : public QObject {
    Q_OBJECT

    std::shared_ptr<PlayerController> _player;
    // The same library that answers the fake server's requests, so the ids and names filled() puts
    // into a route are ones the server knows. Null until prepare() has run.
    std::shared_ptr<DemoLibrary> _library;
    // Set only for an audiobook run; otherwise null, which scanRoutes() checks.
    std::shared_ptr<FakeAudiobookBackend> _books;

    // Registers the server's routes and binds the player before signing in, so that requests made
    // during or after sign-in find their answers. Returns false if the sign-in fails, and the
    // preferences after it are then left untouched.
    bool prepare(RouterScene &scene, bool audiobooks) {
        _library = registerDemoLibraryRoutes(scene.server(), 60);
        registerDemoMediaRoutes(scene.server(), _library);
        registerDiscoveryDemoRoutes(scene.server(), _library);
        registerLibraryAdminDemoRoutes(scene.server(), _library);
        registerPreferenceDemoRoutes(scene.server());
        registerPlaybackDemoRoutes(scene.server());
        registerCollectionDemoRoutes(scene.server());
        if (audiobooks) {
            scene.container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));
            _books = registerAudiobookRoutes(scene.server());
        }
        _player = bindScriptedPlayer(scene);
        if (!scene.signIn(QString::fromLatin1(kDemoUsername), QString::fromLatin1(kDemoPassword))) return false;
        scene.setFoldersBrowseEnabled(true);
        scene.setMusicDownloadSearchEnabled(true);
        if (audiobooks)
            awaitTask(scene.container().read(playerPreferencesProvider)->setAudiobookModeEnabled(true));
        return true;
    }

    // Needs prepare() to have run, as it reads the first demo track. Values are percent-encoded so
    // that a space or slash in a name stays inside its one path segment: "A/B" becomes "A%2FB".
    // Routes without placeholders come back unchanged.
    QString filled(const QString &route) const {
        const QJsonObject first = _library->track(0);
        QString out = route;
        out.replace(QStringLiteral("{album}"), QString::fromUtf8(QUrl::toPercentEncoding(first.value("album").toString())));
        out.replace(QStringLiteral("{artist}"), QString::fromUtf8(QUrl::toPercentEncoding(first.value("artist").toString())));
        out.replace(QStringLiteral("{track}"), QString::fromUtf8(QUrl::toPercentEncoding(DemoLibrary::trackId(0))));
        return out;
    }

    // Opens each route and scans it at both sizes in both themes.
    void scanRoutes(const QStringList &routes, bool audiobooks) {
        QFETCH(QString, locale);
        // Set before the scene exists, so everything it builds starts in the row's language.
        AppLocalizations::setActiveLocaleName(locale);
        RouterScene scene;
        QVERIFY(prepare(scene, audiobooks));
        QVERIFY(scene.show(1400, 900));
        QStringList userData = userDataOf(*_library);
        if (audiobooks && _books)
            for (const FakeAudiobook &book : std::as_const(_books->books)) {
                for (const char *field : {"title", "author", "narrator", "library_name"})
                    userData << book.book.value(QLatin1String(field)).toString();
                userData << book.libraryName;
                for (const QJsonObject &chapter : book.chapters) userData << chapter.value(QStringLiteral("title")).toString();
            }
        // Empty strings must go, such as those from absent JSON fields. Each text contains the
        // empty string, and replacing it would insert spaces throughout, so in Chinese no text
        // would equal its original and nothing would ever be reported.
        userData.removeAll(QString());
        auto preferences = scene.container().read(playerPreferencesProvider);
        // Findings are gathered over all routes and checked once at the end, so one run lists them
        // all instead of stopping at the first.
        QStringList failures;
        for (const QString &pattern : routes) {
            const QString route = filled(pattern);
            scene.router().go(route);
            scene.settle(1200);
            // Dark comes first, which is also the state the end of the loop restores for the next
            // route.
            for (const bool light : {false, true}) {
                awaitTask(preferences->setThemeMode(light ? ThemeMode::light : ThemeMode::dark));
                for (const QSize size : {QSize(1400, 900), QSize(800, 600)}) {
                    scene.resize(size.width(), size.height());
                    scene.settle(250);
                    const QString where = QStringLiteral("%1 (%2, %3, %4×%5)")
                                              .arg(route, locale, light ? QStringLiteral("light") : QStringLiteral("dark"))
                                              .arg(size.width())
                                              .arg(size.height());
                    for (const QString &text : wrongLanguageTexts(scene, userData)) failures << where + QStringLiteral(": ") + text;
                    // Keeps two of the four combinations as pictures: dark at 1400 × 900 (false ==
                    // false) and light at 800 × 600 (true == true). Each theme and each size is
                    // thus seen once per route.
                    if (light == (size.width() == 800))
                        scene.grab().save(artifactsDir() + QStringLiteral("/lang_%1_%2_%3_%4x%5.png")
                                                               .arg(shotName(pattern), locale,
                                                                    light ? QStringLiteral("light") : QStringLiteral("dark"))
                                                               .arg(size.width())
                                                               .arg(size.height()));
                }
            }
            // Back to the large size and dark theme, so the next route is opened under the same
            // conditions whatever came before it.
            scene.resize(1400, 900);
            awaitTask(preferences->setThemeMode(ThemeMode::dark));
        }
        failures.removeDuplicates();
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 text(s) in the other language:\n").arg(failures.size()) +
                                                failures.join(u'\n')));
    }

private slots:
    // Qt Test calls this after each data row, also when the row failed. Rows that never called
    // prepare() have no player, hence the check. The active locale is global to the process and
    // would otherwise carry over into the next test.
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _library.reset();
        _books.reset();
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }

    // The Chinese scan sees English: a catalogue text shown untranslated.
    void englishCatalogueTextsAreRecognised_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("english");
        QTest::newRow("plain") << AppLocalizations::english().text(QStringLiteral("about.checkUpdates")) << true;
        // The filled-in "9.9" is not in the catalogue, so this row passes only if the placeholder
        // was turned into a wildcard.
        QTest::newRow("with a placeholder")
            << AppLocalizations::english().text(QStringLiteral("about.version"), {{QStringLiteral("version"), QStringLiteral("9.9")}})
            << true;
        // The same key as the first row, to show that it is the language and not the entry that
        // decides.
        QTest::newRow("the Chinese text") << AppLocalizations::chinese().text(QStringLiteral("about.checkUpdates")) << false;
        QTest::newRow("a name") << QStringLiteral("Moravine") << false;
        QTest::newRow("not a catalogue text") << QStringLiteral("Blue Monday") << false;
    }

    void englishCatalogueTextsAreRecognised() {
        QFETCH(QString, text);
        QFETCH(bool, english);
        QCOMPARE(isEnglishCatalogueText(text), english);
    }

    void musicRoutesSpeakTheLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en") << "en";
        QTest::newRow("zh") << "zh";
    }
    void musicRoutesSpeakTheLanguage() { scanRoutes(musicRoutes(), false); }

    // Qt Test finds rows by the "_data" suffix, so the audiobook test needs its own function; it
    // shares the music test's locales.
    void audiobookRoutesSpeakTheLanguage_data() { musicRoutesSpeakTheLanguage_data(); }
    void audiobookRoutesSpeakTheLanguage() { scanRoutes(audiobookRoutes(), true); }
};

MORAVINE_TEST_MAIN(ScreensBothLanguagesTest)
#include "tst_screens_both_languages.moc"
