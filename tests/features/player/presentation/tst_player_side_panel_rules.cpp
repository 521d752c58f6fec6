// The arithmetic of the player's side panels: the spectrum verdict (its nine
// rules with the codec sets), the spectrogram URL and width buckets, the
// reason read from a failed reply, the ribbon's bar smoothing, band windows,
// typical level, gain and centroid; the information panel's value lines and
// its picks of recommendations and same-album tracks; the sideways scroll of
// compact lyric rows.

#include "core/network/api_error.h"
#include "l10n/app_localizations.h"
#include "core/network/media_access_token.h"
#include "features/player/domain/spectrum_verdict.h"
#include "features/player/domain/visualizer_ribbon.h"
#include "features/player/presentation/player_info_panel_model.h"
#include "features/lyrics/presentation/auto_scrolling_lyrics.h"

#include <QtTest>

using namespace moravine;
using namespace std::chrono_literals;

namespace {

// Builds the smallest data with a usable frequency scale: one frame of two bands, so `frames`
// holds exactly frameCount × bands = 2 levels. The sample rate is the part the verdict rows vary;
// half of it is the full band they measure against, 22050 Hz for 44100.
TrackVisualizer scale(int sampleRate) {
    TrackVisualizer v;
    v.fps = 20;
    v.bands = 2;
    v.frameCount = 1;
    v.sampleRate = sampleRate;
    v.bandHz = {100, 1000};
    v.frames = {0.5, 0.5};
    return v;
}

// A null string leaves `extension` unset, while an empty or blank one is stored as it is. The two
// cases reach the code under test differently, so rows that mean "no extension at all" must pass
// `QString()` and not `""`.
Track fileWith(const QString &extension) {
    Track t(QStringLiteral("t1"), QStringLiteral("Song"));
    if (!extension.isNull()) t.extension = extension;
    return t;
}

// Frame-major levels: `levelOf(frame, band)`.
TrackVisualizer series(int frames, int bands, const std::function<double(int, int)> &levelOf) {
    // The frame loop is the outer one, so the level of band b in frame f lands at index f × bands
    // + b. Swapping the loops would transpose the data, and the expected values of the resolve and
    // window tests would no longer hold.
    TrackVisualizer v;
    v.fps = 20;
    v.bands = bands;
    v.frameCount = frames;
    v.sampleRate = 44100;
    // Band frequencies rise in steps of 100 Hz from 100, one for each band, so `bandHz` and
    // `bands` agree in length.
    for (int b = 0; b < bands; ++b) v.bandHz.append(100.0 * (b + 1));
    for (int f = 0; f < frames; ++f)
        for (int b = 0; b < bands; ++b) v.frames.append(levelOf(f, b));
    return v;
}

}  // namespace

// Qt Test calls the private slots in order of declaration and runs a slot once for each row of its
// `_data` partner. The locale is set once for the whole run, whereas the media token is put back
// before every test function and row.
class TestPlayerSidePanelRules : public QObject {
    Q_OBJECT

private slots:
    // The verdicts are checked in the Chinese catalogue.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    // The token is static state that outlives a test. `spectrogramUrls` sets it and does not clear
    // it, and its first comparison expects a URL without one, so the reset has to come before each
    // test.
    void init() { MediaAccessToken::setMediaToken(std::nullopt); }

    // The number that opens a row name is the rule it aims at. Rows of one rule share a cutoff and
    // vary the extension, which shows how the codec kind alone changes severity and wording. The
    // detail column holds just a fragment of the longer text.
    void verdictRules_data() {
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("cutoff");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("severity");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("detailPart");
        // The cutoff of 20000 would otherwise lead to a bitrate verdict. Expecting the complaint
        // about the scale shows that a missing scale is decided before the cutoff is looked at.
        QTest::newRow("1 no scale") << 0 << 20000 << "flac" << 1 << "缺少频率刻度" << "升级服务端即可";
        QTest::newRow("2 nothing measurable") << 44100 << 0 << "flac" << 1 << "测不出频率上限" << "可测阈值";
        QTest::newRow("3 hi-res upsampled from CD") << 96000 << 22000 << "flac" << 2 << "只到 22.0 kHz，疑似 CD 升频"
                                                    << "文件标称 96.0 kHz 采样率，但能量只铺到 22.0 kHz";
        // The empty string is set as the extension here, and it must count as an unknown format,
        // not as a lossy one. The result stays at severity 1, since neither lossless nor lossy can
        // be claimed.
        QTest::newRow("4 hi-res, unknown format") << 96000 << 40000 << "" << 1 << "超过 CD 上限，格式未知" << "读不到文件格式";
        QTest::newRow("4 hi-res, m4a counts as lossy") << 96000 << 40000 << "m4a" << 1 << "超过 CD 上限，但格式有损"
                                                       << "但 M4A 是有损格式";
        // The percentage is taken against 22050 Hz, the limit of a 44100 Hz CD: 40000 / 22050 =
        // 1.814, shown as 181%.
        QTest::newRow("4 true hi-res lossless") << 96000 << 40000 << "flac" << 0 << "真 hi-res，40.0 kHz，无损"
                                                << "是 CD 上限的 181%";
        // An extension outside both codec sets is treated like an absent one. The cutoff of 21800
        // is 98.9% of 22050 and counts as full band, though it does not reach the limit itself.
        QTest::newRow("5 full band, unknown") << 44100 << 21800 << "xyz" << 1 << "铺满 21.8 kHz，格式未知" << "满带宽 22.1 kHz";
        QTest::newRow("5 full band, lossy") << 44100 << 21800 << "mp3" << 1 << "铺满，但格式有损" << "但 MP3 本身就是有损格式";
        QTest::newRow("5 full band, lossless, odd spelling") << 44100 << 21800 << " .Flac " << 0 << "铺满 21.8 kHz，无损"
                                                             << "配合 FLAC 格式";
        // The same 19.8 kHz cutoff is explained in two ways. For a lossy file the encoder accounts
        // for it; for the lossless extension in the next row it may point to a transcode or to a
        // recording without higher content. Severity is 1 in both. The share is 19800 / 22050 =
        // 89.8%, shown as 90%.
        QTest::newRow("6 320k lossy") << 44100 << 19800 << "mp3" << 1 << "到 19.8 kHz 就断了，约 320k"
                                      << "MP3 是有损格式，这个截断基本就是编码造成的。";
        QTest::newRow("6 320k, maybe the recording") << 44100 << 19800 << "wav" << 1 << "到 19.8 kHz 就断了，约 320k"
                                                     << "（满带宽 22.1 kHz 的 90%）——属于 320k 级有损转码的典型截断；也可能原始录音本身就没有更高频。";
        // From here down the cutoff is too low for the 320k explanation, and a FLAC file rises to
        // severity 2. The three rows step through 16.5, 15.5 and 14.9 kHz, one for each lower
        // bitrate class.
        QTest::newRow("7 200-320k") << 44100 << 16500 << "flac" << 2 << "断在 16.5 kHz，约 200~320k" << "200~320k 级有损编码";
        QTest::newRow("8 128-192k") << 44100 << 15500 << "flac" << 2 << "断在 15.5 kHz，约 128~192k" << "128~192k";
        QTest::newRow("9 low bitrate") << 44100 << 14900 << "flac" << 2 << "只到 14.9 kHz，低码率" << "低码率有损，或被二次压缩过。";
        // With a null extension the codec kind is unknown, and the 19.8 kHz cutoff gets the open
        // explanation that a lossless file gets, not the one that blames the encoder.
        QTest::newRow("9 no extension says this file") << 44100 << 19800 << QString() << 1 << "到 19.8 kHz 就断了，约 320k"
                                                       << "也可能原始录音";
    }

    void verdictRules() {
        QFETCH(int, sampleRate);
        QFETCH(int, cutoff);
        QFETCH(QString, extension);
        QFETCH(int, severity);
        QFETCH(QString, summary);
        QFETCH(QString, detailPart);
        TrackVisualizer v = scale(sampleRate);
        // A sample rate of 0 stands for data without a scale, so the band frequencies and the band
        // count go too. Otherwise the bands at 100 and 1000 Hz would still describe one.
        if (sampleRate == 0) v.bandHz.clear(), v.bands = 0;
        const SpectrumVerdict verdict = spectrumVerdictFor(v, cutoff, fileWith(extension));
        QCOMPARE(verdict.severity, severity);
        QCOMPARE(verdict.summary, summary);
        // The detail is matched by fragment, so the text around it may change without breaking the
        // row. On failure the whole detail is printed, because the comparison alone would not show
        // it.
        QVERIFY2(verdict.detail.contains(detailPart), qPrintable(verdict.detail));
    }

    // Kind and label have to normalise the extension alike: spaces trimmed, leading dot dropped,
    // case ignored. Null and blank extensions both fall back to a generic label, so a sentence
    // built from it still has a subject. That label comes from the Chinese catalogue chosen in
    // `initTestCase`.
    void codecKindsAndLabels() {
        QCOMPARE(spectrumCodecKindOf(fileWith(QStringLiteral(".Flac "))), SpectrumCodecKind::lossless);
        QCOMPARE(spectrumExtensionLabel(fileWith(QStringLiteral(".Flac "))), QStringLiteral("FLAC"));
        QCOMPARE(spectrumCodecKindOf(fileWith(QStringLiteral("m4b"))), SpectrumCodecKind::lossy);
        QCOMPARE(spectrumCodecKindOf(fileWith(QString())), SpectrumCodecKind::unknown);
        QCOMPARE(spectrumExtensionLabel(fileWith(QString())), QStringLiteral("这个文件"));
        QCOMPARE(spectrumExtensionLabel(fileWith(QStringLiteral("  "))), QStringLiteral("这个文件"));
    }

    // A width is rounded to a whole pixel first and then raised to the next bucket, so 640 gives
    // 900. Comparing the raw 600.4 would wrongly go up to 900 as well. Widths above the largest
    // bucket are held at 2400.
    void widthBuckets_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("bucket");
        QTest::newRow("640") << 640.0 << 900;
        QTest::newRow("600 exactly") << 600.0 << 600;
        QTest::newRow("600.4 rounds to 600") << 600.4 << 600;
        QTest::newRow("1201") << 1201.0 << 1800;
        QTest::newRow("3000") << 3000.0 << 2400;
    }
    void widthBuckets() {
        QFETCH(double, width);
        QFETCH(int, bucket);
        QCOMPARE(spectrogramWidthBucket(width), bucket);
    }

    void spectrogramUrls() {
        // Both trailing slashes of the base are dropped before the path is joined. The id is
        // encoded as one path segment, so its slash becomes %2F and does not split the path, and
        // its space becomes %20.
        QCOMPARE(spectrogramUrl(QStringLiteral("http://127.0.0.1:9000//"), QStringLiteral("a/b c"), 900),
                 QStringLiteral("http://127.0.0.1:9000/api/v1/tracks/a%2Fb%20c/spectrogram?width=900"));
        // From here on the token is expected as a further query item after the width. It stays set
        // until the next `init`.
        MediaAccessToken::setMediaToken(QStringLiteral("tok"));
        QCOMPARE(spectrogramUrl(QStringLiteral("http://h"), QStringLiteral("7"), 600),
                 QStringLiteral("http://h/api/v1/tracks/7/spectrogram?width=600&access_token=tok"));
        // Not a URL: used as it is, without width or token.
        QCOMPARE(spectrogramUrl(QStringLiteral("no base"), QStringLiteral("7"), 600),
                 QStringLiteral("no base/api/v1/tracks/7/spectrogram"));
    }

    // A reason comes from a JSON object whose `error` text is not blank, or from a body that is
    // not JSON at all; both are trimmed. Any other valid JSON in these rows gives no reason, so
    // raw values such as 404 or [1] are not shown as an explanation.
    void failureReasons_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("asText");
        QTest::addColumn<QString>("reason");  // null: none
        QTest::newRow("json error") << QByteArray(R"({"error": "  audio missing "})") << false << "audio missing";
        QTest::newRow("json blank error") << QByteArray(R"({"error": "  "})") << false << QString();
        QTest::newRow("json other member") << QByteArray(R"({"message": "x"})") << false << QString();
        QTest::newRow("bytes of plain text") << QByteArray(" plain words\n") << false << "plain words";
        // The byte 0xFF cannot occur in UTF-8. The row uses the byte path because
        // `QString::fromUtf8` would replace the byte with U+FFFD and so hide the decoding failure.
        QTest::newRow("bytes bad utf-8") << QByteArray("{\"error\": \"\xff\"}") << false << QString();
        QTest::newRow("text not json") << QByteArray("  plain words ") << true << "plain words";
        QTest::newRow("text empty") << QByteArray("   ") << true << QString();
        QTest::newRow("text json array") << QByteArray("[1]") << true << QString();
        QTest::newRow("json string") << QByteArray(R"("just a string")") << false << QString();
        QTest::newRow("text json string") << QByteArray(R"( "just a string" )") << true << QString();
        QTest::newRow("json number") << QByteArray("404") << false << QString();
        QTest::newRow("json null") << QByteArray("null") << true << QString();
        QTest::newRow("text with a comma") << QByteArray("no audio, sorry") << true << "no audio, sorry";
        // This would be valid JSON inside brackets but is not one JSON value. A reader that wraps
        // the text in an array to accept bare values must still take this body as plain text.
        QTest::newRow("text of two numbers") << QByteArray("1, 2") << true << "1, 2";
    }
    void failureReasons() {
        QFETCH(QByteArray, body);
        QFETCH(bool, asText);
        QFETCH(QString, reason);
        const auto got = asText ? spectrumErrorMessageFromText(QString::fromUtf8(body)) : spectrumErrorMessageFromBytes(body);
        // A null expected string means no reason, so presence is compared first. The value is then
        // read only when there is one, which keeps the dereference valid.
        QCOMPARE(got.has_value(), !reason.isNull());
        if (got) QCOMPARE(*got, reason);
    }

    void axisAndLabels() {
        QCOMPARE(spectrumFormatPosition(0ms), QStringLiteral("0:00"));
        // The part below a second is cut off, not rounded: 187.9 s shows as 3:07 and not 3:08.
        // Minutes are not carried into hours either, so 3700 s in the next line is 61:40.
        QCOMPARE(spectrumFormatPosition(187'900ms), QStringLiteral("3:07"));
        QCOMPARE(spectrumFormatPosition(3'700'000ms), QStringLiteral("61:40"));
        QCOMPARE(spectrumShortHz(950), QStringLiteral("950"));
        QCOMPARE(spectrumShortHz(16'400), QStringLiteral("16k"));
        QCOMPARE(spectrumTickLabel(100), QStringLiteral("100"));
        QCOMPARE(spectrumTickLabel(4000), QStringLiteral("4k"));
        QCOMPARE(spectrumAxisPosition(20, 20, 22050), 0.0);
        QCOMPARE(spectrumAxisPosition(22050, 20, 22050), 1.0);
        // The axis is logarithmic, so its middle is the geometric mean of the ends: √(20 × 22050)
        // ≈ 664 Hz. A linear axis would put that frequency near 0.03.
        QVERIFY(qAbs(spectrumAxisPosition(std::sqrt(20.0 * 22050), 20, 22050) - 0.5) < 1e-9);
        // Reversed limits and a frequency of 0 have no usable logarithmic position. Both give the
        // left end, so no NaN or infinity reaches the drawing.
        QCOMPARE(spectrumAxisPosition(1000, 22050, 20), 0.0);
        QCOMPARE(spectrumAxisPosition(0, 20, 22050), 0.0);
    }

    void failureTexts() {
        const auto error = [](const QString &message) { return std::make_exception_ptr(ApiError(message, 503)); };
        QCOMPARE(spectrumVisualizerErrorText(error(QStringLiteral("  "))), QStringLiteral("服务端没有说明原因"));
        QCOMPARE(spectrumVisualizerErrorText(error(QStringLiteral("visualizer unavailable"))),
                 QStringLiteral("服务端版本较旧，升级后能看到具体原因"));
        QCOMPARE(spectrumVisualizerErrorText(error(QStringLiteral(" decode failed "))), QStringLiteral("decode failed"));
        QCOMPARE(visualizerFailureText(error(QString())), QStringLiteral("频谱取不到（服务端没有说明原因）"));
        QCOMPARE(visualizerFailureText(error(QStringLiteral("visualizer unavailable"))),
                 QStringLiteral("频谱取不到（服务端版本较旧，升级后能看到具体原因）"));
    }

    void downsampling() {
        // With 48 levels for 36 bars, each bar spans 4/3 of a level, and bar i covers the levels
        // from floor(i × 4/3) up to, but not including, floor((i + 1) × 4/3). Bars 0 and 1
        // therefore take one level each and bar 2 takes two. The raised levels 3 and 46 show that
        // the maximum is used, not the mean.
        QList<double> levels;
        for (int i = 0; i < 48; ++i) levels.append(i / 100.0);
        levels[3] = 0.9;
        levels[46] = 1.7;
        const QList<double> bars = VisualizerBarSmoother::downsample(levels);
        QCOMPARE(bars.size(), 36);
        QCOMPARE(bars[0], 0.0);
        QCOMPARE(bars[1], 0.01);
        QCOMPARE(bars[2], 0.9);   // larger of levels 2 and 3
        QCOMPARE(bars[35], 1.0);  // larger of levels 46 and 47, clamped
        // Fewer levels than bars are not stretched: two levels stay two bars, and the negative one
        // is clamped to 0.
        QCOMPARE(VisualizerBarSmoother::downsample({-0.2, 0.4}), (QList<double>{0.0, 0.4}));
        QVERIFY(VisualizerBarSmoother::downsample({}).isEmpty());
    }

    // Each update closes the gap to the new level by 1 − exp(−step / τ), with τ = 0.035 s when
    // rising and 0.16 s when falling. After 35 ms a rise from 0 reaches 0.632, while a fall from 1
    // still stands at 0.804. Steps are capped at 0.25 s.
    void smoothing_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("expected");
        QTest::newRow("rise over 35 ms") << 0.0 << 1.0 << 0.035 << 1 - std::exp(-1.0);
        QTest::newRow("fall over 35 ms") << 1.0 << 0.0 << 0.035 << std::exp(-0.035 / 0.16);
        QTest::newRow("0.4 s is taken as 0.25 s") << 0.0 << 1.0 << 0.4 << 1 - std::exp(-0.25 / 0.035);
        QTest::newRow("fall capped at 0.25 s") << 1.0 << 0.0 << 0.4 << std::exp(-0.25 / 0.16);
        QTest::newRow("no step, no move") << 0.3 << 0.9 << 0.0 << 0.3;
        // A NaN step would turn the exponential, and with it every later bar, into NaN. It has to
        // count as no time passed.
        QTest::newRow("NaN step, no move") << 0.3 << 0.9 << std::nan("") << 0.3;
    }
    void smoothing() {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, step);
        QFETCH(double, expected);
        VisualizerBarSmoother smoother;
        // The first update after a reset takes the input whatever the step.
        QCOMPARE(smoother.update({from, 0.5}, 3.0), (QList<double>{from, 0.5}));
        // The second bar gets the same level twice, so it must stay at 0.5 whatever the step. This
        // shows that the bars are smoothed independently of each other.
        const QList<double> bars = smoother.update({to, 0.5}, step);
        QVERIFY2(qAbs(bars[0] - expected) < 1e-9, qPrintable(QString::number(bars[0])));
        QCOMPARE(bars[1], 0.5);
        // A new input length starts afresh.
        QCOMPARE(smoother.update({0.2, 0.2, 0.2}, 0.1), (QList<double>{0.2, 0.2, 0.2}));
    }

    void resolveInterpolatesAndResetsOnJumps() {
        // Each level is a tenth of its frame number, so an expected bar can be read straight from
        // the position: 250 ms at 10 frames per second is frame 2.5 and level 0.25.
        TrackVisualizer v = series(10, 2, [](int f, int) { return f / 10.0; });
        v.fps = 10;  // 100 ms frames
        RibbonMotion motion;
        // Halfway between frames 2 and 3; the first frame is unsmoothed.
        QList<double> bars = ribbonResolveValues(v, motion, 250ms, true);
        QVERIFY(qAbs(bars[0] - 0.25) < 1e-9);
        // 35 ms later: smoothed toward the new level.
        bars = ribbonResolveValues(v, motion, 285ms, true);
        // The target at 285 ms is 0.285. With the rise constant of 35 ms the bar covers about 63%
        // of the gap and ends near 0.272, strictly between the two bounds.
        QVERIFY(bars[0] > 0.25 && bars[0] < 0.285);
        // Paused: the bars stand still.
        const double held = bars[0];
        bars = ribbonResolveValues(v, motion, 400ms, false);
        QCOMPARE(bars[0], held);
        // An advance of 0.6 s shows the new levels unsmoothed.
        bars = ribbonResolveValues(v, motion, 1000ms, true);
        // Position 1000 ms points at frame 10 while the last is frame 9, so the level is held at
        // 0.9. Smoothing, even over the capped 0.25 s, would leave the bar near 0.8995, which the
        // exact comparison rejects.
        QCOMPARE(bars[0], 0.9);
        // Past the frames the last frame is held; a frame the list lacks is empty.
        TrackVisualizer shortData = v;
        shortData.frames.resize(4);  // frames 0 and 1 only, though 10 are announced
        RibbonMotion other;
        // Position 900 ms asks for frame 9, whose levels would begin at index 18 of a list of 4.
        // The result must be empty, not a read beyond the end.
        QVERIFY(ribbonResolveValues(shortData, other, 900ms, true).isEmpty());
    }

    void gainAndCentroid() {
        RibbonMotion motion;
        // Silent bars have no centre of weight, so the centroid keeps its middle value. The gain
        // moves 28% of the way from 1.0 to 0.55 in one update, which gives 0.874.
        ribbonUpdateGainAndCentroid(motion, QList<double>(36, 0.0), 0.2, true);
        QCOMPARE(motion.centroid, 0.5);
        QCOMPARE(motion.gain, 1.0 + (0.55 - 1.0) * 0.28);
        RibbonMotion right;
        QList<double> bars(36, 0.0);
        // All weight on the last bar puts the target centroid at 1.0, and one update covers a
        // tenth of the distance, giving 0.55. With a typical level of 0 there is nothing to relate
        // the loudness to, and the gain stays at 1.
        bars[35] = 1.0;
        ribbonUpdateGainAndCentroid(right, bars, 0.0, false);
        QCOMPARE(right.centroid, 0.5 + 0.5 * 0.1);
        QCOMPARE(right.gain, 1.0);
        // One band: no division by zero, the centre stays in the middle.
        RibbonMotion single;
        ribbonUpdateGainAndCentroid(single, {0.8}, 0.4, true);
        QCOMPARE(single.centroid, 0.5);
        // A lone bar has index 0 and a highest index of 0, so the relative position behind the
        // centroid would be 0 / 0 without a special case.
        QVERIFY(std::isfinite(single.gain));
    }

    void bandWindows() {
        // 70 frames: samples at frames 0, 23, 46, 69 (4 per band); band 0
        // rises with the frame, band 1 is flat, band 2 nearly flat.
        const TrackVisualizer v = series(70, 3, [](int f, int b) {
            // Band 2 does change, from 0.3 to 0.3069 over the 70 frames, but too little to be
            // stretched. It gets the same 0 to 0.25 window as the constant band, so tiny
            // variations are not blown up to full height.
            return b == 0 ? f / 100.0 : b == 1 ? 0.2 : 0.3 + f / 10000.0;
        });
        const RibbonWindows w = ribbonBandWindows(v);
        QCOMPARE(w.floors.size(), 3);
        QCOMPARE(w.floors[0], 0.0);   // index round(3 × 0.05) = 0
        QCOMPARE(w.ceilings[0], 0.69);  // index round(3 × 0.95) = 3
        QCOMPARE(w.floors[1], 0.0);
        QCOMPARE(w.ceilings[1], 0.25);  // flat band
        QCOMPARE(w.ceilings[2], 0.25);
        // At most 69 frames: three samples per band, every window 0..1.
        const RibbonWindows few = ribbonBandWindows(series(69, 2, [](int f, int) { return f / 100.0; }));
        // A stride of 69 / 3 = 23 samples frames 0, 23 and 46 only. One frame more, as in the case
        // above, adds frame 69 and with it the fourth sample that percentiles need.
        QCOMPARE(few.floors, (QList<double>{0.0, 0.0}));
        QCOMPARE(few.ceilings, (QList<double>{1.0, 1.0}));
        // No data: one window 0..1.
        QCOMPARE(ribbonBandWindows(TrackVisualizer()).ceilings, QList<double>{1.0});
        // Typical level: upper median of the sampled frame means.
        QCOMPARE(ribbonTypicalLevel(series(70, 1, [](int f, int) { return f / 100.0; })), 0.46);
        // The four frame means used above are 0, 0.23, 0.46 and 0.69, where the upper of the two
        // middle values is 0.46. Without frames there is no middle value, and 0 is returned.
        QCOMPARE(ribbonTypicalLevel(TrackVisualizer()), 0.0);
    }

    void barShape() {
        // The first list holds the floors and the second the ceilings, so band 0 has the window
        // [0.2, 0.2] and band 1 [0, 0.5]. A level is placed within its window and raised to the
        // power 0.8: 0.25 in band 1 is halfway and gives 0.574. A gain of 1.3 cannot push a full
        // bar above 1.
        RibbonWindows w{{0.2, 0.0}, {0.2, 0.5}};
        QCOMPARE(ribbonShape(w, 0, 0.9, 1.0), 0.0);  // a window [0.2, 0.2] draws nothing
        QCOMPARE(ribbonShape(w, 1, 0.5, 1.0), 1.0);
        QVERIFY(qAbs(ribbonShape(w, 1, 0.25, 1.0) - std::pow(0.5, 0.8)) < 1e-12);
        QCOMPARE(ribbonShape(w, 1, 0.5, 1.3), 1.0);
        QCOMPARE(ribbonShape(w, 5, 0.5, 1.0), std::pow(0.5, 0.8));  // no window: 0..1
    }

    // Sizes count in units of 1024 and carry one decimal below ten: 3565158 bytes is 3.4 MB, while
    // exactly ten is written without one. GB is the largest unit. Durations keep counting minutes
    // past the hour, and 0 is treated as unknown. The format line joins whichever parts exist and
    // falls back to a dash.
    void infoValueLines_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("format");
        QTest::newRow("typical") << 187 << qint64(3'565'158) << "flac" << 44100 << "3:07" << "3.4 MB" << "FLAC · 44.1 kHz";
        QTest::newRow("an hour and a quarter") << 4500 << qint64(14'680'064) << " mp3 " << 48000 << "75:00" << "14 MB" << "MP3 · 48 kHz";
        QTest::newRow("edges") << 3599 << qint64(1023) << "" << 96000 << "59:59" << "1023 B" << "96 kHz";
        QTest::newRow("halves") << 0 << qint64(1536) << "wav" << 0 << "—" << "1.5 KB" << "WAV";
        QTest::newRow("ten MiB") << -1 << qint64(10'485'760) << "" << 0 << "—" << "10 MB" << "—";
        // The first factor is a `qint64`, so the whole product is computed in 64 bits. With plain
        // ints it would overflow.
        QTest::newRow("two TiB") << 1 << qint64(2) * 1024 * 1024 * 1024 * 1024 << "" << 0 << "0:01" << "2048 GB" << "—";
        QTest::newRow("no size") << 61 << qint64(0) << "" << 0 << "1:01" << "—" << "—";
    }
    void infoValueLines() {
        QFETCH(int, seconds);
        QFETCH(qint64, bytes);
        QFETCH(QString, extension);
        QFETCH(int, rate);
        Track t(QStringLiteral("t"), QStringLiteral("x"));
        // A negative value in the table means that the duration is left unset, which differs from
        // the stored 0 of another row. Both must show a dash.
        if (seconds >= 0) t.durationSeconds = seconds;
        t.sizeBytes = bytes;
        t.extension = extension;
        t.sampleRateHz = rate;
        // `QTEST` fetches the expected value from the named column itself, which is why these
        // three columns have no `QFETCH` above.
        QTEST(PlayerInfoPanelModel::durationLine(t), "duration");
        QTEST(PlayerInfoPanelModel::sizeLine(t), "size");
        QTEST(PlayerInfoPanelModel::formatLine(t), "format");
    }

    // A track cut from a CUE sheet carries its parent file's size: none is shown.
    void cueTrackShowsNoSize() {
        Track t(QStringLiteral("t"), QStringLiteral("x"));
        t.sizeBytes = 314'572'800;
        QCOMPARE(PlayerInfoPanelModel::sizeLine(t), QStringLiteral("300 MB"));
        t.parentPath = QStringLiteral("/music/album.flac");
        QCOMPARE(PlayerInfoPanelModel::sizeLine(t), QStringLiteral("—"));
        // The parent path is cleared so that the CUE offset is the sole mark left. Either of the
        // two must be enough to hide the size.
        t.parentPath.reset();
        t.cueOffsetMs = 180'000;
        QCOMPARE(PlayerInfoPanelModel::sizeLine(t), QStringLiteral("—"));
    }

    void infoPaths() {
        // The path is blank, so the storage path is taken from the id: the `local:` prefix is
        // removed and the rest trimmed. The second track has neither a path nor that prefix, so
        // its parent file is reported as the CUE path and not as its own storage path.
        Track local(QStringLiteral("local: /music/a.flac "), QStringLiteral("x"));
        local.path = QStringLiteral("  ");
        QCOMPARE(PlayerInfoPanelModel::storagePathOf(local), std::optional<QString>(QStringLiteral("/music/a.flac")));
        QVERIFY(!PlayerInfoPanelModel::cuePathOf(local));
        Track cue(QStringLiteral("7"), QStringLiteral("x"));
        cue.parentPath = QStringLiteral(" /m/album.flac ");
        QVERIFY(!PlayerInfoPanelModel::storagePathOf(cue));
        QCOMPARE(PlayerInfoPanelModel::cuePathOf(cue), std::optional<QString>(QStringLiteral("/m/album.flac")));
        QCOMPARE(PlayerInfoPanelModel::orDash(QStringLiteral("  ")), QStringLiteral("—"));
        QCOMPARE(PlayerInfoPanelModel::orDash(std::nullopt), QStringLiteral("—"));
    }

    void recommendationsPick() {
        const auto track = [](const QString &id) { return Track(id, id); };
        DiscoveryData data;
        // The first list contains the current track and a repeated "a", and "b" returns in the
        // second list. After dropping these, the picks keep list order, the first list ahead of
        // the second, and stop at six, so "g" is left out.
        data.guessYouLike = {track("cur"), track("a"), track("b"), track("a")};
        data.dailyRecommendations = {track("b"), track("c"), track("d"), track("e"), track("f"), track("g")};
        QStringList ids;
        for (const Track &t : PlayerInfoPanelModel::pickRecommendations(data, QStringLiteral("cur"))) ids << t.id;
        QCOMPARE(ids, (QStringList{"a", "b", "c", "d", "e", "f"}));
        QVERIFY(PlayerInfoPanelModel::pickRecommendations(DiscoveryData(), QStringLiteral("cur")).isEmpty());
    }

    void sameGroupPick() {
        const auto track = [](const QString &id, std::optional<QString> album, std::optional<QString> artist) {
            Track t(id, id);
            t.album = std::move(album);
            t.artist = std::move(artist);
            return t;
        };
        QList<Track> library;
        // Album names are compared without regard to case, outer spaces or repeated inner spaces,
        // and the artist plays no part: track 1 is by B and still matches. Twelve tracks share the
        // album besides the current one, which is itself left out, and the result is cut to eight.
        library << track("cur", "Blue  Hour", "A") << track("1", " blue hour", "B") << track("2", "Blue Hour ", "A")
                << track("3", "Other", "A") << track("4", std::nullopt, "A");
        for (int i = 5; i < 15; ++i) library << track(QString::number(i), "BLUE HOUR", "C");
        bool byAlbum = false;
        const QList<Track> same = PlayerInfoPanelModel::pickSameGroup(library, library.first(), &byAlbum);
        QVERIFY(byAlbum);
        QCOMPARE(same.size(), 8);
        QCOMPARE(same.first().id, QStringLiteral("1"));
        QCOMPARE(same.at(1).id, QStringLiteral("2"));
        // No album: by artist.
        const QList<Track> byArtist = PlayerInfoPanelModel::pickSameGroup(library, track("x", "  ", "a"), &byAlbum);
        // The flag is still true from the album pick, so reading false here proves that the call
        // writes it in both cases. The last call leaves the pointer out, which must be allowed.
        QVERIFY(!byAlbum);
        QCOMPARE(byArtist.size(), 4);  // cur, 2, 3, 4
        QVERIFY(PlayerInfoPanelModel::pickSameGroup(library, track("y", std::nullopt, std::nullopt)).isEmpty());
    }

    // Progress of a sung line: by the syllables found in the text, else by
    // the time within the line.
    void lyricTextProgress_data() {
        QTest::addColumn<int>("positionMs");
        QTest::addColumn<bool>("withSyllables");
        QTest::addColumn<double>("progress");
        // "hello big world" (15 units): "hello " 1000-2000, "big " 2000-3000,
        // "nope" (not in the text) 3000-3500, "world" 3500-4500.
        QTest::newRow("before the line") << 500 << true << 0.0;
        // Progress is the share of text units sung. At 2000 ms "hello " is complete, 6 of 15. At
        // 2500 ms half of the four units of "big " are added, giving 8. At 3200 ms the unmatched
        // syllable adds nothing, so the count rests at 10.
        QTest::newRow("start of a syllable") << 2000 << true << 6.0 / 15;
        QTest::newRow("half a syllable") << 2500 << true << 8.0 / 15;
        QTest::newRow("missing syllable skipped") << 3200 << true << 10.0 / 15;
        QTest::newRow("after the last") << 5000 << true << 1.0;
        QTest::newRow("by time: start") << 1000 << false << 0.0;
        QTest::newRow("by time: middle") << 3000 << false << 0.5;
        QTest::newRow("by time: after") << 9000 << false << 1.0;
    }
    void lyricTextProgress() {
        QFETCH(int, positionMs);
        QFETCH(bool, withSyllables);
        QFETCH(double, progress);
        // Lyric times are in microseconds, so 1'000'000 starts the line at 1000 ms; the syllable
        // helper multiplies its milliseconds by 1000 for the same reason. Without syllables the
        // line runs from 1000 to the 5000 ms passed below, and 3000 ms is its middle.
        LyricLine line{QStringLiteral("hello big world"), LyricDuration(1'000'000), std::nullopt};
        if (withSyllables) {
            const auto syl = [](const char *t, int from, int to) {
                return LyricSyllable{QString::fromUtf8(t), LyricDuration(from * 1000), LyricDuration(to * 1000)};
            };
            line.syllables = LyricSyllableList{syl("hello ", 1000, 2000), syl("big ", 2000, 3000), syl("nope", 3000, 3500),
                                               syl("world", 3500, 4500)};
        }
        const double got = AutoScrollingLyricsDriver::lyricsTextProgress(line, 5000ms, std::chrono::milliseconds(positionMs), false);
        QVERIFY2(qAbs(got - progress) < 1e-9, qPrintable(QString::number(got)));
        // The next line not after the line's own time: it stays at the start.
        if (!withSyllables)
            QCOMPARE(AutoScrollingLyricsDriver::lyricsTextProgress(line, 1000ms, std::chrono::milliseconds(positionMs), false), 0.0);
    }

    // The scroll follows reports, extrapolates at most 450 ms, ignores small
    // lags while playing and starts again at the left for a new line.
    void lyricScrollFollowsTheSinging() {
        AutoScrollingLyricsDriver driver;
        // Ten seconds of line, an extent of 100 and no syllables make the offset equal to the
        // position in ms divided by 100. Every expected offset below can be read back as a
        // position, for example 24.5 as 2450 ms.
        driver.setLine(LyricLineValue(LyricLine{QStringLiteral("abcdefghij"), LyricDuration(0), std::nullopt}));
        driver.setLineEndMs(10'000);
        driver.setMaxExtent(100);
        driver.setPositionMs(2000);
        QCOMPARE(driver.offset(), 20.0);
        driver.setPlaying(true);
        QVERIFY(driver.ticking());
        driver.tick(200ms);
        QCOMPARE(driver.offset(), 22.0);
        // The extrapolation counts from the report at 2000 ms and ends at 2450 ms. Ticking stops
        // there, so no frames are spent on a text that has to wait for the next report.
        driver.tick(1000ms);  // no report for a second: 450 ms worth, then it waits
        QCOMPARE(driver.offset(), 24.5);
        QVERIFY(!driver.ticking());
        // Reports arrive a little late, and following each one back would make the text twitch. A
        // lag of 300 ms is absorbed, while 850 ms in the next step is taken as a real jump
        // backwards.
        driver.setPositionMs(2150);  // 300 ms behind the extrapolated position: ignored
        QCOMPARE(driver.offset(), 24.5);
        driver.setPositionMs(1600);  // 850 ms behind: jumps back
        QCOMPARE(driver.offset(), 16.0);
        driver.setPlaying(false);
        driver.tick(300ms);  // paused: no extrapolation
        QCOMPARE(driver.offset(), 16.0);
        driver.setPositionMs(1000);  // any report while paused applies
        QCOMPARE(driver.offset(), 10.0);
        driver.setMaxExtent(0);  // a line that fits never moves
        QCOMPARE(driver.offset(), 0.0);
        // The extent is restored first; otherwise the final offset of 0 would follow from a line
        // that fits and say nothing about the change of line. The new line starts at 9000 ms, well
        // after the last reported 1000 ms.
        driver.setMaxExtent(100);
        driver.setLine(LyricLineValue(LyricLine{QStringLiteral("new"), LyricDuration(9'000'000), std::nullopt}));
        QCOMPARE(driver.offset(), 0.0);
    }
};

// The tests call plain functions and state objects and show no window, so a `QCoreApplication` is
// enough and no display is needed. The moc include below must stay, because a `Q_OBJECT` class
// defined in a .cpp file gets its meta-object code from there.
QTEST_GUILESS_MAIN(TestPlayerSidePanelRules)
#include "tst_player_side_panel_rules.moc"
