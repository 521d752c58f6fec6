// The rules of the audiobook player screens: the skip settings sheet's
// clamps, parsing, segment additions, time changes and re-sort (with the
// working copy that saves once however often "保存" is pressed), the book
// page's paging, the skip markers' weights, the slider's value, the rate
// labels, chapter lengths and filtering, the stage's cover size and the
// chapter tracks handed to the cast sheet.

#include "core/async/completer.h"
#include "features/audiobooks/presentation/audiobook_screen_rules.h"
#include "features/audiobooks/presentation/audiobook_skip_settings_model.h"
#include "l10n/app_localizations.h"

#include <QSignalSpy>

#include <limits>
#include <QtTest>

using namespace moravine;
using Rules = AudiobookScreenRules;

namespace {

// Stands for "leave this side as it is" in the time change table. The smallest qint64 is used
// because -5000 is a real input there, so an ordinary negative number could not serve as the
// marker.
constexpr qint64 kKeep = std::numeric_limits<qint64>::min();

// Builds a segment from a zero-based chapter index and a span in milliseconds.
BookPlaybackSegment segment(int chapter, qint64 start, qint64 end, bool enabled = true) {
    BookPlaybackSegment s;
    s.chapterIndex = chapter;
    s.startMs = start;
    s.endMs = end;
    s.enabled = enabled;
    return s;
}

// The trackMs argument goes into durationMs, the length of the track the chapter lies in, while
// start and end mark the chapter's span. An end of 0 means that no end was given, and the chapter
// length is then worked out from the track.
AudiobookChapter chapter(QString title, qint64 start, qint64 end, qint64 trackMs, QString kind = QStringLiteral("main")) {
    AudiobookChapter c;
    c.title = std::move(title);
    c.startMs = start;
    c.endMs = end;
    c.durationMs = trackMs;
    c.chapterKind = std::move(kind);
    return c;
}

}  // namespace

// Qt Test runs the private slots one by one, with initTestCase first. A slot whose name ends in
// _data is not a test itself: it fills the table for the slot of the same name, which then runs
// once for each row and reads its columns with QFETCH.
class AudiobookPlayerScreenRulesTest : public QObject {
    Q_OBJECT

private slots:
    // The expected headings and labels below are Chinese literals, so the locale has to be set
    // before the first test runs.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    void skipSecondsParse_data() {
        QTest::addColumn<QString>("text");
        // The marker -1 cannot hide a real result: a number that parses is clamped to 0..600, so
        // "-5" comes back as 0 and not as a negative value.
        QTest::addColumn<int>("expected");  // -1: does not parse, nothing changes
        QTest::newRow("plain") << "30" << 30;
        QTest::newRow("blanks around") << "  45 " << 45;
        QTest::newRow("above the cap") << "700" << 600;
        QTest::newRow("far above") << "9999" << 600;
        QTest::newRow("negative") << "-5" << 0;
        QTest::newRow("letters") << "abc" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("decimal") << "1.5" << -1;
        // The whole trimmed text has to be a whole number. A leading "12" is not taken out of
        // "12s", and "1.5" is not cut to 1.
        QTest::newRow("digits then letters") << "12s" << -1;
    }
    void skipSecondsParse() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        const auto value = Rules::parseSkipSeconds(text);
        QCOMPARE(value.value_or(-1), expected);
    }

    void typedFieldsKeepTheirTextChipsRewriteIt() {
        AudiobookSkipSettingsModel form;
        // The values are intro and outro seconds, the keep flag, segments, chapter titles, current
        // chapter, position and length. The second argument is the save callback, left empty
        // because nothing is saved here.
        form.load({30, 0, false, {}, {}, 0, 0, 0}, {});
        QCOMPARE(form.introSeconds(), 30);
        QCOMPARE(form.introText(), QStringLiteral("30"));
        form.chooseIntro(90);
        QCOMPARE(form.introText(), QStringLiteral("90"));
        QCOMPARE(form.introHeading(), QStringLiteral("片头跳过时长：90 秒"));
        // A typed value is clamped for the model alone: 9999 counts as 600, while the text
        // property keeps the loaded "0". Writing the clamped value back would change the field
        // under the user's cursor.
        form.typeOutro(QStringLiteral("9999"));
        QCOMPARE(form.outroSeconds(), 600);
        QCOMPARE(form.outroText(), QStringLiteral("0"));  // the field's own text is not rewritten
        // Text that does not parse leaves the last good value in place, here the 600 from the step
        // before.
        form.typeOutro(QStringLiteral("abc"));
        QCOMPARE(form.outroSeconds(), 600);
        form.chooseIntro(0);
        QCOMPARE(form.introHeading(), QStringLiteral("片头跳过时长：不跳过"));
        // A chosen value passes the same cap as a typed one, so 1000 becomes 600.
        form.chooseIntro(1000);
        QCOMPARE(form.introSeconds(), 600);
    }

    // A new segment runs 30 s from the position and is cut at the chapter's length. From 1 795 000
    // the end would be 1 825 000, so it stops at 1 800 000 and the segment is 5 s long.
    void segmentAtCurrentPosition_data() {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<qint64>("start");  // -1: nothing added
        QTest::addColumn<qint64>("end");
        QTest::newRow("middle") << qint64(60000) << qint64(1800000) << qint64(60000) << qint64(90000);
        QTest::newRow("five seconds before the end") << qint64(1795000) << qint64(1800000) << qint64(1795000) << qint64(1800000);
        QTest::newRow("at the end") << qint64(1800000) << qint64(1800000) << qint64(-1) << qint64(-1);
        QTest::newRow("past the end") << qint64(1900000) << qint64(1800000) << qint64(-1) << qint64(-1);
        // A length of 0 means unknown. Neither the "at the end" test nor the cut may apply then,
        // or position 0 would count as the end and nothing could be added.
        QTest::newRow("unknown length") << qint64(0) << qint64(0) << qint64(0) << qint64(30000);
        // The position is raised to 0 before the 30 s are added, which gives an end of 30 000 and
        // not 29 500.
        QTest::newRow("negative position") << qint64(-500) << qint64(600000) << qint64(0) << qint64(30000);
    }
    void segmentAtCurrentPosition() {
        QFETCH(qint64, position);
        QFETCH(qint64, length);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        const auto added = Rules::segmentAtPosition(4, position, length);
        // Rows that expect nothing stop here, because the checks below read through the optional
        // and need it to hold a segment.
        if (start < 0) {
            QVERIFY(!added);
            return;
        }
        QVERIFY(added);
        QCOMPARE(added->chapterIndex, 4);
        QCOMPARE(added->startMs, start);
        QCOMPARE(added->endMs, end);
        QVERIFY(added->enabled);
    }

    void segmentTimeChange_data() {
        QTest::addColumn<qint64>("newStart");  // kKeep: unchanged
        QTest::addColumn<qint64>("newEnd");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        // The segment runs 60 000 .. 90 000.
        QTest::newRow("start after the end moves the end") << qint64(120000) << kKeep << qint64(120000) << qint64(121000);
        // The start wins over an end that falls on or before it: the end is put 1 s after the
        // start. Asking for 30 000 with a start of 60 000 therefore gives 61 000.
        QTest::newRow("end before the start") << kKeep << qint64(30000) << qint64(60000) << qint64(61000);
        QTest::newRow("end equal to start") << kKeep << qint64(60000) << qint64(60000) << qint64(61000);
        // The start is raised to 0 and the end stays at 90 000, so the segment grows from 30 s to
        // 90 s; it is not shifted as a whole.
        QTest::newRow("negative start") << qint64(-5000) << kKeep << qint64(0) << qint64(90000);
        QTest::newRow("plain end") << kKeep << qint64(100000) << qint64(60000) << qint64(100000);
    }
    void segmentTimeChange() {
        QFETCH(qint64, newStart);
        QFETCH(qint64, newEnd);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        // Turns the table's marker into an empty optional, the form in which changeSegmentTime is
        // told to keep a side.
        const auto given = [](qint64 v) { return v == kKeep ? std::nullopt : std::optional<qint64>(v); };
        // The segment goes in disabled, because a change that rebuilt it with the helper's default
        // of enabled would otherwise pass unnoticed.
        const BookPlaybackSegment changed =
            Rules::changeSegmentTime(segment(2, 60000, 90000, false), given(newStart), given(newEnd));
        QCOMPARE(changed.startMs, start);
        QCOMPARE(changed.endMs, end);
        QCOMPARE(changed.chapterIndex, 2);
        QCOMPARE(changed.enabled, false);
    }

    // Each field is read on its own: one that does not parse or is negative counts as 0, and the
    // sum is minutes × 60 000 plus seconds × 1000.
    void segmentFieldValue_data() {
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<qint64>("value");
        QTest::newRow("two minutes") << "2" << "00" << qint64(120000);
        // Seconds are capped at 59 and do not carry into the minutes, so "75" gives 59 000 and not
        // 75 000.
        QTest::newRow("seconds above 59") << "0" << "75" << qint64(59000);
        QTest::newRow("minutes unparsable") << "x" << "5" << qint64(5000);
        QTest::newRow("negative minutes") << "-3" << "10" << qint64(10000);
        QTest::newRow("negative seconds") << "1" << "-4" << qint64(60000);
        QTest::newRow("both empty") << "" << "" << qint64(0);
    }
    void segmentFieldValue() {
        QFETCH(QString, minutes);
        QFETCH(QString, seconds);
        QFETCH(qint64, value);
        QCOMPARE(Rules::segmentFieldValue(minutes, seconds), value);
    }

    // Labels count from 1 while chapter indexes count from 0. A blank title, or an index past the
    // end of the titles such as 40 in a list of three, leaves the number alone.
    void segmentLabels() {
        const QStringList titles{QStringLiteral("序章"), QStringLiteral("  "), QStringLiteral("第二回")};
        QCOMPARE(Rules::segmentLabel(0, titles), QStringLiteral("第 1 章 · 序章"));
        QCOMPARE(Rules::segmentLabel(1, titles), QStringLiteral("第 2 章"));
        QCOMPARE(Rules::segmentLabel(40, titles), QStringLiteral("第 41 章"));
    }

    // Two segments of chapter 3 at 10 s and 50 s: moving the second to 5 s
    // puts it first; additions are sorted in; toggling and removing keep the order.
    void segmentsStaySortedByChapterThenStart() {
        AudiobookSkipSettingsModel form;
        // The last three values put playback in chapter 2 at 30 s of 600 s, which is where
        // addAtCurrentPosition places its segment further down.
        form.load({0, 0, false, {segment(3, 10000, 20000), segment(3, 50000, 60000), segment(1, 90000, 95000)},
                   {}, 2, 30000, 600000},
                  {});
        // The given order is kept until something changes.
        QCOMPARE(form.segmentList().at(0).chapterIndex, 3);
        // Index 1 is still the segment at 50 s, as the list has not been sorted yet. The change
        // triggers the sort, so indexes taken before it may name other segments afterwards.
        form.setSegmentStart(1, 5000);
        QList<qint64> starts;
        for (const auto &s : form.segmentList()) starts << s.startMs;
        // The chapter is compared before the start, which is why 90 000 in chapter 1 stands ahead
        // of 5000 in chapter 3.
        QCOMPARE(starts, (QList<qint64>{90000, 5000, 10000}));
        QCOMPARE(form.segmentList().at(1).endMs, 60000);
        form.addAtCurrentPosition();  // chapter 2 at 30 s
        QCOMPARE(form.segmentList().at(1).chapterIndex, 2);
        QCOMPARE(form.segmentList().at(1).startMs, 30000);
        // After the addition the list is chapter 1, chapter 2, then chapter 3 at 5 s and at 10 s,
        // so index 2 is the segment that was moved.
        form.setSegmentEnabled(2, false);
        QVERIFY(!form.segmentList().at(2).enabled);
        QCOMPARE(form.segmentList().at(2).startMs, 5000);
        form.removeSegment(0);
        QCOMPARE(form.segmentCount(), 3);
        QCOMPARE(form.segmentList().at(0).chapterIndex, 2);
        // With chapter 1 gone, row 1 is the moved segment: chapter index 3 shows as the fourth,
        // without a title because none were loaded, and 60 000 - 5000 gives 0:55.
        const QVariantMap row = form.segmentRows().at(1).toMap();
        QCOMPARE(row.value("label").toString(), QStringLiteral("第 4 章"));
        QCOMPARE(row.value("durationText").toString(), QStringLiteral("0:55"));
    }

    void pressingSaveTwiceSavesOnce() {
        AudiobookSkipSettingsModel form;
        // The future stays open until the test completes it, which keeps the first save under way
        // while the second press arrives.
        auto pending = std::make_shared<Completer<void>>();
        int calls = 0;
        QList<BookPlaybackSegment> saved;
        QList<QVariant> args;
        form.load({30, 15, true, {segment(0, 1000, 2000)}, {}, 0, 0, 0},
                  [&](int intro, int outro, bool keep, bool asDefault, QList<BookPlaybackSegment> segments) {
                      ++calls;
                      args = {intro, outro, keep, asDefault};
                      saved = segments;
                      return pending->future();
                  });
        QSignalSpy closes(&form, &AudiobookSkipSettingsModel::closeRequested);
        form.chooseIntro(45);
        form.setSaveAsDefault(true);
        form.save();
        form.save();
        QCOMPARE(calls, 1);
        // Just the intro and the default flag were changed. The outro of 15 and the keep flag are
        // the loaded values, handed on untouched.
        QCOMPARE(args, (QList<QVariant>{45, 15, true, true}));
        QVERIFY(form.saving());
        // The sheet may ask to close once the save has finished, not when it is pressed.
        QCOMPARE(closes.count(), 0);
        pending->complete();
        // QTRY_COMPARE runs the event loop while it waits, so the test does not depend on the
        // close coming inside complete().
        QTRY_COMPARE(closes.count(), 1);
        QVERIFY(!form.saving());
        QCOMPARE(saved.size(), 1);
    }

    // Pages are count / size rounded up, with at least one. The stored page is clamped into that
    // range, and end is exclusive and cut at the count: 120 chapters by 50 give 3 pages, the last
    // covering 100 up to 120.
    void chapterPaging_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("end");
        QTest::newRow("third of three") << 120 << 2 << 50 << 3 << 2 << 100 << 120;
        // A page stored under a smaller page size can lie past the end: page 2 does not exist with
        // 100 to a page, so page 1 is shown.
        QTest::newRow("stored page beyond the last") << 120 << 2 << 100 << 2 << 1 << 100 << 120;
        QTest::newRow("empty book") << 0 << 0 << 50 << 1 << 0 << 0 << 0;
        QTest::newRow("negative stored page") << 30 << -4 << 20 << 2 << 0 << 0 << 20;
        QTest::newRow("exact pages") << 100 << 1 << 50 << 2 << 1 << 50 << 100;
        QTest::newRow("one chapter") << 1 << 0 << 20 << 1 << 0 << 0 << 1;
    }
    void chapterPaging() {
        QFETCH(int, count);
        QFETCH(int, stored);
        QFETCH(int, size);
        QFETCH(int, pages);
        QFETCH(int, shown);
        QFETCH(int, first);
        QFETCH(int, end);
        const Rules::ChapterPage page = Rules::chapterPage(count, stored, size);
        QCOMPARE(page.pages, pages);
        QCOMPARE(page.pageIndex, shown);
        QCOMPARE(page.first, first);
        QCOMPARE(page.end, end);
    }

    // Weights are parts of 1000, with each marker capped at 400: 300 000 of 600 000 would be 500
    // and becomes 400. Two capped markers therefore still leave a gap of 200.
    void markerWeights_data() {
        QTest::addColumn<qint64>("intro");
        QTest::addColumn<qint64>("outro");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<int>("introWeight");
        QTest::addColumn<int>("gapWeight");
        QTest::addColumn<int>("outroWeight");
        QTest::newRow("intro only") << qint64(30000) << qint64(0) << qint64(600000) << 50 << 950 << 0;
        QTest::newRow("intro at the cap") << qint64(300000) << qint64(0) << qint64(600000) << 400 << 600 << 0;
        QTest::newRow("both") << qint64(60000) << qint64(30000) << qint64(600000) << 100 << 850 << 50;
        QTest::newRow("both capped") << qint64(500000) << qint64(500000) << qint64(600000) << 400 << 200 << 400;
        // The share is 0.17 of 1000 and would round to 0, so a marker that exists is raised to 1.
        // The gap still rounds to 1000, so the weights need not add up to exactly 1000.
        QTest::newRow("tiny intro keeps weight 1") << qint64(100) << qint64(0) << qint64(600000) << 1 << 1000 << 0;
        QTest::newRow("nothing") << qint64(0) << qint64(0) << qint64(600000) << 0 << 0 << 0;
        QTest::newRow("unknown length") << qint64(30000) << qint64(0) << qint64(1) << 400 << 600 << 0;
    }
    void markerWeights() {
        QFETCH(qint64, intro);
        QFETCH(qint64, outro);
        QFETCH(qint64, max);
        QFETCH(int, introWeight);
        QFETCH(int, gapWeight);
        QFETCH(int, outroWeight);
        const Rules::MarkerWeights w = Rules::markerWeights(intro, outro, max);
        QCOMPARE(w.intro, introWeight);
        QCOMPARE(w.gap, gapWeight);
        QCOMPARE(w.outro, outroWeight);
        QCOMPARE(w.visible(), introWeight > 0 || outroWeight > 0);
    }

    // A drag value takes precedence over the playback position. Without one the position is shown,
    // cut at the length, so 70 000 of 60 000 sits at the end.
    void sliderValueAndDragEnd() {
        // Unknown length: 0 at both ends.
        QCOMPARE(Rules::sliderValue(std::nullopt, 5000, 0), qint64(0));
        QCOMPARE(Rules::sliderValue(std::nullopt, 5000, 60000), qint64(5000));
        QCOMPARE(Rules::sliderValue(std::nullopt, 70000, 60000), qint64(60000));
        QCOMPARE(Rules::sliderValue(qint64(42000), 5000, 60000), qint64(42000));
        // The slider hands over a double, so the target is rounded to whole milliseconds (1234.6
        // becomes 1235) and clamped to 0..length.
        QCOMPARE(Rules::dragEndTarget(1800000.0, 1800000), qint64(1800000));
        QCOMPARE(Rules::dragEndTarget(1900000.0, 1800000), qint64(1800000));
        QCOMPARE(Rules::dragEndTarget(-3.0, 1800000), qint64(0));
        QCOMPARE(Rules::dragEndTarget(1234.6, 1800000), qint64(1235));
    }

    // A label has at least one decimal and takes a second where the rate needs it: 1.0x, but
    // 1.25x.
    void rateLabels() {
        QCOMPARE(Rules::rateLabel(1.0), QStringLiteral("1.0x"));
        QCOMPARE(Rules::rateLabel(0.75), QStringLiteral("0.75x"));
        QCOMPARE(Rules::rateLabel(2.0), QStringLiteral("2.0x"));
        QCOMPARE(Rules::rateLabel(1.25), QStringLiteral("1.25x"));
        QCOMPARE(Rules::rateLabel(3.0), QStringLiteral("3.0x"));
    }

    void durations() {
        QCOMPARE(Rules::duration(0), QStringLiteral("0:00"));
        QCOMPARE(Rules::duration(95000), QStringLiteral("1:35"));
        // Milliseconds are cut and not rounded; rounding would show 1:00:00 a moment too early.
        QCOMPARE(Rules::duration(3599999), QStringLiteral("59:59"));
        QCOMPARE(Rules::duration(3600000), QStringLiteral("1:00:00"));
        QCOMPARE(Rules::duration(-10), QStringLiteral("0:00"));
    }

    // An end past the start gives end - start. With no end it is the track length minus the start,
    // 4 000 000 - 400 000 = 3 600 000, and where the start lies past the track's end the whole
    // track length is used.
    void chapterLengths() {
        QCOMPARE(Rules::chapterLengthMs(chapter("extra", 0, 95000, 0, "extra")), qint64(95000));
        QCOMPARE(Rules::chapterLengthMs(chapter("main", 400000, 0, 4000000)), qint64(3600000));
        QCOMPARE(Rules::chapterLengthMs(chapter("main", 600000, 0, 1800000)), qint64(1200000));
        QCOMPARE(Rules::chapterLengthMs(chapter("start past track", 900000, 0, 600000)), qint64(600000));
    }

    // The result holds indexes into the whole book, so a filtered row keeps its own number: index
    // 11 is chapter 12. The query is trimmed and matched without regard to case, and a blank one
    // keeps all 14.
    void chapterFilterKeepsBookNumbers() {
        QList<AudiobookChapter> chapters;
        for (int i = 0; i < 14; ++i) chapters << chapter(QStringLiteral("第%1章").arg(i + 1), 0, 1000, 1000);
        chapters[11].title = QStringLiteral("INTRODUCTION");
        QCOMPARE(Rules::filterChapters(chapters, QStringLiteral("  Intro ")), QList<int>{11});
        QCOMPARE(Rules::filterChapters(chapters, QStringLiteral("nothing")), QList<int>{});
        QCOMPARE(Rules::filterChapters(chapters, QStringLiteral("   ")).size(), 14);
    }

    // Height counts as well as width: a stage 900 wide gives 396 at 600 high but 180 at 200 high.
    // The last argument alone brings a 2000 × 2000 stage from 520 down to 390.
    void stageCoverSide() {
        QCOMPARE(Rules::stageCoverSide(900, 600, false), 396.0);
        QCOMPARE(Rules::stageCoverSide(900, 200, false), 180.0);
        QCOMPARE(Rules::stageCoverSide(2000, 2000, false), 520.0);
        QCOMPARE(Rules::stageCoverSide(2000, 2000, true), 390.0);
        QCOMPARE(Rules::stageCoverSide(400, 600, true), 296.0);
    }

    // The artist is the author, else the narrator, else the general word for an audiobook. The
    // steps fill these in from the weakest to the strongest, so each must replace the one before.
    void castTracks() {
        AudiobookDetail detail;
        detail.book.id = QStringLiteral("b1");
        detail.book.title = QStringLiteral("书");
        detail.book.coverSource = QStringLiteral("cover.jpg");
        detail.chapters << chapter("一", 600000, 0, 1800000) << chapter("二", 0, 95000, 0);
        detail.chapters[0].trackId = QStringLiteral("t1");
        const Track first = Rules::chapterTrack(detail, 0);
        QCOMPARE(first.id, QStringLiteral("t1"));
        QCOMPARE(first.artist.value_or(QString()), QStringLiteral("有声书"));
        QCOMPARE(first.album.value_or(QString()), QStringLiteral("书"));
        // The track carries the chapter's length in seconds and not that of the file: 1 800 000 -
        // 600 000 ms gives 1200.
        QCOMPARE(first.durationSeconds.value_or(-1), 1200);
        QCOMPARE(first.artworkUrl.value_or(QString()), QStringLiteral("cover.jpg"));
        detail.book.narrator = QStringLiteral("演播者");
        QCOMPARE(Rules::chapterTrack(detail, 1).artist.value_or(QString()), QStringLiteral("演播者"));
        detail.book.author = QStringLiteral("作者");
        QCOMPARE(Rules::chapterTracks(detail).size(), 2);
        QCOMPARE(Rules::chapterTracks(detail).at(1).artist.value_or(QString()), QStringLiteral("作者"));
    }
};

// The test class is defined in this .cpp file, so the moc output is included after it; it supplies
// the meta-object through which Qt Test finds the slots.
QTEST_MAIN(AudiobookPlayerScreenRulesTest)
#include "tst_audiobook_player_screen_rules.moc"
