// The mini player's small texts and URLs: sample rates, the information
// chips in both languages, the sleep timer's remaining time and end-time
// hint, the quality sheet's source row and the artwork URLs.

#include "core/config/server_config.h"
#include "core/network/media_access_token.h"
#include "features/player/presentation/player_display_format.h"
#include "l10n/app_localizations.h"
#include "support/test_env.h"

#include <QUrlQuery>

#include <cmath>
#include <limits>

using namespace moravine;
using namespace std::chrono_literals;

// Checks the player's display helpers directly, as plain calls from values to text or URLs, with
// no window and no server. Qt Test runs each `_data` function first and then calls the test of the
// same name once per row, which fetches its columns by name. Two settings are shared by the whole
// process, the active locale and the media token. Tests change them freely and rely on the cleanup
// between runs to put them back.
class PlayerDisplayFormatTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function and after every data row. Without it a row that ends in "zh"
    // would leak into speakerChipComesFirst, which expects English texts without choosing a
    // locale, and the token set in artworkUrls would outlive that test.
    void cleanup() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        MediaAccessToken::setMediaToken(std::nullopt);
    }

    // An empty text here stands for "no value", because the test turns a missing result into an
    // empty string. Whole kilohertz drop the decimal and others keep one: 48000 gives "48", while
    // 11025 is 11.025 and gives "11.0".
    void sampleRate_data() {
        QTest::addColumn<int>("hz");
        QTest::addColumn<QString>("text");
        QTest::newRow("44.1") << 44100 << "44.1 kHz";
        QTest::newRow("48") << 48000 << "48 kHz";
        QTest::newRow("192") << 192000 << "192 kHz";
        QTest::newRow("11.0 (not whole)") << 11025 << "11.0 kHz";
        QTest::newRow("zero") << 0 << "";
        QTest::newRow("negative") << -44100 << "";
    }
    void sampleRate() {
        QFETCH(int, hz);
        QFETCH(QString, text);
        QCOMPARE(formatSampleRate(hz).value_or(QString()), text);
        // The empty optional has no place in the int column, so it is checked here, again on each
        // row.
        QVERIFY(!formatSampleRate(std::nullopt));
    }

    // The expected lists pin the order of the chips as well as their texts. The sentinels of this
    // table are an invalid QVariant for no format and a rate of 0 for no sample rate.
    void chips_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QVariant>("format");
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("kbps");
        QTest::addColumn<qint64>("bufferMs");
        QTest::addColumn<bool>("transcoding");
        QTest::addColumn<QStringList>("chips");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The qint64 and QVariant wrappers are needed because a value streamed into a row must
        // have exactly its column's type. 320.5 kbps rounds up to 321, and 59,000 ms is written
        // 00:59.
        QTest::newRow("blank-padded flac, rounded bit rate")
            << "en" << QVariant(" flac ") << 44100 << 320.5 << qint64(59'000) << false
            << QStringList{"FLAC", "44.1 kHz", "321 kbps", "Cache 00:59", "Direct play"};
        QTest::newRow("missing format in English, transcoding")
            << "en" << QVariant() << 0 << 0.0 << qint64(0) << true << QStringList{"UNKNOWN", "Transcoding"};
        // A format of spaces only counts as missing, and a negative bit rate gets no chip. At
        // 3,600,000 ms the hour appears, without a leading zero.
        QTest::newRow("blank format in Chinese")
            << "zh" << QVariant("  ") << 48000 << -3.0 << qint64(3'600'000) << false
            << QStringList{"未知", "48 kHz", "缓存 1:00:00", "直接播放"};
        // 400,000,000 ms would be 111:06:40, past the largest time the chip shows, so it stops at
        // 99:59:59. NaN drops the bit rate chip, as zero and negative rates do.
        QTest::newRow("NaN bit rate, buffer clamped")
            << "en" << QVariant("mp3") << 0 << nan << qint64(400'000'000) << false
            << QStringList{"MP3", "Cache 99:59:59", "Direct play"};
    }
    void chips() {
        QFETCH(QString, locale);
        QFETCH(QVariant, format);
        QFETCH(int, rate);
        QFETCH(double, kbps);
        QFETCH(qint64, bufferMs);
        QFETCH(bool, transcoding);
        QFETCH(QStringList, chips);
        AppLocalizations::setActiveLocaleName(locale);
        PlaybackInfoChipInput input;
        // Only a valid variant is copied, so a blank format still reaches the function as a blank
        // string and is tested apart from a missing one.
        if (format.isValid()) input.audioFormat = format.toString();
        if (rate != 0) input.sampleRateHz = rate;
        input.bitrateKbps = kbps;
        input.buffer = std::chrono::milliseconds(bufferMs);
        input.isTranscoding = transcoding;
        QCOMPARE(playbackInfoChipTexts(input), chips);
    }

    // One input is changed step by step: no device name, a name, then an empty name, which must
    // fall back to the general label just as a missing one does.
    void speakerChipComesFirst() {
        PlaybackInfoChipInput input{.audioFormat = QStringLiteral("aac"), .xiaoAiActive = true};
        QCOMPARE(playbackInfoChipTexts(input).first(), QStringLiteral("XiaoAi Speaker"));
        input.xiaoAiDeviceName = QStringLiteral("Kitchen");
        QCOMPARE(playbackInfoChipTexts(input).first(), QStringLiteral("XiaoAi: Kitchen"));
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        input.xiaoAiDeviceName = QString();
        QCOMPARE(playbackInfoChipTexts(input).first(), QStringLiteral("小爱音箱"));
    }

    // The leading unit is not padded but those after it are: 59 s is "0:59", and with an hour
    // present two minutes become "02".
    void remaining() {
        QCOMPARE(formatSleepTimerRemaining(59s), QStringLiteral("0:59"));
        QCOMPARE(formatSleepTimerRemaining(30min), QStringLiteral("30:00"));
        QCOMPARE(formatSleepTimerRemaining(1h + 2min + 3s), QStringLiteral("1:02:03"));
    }

    void endTimeHint_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("hint");
        // 61 s of lead rounds up to two minutes.
        QTest::newRow("61 s") << "en" << "2026-03-01T21:58:59" << QTime(22, 0) << "Will stop at 22:00 (in ~2m)";
        QTest::newRow("exactly 2 h") << "en" << "2026-03-01T20:00:00" << QTime(22, 0) << "Will stop at 22:00 (in ~2h )";
        QTest::newRow("2 h 5 min") << "en" << "2026-03-01T19:55:00" << QTime(22, 0) << "Will stop at 22:00 (in ~2h 5m)";
        // At 22:00:30 the chosen 22:00 has already passed, so the next one is 23 h 59 min 30 s
        // away. That rounds up to 1440 minutes, shown as 24 hours, and the day is named.
        QTest::newRow("current minute is tomorrow")
            << "en" << "2026-03-01T22:00:30" << QTime(22, 0) << "Will stop at tomorrow 22:00 (in ~24h )";
        QTest::newRow("Chinese, tomorrow")
            << "zh" << "2026-03-01T23:50:00" << QTime(0, 5) << "将于 次日 00:05 停止播放（约 15 分钟后）";
        QTest::newRow("Chinese, hours and minutes")
            << "zh" << "2026-03-01T08:00:00" << QTime(9, 30) << "将于 09:30 停止播放（约 1 小时 30 分钟后）";
    }
    void endTimeHint() {
        QFETCH(QString, locale);
        QFETCH(QString, now);
        QFETCH(QTime, time);
        QFETCH(QString, hint);
        AppLocalizations::setActiveLocaleName(locale);
        // The current time is passed in, so the result does not depend on when the test runs.
        QCOMPARE(sleepTimerEndTimeHint(time, QDateTime::fromString(now, Qt::ISODate)), hint);
    }

    // The end lies strictly after now: picking the very minute that has just begun means a full
    // day, not zero seconds. 22:01 is 60 s ahead, and 06:00 falls on the next date.
    void nextEndAtIsWithinADay() {
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T22:00:00"), Qt::ISODate);
        QCOMPARE(nextSleepTimerEndAt(QTime(22, 0), now), now.addDays(1));
        QCOMPARE(nextSleepTimerEndAt(QTime(22, 1), now), now.addSecs(60));
        QCOMPARE(nextSleepTimerEndAt(QTime(6, 0), now), QDateTime(QDate(2026, 3, 2), QTime(6, 0)));
    }

    // The extension is trimmed, loses its leading dot and is upper-cased before it is judged, so "
    // .AIFF " reads as AIFF. If nothing remains, as with ".", the title is the one for no
    // extension.
    void sourceRowTitle_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QVariant>("extension");
        QTest::addColumn<QString>("title");
        QTest::newRow("flac") << "zh" << QVariant("flac") << "FLAC 无损源码";
        QTest::newRow("dotted, padded, upper") << "zh" << QVariant(" .AIFF ") << "AIFF 无损源码";
        QTest::newRow("mp3") << "zh" << QVariant("mp3") << "MP3 原始音质";
        QTest::newRow("none") << "zh" << QVariant() << "源码直通";
        QTest::newRow("only a dot") << "zh" << QVariant(".") << "源码直通";
        QTest::newRow("flac, English") << "en" << QVariant("flac") << "FLAC lossless source";
        QTest::newRow("mp3, English") << "en" << QVariant("mp3") << "MP3 original quality";
        QTest::newRow("none, English") << "en" << QVariant() << "Original";
    }
    void sourceRowTitle() {
        QFETCH(QString, locale);
        QFETCH(QVariant, extension);
        QFETCH(QString, title);
        AppLocalizations::setActiveLocaleName(locale);
        const auto ext = extension.isValid() ? std::optional<QString>(extension.toString()) : std::nullopt;
        QCOMPARE(qualitySourceRowTitle(ext), title);
    }

    // The keys must come in exactly this order. The presets are fetched again after the switch to
    // English, so the check holds whether the list or title() picks the language.
    void presetsInOrder() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        QStringList keys, titles;
        for (const auto &preset : qualityPresets()) {
            keys << preset.key();
            titles << preset.title();
        }
        QCOMPARE(keys, QStringList({"quality-mp3-320k", "quality-aac-256k", "quality-opus-160k", "quality-wav-192k"}));
        QCOMPARE(titles.first(), QStringLiteral("MP3 · 320 kbps"));
        QCOMPARE(titles.last(), QStringLiteral("PCM · 24 bit 无压缩"));
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        QCOMPARE(qualityPresets().last().title(), QStringLiteral("PCM · 24 bit uncompressed"));
    }

    // The settings build up from step to step. lanStrategy counts only when the second argument is
    // true, while enabled is enough when it is false. forceDirect is set last, with both others
    // still on, to show that it overrides them.
    void transcodingInEffect() {
        PlaybackTranscodingSettings s;
        QVERIFY(!isTranscodingInEffect(s, false));
        s.lanStrategy = PlaybackStrategy::transcode;
        QVERIFY(isTranscodingInEffect(s, true));
        QVERIFY(!isTranscodingInEffect(s, false));
        s.enabled = true;
        QVERIFY(isTranscodingInEffect(s, false));
        s.forceDirect = true;
        QVERIFY(!isTranscodingInEffect(s, true));
    }

    void artworkUrls() {
        // buildArtworkUrl takes no token argument; the one set here has to turn up in the
        // access_token query item below.
        MediaAccessToken::setMediaToken(QStringLiteral("media-tok"));
        const QString url = buildArtworkUrl(QStringLiteral("http://127.0.0.1:4533"), QStringLiteral("a/b"));
        const QUrl parsed(url);
        // An id with "/" stays one path segment.
        QCOMPARE(parsed.path(QUrl::FullyEncoded), QStringLiteral("/api/v1/tracks/a%2Fb/artwork"));
        QCOMPARE(QUrlQuery(parsed).queryItemValue(QStringLiteral("access_token")), QStringLiteral("media-tok"));
        // No server: the placeholder host.
        QVERIFY(buildArtworkUrl(QString(), QStringLiteral("t1")).startsWith(QLatin1String(kUnconfiguredServerPlaceholder)));

        const QString sized = QStringLiteral("http://h/api/v1/tracks/t/artwork?size=64&access_token=tok");
        // A size of 0 asks for no variant, so the URL comes back unchanged.
        QCOMPARE(artworkVariantUrl(sized, 0), sized);
        const QUrlQuery q(QUrl(artworkVariantUrl(sized, 256)));
        QCOMPARE(q.queryItemValue(QStringLiteral("size")), QStringLiteral("256"));
        // The old size=64 must be replaced, not joined by a second size item; the token beside it
        // has to survive the rewrite.
        QCOMPARE(q.allQueryItemValues(QStringLiteral("size")).size(), 1);
        QCOMPARE(q.queryItemValue(QStringLiteral("access_token")), QStringLiteral("tok"));
        // "%zz" is not a valid percent escape. Such a URL is returned character for character,
        // with no size added and its space left unencoded.
        QCOMPARE(artworkVariantUrl(QStringLiteral("http://h/a b%zz"), 128), QStringLiteral("http://h/a b%zz"));
    }
};

// The class is defined in a .cpp, so the meta-object code that Q_OBJECT asks for comes from the
// .moc include below, which must stay after the class.
MORAVINE_TEST_CORE_MAIN(PlayerDisplayFormatTest)
#include "tst_player_display_format.moc"
