// Parsing lyric documents in every form the sources deliver, and the queries
// the views ask of the result (current cue, shown text, offset mapping).

#include "features/lyrics/domain/lyrics.h"
#include "features/lyrics/domain/parsed_lyrics.h"

#include "lyric_description.h"
#include "support/test_env.h"

#include <QtTest>

using namespace moravine;
using moravine::test::describeCues;
using namespace std::chrono_literals;

namespace {

// Six Chinese lines, each followed `delayMs` later by its English line,
// the pairs `spacingMs` apart.
QString delayedTranslations(int pairs, int spacingMs, int delayMs = 200) {
    // Pair i starts at 1000 + i * spacingMs, so with six pairs 5000 ms apart the last starts at
    // 26000 and its translation at 26200. The time from first to last pair is (pairs - 1) *
    // spacingMs, here 25 s, and this is what the stableDelay rows vary.
    QStringList lines;
    for (int i = 0; i < pairs; ++i) {
        const int at = 1000 + i * spacingMs;
        // Turns 61250 into [01:01.250]. The padding to three digits matters because the parser
        // reads the digits as a decimal fraction: 50 ms written as ".50" would come back as 500
        // ms.
        auto stamp = [](int ms) {
            return QStringLiteral("[%1:%2.%3]")
                .arg(ms / 60000, 2, 10, QLatin1Char('0'))
                .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                .arg(ms % 1000, 3, 10, QLatin1Char('0'));
        };
        lines << stamp(at) + QStringLiteral("第%1句歌词").arg(i) << stamp(at + delayMs) + QStringLiteral("Line %1").arg(i);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

class TstLyricParser : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("cues");
        const QChar thin(0x2009);
        const QChar ideographicSpace(0x3000);

        // Fractions of one to three digits, colon fractions, short minutes.
        QTest::newRow("fraction 1 digit") << "[00:12.5]A" << QStringList{"12500|A"};
        QTest::newRow("fraction 2 digits") << "[00:12.50]A" << QStringList{"12500|A"};
        QTest::newRow("fraction 3 digits") << "[00:12.500]A" << QStringList{"12500|A"};
        QTest::newRow("colon fraction") << "[00:12:34]A" << QStringList{"12340|A"};
        QTest::newRow("no fraction") << "[1:05]A" << QStringList{"65000|A"};
        // Seconds past 59 are accepted and simply added up: 75 s becomes 75000.
        QTest::newRow("seconds over 59") << "[00:75.00]A" << QStringList{"75000|A"};

        // The offset tag.
        QTest::newRow("offset +500") << "[offset:500]\n[00:01.00]A" << QStringList{"1500|A"};
        // 1000 - 2000 would be -1000; line times never fall below zero, so the line lands at 0.
        QTest::newRow("offset -2000 clamps") << "[offset:-2000]\n[00:01.00]A" << QStringList{"0|A"};
        // The second tag has no effect on the time and does not show up as a text line either.
        QTest::newRow("first offset only") << "[offset:500]\n[OFFSET:+900]\n[00:01.00]A" << QStringList{"1500|A"};
        QTest::newRow("offset any case, signed") << "[Offset:+250]\n[00:01.00]A" << QStringList{"1250|A"};
        // In this form the line stamp holds start and length, and each word's stamp stands before
        // its text. The word runs from 1000 to 1200, and the offset of 100 moves both ends along
        // with the line.
        QTest::newRow("offset moves word-timed lines")
            << "[offset:100]\n[1000,500](1000,200,0)Hi" << QStringList{"1100|Hi {Hi 1100-1300}"};

        // Characters removed and line ends.
        QTest::newRow("BOM and NUL removed") << QStringLiteral("\uFEFF[00:01.00]A") + QChar(0) + "B" << QStringList{"1000|AB"};
        QTest::newRow("CR LF and LF") << "[00:01.00]A\r\n[00:02.00]B\n[00:03.00]C" << QStringList{"1000|A", "2000|B", "3000|C"};
        // As the CR ends nothing, both stamps belong to one line and the second is taken as a word
        // stamp. A therefore ends at 2000, and B, with nothing after it, gets a guessed 400 ms.
        // The CR stays in the line's text.
        QTest::newRow("lone CR is no line end")
            << "[00:01.00]A\r[00:02.00]B" << QStringList{"1000|A\rB {A 1000-2000;B 2000-2400*}"};

        // Tags.
        QTest::newRow("artist and title tags vanish") << "[ar:Someone]\n[ti:Song]\n[00:01.00]A" << QStringList{"1000|A"};
        // Neither a known tag nor a readable stamp, so the source is kept as an untimed line
        // instead of being lost.
        QTest::newRow("unknown tag stays as text") << "[length:03:20]" << QStringList{"-|[length:03:20]"};
        QTest::newRow("only tags and blank lines") << "[ar:X]\n\n  \n[ti:Y]\n" << QStringList{};
        QTest::newRow("empty document") << "" << QStringList{};

        // Several stamps on one line.
        QTest::newRow("repeated chorus") << "[00:10.00][00:50.00]X" << QStringList{"10000|X", "50000|X"};
        QTest::newRow("stamps without text between") << "[00:01.00][00:02.00]X" << QStringList{"1000|X", "2000|X"};
        // Inline stamps are absolute, so both copies keep the same word starts, even the copy at
        // 30000. Only the open last word differs: in the first copy it runs up to the next line at
        // 30000, in the last copy no line follows and the guess is 1500 + 400 = 1900.
        QTest::newRow("chorus with inline words")
            << "[00:01.00][00:30.00]<00:01.00>Go <00:01.50>now"
            << QStringList{"1000|Go now {Go 1000-1500;now 1500-30000}", "30000|Go now {Go 1000-1500;now 1500-1900*}"};

        // Word timings.
        QTest::newRow("enhanced LRC") << "[00:01.00]Hel[00:01.20]lo[00:01.50]"
                                      << QStringList{"1000|Hello {Hel 1000-1200;lo 1200-1500}"};
        QTest::newRow("enhanced LRC, last word guessed")
            << "[00:01.00]Hel [00:01.20]lo" << QStringList{"1000|Hel lo {Hel 1000-1200;lo 1200-1600*}"};
        // The next line's start serves as the end of the open word, and an end found this way is
        // not marked as inferred. Compare the next row, where nothing follows and 1400 + 400 is
        // marked.
        QTest::newRow("inline words, end from next line")
            << "[00:01.00]<00:01.00>Hel <00:01.40>lo\n[00:04.00]Next"
            << QStringList{"1000|Hel lo {Hel 1000-1400;lo 1400-4000}", "4000|Next"};
        QTest::newRow("inline words, end guessed")
            << "[00:01.00]<00:01.00>Hel <00:01.40>lo" << QStringList{"1000|Hel lo {Hel 1000-1400;lo 1400-1800*}"};
        // Only white space lies between the stamps, so the first line vanishes altogether. X then
        // has no timed line before it to pair with and stays untimed.
        QTest::newRow("inline stamps without text") << "[00:01.00]<00:01.00> <00:01.40>\nX"
                                                    << QStringList{"-|X"};
        // A word of zero length is stretched to 1 ms, so that its end is after its start: 1300
        // becomes 1301.
        QTest::newRow("word-timed line") << "[1000,2000](1000,300,0)Hel(1300,0,0)lo"
                                         << QStringList{"1000|Hello {Hel 1000-1300;lo 1300-1301}"};
        // Without any word text the line does not count as word-timed, and its whole source is
        // kept as untimed text.
        QTest::newRow("word-timed line without words is plain text")
            << "[1000,2000](1000,300,0)" << QStringList{"-|[1000,2000](1000,300,0)"};
        // The bare stamp makes no cue and does not bound the line before it either: Hi ends at the
        // guessed 1400, not at 2000.
        QTest::newRow("stamp-only line is nothing")
            << "[00:01.00]<00:01.00>Hi\n[00:02.00]" << QStringList{"1000|Hi {Hi 1000-1400*}"};

        // Bilingual pairing.
        QTest::newRow("untimed translation after timed line")
            << "[00:10.00]Hello there\n你好" << QStringList{"10000|Hello there + 10000|你好"};
        QTest::newRow("blank line keeps the pairing")
            << "[00:10.00]Hello there\n\n你好" << QStringList{"10000|Hello there + 10000|你好"};
        // A cue takes one translation; the next untimed line gets no time and goes behind the
        // timed cues.
        QTest::newRow("second untimed line stays untimed")
            << "[00:10.00]Hello there\n你好\n再见" << QStringList{"10000|Hello there + 10000|你好", "-|再见"};
        // A and Outro are both Latin, so Outro is no translation of A. Untimed lines follow all
        // timed ones, in document order, which puts Intro after B.
        QTest::newRow("untimed line of the same script stays untimed")
            << "Intro\n[00:01.00]A\nOutro\n[00:02.00]B" << QStringList{"1000|A", "2000|B", "-|Intro", "-|Outro"};
        QTest::newRow("thin space split")
            << QStringLiteral("[00:05.00]Hello world") + thin + QStringLiteral("你好世界")
            << QStringList{"5000|Hello world + 5000|你好世界"};
        QTest::newRow("thin space with U+3000 around it")
            << QStringLiteral("[00:05.00]Hello") + ideographicSpace + thin + ideographicSpace + QStringLiteral("你好")
            << QStringList{"5000|Hello + 5000|你好"};
        // The split happens in the line's text, while the word list is left as parsed. The last
        // word thus still carries the thin space and the translation, and the second line gets no
        // words of its own.
        QTest::newRow("thin space split keeps words on the first part")
            << QStringLiteral("[00:05.00]<00:05.00>Hi <00:05.50>you") + thin + QStringLiteral("你好")
            << QStringList{QStringLiteral("5000|Hi you {Hi 5000-5500;you") + thin + QStringLiteral("你好 5500-5900*} + 5000|你好")};
        // An ordinary space splits only with kana on the left and enough ideographs, without kana,
        // on the right. The right side here has five; the row with three shows a line that stays
        // whole.
        QTest::newRow("kana then four ideographs")
            << "[00:05.00]君が好きだよ 我喜欢你啊" << QStringList{"5000|君が好きだよ + 5000|我喜欢你啊"};
        QTest::newRow("kana, full-width mark, ideographs")
            << "[00:05.00]君が好きだよ！ 我很喜欢你" << QStringList{"5000|君が好きだよ！ + 5000|我很喜欢你"};
        QTest::newRow("only three ideographs")
            << "[00:05.00]君が好きだよ 喜欢你" << QStringList{"5000|君が好きだよ 喜欢你"};
        // The right side has enough ideographs, but the kana の among them marks it as more of the
        // original, so nothing is split off.
        QTest::newRow("kana on the right")
            << "[00:05.00]好きだよ 我喜欢你の歌" << QStringList{"5000|好きだよ 我喜欢你の歌"};
        // After the first space the rest still holds kana, so that space does not qualify; the
        // second one does. Splitting at the first would tear the original line apart.
        QTest::newRow("last qualifying space wins")
            << "[00:05.00]あの日 君が好きだよ 我喜欢你啊" << QStringList{"5000|あの日 君が好きだよ + 5000|我喜欢你啊"};
        QTest::newRow("same stamp pairs") << "[00:05.00]君が好き\n[00:05.00]我喜欢你" << QStringList{"5000|君が好き + 5000|我喜欢你"};
        // A cue holds at most two lines, so the third line of the same time opens a cue of its
        // own.
        QTest::newRow("three lines of one time")
            << "[00:01.00]A\n[00:01.00]B\n[00:01.00]C" << QStringList{"1000|A + 1000|B", "1000|C"};
    }

    void parse() {
        QFETCH(QString, content);
        QFETCH(QStringList, cues);
        QCOMPARE(describeCues(ParsedLyrics::parse(content)), cues);
    }

    void stableDelay_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("paired");
        // Each of the other rows misses one condition: 5 pairs are too few though they span 24 s,
        // 6 pairs at 2800 ms span only 14 s, and a delay of 750 ms is too long even with 8 pairs.
        QTest::newRow("six pairs over 25 s") << delayedTranslations(6, 5000) << true;
        QTest::newRow("five pairs") << delayedTranslations(5, 6000) << false;
        QTest::newRow("six pairs within 15 s") << delayedTranslations(6, 2800) << false;
        QTest::newRow("delay over 700 ms") << delayedTranslations(8, 5000, 750) << false;
    }
    void stableDelay() {
        QFETCH(QString, content);
        QFETCH(bool, paired);
        const ParsedLyrics lyrics = ParsedLyrics::parse(content);
        const qsizetype lines = lyrics.lines().size();
        // Pairing halves the count, 12 lines giving 6 cues; without it each line is a cue of its
        // own.
        QCOMPARE(lyrics.cues().size(), paired ? lines / 2 : lines);
        if (paired) {
            QCOMPARE(lyrics.cues().first().text(), QStringLiteral("第0句歌词\nLine 0"));
            // The cue starts with the original line at 1000, not with its translation at 1200.
            QCOMPARE(*lyrics.cues().first().time, LyricDuration(1000ms));
        }
    }

    // A steady delay pairs a line with a translation up to 80 ms off it.
    void stableDelayTolerance() {
        // These six pairs establish the steady delay of 200 ms that the two added pairs are
        // measured against.
        QString content = delayedTranslations(6, 5000);
        // The delays are 280 and 290 ms, so 80 and 90 off the steady 200: the first is just within
        // the tolerance, the second just outside it.
        content += QStringLiteral("\n[00:40.000]最后一句歌词\n[00:40.280]Late line\n[00:50.000]真的最后一句\n[00:50.290]Too late");
        const QStringList cues = describeCues(ParsedLyrics::parse(content));
        // The translation keeps its own time of 40280 inside the cue.
        QVERIFY(cues.contains(QStringLiteral("40000|最后一句歌词 + 40280|Late line")));
        QVERIFY(cues.contains(QStringLiteral("50000|真的最后一句")));
        QVERIFY(cues.contains(QStringLiteral("50290|Too late")));
    }

    void orderAndInvariants() {
        const ParsedLyrics lyrics =
            ParsedLyrics::parse(QStringLiteral("Intro\n[00:05.00]B\n[00:01.00]A\n[00:05.00]C\nOutro"));
        QStringList texts;
        for (const LyricLine &line : lyrics.lines()) texts << line.text;
        // Timed lines are sorted by time, and equal times keep document order, so B stays before
        // C. The untimed lines come last although Intro stood first in the source.
        QCOMPARE(texts, (QStringList{"A", "B", "C", "Intro", "Outro"}));
        QCOMPARE(lyrics.displayText(), QStringLiteral("A\nB\nC\nIntro\nOutro"));
        QVERIFY(lyrics.hasTimestamps());
        // Five lines but four cues, as B and C share 5000. Intro is therefore cue 2, the first one
        // without a time.
        QCOMPARE(lyrics.cues().size(), 4);
        QCOMPARE(lyrics.cues()[1].text(), QStringLiteral("B\nC"));
        QVERIFY(!lyrics.cues()[2].time);
    }

    void emptyLyrics() {
        const ParsedLyrics lyrics = ParsedLyrics::parse(QString());
        QVERIFY(lyrics.lines().isEmpty());
        QVERIFY(lyrics.cues().isEmpty());
        QCOMPARE(lyrics.displayText(), QString());
        QVERIFY(!lyrics.hasTimestamps());
        // An empty document gives no index at all rather than 0, so callers have to check before
        // they use it.
        QVERIFY(!lyrics.activeCueIndexAt(5s));
        QCOMPARE(lyrics.textAt(5s), QString());
    }

    void untimedLyrics() {
        const ParsedLyrics lyrics = Lyrics{QStringLiteral("t"), QStringLiteral("One\nTwo")}.parsed();
        QVERIFY(!lyrics.hasTimestamps());
        QVERIFY(!lyrics.activeCueIndexAt(0s));
        // With no times to choose by, the whole text is shown at whatever position, while there is
        // no active cue to point at.
        QCOMPARE(lyrics.textAt(0s), QStringLiteral("One\nTwo"));
        QCOMPARE(lyrics.textAt(100s), QStringLiteral("One\nTwo"));
    }

    void activeCue_data() {
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        // Ahead of the first stamp at 12000 the first cue is already chosen, so there is something
        // to show during an intro.
        QTest::newRow("before the first cue") << qint64(0) << 0 << "First";
        // A cue begins exactly at its stamp: 20000 picks the second cue, 19999 still the first.
        QTest::newRow("exactly at a cue") << qint64(20000) << 1 << "Second\n第二";
        QTest::newRow("just before a cue") << qint64(19999) << 0 << "First";
        QTest::newRow("between cues") << qint64(25000) << 1 << "Second\n第二";
        QTest::newRow("after the last timed cue") << qint64(90000) << 2 << "Third";
    }
    void activeCue() {
        QFETCH(qint64, positionMs);
        QFETCH(int, index);
        QFETCH(QString, text);
        const ParsedLyrics lyrics = ParsedLyrics::parse(
            QStringLiteral("[00:12.00]First\n[00:20.00]Second\n第二\n[00:30.00]Third\nNever selected"));
        const LyricDuration position = std::chrono::milliseconds(positionMs);
        QCOMPARE(lyrics.activeCueIndexAt(position), std::optional<qsizetype>(index));
        QCOMPARE(lyrics.textAt(position), text);
    }

    void offsets_data() {
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<qint64>("offsetMs");
        QTest::addColumn<qint64>("lyricMs");
        QTest::newRow("negative sum is zero") << qint64(2000) << qint64(-5000) << qint64(0);
        QTest::newRow("positive offset shows lines earlier") << qint64(2000) << qint64(500) << qint64(2500);
        QTest::newRow("negative offset") << qint64(9000) << qint64(-1500) << qint64(7500);
        QTest::newRow("zero") << qint64(1234) << qint64(0) << qint64(1234);
    }
    void offsets() {
        QFETCH(qint64, positionMs);
        QFETCH(qint64, offsetMs);
        QFETCH(qint64, lyricMs);
        const LyricDuration position = std::chrono::milliseconds(positionMs);
        const LyricDuration offset = std::chrono::milliseconds(offsetMs);
        const LyricDuration lyric = lyricsTimelinePosition(position, offset);
        QCOMPARE(lyric, LyricDuration(std::chrono::milliseconds(lyricMs)));
        // The way back works only where the sum was not clamped. For 2000 with -5000 the lyric
        // time is 0, which maps back to 5000 and not to 2000, so that row is left out.
        if (positionMs + offsetMs >= 0) QCOMPARE(playbackPositionForLyricsTimestamp(lyric, offset), position);
    }

    void inverseOffsetClamps() {
        // The inverse subtracts the offset and clamps as well: 1 - 3 gives 0 instead of -2 s,
        // while 5 - (-2) gives 7 s.
        QCOMPARE(playbackPositionForLyricsTimestamp(1s, 3s), LyricDuration(0));
        QCOMPARE(playbackPositionForLyricsTimestamp(5s, -2s), LyricDuration(7s));
    }

    void copyWithClearsTheGuess() {
        const LyricSyllable guessed{QStringLiteral("lo"), 1400ms, 1800ms, true};
        QCOMPARE(guessed.copyWith(4000ms), (LyricSyllable{QStringLiteral("lo"), 1400ms, 4000ms, false}));
        // The mark goes even when no new end is passed: the end stays at 1800 but now counts as
        // given.
        QCOMPARE(guessed.copyWith(), (LyricSyllable{QStringLiteral("lo"), 1400ms, 1800ms, false}));
    }

    // Absurd numbers must not overflow or crash.
    void hugeNumbers() {
        const ParsedLyrics lyrics = ParsedLyrics::parse(
            QStringLiteral("[offset:99999999999999999999]\n[999:99.999]A\n[99999999999999999999,1](99999999999999999999,99999999999999999999,0)B"));
        // Both lines must survive with a time, since the loop dereferences it without asking; a
        // negative one would betray an overflow.
        QCOMPARE(lyrics.lines().size(), 2);
        for (const LyricLine &line : lyrics.lines()) QVERIFY(*line.time >= LyricDuration(0));
    }
};

MORAVINE_TEST_CORE_MAIN(TstLyricParser)
#include "tst_lyric_parser.moc"
