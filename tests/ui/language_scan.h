#pragma once
// Every screen speaks the chosen language: in English no shown text holds a
// Han character or full-width punctuation, in Chinese no shown text is an
// English text of the catalogue (a text that exists in Chinese too and was
// not translated on screen). The screens are those of the screen walk (every
// route and the sheets and dialogs its named controls open), in the dark and
// the light theme, at 1400 × 900 and 800 × 600, against the demo library.
// Texts that come from the library (titles, artists, albums, book titles,
// their initials) are user data and left out. A screenshot of every page is
// kept with the test artifacts.
//
// The routes are split into groups, one test program per language and group,
// so that each stays short in the sanitizer build:
//
//   void routes_data() { addScanRows(); }
//   void routes() { scanRouteGroup(2, 4); }   // in the active language

#include "l10n/app_localizations.h"
#include "l10n/text_catalog.h"
#include "support/shown_texts.h"
#include "support/test_env.h"
#include "ui/screen_walk.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

namespace moravine::test::language {

// The English side of the catalogue, as patterns of whole texts: a
// placeholder stands for any text. Only texts that differ in Chinese and
// hold a word count: a name or a code is the same in both.
inline const QList<QRegularExpression> &englishCatalogueTexts() {
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> out;
        static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
        static const QRegularExpression placeholder(QStringLiteral("\\\\\\{[A-Za-z_][A-Za-z0-9_]*\\\\\\}"));
        for (const TextCatalog::Table &table : TextCatalog::tables()) {
            for (const TextEntry &entry : table.entries) {
                if (entry.languages != TextLanguages::both) continue;
                for (const char *form : {entry.en, entry.enOne}) {
                    if (!form) continue;
                    const QString en = QString::fromUtf8(form).trimmed();
                    // A word of its own, outside the placeholders.
                    QString literal = en;
                    literal.remove(QRegularExpression(QStringLiteral("\\{[A-Za-z_][A-Za-z0-9_]*\\}")));
                    if (en == QString::fromUtf8(entry.zh).trimmed() || !word.match(literal).hasMatch()) continue;
                    QString pattern = QRegularExpression::escape(en);
                    pattern.replace(placeholder, QStringLiteral(".*"));
                    out.append(QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$"),
                                                  QRegularExpression::DotMatchesEverythingOption));
                }
            }
        }
        return out;
    }();
    return patterns;
}

inline bool isEnglishCatalogueText(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || hasCjk(trimmed)) return false;
    for (const QRegularExpression &pattern : englishCatalogueTexts())
        if (pattern.match(trimmed).hasMatch()) return true;
    return false;
}

// Whether a shown text is in the other language. In Chinese: an English
// catalogue text that is not itself one of the library's strings. In
// English: a Han character left once the library's strings are taken out.
inline bool inOtherLanguage(const QString &text, const QStringList &userData, bool zh) {
    if (zh) return !userData.contains(text.trimmed()) && isEnglishCatalogueText(text);
    QString rest = text;
    for (const QString &value : userData)
        if (rest.contains(value)) rest.replace(value, QStringLiteral(" "));
    return hasCjk(rest);
}

inline QStringList wrongLanguageTexts(QQuickWindow &window, const QStringList &userData) {
    const bool zh = AppLocalizations::of().isZh();
    QStringList found;
    for (const ShownText &shown : shownTexts(window))
        if (inOtherLanguage(shown.text, userData, zh)) found << shown.where + QStringLiteral(": ") + shown.text;
    found.removeDuplicates();
    return found;
}

inline QString shotName(const QString &screen) {
    QString name = screen;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    while (name.startsWith(u'_')) name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("root") : name;
}

// Every string the demo sends for its tracks, books and videos.
inline QStringList userDataOf(const walk::Demo &demo) {
    QStringList values = test::userDataOf(*demo.library);
    const auto addStrings = [&values](const QJsonObject &object) {
        for (auto it = object.begin(); it != object.end(); ++it)
            if (it.value().isString()) values << it.value().toString();
    };
    for (const FakeAudiobook &book : std::as_const(demo.books->books)) {
        addStrings(book.book);
        values << book.libraryName;
        for (const QJsonValue &series : book.series) addStrings(series.toObject());
        for (const QJsonObject &chapter : book.chapters) addStrings(chapter);
    }
    // The books' metadata and download sources, and what they find.
    for (const QJsonArray *list : {&demo.books->providers, &demo.books->downloadProviders, &demo.books->downloadBooks})
        for (const QJsonValue &entry : *list) addStrings(entry.toObject());
    for (const QJsonArray &found : std::as_const(demo.books->matches))
        for (const QJsonValue &entry : found) addStrings(entry.toObject());
    for (const FakeVideo &video : std::as_const(demo.videos->videos)) addStrings(video.video);
    values.removeAll(QString());
    values.removeDuplicates();
    std::sort(values.begin(), values.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return values;
}

// Every string value of the JSON the server answered with: what the
// server sent is shown as it is, in whatever language it is written.
inline void addServerStrings(const QJsonValue &value, QStringList &out) {
    if (value.isString()) {
        if (!value.toString().trimmed().isEmpty()) out << value.toString().trimmed();
    } else if (value.isArray()) {
        for (const QJsonValue &entry : value.toArray()) addServerStrings(entry, out);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) addServerStrings(it.value(), out);
    }
}

// The rows of a scan: both themes at both sizes.
inline void addScanRows() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("dark");
    QTest::newRow("1400x900 dark") << QSize(1400, 900) << true;
    QTest::newRow("800x600 dark") << QSize(800, 600) << true;
    QTest::newRow("1400x900 light") << QSize(1400, 900) << false;
    QTest::newRow("800x600 light") << QSize(800, 600) << false;
}

// Scans group `group` of `groups` of the routes (every route whose index in
// buildAppRoutes() leaves that remainder) in the row's theme and size, in
// the active language.
inline void scanRouteGroup(int group, int groups) {
    QFETCH(QSize, size);
    QFETCH(bool, dark);
    const QString locale = AppLocalizations::of().isZh() ? QStringLiteral("zh") : QStringLiteral("en");
    RouterScene scene;
    const walk::Demo demo = walk::registerDemo(scene);
    // Held by the server's connection too: it may answer while the scene
    // goes.
    const auto userData = std::make_shared<QStringList>(userDataOf(demo));
    QObject::connect(&scene.server(), &FakeMoravineServer::jsonReplied, &scene.server(), [userData](const QByteArray &body) {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        const qsizetype before = userData->size();
        addServerStrings(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()), *userData);
        if (userData->size() == before) return;
        userData->removeDuplicates();
        std::sort(userData->begin(), userData->end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    });
    QVERIFY(walk::signInForWalk(scene, dark));
    QVERIFY(scene.show(size.width(), size.height()));
    QTRY_COMPARE(scene.router().location(), QStringLiteral("/discover"));
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    const QString combo = QStringLiteral("%1, %2, %3x%4").arg(locale, theme).arg(size.width()).arg(size.height());
    QStringList failures;
    walk::ScreenWalk walk(scene);
    // Tooltips are read without being shown (see shownTexts).
    walk.hoverOpeners = false;
    walk.run([&](int index, const RouteDefinition &) { return index % groups == group; },
             [&](const walk::ScreenWalk::Stop &stop) {
                 const QString where = QStringLiteral("%1 (%2)").arg(stop.screen, combo);
                 for (const QString &text : wrongLanguageTexts(scene.window(), *userData))
                     failures << where + QStringLiteral(": ") + text;
                 if (!stop.popup && !stop.tooltip)
                     scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/lang_%1_%2_%3_%4x%5.png")
                                                                           .arg(shotName(stop.screen), locale, theme)
                                                                           .arg(size.width())
                                                                           .arg(size.height()));
             });
    qInfo().noquote() << walk.locations.size() << "routes and" << walk.sheets.size() << "sheets scanned";
    QVERIFY2(!walk.locations.isEmpty(), "no route in this group");
    failures.removeDuplicates();
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 text(s) in the other language:\n").arg(failures.size()) +
                                            failures.join(u'\n')));
}

}  // namespace moravine::test::language
