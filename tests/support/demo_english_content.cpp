/*
 * Turns the text held by a fake audiobook backend and a demo music library from Chinese into
 * English, changing both in place. For the audiobooks, JSON values are walked recursively and
 * their strings go through englishDemoText(), which tries an exact table first, then patterns for
 * numbered parts, numbered chapters and blurbs, and otherwise hands the text back. The music
 * library takes another path: one artist's name is replaced wherever it occurs inside a track's
 * string fields, without the table.
 */
#include "support/demo_english_content.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace moravine::test {

namespace {

// Keys are compared with the whole text, so a combined value such as "林岚/三章一卷" needs its own entry
// although both halves are listed. The table is returned by reference because englishDemoText()
// compares iterators from two calls, which must belong to the same hash.
const QHash<QString, QString> &englishNames() {
    static const QHash<QString, QString> names = {
        {QStringLiteral("有声书"), QStringLiteral("Audiobooks")},
        {QStringLiteral("三章一卷"), QStringLiteral("Three Chapters, One Volume")},
        {QStringLiteral("三章一卷（修订版）"), QStringLiteral("Three Chapters, One Volume (Revised)")},
        {QStringLiteral("三章"), QStringLiteral("Three Chapters")},
        {QStringLiteral("林岚"), QStringLiteral("Lena Lind")},
        {QStringLiteral("林岚/三章一卷"), QStringLiteral("Lena Lind/Three Chapters, One Volume")},
        {QStringLiteral("周远"), QStringLiteral("Joel Rowan")},
        {QStringLiteral("长夜"), QStringLiteral("The Long Night")},
        {QStringLiteral("第一章 出发"), QStringLiteral("Chapter 1: Setting Out")},
        {QStringLiteral("第二章 山路"), QStringLiteral("Chapter 2: The Mountain Road")},
        {QStringLiteral("第三章 归来"), QStringLiteral("Chapter 3: Coming Home")},
        {QStringLiteral("分卷有声书"), QStringLiteral("A Book in Parts")},
        {QStringLiteral("白露"), QStringLiteral("Bailey Dew")},
        {QStringLiteral("电台节选"), QStringLiteral("Radio Excerpts")},
        {QStringLiteral("夜航电台"), QStringLiteral("Night Flight Radio")},
        {QStringLiteral("节选"), QStringLiteral("Excerpt")},
        {QStringLiteral("书目元数据"), QStringLiteral("Book Metadata")},
        {QStringLiteral("小说"), QStringLiteral("Fiction")},
        {QStringLiteral("示例书源"), QStringLiteral("Sample Book Source")},
        {QStringLiteral("山海旧事"), QStringLiteral("Old Tales of Mountains and Seas")},
        {QStringLiteral("沈舟"), QStringLiteral("Sean Shaw")},
        {QStringLiteral("常青"), QStringLiteral("Evan Green")},
        {QStringLiteral("海边书简"), QStringLiteral("Letters from the Shore")},
        {QStringLiteral("青禾"), QStringLiteral("Quinn Harrow")},
        {QStringLiteral("第一回"), QStringLiteral("Episode 1")},
        {QStringLiteral("第二回"), QStringLiteral("Episode 2")},
        {QStringLiteral("序"), QStringLiteral("Prologue")},
        {QStringLiteral("作者"), QStringLiteral("Author")},
        {QStringLiteral("演播"), QStringLiteral("Narrator")},
    };
    return names;
}

// Strings are translated at any depth, whichever field they sit in. Object keys, numbers, booleans
// and nulls come back as they were, so the shape of the JSON is kept.
QJsonValue english(const QJsonValue &value) {
    if (value.isString()) return englishDemoText(value.toString());
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &entry : value.toArray()) out.append(english(entry));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        // toObject() returns by value, so the copy needs a name: begin() and end() must come from
        // the same object.
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) out.insert(it.key(), english(it.value()));
        return out;
    }
    return value;
}

// english() returns an object for an object and an array for an array, so these conversions cannot
// fall back to an empty value.
QJsonObject englishObject(const QJsonObject &object) { return english(object).toObject(); }
QJsonArray englishArray(const QJsonArray &array) { return english(array).toArray(); }

}  // namespace

// The patterns are anchored at both ends and take digits, so "第12集" gives "Part 12", while "第一章
// 出发" is found in the table.
QString englishDemoText(const QString &text) {
    const auto named = englishNames().constFind(text);
    if (named != englishNames().constEnd()) return *named;
    static const QRegularExpression part(QStringLiteral("^第(\\d+)集$"));
    static const QRegularExpression chapter(QStringLiteral("^第(\\d+)章$"));
    static const QRegularExpression blurb(QStringLiteral("^《(.+)》的演示简介。$"));
    if (const auto m = part.match(text); m.hasMatch()) return QStringLiteral("Part %1").arg(m.captured(1));
    if (const auto m = chapter.match(text); m.hasMatch()) return QStringLiteral("Chapter %1").arg(m.captured(1));
    // The title inside the brackets is translated by a second call: "《三章》的演示简介。" captures "三章" and
    // yields a blurb for “Three Chapters”. The captured text is shorter than the input, so the
    // recursion ends.
    if (const auto m = blurb.match(text); m.hasMatch())
        return QStringLiteral("A demo blurb for \u201c%1\u201d.").arg(englishDemoText(m.captured(1)));
    return text;
}

// Running this twice does no harm, since the English results match neither the table's keys nor
// the patterns.
void useEnglishDemoAudiobooks(FakeAudiobookBackend &books) {
    for (FakeAudiobook &entry : books.books) {
        entry.book = englishObject(entry.book);
        entry.libraryName = englishDemoText(entry.libraryName);
        entry.series = englishArray(entry.series);
        for (QJsonObject &chapter : entry.chapters) chapter = englishObject(chapter);
    }
    // Map keys stay untouched here and in the loops below; just the values are translated, so
    // lookups by key still work.
    for (auto it = books.bookmarks.begin(); it != books.bookmarks.end(); ++it)
        for (QJsonObject &bookmark : it.value()) bookmark = englishObject(bookmark);
    books.providers = englishArray(books.providers);
    for (auto it = books.matches.begin(); it != books.matches.end(); ++it) it.value() = englishArray(it.value());
    books.downloadProviders = englishArray(books.downloadProviders);
    books.downloadBooks = englishArray(books.downloadBooks);
    for (auto it = books.downloadChapters.begin(); it != books.downloadChapters.end(); ++it)
        it.value() = englishArray(it.value());
    for (QJsonObject &job : books.jobs) job = englishObject(job);
}

void useEnglishDemoArtist(DemoLibrary &library) {
    const QString chinese = QStringLiteral("林间小路");
    const QString english = QStringLiteral("Forest Path");
    for (int i = 0; i < library.trackCount(); ++i) {
        // This is a copy, so setTrackField() can change the stored track without disturbing the
        // iterators of the loop. Top-level strings are searched, not arrays such as the genres.
        // Track 80's path "/music/林间小路/Morning Vol. 9/album.flac" becomes "/music/Forest
        // Path/Morning Vol. 9/album.flac", and its artist and parent_path change too.
        const QJsonObject track = library.track(i);
        for (auto it = track.begin(); it != track.end(); ++it)
            if (it.value().isString() && it.value().toString().contains(chinese))
                library.setTrackField(i, it.key(), it.value().toString().replace(chinese, english));
    }
}

}  // namespace moravine::test
