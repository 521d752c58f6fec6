// Lossless names, the believable instantaneous bitrate and the bitrate the
// app takes as a track's own.

#include "library/domain/bitrate_rules.h"
#include "support/test_env.h"

#include <QtTest>

using namespace moravine;

// Table-driven Qt tests that pin down the bitrate rules at their edges: spelling of names, absent
// values, thresholds and rounding. Data functions fill typed columns, and the matching test slot
// fetches one row at a time and compares the rule's result with the expected column. The cue-track
// and stored-bitrate tests first build a Track from the row, because those rules read several of
// its fields together. Optionals are used throughout so that a missing value stays distinct from
// zero or an empty string. These declarations let such optionals travel through the QTest columns
// as meta types.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {
// Rows must stream exactly the column's type, so absence is a typed empty optional here; a bare
// std::nullopt would not match the column.
const std::optional<QString> none;
std::optional<QString> text(const char *value) { return QString::fromUtf8(value); }
}  // namespace

// QTest pairs each slot with the function of the same name plus _data and runs it once per row.
// QFETCH finds columns by name and type, so a renamed or retyped column must change in both
// places.
class TstBitrateRules : public QObject {
    Q_OBJECT

private slots:
    void losslessExtension_data() {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<bool>("lossless");
        QTest::newRow("upper case, dot, spaces") << text("  .FLAC ") << true;
        QTest::newRow("mixed case aiff") << text("AiFf") << true;
        // The literal serves as both row label and input, so a failure names the extension
        // concerned.
        for (const char *name : {"wav", "ape", "wv", "alac", "aif", "aifc", "dsf", "dff", "tta"})
            QTest::newRow(name) << text(name) << true;
        QTest::newRow("mp3") << text("mp3") << false;
        QTest::newRow("m4a") << text("m4a") << false;
        QTest::newRow("empty") << text("") << false;
        QTest::newRow("spaces") << text("   ") << false;
        QTest::newRow("absent") << none << false;
        // At most one leading dot is forgiven: ".FLAC" passes above, while "..flac" does not count
        // as lossless.
        QTest::newRow("two dots") << text("..flac") << false;
        QTest::newRow("only a dot") << text(".") << false;
    }
    void losslessExtension() {
        QFETCH(std::optional<QString>, name);
        QFETCH(bool, lossless);
        QCOMPARE(isLosslessExtension(name), lossless);
    }

    void losslessTranscodeFormat_data() {
        QTest::addColumn<std::optional<QString>>("format");
        QTest::addColumn<bool>("lossless");
        QTest::newRow("wav, upper case, spaces") << text(" WAV ") << true;
        QTest::newRow("flac") << text("flac") << true;
        // This set is narrower than the extension set, where "alac" is accepted.
        QTest::newRow("alac") << text("alac") << false;
        QTest::newRow("mp3") << text("mp3") << false;
        // Case and outer spaces are ignored here, but a leading dot is not, unlike in the
        // extension check.
        QTest::newRow("dot flac") << text(".flac") << false;
        QTest::newRow("absent") << none << false;
    }
    void losslessTranscodeFormat() {
        QFETCH(std::optional<QString>, format);
        QFETCH(bool, lossless);
        QCOMPARE(isLosslessTranscodeFormat(format), lossless);
    }

    void instantBitrate_data() {
        QTest::addColumn<std::optional<double>>("bitsPerSecond");
        QTest::addColumn<std::optional<QString>>("extension");
        QTest::addColumn<std::optional<QString>>("audioFormat");
        QTest::addColumn<std::optional<double>>("kbps");
        const std::optional<double> nothing;
        QTest::newRow("flac 900k") << std::optional<double>(900000) << text("flac") << none << std::optional<double>(900.0);
        QTest::newRow("flac 40k is too low") << std::optional<double>(40000) << text("flac") << none << nothing;
        QTest::newRow("mp3 40k") << std::optional<double>(40000) << text("mp3") << none << std::optional<double>(40.0);
        // Either name is enough to apply the lossless floor: the extension says mp3, yet the FLAC
        // format makes 40 kbit/s too low.
        QTest::newRow("lossless engine format") << std::optional<double>(40000) << text("mp3") << text("FLAC") << nothing;
        QTest::newRow("no extension, lossy") << std::optional<double>(16000) << none << none << std::optional<double>(16.0);
        // The general floor is inclusive: 16000 bit/s gives 16.0 in the row above, and one bit
        // less gives no value.
        QTest::newRow("below 16") << std::optional<double>(15999) << none << none << nothing;
        QTest::newRow("fraction kept") << std::optional<double>(128500) << none << none << std::optional<double>(128.5);
        // 64 kbit/s is still accepted for a lossless name, while 40 is rejected above.
        QTest::newRow("lossless at minimum") << std::optional<double>(64000) << text("wav") << none << std::optional<double>(64.0);
        QTest::newRow("zero") << std::optional<double>(0) << text("mp3") << none << nothing;
        QTest::newRow("negative") << std::optional<double>(-320000) << text("mp3") << none << nothing;
        QTest::newRow("absent") << nothing << text("mp3") << none << nothing;
    }
    void instantBitrate() {
        QFETCH(std::optional<double>, bitsPerSecond);
        QFETCH(std::optional<QString>, extension);
        QFETCH(std::optional<QString>, audioFormat);
        QFETCH(std::optional<double>, kbps);
        // Comparing optionals uses their exact equality, without QCOMPARE's tolerance for plain
        // doubles, so expected values should be exactly representable, as 128.5 is.
        QCOMPARE(sanitizeInstantBitrate(bitsPerSecond, extension, audioFormat), kbps);
    }

    void cueTrack_data() {
        QTest::addColumn<std::optional<qint64>>("cueOffsetMs");
        QTest::addColumn<std::optional<qint64>>("cueDurationMs");
        QTest::addColumn<std::optional<QString>>("parentPath");
        QTest::addColumn<bool>("cue");
        const std::optional<qint64> nothing;
        QTest::newRow("plain") << nothing << nothing << none << false;
        QTest::newRow("empty parent path") << nothing << nothing << text("") << false;
        // The path is not trimmed: a single space counts as a parent path, whereas an empty string
        // counts as none.
        QTest::newRow("parent path of a space") << nothing << nothing << text(" ") << true;
        // Presence decides, not the value, so a cue track starting at 0 ms is still recognised.
        QTest::newRow("zero offset") << std::optional<qint64>(0) << nothing << none << true;
        QTest::newRow("duration only") << nothing << std::optional<qint64>(1000) << none << true;
    }
    void cueTrack() {
        QFETCH(std::optional<qint64>, cueOffsetMs);
        QFETCH(std::optional<qint64>, cueDurationMs);
        QFETCH(std::optional<QString>, parentPath);
        QFETCH(bool, cue);
        Track track(QStringLiteral("t"), QStringLiteral("T"));
        track.cueOffsetMs = cueOffsetMs;
        track.cueDurationMs = cueDurationMs;
        track.parentPath = parentPath;
        QCOMPARE(isCueTrack(track), cue);
    }

    void authoritative_data() {
        QTest::addColumn<std::optional<int>>("bitrateKbps");
        QTest::addColumn<std::optional<qint64>>("sizeBytes");
        QTest::addColumn<std::optional<int>>("durationSeconds");
        QTest::addColumn<bool>("cue");
        QTest::addColumn<std::optional<int>>("expected");
        const std::optional<int> noInt;
        const std::optional<qint64> noSize;
        QTest::newRow("stored") << std::optional<int>(320) << noSize << noInt << false << std::optional<int>(320);
        // A stored bitrate is taken before the cue check and before any calculation; 1 byte over 1
        // second would never give 320.
        QTest::newRow("stored wins for a cue track") << std::optional<int>(320) << std::optional<qint64>(1) << std::optional<int>(1)
                                                     << true << std::optional<int>(320);
        // A stored zero counts as missing, so the size is used: 10000000 * 8 / 250 s = 320000
        // bit/s, or 320 kbit/s.
        QTest::newRow("zero stored, computed") << std::optional<int>(0) << std::optional<qint64>(10000000)
                                               << std::optional<int>(250) << false << std::optional<int>(320);
        QTest::newRow("computed") << noInt << std::optional<qint64>(10000000) << std::optional<int>(250) << false
                                  << std::optional<int>(320);
        // 125 bytes * 8 / 2 s = 500 bit/s, which must become 1 rather than 0.
        QTest::newRow("half rounds away from zero") << noInt << std::optional<qint64>(125) << std::optional<int>(2) << false
                                                    << std::optional<int>(1);  // 0.5 kbit/s
        // 8 bits over 1000 s rounds to 0, and a zero result is reported as absent.
        QTest::newRow("rounds to zero") << noInt << std::optional<qint64>(1) << std::optional<int>(1000) << false << noInt;
        // Same size and duration as the computed row, but being a cue track alone suppresses the
        // calculation.
        QTest::newRow("cue track not computed") << noInt << std::optional<qint64>(10000000) << std::optional<int>(250) << true
                                                << noInt;
        QTest::newRow("no size") << noInt << noSize << std::optional<int>(250) << false << noInt;
        QTest::newRow("zero duration") << noInt << std::optional<qint64>(10000000) << std::optional<int>(0) << false << noInt;
        QTest::newRow("negative size") << noInt << std::optional<qint64>(-5) << std::optional<int>(10) << false << noInt;
        // The byte count exceeds a signed 32-bit integer, so the arithmetic must be wider:
        // 32000000000 bits / 3600 s is about 8888.9 kbit/s, rounded to 8889.
        QTest::newRow("large file") << noInt << std::optional<qint64>(4000000000LL) << std::optional<int>(3600) << false
                                    << std::optional<int>(8889);
    }
    void authoritative() {
        QFETCH(std::optional<int>, bitrateKbps);
        QFETCH(std::optional<qint64>, sizeBytes);
        QFETCH(std::optional<int>, durationSeconds);
        QFETCH(bool, cue);
        QFETCH(std::optional<int>, expected);
        Track track(QStringLiteral("t"), QStringLiteral("T"));
        track.bitrateKbps = bitrateKbps;
        track.sizeBytes = sizeBytes;
        track.durationSeconds = durationSeconds;
        // A zero offset is enough to make this a cue track, as the "zero offset" row of
        // cueTrack_data shows.
        if (cue) track.cueOffsetMs = 0;
        QCOMPARE(authoritativeBitrateKbps(track), expected);
        const std::optional<double> real = authoritativeBitrate(track);
        // QCOMPARE leaves the slot on a mismatch, so the dereference below is reached only when
        // real holds a value.
        QCOMPARE(real.has_value(), expected.has_value());
        // The double variant must carry the same rounded number, so the 0.5 kbit/s row expects 1.0
        // here too.
        if (expected) QCOMPARE(*real, double(*expected));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// after the class definition, as done below.
MORAVINE_TEST_CORE_MAIN(TstBitrateRules)
#include "tst_bitrate_rules.moc"
