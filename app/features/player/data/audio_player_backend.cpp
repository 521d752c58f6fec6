/*
 * Picks the first usable of two codec names: " Unknown " and "FLAC" give "FLAC".
 */
#include "features/player/data/audio_player_backend.h"

namespace moravine {

namespace {
std::optional<QString> usableCodec(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    const QString lower = trimmed.toLower();
    if (trimmed.isEmpty() || lower == QLatin1String("unknown") || lower == QLatin1String("none")) return std::nullopt;
    // The lower-cased copy serves only the comparison; the result keeps its own case.
    return trimmed;
}
}  // namespace

std::optional<QString> audioCodecCandidate(const std::optional<QString> &first, const std::optional<QString> &second) {
    if (auto codec = usableCodec(first)) return codec;
    return usableCodec(second);
}

}  // namespace moravine
