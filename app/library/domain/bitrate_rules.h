#pragma once
// Which bitrate the application believes for a track and which formats count
// as lossless. Pure functions: no state, never fail.

#include "library/domain/track.h"

#include <QString>

#include <optional>

namespace moravine {

// Whether the extension or format name (trimmed, any case, one leading "."
// allowed) is one of flac, wav, ape, wv, alac, aiff, aif, aifc, dsf, dff, tta.
bool isLosslessExtension(const std::optional<QString> &extension);

// Whether a transcoding format is lossless: flac or wav (trimmed, any case).
bool isLosslessTranscodeFormat(const std::optional<QString> &format);

// The media engine's instantaneous bitrate (bit/s) in kbit/s, or nothing when
// it is absent, not positive, or below what the material can believably have:
// 64 kbit/s when the extension or the engine's audio format is lossless, else
// 16 kbit/s.
std::optional<double> sanitizeInstantBitrate(std::optional<double> bitsPerSecond,
                                             const std::optional<QString> &extension,
                                             const std::optional<QString> &audioFormat);

// A track cut from a CUE sheet: it has a CUE offset or length, or a non-empty
// parent path.
bool isCueTrack(const Track &track);

// The stored bitrate when positive; else, except for CUE tracks (whose size is
// the whole parent file's), size × 8 ÷ duration ÷ 1000 rounded to the nearest
// kbit/s (halves away from zero), when that is positive.
std::optional<int> authoritativeBitrateKbps(const Track &track);
std::optional<double> authoritativeBitrate(const Track &track);

}  // namespace moravine
