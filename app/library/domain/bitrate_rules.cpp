/*
 * Settles which bitrate figure is believable, by two separate paths. An engine reading is scaled
 * to kbit/s and held against a floor that the lossless test picks; a track's own figure is its
 * stored value, or else one computed from size and duration unless the CUE test forbids it. Both
 * paths return nothing, not zero, when the figures cannot support an answer.
 */
#include "library/domain/bitrate_rules.h"

#include <QStringView>

#include <cmath>
#include <limits>

namespace moravine {

namespace {

constexpr double kLosslessMinimumKbps = 64;
constexpr double kLossyMinimumKbps = 16;

}  // namespace

bool isLosslessExtension(const std::optional<QString> &extension) {
    if (!extension) return false;
    QString name = extension->trimmed().toLower();
    if (name.isEmpty()) return false;
    // Only one dot goes, after trimming: " .FLAC" matches as "flac", while "..flac" becomes
    // ".flac" and does not.
    if (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
    static const QStringList lossless = {
        QStringLiteral("flac"), QStringLiteral("wav"), QStringLiteral("ape"),  QStringLiteral("wv"),
        QStringLiteral("alac"), QStringLiteral("aiff"), QStringLiteral("aif"), QStringLiteral("aifc"),
        QStringLiteral("dsf"),  QStringLiteral("dff"),  QStringLiteral("tta"),
    };
    return lossless.contains(name);
}

bool isLosslessTranscodeFormat(const std::optional<QString> &format) {
    if (!format) return false;
    const QString name = format->trimmed().toLower();
    return name == QLatin1StringView("flac") || name == QLatin1StringView("wav");
}

std::optional<double> sanitizeInstantBitrate(std::optional<double> bitsPerSecond,
                                             const std::optional<QString> &extension,
                                             const std::optional<QString> &audioFormat) {
    // The negated comparison also turns away NaN, which a test for <= 0 would let through.
    if (!bitsPerSecond || !(*bitsPerSecond > 0)) return std::nullopt;
    const double kbps = *bitsPerSecond / 1000.0;
    const bool lossless = isLosslessExtension(extension) || isLosslessExtension(audioFormat);
    const double minimum = lossless ? kLosslessMinimumKbps : kLossyMinimumKbps;
    // The floor itself passes. A reading of 40,000 bit/s is 40 kbit/s: kept for "mp3", dropped for
    // "flac".
    if (kbps < minimum) return std::nullopt;
    return kbps;
}

bool isCueTrack(const Track &track) {
    return track.cueOffsetMs.has_value() || track.cueDurationMs.has_value() ||
           (track.parentPath.has_value() && !track.parentPath->isEmpty());
}

std::optional<int> authoritativeBitrateKbps(const Track &track) {
    if (track.bitrateKbps && *track.bitrateKbps > 0) return track.bitrateKbps;
    if (isCueTrack(track)) return std::nullopt;
    if (!track.sizeBytes || *track.sizeBytes <= 0) return std::nullopt;
    if (!track.durationSeconds || *track.durationSeconds <= 0) return std::nullopt;
    // Converted to double before multiplying, so size × 8 cannot overflow an integer: 5,000,000
    // bytes over 200 s gives 200.
    const double kbps = double(*track.sizeBytes) * 8.0 / double(*track.durationSeconds) / 1000.0;
    const double rounded = std::round(kbps);  // halves away from zero
    // Checked before the cast, since converting an out-of-range double to int is undefined. 1,000
    // bytes over 100 s is 0.08, rounds to 0 and gives nothing.
    if (!(rounded > 0) || rounded > double(std::numeric_limits<int>::max())) return std::nullopt;
    return int(rounded);
}

std::optional<double> authoritativeBitrate(const Track &track) {
    const std::optional<int> kbps = authoritativeBitrateKbps(track);
    if (!kbps) return std::nullopt;
    return double(*kbps);
}

}  // namespace moravine
