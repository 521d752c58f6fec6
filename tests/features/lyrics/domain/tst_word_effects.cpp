// Word timings made up for plain lines, and the fill and bounce frames drawn
// from word timings.

#include "features/lyrics/domain/word_by_word_effects.h"
#include "features/lyrics/domain/word_timing_synthesizer.h"

#include "lyric_description.h"
#include "support/test_env.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace moravine;
using moravine::test::describeWords;
using namespace std::chrono_literals;

namespace {

// Takes a qint64 so the test tables can hold plain numbers; the return converts to the unit of
// LyricDuration.
LyricDuration ms(qint64 value) { return std::chrono::milliseconds(value); }

// Builds words from text, start and end in milliseconds. Their ends count as given, not inferred,
// so describeWords prints no asterisk for them.
LyricSyllableList words(std::initializer_list<std::tuple<const char16_t *, qint64, qint64>> list) {
    LyricSyllableList result;
    for (const auto &[text, start, end] : list)
        result.append(LyricSyllable{QString::fromUtf16(text), ms(start), ms(end), false});
    return result;
}

}  // namespace

class TstWordEffects : public QObject {
    Q_OBJECT

private slots:
    // ---- synthesis ----------------------------------------------------------

    void synthesize_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("boundaryMs");  // the line starts at 10 s
        QTest::addColumn<QString>("expected");
        // Each estimated syllable gets 400 ms: Hello has two and takes 800, world has one and
        // takes 400. The line is finished at 11200, and the room up to 13000 is not filled by
        // stretching the words.
        QTest::newRow("Hello world, room enough") << "Hello world" << qint64(13000)
                                                 << "{Hello 10000-10800; world 10800-11200}";
        // The natural 1200 ms do not fit into 500, so every word shrinks in proportion: Hello gets
        // 800 / 1200 * 500 = 333 ms, and world ends right on the boundary.
        QTest::newRow("Hello world, squeezed") << "Hello world" << qint64(10500)
                                              << "{Hello 10000-10333; world 10333-10500}";
        // A boundary that is not after the line's start cannot limit anything and is ignored, here
        // and in the next row, instead of giving words of zero or negative length.
        QTest::newRow("boundary before the line") << "Hello world" << qint64(9000)
                                                 << "{Hello 10000-10800; world 10800-11200}";
        QTest::newRow("boundary at the line") << "Hello world" << qint64(10000)
                                             << "{Hello 10000-10800; world 10800-11200}";
        // Every ideograph is a word of its own with 400 ms.
        QTest::newRow("two ideographs") << "你好" << qint64(14000) << "{你 10000-10400;好 10400-10800}";
        // A run of digits stays one word, but each digit adds 280 ms: 4 * 280 = 1120.
        QTest::newRow("four digits") << "2024" << qint64(14000) << "{2024 10000-11120}";
        QTest::newRow("exclamation mark") << "!" << qint64(14000) << "{! 10000-10140}";
        // Each kana is a separate word at the 140 ms of a symbol, not the 400 ms of an ideograph.
        QTest::newRow("kana weigh as symbols") << "かな" << qint64(14000) << "{か 10000-10140;な 10140-10280}";
        // White space goes to the word after it and takes no time; only what trails the last word
        // stays with that word. U+3000 in the next row is treated alike.
        QTest::newRow("spaces around") << " Hi  you " << qint64(14000) << "{ Hi 10000-10400;  you  10400-10800}";
        QTest::newRow("U+3000 is white space") << QStringLiteral("你\u3000好") << qint64(14000)
                                              << QStringLiteral("{你 10000-10400;\u3000好 10400-10800}");
    }
    void synthesize() {
        QFETCH(QString, text);
        QFETCH(qint64, boundaryMs);
        QFETCH(QString, expected);
        const std::optional<LyricSyllableList> result =
            WordTimingSynthesizer::synthesize(LyricLine{text, ms(10000), std::nullopt}, ms(boundaryMs));
        QVERIFY(result);
        QCOMPARE(describeWords(*result), expected);
        QString joined;
        for (const LyricSyllable &w : *result) joined += w.text;
        // Joined together, the words must give back the line to the character, spaces included.
        QCOMPARE(joined, text);
    }

    void synthesizeNothing() {
        // Nothing can be made up without a start time, nor for text that is only white space,
        // U+3000 included, nor for empty text whose word list is there but empty.
        QVERIFY(!WordTimingSynthesizer::synthesize(LyricLine{QStringLiteral("Hi"), std::nullopt, std::nullopt}, 5s));
        QVERIFY(!WordTimingSynthesizer::synthesize(LyricLine{QStringLiteral(" \u3000\t "), ms(0), std::nullopt}, 5s));
        QVERIFY(!WordTimingSynthesizer::synthesize(LyricLine{QString(), ms(0), LyricSyllableList()}, 5s));
        const LyricSyllableList own = words({{u"Hi", 0, 100}});
        // A line with words of its own gets them back untouched: the word still ends at 100
        // although the boundary is at 1.
        QCOMPARE(WordTimingSynthesizer::synthesize(LyricLine{QStringLiteral("Hi"), ms(0), own}, ms(1)), own);
    }

    void syllables_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("count");
        // Vowel runs are counted, but the silent e at the end of make adds nothing, while the
        // ending of table does count. The result stays between 1 and 8: xzq without a vowel gives
        // 1, nine runs give 8.
        QTest::newRow("make") << "make" << 1;
        QTest::newRow("table") << "table" << 2;
        QTest::newRow("the") << "the" << 1;
        QTest::newRow("rhythm") << "rhythm" << 1;
        QTest::newRow("strengths") << "strengths" << 1;
        QTest::newRow("nine vowel runs") << "tatatatatatatatatat" << 8;
        QTest::newRow("upper case") << "BEAUTIFUL" << 3;
        QTest::newRow("no vowel") << "xzq" << 1;
    }
    void syllables() {
        QFETCH(QString, word);
        QFETCH(int, count);
        QCOMPARE(WordTimingSynthesizer::estimateSyllables(word), count);
    }

    // ---- fill ---------------------------------------------------------------

    void fill_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("positionMs");
        // The first three are indices into the text and the last two fractions. In "ab cd" the
        // words take up 0 to 2 and 3 to 5 of five characters.
        QTest::addColumn<QList<double>>("state");  // completed, start, end, active, line
        const auto ab_cd = QStringLiteral("ab cd");
        QTest::newRow("before the first word") << ab_cd << qint64(500) << QList<double>{0, 0, 2, 0, 0};
        // Halfway through a word of two characters is one character out of five, hence 0.2 for the
        // line.
        QTest::newRow("first word under way") << ab_cd << qint64(1500) << QList<double>{0, 0, 2, 0.5, 0.2};
        // Once a word is over, the finished part reaches to the start of the next one, so the
        // space counts as filled: 3 / 5 = 0.6. From there the second word adds 0.5 * 2 characters,
        // which gives 0.8 in the next row.
        QTest::newRow("silence between words") << ab_cd << qint64(2500) << QList<double>{3, 3, 5, 0, 0.6};
        QTest::newRow("halfway through the second") << ab_cd << qint64(3500) << QList<double>{3, 3, 5, 0.5, 0.8};
        QTest::newRow("after the last word") << ab_cd << qint64(9000) << QList<double>{5, 5, 5, 1, 1};
        // The two leading spaces count as done before any word starts, so the line stands at 2 / 7
        // even at position 0.
        QTest::newRow("first word not at the start") << "  ab cd" << qint64(0) << QList<double>{2, 2, 4, 0, 2.0 / 7};
        // Words that cannot be found in the text leave the whole state at zero, although 1500 lies
        // within the first word.
        QTest::newRow("no word in the text") << "xyz" << qint64(1500) << QList<double>{0, 0, 0, 0, 0};
        QTest::newRow("empty text") << "" << qint64(1500) << QList<double>{0, 0, 0, 0, 0};
    }
    void fill() {
        QFETCH(QString, text);
        QFETCH(qint64, positionMs);
        QFETCH(QList<double>, state);
        const LyricSyllableList list = words({{u"ab", 1000, 2000}, {u"cd", 3000, 4000}});
        const WordByWordFillState fill = wordByWordFillState(ms(positionMs), list, text);
        QCOMPARE(fill.completedTextEnd, int(state[0]));
        QCOMPARE(fill.activeTextStart, int(state[1]));
        QCOMPARE(fill.activeTextEnd, int(state[2]));
        QCOMPARE(fill.activeProgress, state[3]);
        // An absolute tolerance, since fractions such as 2 / 7 have no exact binary form.
        QVERIFY2(std::abs(fill.lineProgress - state[4]) < 1e-9, qPrintable(QString::number(fill.lineProgress)));
    }

    void fillRepeatedWord() {
        const LyricSyllableList list = words({{u"la", 0, 1000}, {u"la", 1000, 2000}, {u"la", 2000, 3000}});
        const WordByWordFillState fill = wordByWordFillState(ms(1500), list, QStringLiteral("la la la"));
        // The search for a word goes on behind the one before it. Started from the beginning each
        // time, it would find the second "la" at 0 instead of 3.
        QCOMPARE(fill.activeTextStart, 3);
        QCOMPARE(fill.activeTextEnd, 5);
        QCOMPARE(fill.activeProgress, 0.5);
    }

    void fillEmptyWordList() {
        // No words gives the default state even though there is text.
        QCOMPARE(wordByWordFillState(ms(5), {}, QStringLiteral("ab")), WordByWordFillState());
    }

    // ---- bounce -------------------------------------------------------------

    void liftCurve_data() {
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("lift");
        QTest::newRow("0") << 0.0 << 0.0;
        QTest::newRow("0.1") << 0.1 << 0.176;
        // The lift rises to 0.3 at 0.28, passes zero shortly after 0.5, dips to its low at 0.629
        // and ends at 0. Both ends being zero lets one character hand over to the next without a
        // jump.
        QTest::newRow("0.28 peak") << 0.28 << 0.3;
        QTest::newRow("0.4") << 0.4 << 0.1344;
        QTest::newRow("0.5") << 0.5 << 0.0047;
        QTest::newRow("0.6") << 0.6 << -0.0507;
        QTest::newRow("0.629 lowest") << 0.629 << -0.0531;
        QTest::newRow("0.9") << 0.9 << -0.0015;
        QTest::newRow("1") << 1.0 << 0.0;
        // Input outside 0 to 1, or not finite, gives no lift, so a bad progress value cannot reach
        // the drawing as a wild offset.
        QTest::newRow("below 0") << -0.5 << 0.0;
        QTest::newRow("above 1") << 1.5 << 0.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 0.0;
    }
    void liftCurve() {
        QFETCH(double, progress);
        QFETCH(double, lift);
        const double value = wordBounceLiftCurve(progress);
        // The table's values are rounded to four decimals, hence a tolerance rather than an exact
        // match.
        QVERIFY2(std::abs(value - lift) < 5e-4, qPrintable(QString::number(value, 'f', 6)));
    }

    void liftCurveLowestPoint() {
        // Starts above the curve's peak of 0.3, so the first sample already replaces it.
        double lowest = 1;
        double at = 0;
        // Samples the range in steps of 0.0001, which is fine enough to place the lowest point
        // within the 0.01 allowed below.
        for (int i = 0; i <= 10000; ++i) {
            const double x = i / 10000.0;
            const double value = wordBounceLiftCurve(x);
            if (value < lowest) {
                lowest = value;
                at = x;
            }
        }
        QVERIFY2(std::abs(lowest + 0.0531) < 5e-4 && std::abs(at - 0.629) < 0.01,
                 qPrintable(QStringLiteral("%1 at %2").arg(lowest).arg(at)));
    }

    void scales() {
        const WordBounceScales peak = wordBounceScalesFor(0.3);
        // A raised character is stretched in height and narrowed in width; a negative lift does
        // the reverse, as the next check shows.
        QVERIFY(std::abs(peak.scaleY - 1.18) < 1e-9 && std::abs(peak.scaleX - 0.901) < 1e-9);
        const WordBounceScales squashed = wordBounceScalesFor(-0.05);
        QVERIFY(squashed.scaleX > 1 && squashed.scaleY < 1);
        // 0.9 is beyond what the curve can yield and gives the same height as 0.3.
        const WordBounceScales beyond = wordBounceScalesFor(0.9);  // clamped to the peak
        QCOMPARE(beyond.scaleY, peak.scaleY);
    }

    void bounceFourCharactersAtSixtyPercent() {
        // Four characters share 1000 ms, 250 each. At 600 the third one, index 2, is (600 - 500) /
        // 250 = 0.4 of the way through, so its lift is the curve's value at 0.4, 0.1344.
        const WordBounceFrame frame = wordBounceFrame(ms(600), words({{u"abcd", 0, 1000}}), QStringLiteral("abcd"));
        QCOMPARE(frame.activeStart, 2);
        QCOMPARE(frame.activeEnd, 3);
        // The highlight includes the character that is bouncing, so it ends at 3 and not at 2.
        QCOMPARE(frame.highlightEnd, 3);
        QVERIFY2(std::abs(frame.lift - 0.1344) < 5e-5, qPrintable(QString::number(frame.lift, 'f', 6)));
        QVERIFY2(std::abs(frame.scaleX - 0.9556) < 5e-5, qPrintable(QString::number(frame.scaleX, 'f', 6)));
        QVERIFY2(std::abs(frame.scaleY - 1.0806) < 1.5e-4, qPrintable(QString::number(frame.scaleY, 'f', 6)));
        QVERIFY(frame.isAnimating());
    }

    void bounceRest_data() {
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::newRow("before the first word") << qint64(500) << "ab cd" << 0;
        // Between words the frame already rests at the start of the next word, index 3 and not 2.
        QTest::newRow("between words") << qint64(2500) << "ab cd" << 3;
        // At the very start of a word the progress is 0 and so is the lift, so this counts as rest
        // too.
        QTest::newRow("at a word's start") << qint64(3000) << "ab cd" << 3;
        QTest::newRow("after the last word") << qint64(5000) << "ab cd" << 5;
        // With no word found the rest index is the end of the text, unlike the fill state, which
        // stays at 0 for the same input.
        QTest::newRow("no word in the text") << qint64(1500) << "xyz" << 3;
        QTest::newRow("empty text") << qint64(1500) << "" << 0;
    }
    void bounceRest() {
        QFETCH(qint64, positionMs);
        QFETCH(QString, text);
        QFETCH(int, index);
        const WordBounceFrame frame =
            wordBounceFrame(ms(positionMs), words({{u"ab", 1000, 2000}, {u"cd", 3000, 4000}}), text);
        QCOMPARE(frame, WordBounceFrame::rest(index));
        QVERIFY(!frame.isAnimating());
    }

    // Characters as a reader sees them: an emoji with a skin-tone modifier, a
    // family joined by zero-width joiners, a letter with a combining accent.
    void bounceGraphemeClusters_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD");                      // 4 code units
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");  // 8 code units
        const QString accented = QStringLiteral("e\u0301");                               // 2 code units
        // The word has two characters of 500 ms each, however many code units they take. At 200
        // the emoji is active, from 1 to 5; at 700 the letter, from 5 to 6. Dividing by code units
        // would cut the emoji in half.
        QTest::newRow("emoji with modifier lifted whole") << thumb + "a" << qint64(200) << 1 << 5;
        QTest::newRow("letter after the emoji") << thumb + "a" << qint64(700) << 5 << 6;
        // A single character lasts the whole word, so it is still active at 900 and spans all 8
        // units.
        QTest::newRow("family emoji is one character") << family << qint64(900) << 1 << 9;
        QTest::newRow("combining accent stays with its letter") << "x" + accented << qint64(600) << 2 << 4;
    }
    void bounceGraphemeClusters() {
        QFETCH(QString, word);
        QFETCH(qint64, positionMs);
        QFETCH(int, start);
        QFETCH(int, end);
        LyricSyllableList list;
        list.append(LyricSyllable{word, ms(0), ms(1000), false});
        // The space in front shifts each index by one, which shows that the results count from the
        // start of the line and not of the word.
        const WordBounceFrame frame = wordBounceFrame(ms(positionMs), list, QStringLiteral(" ") + word);
        QCOMPARE(frame.activeStart, start);
        QCOMPARE(frame.activeEnd, end);
    }

    // The characters of a stretch of a line (the sung part's): clusters
    // whole, cut where the stretch ends, nothing for an empty stretch.
    void charactersOfAStretch_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<int>>("bounds");  // start, end, start, end, ...
        const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD");  // 4 code units
        // Boundaries in code units: a is 0 to 1, the emoji 1 to 5, the accented e 5 to 7 and b 7
        // to 8.
        const QString line = QStringLiteral("a") + thumb + QStringLiteral("e\u0301b");
        // An end of -1 stands for the end of the text.
        QTest::newRow("whole line") << line << 0 << -1 << QList<int>{0, 1, 1, 5, 5, 7, 7, 8};
        QTest::newRow("from the emoji") << line << 1 << -1 << QList<int>{1, 5, 5, 7, 7, 8};
        // The stretch ends between the letter and its accent, so the last pair is cut to 5 to 6
        // rather than widened to 7 or dropped.
        QTest::newRow("cut inside the accented letter") << line << 1 << 6 << QList<int>{1, 5, 5, 6};
        // An end beyond the text is pulled back to its length of 8; a start below zero, two rows
        // down, is raised to 0.
        QTest::newRow("past the text's end") << line << 7 << 40 << QList<int>{7, 8};
        QTest::newRow("empty stretch") << line << 5 << 5 << QList<int>{};
        QTest::newRow("before the start") << line << -3 << 1 << QList<int>{0, 1};
        QTest::newRow("empty text") << QString() << 0 << -1 << QList<int>{};
    }
    void charactersOfAStretch() {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<int>, bounds);
        QList<int> got;
        // Flattens each pair into two entries, so that one plain list in the table can hold all
        // boundaries.
        for (const auto &[start, end] : lyricCharacters(text, from, to)) got << start << end;
        QCOMPARE(got, bounds);
    }
};

MORAVINE_TEST_CORE_MAIN(TstWordEffects)
#include "tst_word_effects.moc"
