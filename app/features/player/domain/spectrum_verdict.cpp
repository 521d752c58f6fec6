/*
 * Judges how far a track's frequency content reaches by comparing its cutoff with its sample rate,
 * its Nyquist frequency and the codec family of its extension, then picks a pair of catalogue
 * texts and a severity. The remaining functions are independent helpers: they build the
 * spectrogram request, extract a reason from a failed reply, and format times, frequencies and
 * axis positions. Nothing is kept between calls, and the texts are looked up in the catalogue on
 * each call.
 */
#include "features/player/domain/spectrum_verdict.h"

#include "core/network/api_error.h"
#include "core/network/media_access_token.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>
#include <QVariantMap>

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

// Strips spaces and one leading dot, so " .Flac" gives "Flac". Case is kept because one caller
// lowers it for the lookup and the other raises it for display.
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

// Trimmed so that a message of spaces counts as empty in the callers' checks.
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
    if (ext.isEmpty()) return AppLocalizations::of().text(QStringLiteral("spectrum.thisFile"));
    return ext.toUpper();
}

namespace {

// The verdict's two texts from the catalogue, with the placeholders
// {cutoff}, {nyquist}, {rate}, {share}, {cd}, {format} filled in.
SpectrumVerdict verdict(const char *key, const QVariantMap &args, int level) {
    const AppLocalizations &l10n = AppLocalizations::of();
    const QString name = QString::fromLatin1(key);
    // The plain key is the detail and the key with "Short" the summary, so a new verdict needs
    // both entries in the catalogue.
    return {l10n.text(QStringLiteral("spectrum.") + name, args), l10n.text(QStringLiteral("spectrum.") + name + QStringLiteral("Short"), args),
            level};
}

}  // namespace

// The first matching rule wins, so the order matters: missing data, then high sample rates, then
// the share of Nyquist, and last the fixed cutoffs from high to low. Moving a later rule up would
// change verdicts.
SpectrumVerdict spectrumVerdictFor(const TrackVisualizer &visualizer, int cutoffHz, const Track &track) {
    const double C = cutoffHz;
    const double N = visualizer.nyquistHz();
    const double S = std::max(visualizer.sampleRate, 0);
    const QString E = spectrumExtensionLabel(track);
    const SpectrumCodecKind K = spectrumCodecKindOf(track);
    // Must come before the args, which divide by N.
    if (N <= 0) return verdict("noScale", {}, 1);
    if (C < 1) return verdict("noCutoff", {}, 1);
    // "share" is the cutoff as a percentage of this file's Nyquist, "cd" as a percentage of 22050
    // Hz, the Nyquist of CD audio. At 96000 Hz with a cutoff of 22050, share is 46 and cd is 100.
    // "rate" carries no unit, unlike "cutoff" and "nyquist".
    const QVariantMap args{
        {QStringLiteral("cutoff"), kHz(C)},
        {QStringLiteral("nyquist"), kHz(N)},
        {QStringLiteral("rate"), QString::number(S / 1000.0, 'f', 1)},
        {QStringLiteral("share"), QString::number(std::llround(100.0 * C / N))},
        {QStringLiteral("cd"), QString::number(std::llround(C / 220.5))},
        {QStringLiteral("format"), E},
    };
    // A 96000 Hz file that stops at 22000 Hz ends here whatever its codec; one reaching 30000 Hz
    // goes on to the codec switch. An unknown sample rate gives S = 0 and skips both high-rate
    // rules.
    if (S >= 88200 && C <= 23000) return verdict("upsampled", args, 2);
    if (S >= 88200) {
        switch (K) {
        case SpectrumCodecKind::unknown: return verdict("hiResUnknown", args, 1);
        case SpectrumCodecKind::lossy: return verdict("hiResLossy", args, 1);
        case SpectrumCodecKind::lossless: return verdict("hiResLossless", args, 0);
        }
    }
    // At 44100 Hz, N is 22050 and the bar lies at 21388.5 Hz: a cutoff of 21400 counts as full,
    // while 20000 (about 0.91) falls to the rules below.
    if (C / N >= 0.97) {
        switch (K) {
        case SpectrumCodecKind::unknown: return verdict("fullUnknown", args, 1);
        case SpectrumCodecKind::lossy: return verdict("fullLossy", args, 1);
        case SpectrumCodecKind::lossless: return verdict("fullLossless", args, 0);
        }
    }
    // Lower bounds are inclusive: 19500 lands here and 19499 in the next rule. Only this step
    // looks at the codec, and only to choose the wording; the severity is the same.
    if (C >= 19500) return verdict(K == SpectrumCodecKind::lossy ? "cut320Lossy" : "cut320", args, 1);
    if (C >= 16000) return verdict("cut200", args, 2);
    if (C >= 15000) return verdict("cut128", args, 2);
    return verdict("cutLow", args, 2);
}

// Takes the first width that is large enough, which relies on spectrogramWidths being ascending.
// 900.4 rounds to 900 and gets 900, 900.5 rounds to 901 and gets 1200, and anything above 2400
// gets 2400.
int spectrogramWidthBucket(double availableWidth) {
    const double rounded = std::round(availableWidth);
    for (int width : spectrogramWidths)
        if (width >= rounded) return width;
    return spectrogramWidths.last();
}

QString spectrogramUrl(const QString &baseUrl, const QString &trackId, int width) {
    QString base = baseUrl;
    while (base.endsWith(u'/')) base.chop(1);
    // Encoding the id turns a slash in it into %2F, so it stays a single path segment.
    const QString text = base + QStringLiteral("/api/v1/tracks/") + QString::fromUtf8(QUrl::toPercentEncoding(trackId)) +
                         QStringLiteral("/spectrogram");
    QUrl url(text, QUrl::StrictMode);
    // An address that does not parse or has no scheme is returned as plain text, without width or
    // token.
    if (!url.isValid() || url.scheme().isEmpty()) return text;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("width"), QString::number(width));
    url.setQuery(query);
    return appendMediaAccessToken(url).toString(QUrl::FullyEncoded);
}

std::optional<QString> spectrumErrorMessageFromBytes(const QByteArray &body) {
    // Stateless makes a sequence cut off at the end of the body an error instead of being held for
    // a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    // Read only after the text was assigned, because the decoding runs during that conversion.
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
        // The size check matters for text such as 1, 2, which also parses inside brackets but
        // gives two elements and is returned as text.
        if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1) return std::nullopt;
        return trimmed;
    }
    return reasonFromJson(doc);
}

QString spectrumFormatPosition(std::chrono::milliseconds position) {
    // Part seconds are dropped and negative positions count as zero: 65999 ms gives 65 seconds,
    // shown as 1:05.
    const qint64 seconds = std::max<qint64>(0, position.count() / 1000);
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString spectrumShortHz(int hz) {
    if (hz < 1000) return QString::number(hz);
    // Whole division rounds down, so 15999 gives 15k.
    return QString::number(hz / 1000) + u'k';
}

double spectrumAxisPosition(double hz, double startHz, double endHz) {
    // Keeps zero and negative values away from the logarithm and an empty range away from the
    // division.
    if (hz <= 0 || !(endHz > startHz) || startHz <= 0) return 0;
    // Equal ratios take equal distances: on an axis from 100 to 10000, 1000 Hz sits at 0.5. Values
    // outside the axis stick to its ends.
    return std::clamp((std::log(hz) - std::log(startHz)) / (std::log(endHz) - std::log(startHz)), 0.0, 1.0);
}

QString spectrumTickLabel(int hz) {
    // Dividing by 1000 would label this tick 0k. Other values are expected to be whole thousands,
    // as in spectrumAxisTicks.
    if (hz == 100) return QStringLiteral("100");
    return QString::number(hz / 1000) + u'k';
}

QString spectrumVisualizerErrorText(std::exception_ptr error) {
    const QString message = apiMessageOf(error);
    const AppLocalizations &l10n = AppLocalizations::of();
    if (message.isEmpty()) return l10n.text(QStringLiteral("spectrum.noReason"));
    // Matched on the exact wording, so a change of this phrase at its source would let it through
    // as an ordinary message.
    if (message == QLatin1String("visualizer unavailable")) return l10n.text(QStringLiteral("spectrum.oldServer"));
    // The client's own words for a failed transfer (the raw error is in the
    // log) are said in the listener's language; the server's are shown as
    // they stand.
    if (message == ApiError::networkRequestFailed || message == ApiError::networkRequestTimedOut ||
        message == ApiError::networkUnreachable || message == ApiError::serverReplyTooLarge)
        return ApiErrorL10n::localizedMessage(ApiError(message), l10n);
    return message;
}

// Uses its own catalogue texts for the first two cases and, unlike spectrumVisualizerErrorText,
// returns the client's network messages untranslated.
QString visualizerFailureText(std::exception_ptr error) {
    const QString message = apiMessageOf(error);
    const AppLocalizations &l10n = AppLocalizations::of();
    if (message.isEmpty()) return l10n.text(QStringLiteral("spectrum.unavailableNoReason"));
    if (message == QLatin1String("visualizer unavailable")) return l10n.text(QStringLiteral("spectrum.unavailableOldServer"));
    return message;
}

}  // namespace moravine
