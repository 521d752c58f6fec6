#pragma once
// The short audio-format names the player shows ("flac", "mp3", ...) and the
// bit-rate texts of transcoding targets. Pure functions; none of them fails.

#include "library/domain/track.h"

#include <QString>

#include <optional>

namespace moravine {

// A format name from a codec name, MIME type, extension or path-like text:
// "audio/mpeg" -> mp3, "MP4A.40.2" -> aac, "x-wavpack" -> wv, ".AIF" -> aiff,
// "pcm_s16le" -> wav. Empty text, "unknown", "none" and unknown names give none.
std::optional<QString> normalizeAudioFormat(const std::optional<QString> &text);

// The formats past mp3 and aac (whose names each caller reads its own way)
// from a trimmed, lower-case name: "opus", "flac", "ogg", "wav", ... "strm";
// none for any other name.
std::optional<QString> otherAudioFormatName(const QString &value);

// The normalised extension of a file name or URL: the text after the last
// "." (the query and fragment cut off first); none when there is no dot or
// it is the last character.
std::optional<QString> formatFromPath(const std::optional<QString> &text);

// The track's format: its extension, else its format, else the file name,
// path or stream URL's extension, each normalised; none when nothing gives one.
std::optional<QString> trackAudioFormat(const Track &track);

// "192k" -> 192.0, "128 K" -> 128.0 (digits, optional decimals, optional
// blanks, "k", any case, trimmed); anything else none.
std::optional<double> parseBitrateKbps(const std::optional<QString> &text);

// The bit rate a transcoded stream is shown with: none for a lossless
// transcoding format (flac, wav), else parseBitrateKbps of the text.
std::optional<double> transcodeTargetBitrate(const std::optional<QString> &format,
                                             const std::optional<QString> &bitrate);

}  // namespace moravine
