// The audiobook records and skip rules: strict readers, chapter ranges on
// shared and single tracks, the rule choice, the effective intro and outro
// skips, segment lookup, and the written forms the server reads.

#include "features/audiobooks/domain/audiobook.h"
#include "l10n/app_localizations.h"
#include "features/audiobooks/domain/audiobook_download_records.h"
#include "features/audiobooks/domain/audiobook_json.h"
#include "features/audiobooks/domain/audiobook_records.h"
#include "features/audiobooks/domain/book_playback_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QtTest>

#include <functional>

using namespace moravine;

using Reader = std::function<void()>;
// QTest keeps table columns as meta types, so the alias is declared as one; strictReadersFail_data
// can then put a callable in each row.
Q_DECLARE_METATYPE(Reader)

namespace {

// Text that fails to parse, or whose top level is not an object, comes back as an empty object
// without an error. A typo in a literal therefore shows up as default values, not as a parse
// failure.
QJsonObject parse(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// Start and end belong to the chapter, while the id and full length belong to the nested track.
// Two chapters built with the same track id share one media file; an end or track length of 0
// stands for unknown.
QJsonObject chapter(const QString &track, qint64 start, qint64 end, qint64 trackMs) {
    return QJsonObject{{"start_ms", start}, {"end_ms", end}, {"track", QJsonObject{{"id", track}, {"duration_ms", trackMs}}}};
}

}  // namespace

// QTest runs the private slots in order, initTestCase first. A slot whose name ends in _data fills
// the table for the slot named without that ending, which then runs once per row and fetches its
// columns by name. Column names and types must therefore match between the two.
class AudiobookModelTest : public QObject {
    Q_OBJECT

private slots:
    // The texts these cases read are the Chinese ones.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    void bookDefaultsAndTextForms() {
        // An empty object is valid input. The missing title becomes the localized placeholder,
        // which is why the locale has to be set before this runs.
        const Audiobook empty = Audiobook::fromJson({});
        QCOMPARE(empty.title, QStringLiteral("未命名有声书"));
        QCOMPARE(empty.chapterCount, 0);
        // One object covers several forms: a numeric id becomes text, 3.9 is cut down to 3, and
        // both snake_case and camelCase keys are read. A null counts as missing, so the second
        // spelling of a key gets its turn.
        const Audiobook book = Audiobook::fromJson(parse(R"({"id": 7, "title": "", "author": null,
            "chapter_count": 3.9, "skipIntroMs": 1500, "skip_outro_ms": null, "skipOutroMs": 800})"));
        QCOMPARE(book.id, QStringLiteral("7"));
        QCOMPARE(book.title, QString(""));  // an empty title stays empty
        QCOMPARE(book.author, QString());
        QCOMPARE(book.chapterCount, 3);
        QCOMPARE(book.skipIntroMs, 1500);
        QCOMPARE(book.skipOutroMs, 800);  // the second key, as the first is null
    }

    // Each row stores the read as a callable instead of doing it here. The exception then arises
    // inside strictReadersFail, where it is caught, and not while the table is being built.
    void strictReadersFail_data() {
        QTest::addColumn<Reader>("read");
        // The lambda copies only the pointer. That holds because each argument is a string
        // literal, which lives as long as the program, so the text is still there when the row
        // runs later.
        const auto detail = [](const char *json) { return Reader([json] { AudiobookDetail::fromJson(parse(json)); }); };
        // Numeric text is not converted for a strict field: "3" fails just as a word would.
        QTest::newRow("chapter_count as text") << detail(R"({"book": {"chapter_count": "3"}})");
        QTest::newRow("total_duration_ms as text") << detail(R"({"book": {"total_duration_ms": "1"}})");
        QTest::newRow("book not an object") << detail(R"({"book": []})");
        QTest::newRow("library not an object") << detail(R"({"library": "L"})");
        QTest::newRow("series not an array") << detail(R"({"series": {"title": "s"}})");
        QTest::newRow("series_index as text") << detail(R"({"series": [{"series_index": "1"}]})");
        QTest::newRow("chapters not an array") << detail(R"({"chapters": {}})");
        QTest::newRow("start_ms as text") << detail(R"({"chapters": [{"start_ms": "5"}]})");
        // A track of the wrong type fails the whole detail, whereas a stray item in the chapters
        // list itself is skipped, as detailWithoutChaptersAndWithStrayItems shows.
        QTest::newRow("track not an object") << detail(R"({"chapters": [{"track": "t1"}]})");
        QTest::newRow("track duration as bool") << detail(R"({"chapters": [{"track": {"duration_ms": true}}]})");
        QTest::newRow("rules intro as text")
            << Reader([] { BookPlaybackRules::fromJson(parse(R"({"intro_skip_ms": "3000"})")); });
        // The number fields inside a segment are strict, though a segments value that is not a
        // list merely reads as empty in rulesReading.
        QTest::newRow("segment start as text") << Reader(
            [] { BookPlaybackRules::fromJson(parse(R"({"segments": [{"start_ms": "1", "end_ms": 9}]})")); });
        QTest::newRow("progress position as text")
            << Reader([] { AudiobookProgress::fromJson(parse(R"({"position_ms": "5"})")); });
        QTest::newRow("progress duration as text")
            << Reader([] { AudiobookProgress::fromJson(parse(R"({"duration_ms": "5"})")); });
        QTest::newRow("report year as text")
            << Reader([] { AudiobookReport::fromJson(parse(R"({"Year": "2024"})")); });
        QTest::newRow("provider settings as text")
            << Reader([] { AudiobookProvider::fromJson(parse(R"({"settings": "x"})")); });
        QTest::newRow("match year as text")
            << Reader([] { AudiobookSearchMatch::fromJson(parse(R"({"year": "2019"})")); });
        QTest::newRow("match confidence as text")
            << Reader([] { AudiobookSearchMatch::fromJson(parse(R"({"confidence": "0.5"})")); });
        QTest::newRow("match tags as text")
            << Reader([] { AudiobookSearchMatch::fromJson(parse(R"({"tags": "a"})")); });
        // Download jobs want their id as text. Audiobook is more lenient and turns the id 7 into
        // "7", so the two readers can't be swapped.
        QTest::newRow("job id as number")
            << Reader([] { AudiobookDownloadJob::fromJson(parse(R"({"id": 5})")); });
        QTest::newRow("job track title as number")
            << Reader([] { AudiobookDownloadJob::fromJson(parse(R"({"track": {"title": 5}})")); });
        QTest::newRow("download book chapter_count as text")
            << Reader([] { AudiobookDownloadBook::fromJson(parse(R"({"chapter_count": "12"})")); });
        QTest::newRow("download chapter qualities as text")
            << Reader([] { AudiobookDownloadChapter::fromJson(parse(R"({"qualities": "high"})")); });
        QTest::newRow("download source name as number")
            << Reader([] { AudiobookDownloadProvider::fromJson(parse(R"({"name": 3})")); });
    }
    void strictReadersFail() {
        QFETCH(Reader, read);
        // Only this exception type passes. A read that returns normally, or throws something
        // unrelated, fails the row.
        QVERIFY_THROWS_EXCEPTION(AudiobookReadError, read());
    }

    void detailWithoutChaptersAndWithStrayItems() {
        // With no chapters the index queries answer 0 or false, so callers may ask about index 0
        // without checking the list first.
        const AudiobookDetail none = AudiobookDetail::fromJson(parse(R"({"book": {"id": "b"}})"));
        QVERIFY(none.chapters.isEmpty());
        QVERIFY(none.trackChapterCounts.isEmpty());
        QCOMPARE(none.chapterDurationMsAt(0), 0);
        QVERIFY(!none.sharesTrackAt(0));
        // Of the five items, the number and the text are dropped, while the empty object stays as
        // a chapter filled with defaults. Indexes therefore count the chapters kept, not positions
        // in the JSON list: "B" is item 3 there but chapter 1 here.
        const AudiobookDetail stray = AudiobookDetail::fromJson(
            parse(R"({"chapters": [1, {"chapter_title": "A"}, "x", {"title": "B"}, {}]})"));
        QCOMPARE(stray.chapters.size(), 3);
        QCOMPARE(stray.chapters.at(0).title, QStringLiteral("A"));
        QCOMPARE(stray.chapters.at(1).title, QStringLiteral("B"));
        QCOMPARE(stray.chapters.at(2).title, QStringLiteral("未命名章节"));
        QCOMPARE(stray.chapters.at(2).chapterKind, QStringLiteral("main"));
    }

    void sharedTrackChaptersEndWhereTheNextBegins() {
        // Neither chapter states an end, so both must be derived. The first takes the start of the
        // next chapter on the track, 600000. The last has none after it and takes the track
        // length, 3600000, which leaves it 3600000 - 600000 = 3000000 long.
        QJsonObject json{{"chapters", QJsonArray{chapter("t", 0, 0, 3600000), chapter("t", 600000, 0, 3600000)}}};
        const AudiobookDetail detail = AudiobookDetail::fromJson(json);
        QCOMPARE(detail.chapters.at(0).endMs, 600000);
        QCOMPARE(detail.chapters.at(1).endMs, 3600000);
        QVERIFY(detail.sharesTrackAt(0) && detail.sharesTrackAt(1));
        QCOMPARE(detail.mediaStartMsAt(0), 0);
        QCOMPARE(detail.mediaStartMsAt(1), 600000);
        QCOMPARE(detail.mediaEndMsAt(0), 600000);
        QCOMPARE(detail.mediaEndMsAt(1), 3600000);
        QCOMPARE(detail.chapterDurationMsAt(1), 3000000);
        QCOMPARE(detail.trackChapterCounts.value("t"), 2);
        QCOMPARE(detail.mediaStartMsAt(2), 0);  // outside the list
        QCOMPARE(detail.mediaEndMsAt(-1), 0);
    }

    void aChapterAloneOnItsTrackIsTheWholeTrack() {
        // No other chapter uses this track, so playback covers 0 to 60000 and ignores the stated
        // 5000 to 9000.
        const AudiobookDetail detail =
            AudiobookDetail::fromJson(QJsonObject{{"chapters", QJsonArray{chapter("solo", 5000, 9000, 60000)}}});
        QVERIFY(!detail.sharesTrackAt(0));
        QCOMPARE(detail.mediaStartMsAt(0), 0);
        QCOMPARE(detail.mediaEndMsAt(0), 60000);
        QCOMPARE(detail.chapterDurationMsAt(0), 60000);
        // The record still holds the end it was given. Only the media queries widen the range, so
        // endMs must not be used as the playback end of a lone chapter.
        QCOMPARE(detail.chapters.at(0).endMs, 9000);
    }

    void mediaEndLooksPastOtherTracksButNormalisationDoesNot() {
        // Tracks run t, u, t. This separates two searches: reading the list compares a chapter
        // with its direct neighbour only, while mediaEndMsAt goes on to the next chapter that uses
        // the same track.
        const AudiobookDetail detail = AudiobookDetail::fromJson(QJsonObject{
            {"chapters", QJsonArray{chapter("t", 0, 1000, 900000), chapter("u", 0, 0, 50000),
                                    chapter("t", 300000, 0, 900000)}}});
        // The start of the later chapter on t, 300000, wins over the stated end of 1000.
        QCOMPARE(detail.mediaEndMsAt(0), 300000);
        QCOMPARE(detail.chapters.at(0).endMs, 1000);  // B, not on t, follows A
        QCOMPARE(detail.chapters.at(2).endMs, 900000);  // start not below its end of 0
    }

    void lastChapterOfUnknownLengthHasNoDuration() {
        // A track length of 0 is unknown. Chapter 0 can still end at the next start, 5000, but
        // chapter 1 has nothing to end at; 0 - 5000 would give -5000, so the duration is held at
        // 0.
        const AudiobookDetail detail =
            AudiobookDetail::fromJson(QJsonObject{{"chapters", QJsonArray{chapter("t", 0, 0, 0), chapter("t", 5000, 0, 0)}}});
        QCOMPARE(detail.chapterDurationMsAt(0), 5000);
        QCOMPARE(detail.chapterDurationMsAt(1), 0);  // never negative
    }

    // The columns hold plain values, so "-" and -1 stand for an empty optional. Using "-" and not
    // an empty text keeps "no extension" apart from an extension that is present but empty.
    void chapterFileFacts_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("extension");  // "-" for none
        QTest::addColumn<bool>("strm");
        QTest::addColumn<qint64>("bitrate");     // -1 for none
        // The leading dot goes and the case is lowered, so later comparisons need only one
        // spelling.
        QTest::newRow("dotted upper-case extension") << QByteArray(R"({"track": {"extension": ".M4B"}})") << "m4b" << false
                                                    << qint64(-1);
        // Nothing follows the dot, so the result is no extension at all, not an empty one.
        QTest::newRow("file name ending in a dot") << QByteArray(R"({"track": {"file_name": "book."}})") << "-" << false
                                                  << qint64(-1);
        // Here the name sits on the chapter, not in a track. The spaces around it are trimmed
        // before the ending is taken, otherwise the extension would not compare equal to "strm".
        QTest::newRow("strm file name") << QByteArray(R"({"file_name": " Radio.STRM "})") << "strm" << true << qint64(-1);
        QTest::newRow("blank extension falls to the name")
            << QByteArray(R"({"track": {"extension": " ", "fileName": "a.flac"}})") << "flac" << false << qint64(-1);
        // Bitrate is more lenient than the strict number fields: digits in text are accepted, and
        // the word in the next row gives no value instead of an exception.
        QTest::newRow("bitrate as numeric text") << QByteArray(R"({"track": {"bitrate_kbps": "320"}})") << "-" << false
                                                << qint64(320);
        QTest::newRow("bitrate as a word") << QByteArray(R"({"track": {"bitrate_kbps": "fast"}})") << "-" << false
                                          << qint64(-1);
        // With no stated bitrate it is worked out from size and length: 960000 bytes * 8 = 7680000
        // bits, and over 60000 ms that is 128 kbit/s.
        QTest::newRow("whole track of 60 s and 960 kB")
            << QByteArray(R"({"track": {"duration_ms": 60000, "size_bytes": 960000}})") << "-" << false << qint64(128);
        // Starting at 1000, the chapter is only part of the file, so the size of the whole track
        // says nothing certain about it and no bitrate is derived.
        QTest::newRow("a chapter 1 s into that track")
            << QByteArray(R"({"start_ms": 1000, "track": {"duration_ms": 60000, "size_bytes": 960000}})") << "-" << false
            << qint64(-1);
    }
    void chapterFileFacts() {
        QFETCH(QByteArray, json);
        QFETCH(QString, extension);
        QFETCH(bool, strm);
        QFETCH(qint64, bitrate);
        const AudiobookChapter chapter = AudiobookChapter::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(chapter.extension.value_or(QStringLiteral("-")), extension);
        QCOMPARE(chapter.isStrm(), strm);
        QCOMPARE(chapter.authoritativeBitrateKbps().value_or(-1), bitrate);
    }

    // The configured skips apply in full only when the chapter is longer than intro + outro + 5000
    // ms. For 30000 and 20000 that limit is 55000: a chapter of exactly 55000 gets 30 % of its
    // length for each, 16500, and one of 55001 gets the full values.
    void effectiveSkips_data() {
        QTest::addColumn<qint64>("chapterMs");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("intro");
        QTest::addColumn<bool>("keepFirst");
        QTest::addColumn<qint64>("outro");
        QTest::addColumn<qint64>("expectIntro");
        QTest::addColumn<qint64>("expectOutro");
        QTest::newRow("55000 is not longer than 55000: 30 %")
            << qint64(55000) << 1 << 3 << qint64(30000) << false << qint64(20000) << qint64(16500) << qint64(16500);
        QTest::newRow("55001: in full") << qint64(55001) << 1 << 3 << qint64(30000) << false << qint64(20000)
                                        << qint64(30000) << qint64(20000);
        // A length of 0 means unknown, not very short, so the limit is not applied.
        QTest::newRow("length unknown: in full") << qint64(0) << 1 << 3 << qint64(30000) << false << qint64(20000)
                                                 << qint64(30000) << qint64(20000);
        // A skip at least as long as the chapter is dropped to 0. It does not fall back to the 30
        // % share, which would be 12000 here.
        QTest::newRow("intro not shorter than chapter") << qint64(40000) << 1 << 3 << qint64(60000) << false << qint64(0)
                                                        << qint64(0) << qint64(0);
        QTest::newRow("outro not shorter than chapter") << qint64(10000) << 1 << 3 << qint64(0) << false << qint64(12000)
                                                        << qint64(0) << qint64(0);
        // The limit is 40000 + 20000 + 5000 = 65000, so the share applies: 30 % of 55005 is
        // 16501.5, which rounds to 16502.
        QTest::newRow("halves round away from zero") << qint64(55005) << 1 << 3 << qint64(40000) << false
                                                     << qint64(20000) << qint64(16502) << qint64(16502);
        // The first intro is played, yet its 30000 still counts towards the limit for the outro.
        // Counted as 0, the limit would be 25000 and the outro would come out as the full 20000,
        // not 16500.
        QTest::newRow("keep first intro: chapter 0, outro with the configured intro")
            << qint64(55000) << 0 << 3 << qint64(30000) << true << qint64(20000) << qint64(0) << qint64(16500);
        QTest::newRow("keep first intro: chapter 1")
            << qint64(600000) << 1 << 3 << qint64(30000) << true << qint64(20000) << qint64(30000) << qint64(20000);
        // Index 2 of 3 is the last chapter. It loses only its outro skip; the intro skip stays.
        QTest::newRow("last chapter: no outro") << qint64(600000) << 2 << 3 << qint64(30000) << false << qint64(20000)
                                                << qint64(30000) << qint64(0);
        QTest::newRow("index beyond the count: no outro")
            << qint64(600000) << 7 << 3 << qint64(30000) << false << qint64(20000) << qint64(30000) << qint64(0);
        QTest::newRow("nothing configured") << qint64(600000) << 1 << 3 << qint64(0) << false << qint64(0) << qint64(0)
                                            << qint64(0);
    }
    void effectiveSkips() {
        QFETCH(qint64, chapterMs);
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(qint64, intro);
        QFETCH(bool, keepFirst);
        QFETCH(qint64, outro);
        QFETCH(qint64, expectIntro);
        QFETCH(qint64, expectOutro);
        QCOMPARE(calculateEffectiveSkipIntro(chapterMs, index, intro, keepFirst, outro), expectIntro);
        // The outro calculation takes no keepFirst argument, so it can only work with the
        // configured intro, even for chapter 0.
        QCOMPARE(calculateEffectiveSkipOutro(chapterMs, index, intro, outro, count), expectOutro);
    }

    void rulesReading() {
        // Mixed spellings and units in one object: introSeconds is scaled to milliseconds, 2.5 to
        // 2500, and the null outro_skip_ms gives way to outroSkipMs.
        const BookPlaybackRules rules = BookPlaybackRules::fromJson(parse(R"({
            "userId": "u", "book_id": "b", "introSeconds": 2.5, "outro_skip_ms": null, "outroSkipMs": 4000,
            "keep_first_intro": 1,
            "segments": [
                {"chapter_index": 2, "start_ms": 100, "end_ms": 900},
                {"chapterIndex": 1, "startMs": 500, "endMs": 800, "enabled": 0},
                {"chapter_index": 1, "start_ms": 100, "end_ms": 300, "enabled": "no"},
                {"chapter_index": 1, "start_ms": 5000, "end_ms": 5000},
                {"chapter_index": -1, "start_ms": 0, "end_ms": 10},
                7
            ]})"));
        QCOMPARE(rules.userId, QStringLiteral("u"));
        QCOMPARE(rules.introSkipMs, 2500);
        QCOMPARE(rules.outroSkipMs, 4000);
        QVERIFY(rules.keepFirstIntro);
        // Three of six items remain. Dropped are the segment whose end equals its start, the one
        // with a negative chapter index, and the bare number.
        QCOMPARE(rules.segments.size(), 3);
        // Segments come out sorted by chapter index, then start, whatever their order in the
        // input. This one also shows that the text "no" does not disable a segment: enabled keeps
        // its default of true, while the number 0 in the next one does switch it off.
        QCOMPARE(rules.segments.at(0), (BookPlaybackSegment{1, 100, 300, true}));
        QCOMPARE(rules.segments.at(1), (BookPlaybackSegment{1, 500, 800, false}));
        QCOMPARE(rules.segments.at(2).chapterIndex, 2);
        QVERIFY(!rules.updatedAt);

        QVERIFY(BookPlaybackRules::fromJson(parse(R"({"keepFirstIntro": true})")).keepFirstIntro);
        // The number 1 and the boolean true set this flag, but text does not, not even "true".
        QVERIFY(!BookPlaybackRules::fromJson(parse(R"({"keep_first_intro": "true"})")).keepFirstIntro);
        // Text in introSeconds reads as 0, while text in intro_skip_ms throws. The two spellings
        // of the intro differ in strictness.
        QCOMPARE(BookPlaybackRules::fromJson(parse(R"({"introSeconds": "3"})")).introSkipMs, 0);
        QVERIFY(BookPlaybackRules::fromJson(parse(R"({"segments": "x"})")).segments.isEmpty());
    }

    // An invalid QDateTime in the expected column means that no time may be kept. None of these
    // inputs throws; an unusable time just leaves updatedAt empty.
    void rulesTimeFromYear2000_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QDateTime>("expected");
        // A well-formed time that falls before 2000 is dropped like an unreadable one.
        QTest::newRow("1999-12-31 23:00 UTC") << QJsonValue("1999-12-31T23:00:00Z") << QDateTime();
        QTest::newRow("UTC+8 to UTC") << QJsonValue(" 2024-05-01T08:00:00+08:00 ")
                                      << QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("blank") << QJsonValue("  ") << QDateTime();
        // A number is not taken as seconds since 1970, even though this one would give a plausible
        // date.
        QTest::newRow("a number") << QJsonValue(1714521600) << QDateTime();
        QTest::newRow("not a time") << QJsonValue("yesterday") << QDateTime();
    }
    void rulesTimeFromYear2000() {
        QFETCH(QJsonValue, value);
        QFETCH(QDateTime, expected);
        const BookPlaybackRules rules = BookPlaybackRules::fromJson(QJsonObject{{"updated_at", value}});
        QCOMPARE(rules.updatedAt.has_value(), expected.isValid());
        // Reached only if the line above passed, as a failed QCOMPARE returns from the slot. The
        // optional therefore holds a value when it is dereferenced.
        if (expected.isValid()) QCOMPARE(*rules.updatedAt, expected);
    }

    // Rules are taken whole from one source and never merged. Each row names the skips expected
    // and the book id, which helps tell which source was used.
    void ruleChoice_data() {
        QTest::addColumn<QByteArray>("book");
        QTest::addColumn<QByteArray>("globalDefault");  // empty: none
        QTest::addColumn<QByteArray>("stored");         // empty: none
        QTest::addColumn<qint64>("intro");
        QTest::addColumn<qint64>("outro");
        QTest::addColumn<QString>("bookId");
        const QByteArray book15(R"({"id": "b", "skip_intro_ms": 15000})");
        // The updated_at marks these rules as saved, so their zeros are a real choice and beat
        // both the 15000 of the book and the 9000 of the global default.
        QTest::newRow("stored by the server, all zero, wins")
            << book15 << QByteArray(R"({"intro_skip_ms": 9000})")
            << QByteArray(R"({"book_id": "b", "updated_at": "2024-01-01T00:00:00Z"})") << qint64(0) << qint64(0) << "b";
        // Without a time and without values, stored rules count as absent, and the 15000 set on
        // the book is used.
        QTest::newRow("unstored empty rules fall to the book")
            << book15 << QByteArray() << QByteArray(R"({"book_id": "b"})") << qint64(15000) << qint64(0) << "b";
        // A single non-zero value is enough without a time. The intro stays 0 and does not borrow
        // the 15000 of the book, and the empty book id is not filled in either.
        QTest::newRow("stored rules with values win")
            << book15 << QByteArray() << QByteArray(R"({"outro_skip_ms": 3000})") << qint64(0) << qint64(3000) << "";
        QTest::newRow("global default") << QByteArray(R"({"id": "b"})") << QByteArray(R"({"intro_skip_ms": 9000})")
                                        << QByteArray() << qint64(9000) << qint64(0) << "";
        QTest::newRow("empty global default: none")
            << QByteArray(R"({"id": "b"})") << QByteArray(R"({"updated_at": "2024-01-01T00:00:00Z"})") << QByteArray()
            << qint64(0) << qint64(0) << "";
    }
    void ruleChoice() {
        QFETCH(QByteArray, book);
        QFETCH(QByteArray, globalDefault);
        QFETCH(QByteArray, stored);
        QFETCH(qint64, intro);
        QFETCH(qint64, outro);
        QFETCH(QString, bookId);
        // Empty bytes become nullopt, meaning no such rules exist. That differs from rules read
        // out of an object without values.
        const auto rulesOf = [](const QByteArray &json) -> std::optional<BookPlaybackRules> {
            if (json.isEmpty()) return std::nullopt;
            return BookPlaybackRules::fromJson(QJsonDocument::fromJson(json).object());
        };
        const BookPlaybackRules chosen = resolveAudiobookSkipRules(
            Audiobook::fromJson(QJsonDocument::fromJson(book).object()), rulesOf(globalDefault), rulesOf(stored));
        QCOMPARE(chosen.introSkipMs, intro);
        QCOMPARE(chosen.outroSkipMs, outro);
        QCOMPARE(chosen.bookId, bookId);
    }

    // The segment in question runs from 10000 to 20000 in chapter 3. Its start is included, but
    // the last 750 ms are not: 19249 is still inside, and 19250 = 20000 - 750 is already out.
    void segmentLookup_data() {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<bool>("found");
        QTest::newRow("start") << qint64(10000) << 3 << true;
        QTest::newRow("751 ms before the end") << qint64(19249) << 3 << true;
        QTest::newRow("750 ms before the end") << qint64(19250) << 3 << false;
        QTest::newRow("before the start") << qint64(9999) << 3 << false;
        QTest::newRow("another chapter") << qint64(15000) << 2 << false;
        QTest::newRow("negative position") << qint64(-1) << 3 << false;
        // 31000 lies well within the second segment, so only its disabled state can make the
        // lookup fail.
        QTest::newRow("disabled segment only") << qint64(31000) << 3 << false;
    }
    void segmentLookup() {
        QFETCH(qint64, position);
        QFETCH(int, chapter);
        QFETCH(bool, found);
        const QList<BookPlaybackSegment> segments{{3, 10000, 20000, true}, {3, 30000, 40000, false}};
        const auto segment = findAudiobookSkipSegment(chapter, position, segments);
        QCOMPARE(segment.has_value(), found);
        if (found) QCOMPARE(*segment, segments.first());
    }

    // The ordered form is compared byte for byte, since QJsonObject sorts its keys and could not
    // keep this order. Renaming or moving a key in the writer breaks this test.
    void rulesWrittenFormKeepsItsOrderAndReadsBack() {
        BookPlaybackRules rules;
        rules.userId = "u";
        rules.bookId = "b";
        rules.introSkipMs = 3000;
        rules.keepFirstIntro = true;
        rules.segments = {{1, 10, 2000, false}};
        QCOMPARE(rules.toOrderedJson(),
                 QByteArray(R"({"user_id":"u","book_id":"b","intro_skip_ms":3000,"outro_skip_ms":0,)"
                            R"("keep_first_intro":true,"segments":[{"chapter_index":1,"start_ms":10,"end_ms":2000,)"
                            R"("enabled":false}]})"));
        // Set only after the first comparison: without a time the updated_at key is left out
        // altogether, and with one it comes last, in UTC with milliseconds.
        rules.updatedAt = QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC);
        QVERIFY(rules.toOrderedJson().endsWith(R"(,"updated_at":"2024-05-01T00:00:00.000Z"})"));
        // Both written forms must give back equal rules, so a field added to one writer has to be
        // added to the other and to the reader.
        QCOMPARE(BookPlaybackRules::fromJson(rules.toJson()), rules);
        QCOMPARE(BookPlaybackRules::fromJson(QJsonDocument::fromJson(rules.toOrderedJson()).object()), rules);
        // A nullopt argument keeps the current value: the start stays 10 while the end becomes 500
        // and the segment is enabled.
        QCOMPARE(rules.segments.first().copyWith(std::nullopt, 500, true), (BookPlaybackSegment{1, 10, 500, true}));
    }

    void continueAndBookmarkDefaults() {
        const AudiobookContinueItem item = AudiobookContinueItem::fromJson(parse(R"({"book": {"id": "b"}})"));
        // A missing index is -1, because 0 would name the first chapter.
        QCOMPARE(item.currentChapterIndex, -1);
        QCOMPARE(item.progress, AudiobookProgress{});
        // The book is nested while the fields of the bookmark lie beside it, so the outer id "m"
        // must not end up as the book id. The numeric note and the unreadable time do not make the
        // read fail.
        const AudiobookUserBookmark mark = AudiobookUserBookmark::fromJson(
            parse(R"({"book": {"id": "b"}, "id": "m", "track_id": "t", "position_ms": 5, "note": 3, "created_at": "x"})"));
        QCOMPARE(mark.chapterIndex, -1);
        QCOMPARE(mark.book.id, QStringLiteral("b"));
        QCOMPARE(mark.bookmark.trackId, QStringLiteral("t"));
        QCOMPARE(mark.bookmark.positionMs, 5);
        const AudiobookProgress progress = AudiobookProgress::fromJson(parse(R"({"updated_at": "soon"})"));
        QVERIFY(!progress.updatedAt);
    }

    void reportReadsEitherKeyStyle() {
        const AudiobookReport snake = AudiobookReport::fromJson(parse(R"({"total_listened_ms": 5, "total_plays": 2,
            "heatmap": [{"date": "2024-03-02", "listened_ms": 5}], "top_books": [{"title": "A", "plays": 2}]})"));
        // Capitalised keys are tried when the snake_case one is missing or null. BookID and Year
        // appear only on this side, and the two reports must still compare equal.
        const AudiobookReport capital = AudiobookReport::fromJson(parse(R"({"total_listened_ms": null,
            "TotalListenedMS": 5, "TotalPlays": 2, "Heatmap": [{"date": "2024-03-02", "ListenedMS": 5}],
            "TopBooks": [{"Title": "A", "Plays": 2, "BookID": "x"}], "Year": 2024})"));
        QCOMPARE(capital, snake);
        QCOMPARE(snake.heatmap.first().date.date(), QDate(2024, 3, 2));
        // An entry with an unreadable date is kept and placed at local midnight on 1 January 1970.
        // It still counts as history, so a list entry alone is enough for hasHistory.
        const AudiobookReport odd = AudiobookReport::fromJson(parse(R"({"heatmap": [{"date": "someday"}]})"));
        QCOMPARE(odd.heatmap.first().date, QDateTime(QDate(1970, 1, 1), QTime(0, 0)));
        QVERIFY(odd.hasHistory());
        QVERIFY(!AudiobookReport::fromJson({}).hasHistory());
    }

    void pluginAndCandidateReading() {
        // The adapter is taken from inside settings. Here the number 1 does not count as enabled,
        // unlike keep_first_intro in the playback rules.
        const AudiobookProvider plugin = AudiobookProvider::fromJson(parse(R"({"id": "p", "enabled": 1,
            "settings": {"adapter": "script"}})"));
        QCOMPARE(plugin.displayName, QStringLiteral("有声书插件"));
        QCOMPARE(plugin.healthStatus, QStringLiteral("unknown"));
        QCOMPARE(plugin.adapter, QStringLiteral("script"));
        QVERIFY(!plugin.enabled);  // only the boolean true

        // Search matches are read loosely where the type is close: 2018.9 is cut to 2018, and
        // numbers in tags or the title become text. Numeric text for the year still throws, as
        // strictReadersFail checks.
        const AudiobookSearchMatch match = AudiobookSearchMatch::fromJson(parse(R"({"cover_url": null, "cover": "c.jpg",
            "year": 2018.9, "tags": [1, "a"], "title": 7})"));
        QCOMPARE(match.coverUrl, QStringLiteral("c.jpg"));
        QCOMPARE(match.publishedYear, 2018);
        QCOMPARE(match.tags, (QStringList{"1", "a"}));
        QCOMPARE(match.title, QStringLiteral("7"));
        QCOMPARE(match.confidence, 0.0);
        // With both keys present, published_year wins over year.
        QCOMPARE(AudiobookSearchMatch::fromJson(parse(R"({"published_year": 2019, "year": 1})")).publishedYear, 2019);

        const AudiobookSearchMatch yearOnly = AudiobookSearchMatch::fromJson(parse(R"({"year": 2001})"));
        // Empty texts and lists are written out too, and the year goes out as publishedYear
        // although it was read from year.
        QCOMPARE(yearOnly.toOrderedJson(),
                 QByteArray(R"({"title":"","author":"","narrator":"","cover_url":"","description":"",)"
                            R"("publishedYear":2001,"series":[],"genres":[],"tags":[],"confidence":0,"reasons":[]})"));
    }

    void downloadRecords() {
        // A missing name falls back to the kind. The next line shows that it does not fall back
        // further to the id.
        QCOMPARE(AudiobookDownloadProvider::fromJson(parse(R"({"id": "s", "kind": "web"})")).name, QStringLiteral("web"));
        QCOMPARE(AudiobookDownloadProvider::fromJson(parse(R"({"id": "s"})")).name, QString());
        const AudiobookDownloadBook book = AudiobookDownloadBook::fromJson(
            parse(R"({"id": "b", "chapter_count": 12.0, "payload": {"a": null, "n": 5}, "description": "d"})"));
        QCOMPARE(book.chapterCount, 12);
        // Payload values all become text, and a null turns into the word "null" instead of being
        // dropped, so the key survives.
        QCOMPARE(book.payload.value("a"), QStringLiteral("null"));
        QCOMPARE(book.payload.value("n"), QStringLiteral("5"));
        const AudiobookDownloadChapter chapter =
            AudiobookDownloadChapter::fromJson(parse(R"({"qualities": ["standard", 320], "duration_seconds": 61.7})"));
        QCOMPARE(chapter.qualities, (QStringList{"standard", "320"}));
        QCOMPARE(chapter.durationSeconds, 61);
        QCOMPARE(AudiobookDownloadJob::fromJson(parse(R"({"title": "top"})")).title, QStringLiteral("top"));
        // A title inside the track wins over the one on the job itself.
        QCOMPARE(AudiobookDownloadJob::fromJson(parse(R"({"title": "top", "track": {"title": "in"}})")).title,
                 QStringLiteral("in"));
    }

    void listeningEventCarriesItsOwnIdAndTime() {
        const auto at = std::chrono::system_clock::time_point(std::chrono::microseconds(1714521600123456));
        // The id is built from book, track and the time in microseconds, so the same three inputs
        // give the same id again. The time is passed in, which lets the test state the exact
        // texts.
        const AudiobookListeningEvent event = AudiobookListeningEvent::make("b", "t", 2, 9000, at);
        QCOMPARE(event.eventId, QStringLiteral("b_t_1714521600123456"));
        QCOMPARE(event.playedAt(), QStringLiteral("2024-05-01T00:00:00.123456Z"));
        QCOMPARE(event.toOrderedJson(),
                 QByteArray(R"({"event_id":"b_t_1714521600123456","book_id":"b","track_id":"t","chapter_index":2,)"
                            R"("listened_ms":9000,"played_at":"2024-05-01T00:00:00.123456Z"})"));
        // When the microseconds are a whole number of milliseconds, the fraction is written with
        // three digits instead of six: .123, not .123000.
        const auto whole = AudiobookListeningEvent::make("b", "t", 0, 1, std::chrono::system_clock::time_point(
                                                                          std::chrono::microseconds(1714521600123000)));
        QCOMPARE(whole.playedAt(), QStringLiteral("2024-05-01T00:00:00.123Z"));
        QCOMPARE(AudiobookListeningEvent::fromStored(event.toStored()), std::optional(event));
        // An incomplete stored event yields nullopt, not an exception, so the caller has to check
        // the result before using it.
        QVERIFY(!AudiobookListeningEvent::fromStored(parse(R"({"event_id": "x"})")));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(AudiobookModelTest)
#include "tst_audiobook_model.moc"
