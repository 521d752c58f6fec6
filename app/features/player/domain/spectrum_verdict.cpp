#include "features/player/domain/spectrum_verdict.h"

#include "core/network/api_error.h"
#include "core/network/media_access_token.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace moravine {

namespace {

const QSet<QString> &lossyExtensions() {
    static const QSet<QString> set{"mp3", "aac", "ogg", "oga", "opus", "wma", "mp2", "ac3", "m4a", "m4b"};
    return set;
}

const QSet<QString> &losslessExtensions() {
    static const QSet<QString> set{"flac", "wav", "wave", "aif", "aiff", "aifc", "ape", "dsf", "dff", "alac", "tta", "wv"};
    return set;
}

QString bareExtension(const Track &track) {
    QString ext = track.extension.value_or(QString()).trimmed();
    if (ext.startsWith(u'.')) ext.remove(0, 1);
    return ext;
}

QString kHz(double hz) { return QString::number(hz / 1000.0, 'f', 1) + QStringLiteral(" kHz"); }

std::optional<QString> reasonFromJson(const QJsonDocument &doc) {
    if (!doc.isObject()) return std::nullopt;
    const QJsonValue error = doc.object().value(QStringLiteral("error"));
    if (!error.isString()) return std::nullopt;
    const QString text = error.toString().trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

QString apiMessageOf(std::exception_ptr error) { return ApiError::fromObject(error).message().trimmed(); }

}  // namespace

SpectrumCodecKind spectrumCodecKindOf(const Track &track) {
    const QString ext = bareExtension(track).toLower();
    if (ext.isEmpty()) return SpectrumCodecKind::unknown;
    if (lossyExtensions().contains(ext)) return SpectrumCodecKind::lossy;
    if (losslessExtensions().contains(ext)) return SpectrumCodecKind::lossless;
    return SpectrumCodecKind::unknown;
}

QString spectrumExtensionLabel(const Track &track) {
    const QString ext = bareExtension(track);
    if (ext.isEmpty()) return QStringLiteral("这个文件");
    return ext.toUpper();
}

SpectrumVerdict spectrumVerdictFor(const TrackVisualizer &visualizer, int cutoffHz, const Track &track) {
    const double C = cutoffHz;
    const double N = visualizer.nyquistHz();
    const double S = std::max(visualizer.sampleRate, 0);
    const QString E = spectrumExtensionLabel(track);
    const SpectrumCodecKind K = spectrumCodecKindOf(track);
    if (N <= 0)
        return {QStringLiteral("服务端没有返回采样率与频率刻度，无法判断——升级服务端即可。"), QStringLiteral("缺少频率刻度"), 1};
    if (C < 1) return {QStringLiteral("整首歌的能量都低于可测阈值，测不出频率上限"), QStringLiteral("测不出频率上限"), 1};
    const QString c = kHz(C);
    const QString n = kHz(N);
    const QString P = QString::number(std::llround(100.0 * C / N));
    if (S >= 88200 && C <= 23000)
        return {QStringLiteral("文件标称 ") + QString::number(S / 1000.0, 'f', 1) + QStringLiteral(" kHz 采样率，但能量只铺到 ") + c +
                    QStringLiteral("——正好是 CD 的上限。这份 hi-res 很可能是 CD 升频来的，听感不会比 CD 更好。"),
                QStringLiteral("只到 ") + c + QStringLiteral("，疑似 CD 升频"), 2};
    if (S >= 88200) {
        const QString Q = QString::number(std::llround(C / 220.5));
        switch (K) {
        case SpectrumCodecKind::unknown:
            return {QStringLiteral("能量铺到 ") + c + QStringLiteral("，超过 CD 上限，属于真 hi-res 内容。但读不到文件格式，无法判断是不是无损。"),
                    QStringLiteral("超过 CD 上限，格式未知"), 1};
        case SpectrumCodecKind::lossy:
            return {QStringLiteral("能量铺到 ") + c + QStringLiteral("，超过 CD 上限。但 ") + E + QStringLiteral(" 是有损格式，高采样率不代表没丢过采样。"),
                    QStringLiteral("超过 CD 上限，但格式有损"), 1};
        case SpectrumCodecKind::lossless:
            return {QStringLiteral("能量铺到 ") + c + QStringLiteral("，是 CD 上限的 ") + Q +
                        QStringLiteral("%。有损编码在 CD 规格下最高到不了 23kHz 以上，所以这确实是 hi-res 内容；配合 ") + E +
                        QStringLiteral(" 格式，可以认定无损。"),
                    QStringLiteral("真 hi-res，") + c + QStringLiteral("，无损"), 0};
        }
    }
    if (C / N >= 0.97) {
        switch (K) {
        case SpectrumCodecKind::unknown:
            return {QStringLiteral("高频一直铺到 ") + c + QStringLiteral("（满带宽 ") + n + QStringLiteral("），没有截断痕迹。但读不到文件格式，无法判断是不是无损。"),
                    QStringLiteral("铺满 ") + c + QStringLiteral("，格式未知"), 1};
        case SpectrumCodecKind::lossy:
            return {QStringLiteral("高频铺到了 ") + c + QStringLiteral("（满带宽 ") + n + QStringLiteral("），但 ") + E +
                        QStringLiteral(" 本身就是有损格式：编码时已经丢过采样，频谱铺满也不能说明无损。想听真无损请换 FLAC / WAV。"),
                    QStringLiteral("铺满，但格式有损"), 1};
        case SpectrumCodecKind::lossless:
            return {QStringLiteral("高频一直铺到 ") + c + QStringLiteral("（满带宽 ") + n + QStringLiteral("），没有截断痕迹；配合 ") + E +
                        QStringLiteral(" 格式，可以认定是无损。"),
                    QStringLiteral("铺满 ") + c + QStringLiteral("，无损"), 0};
        }
    }
    const QString share = QStringLiteral("（满带宽 ") + n + QStringLiteral(" 的 ") + P + QStringLiteral("%）");
    if (C >= 19500)
        return {QStringLiteral("高频铺到 ") + c + share + QStringLiteral("——属于 320k 级有损转码的典型截断；") +
                    (K == SpectrumCodecKind::lossy ? E + QStringLiteral(" 是有损格式，这个截断基本就是编码造成的。")
                                                   : QStringLiteral("也可能原始录音本身就没有更高频。")),
                QStringLiteral("到 ") + c + QStringLiteral(" 就断了，约 320k"), 1};
    if (C >= 16000)
        return {QStringLiteral("高频在 ") + c + QStringLiteral(" 断开") + share + QStringLiteral("——是 200~320k 级有损编码的典型特征。"),
                QStringLiteral("断在 ") + c + QStringLiteral("，约 200~320k"), 2};
    if (C >= 15000)
        return {QStringLiteral("高频在 ") + c + QStringLiteral(" 断开") + share + QStringLiteral("——对应 128~192k 级有损编码。"),
                QStringLiteral("断在 ") + c + QStringLiteral("，约 128~192k"), 2};
    return {QStringLiteral("高频只到 ") + c + share + QStringLiteral("——低码率有损，或被二次压缩过。"),
            QStringLiteral("只到 ") + c + QStringLiteral("，低码率"), 2};
}

int spectrogramWidthBucket(double availableWidth) {
    const double rounded = std::round(availableWidth);
    for (int width : spectrogramWidths)
        if (width >= rounded) return width;
    return spectrogramWidths.last();
}

QString spectrogramUrl(const QString &baseUrl, const QString &trackId, int width) {
    QString base = baseUrl;
    while (base.endsWith(u'/')) base.chop(1);
    const QString text = base + QStringLiteral("/api/v1/tracks/") + QString::fromUtf8(QUrl::toPercentEncoding(trackId)) +
                         QStringLiteral("/spectrogram");
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return text;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("width"), QString::number(width));
    url.setQuery(query);
    return appendMediaAccessToken(url).toString(QUrl::FullyEncoded);
}

std::optional<QString> spectrumErrorMessageFromBytes(const QByteArray &body) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError()) return std::nullopt;
    // Readable text: a JSON object's "error" member, or the text itself.
    return spectrumErrorMessageFromText(text);
}

std::optional<QString> spectrumErrorMessageFromText(const QString &body) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        const QString trimmed = body.trimmed();
        if (trimmed.isEmpty()) return std::nullopt;
        // A lone JSON string, number, true, false or null is JSON too (the
        // document parser takes only objects and arrays): no reason.
        QJsonParseError wrappedError;
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + trimmed.toUtf8() + "]", &wrappedError);
        if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1) return std::nullopt;
        return trimmed;
    }
    return reasonFromJson(doc);
}

QString spectrumFormatPosition(std::chrono::milliseconds position) {
    const qint64 seconds = std::max<qint64>(0, position.count() / 1000);
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString spectrumShortHz(int hz) {
    if (hz < 1000) return QString::number(hz);
    return QString::number(hz / 1000) + u'k';
}

double spectrumAxisPosition(double hz, double startHz, double endHz) {
    if (hz <= 0 || !(endHz > startHz) || startHz <= 0) return 0;
    return std::clamp((std::log(hz) - std::log(startHz)) / (std::log(endHz) - std::log(startHz)), 0.0, 1.0);
}

QString spectrumTickLabel(int hz) {
    if (hz == 100) return QStringLiteral("100");
    return QString::number(hz / 1000) + u'k';
}

QString spectrumVisualizerErrorText(std::exception_ptr error) {
    const QString message = apiMessageOf(error);
    if (message.isEmpty()) return QStringLiteral("服务端没有说明原因");
    if (message == QLatin1String("visualizer unavailable")) return QStringLiteral("服务端版本较旧，升级后能看到具体原因");
    return message;
}

QString visualizerFailureText(std::exception_ptr error) {
    const QString message = apiMessageOf(error);
    if (message.isEmpty()) return QStringLiteral("频谱取不到（服务端没有说明原因）");
    if (message == QLatin1String("visualizer unavailable")) return QStringLiteral("频谱取不到（服务端版本较旧，升级后能看到具体原因）");
    return message;
}

}  // namespace moravine
