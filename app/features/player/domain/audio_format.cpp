/*
 * Reduces extensions, MIME types, codec names, paths and URLs to one short format name, and reads
 * bit rates written in "k". The format lookups end in normalizeAudioFormat, which tests for mp3
 * and aac itself and leaves the rest to otherAudioFormatName. Many tests match part of the text,
 * so their order decides the result.
 */
#include "features/player/domain/audio_format.h"

#include "library/domain/bitrate_rules.h"

#include <QRegularExpression>

namespace moravine {

// Expects trimmed lower-case text. Opus is tested ahead of ogg, so "ogg; codecs=opus" gives opus,
// and "wav" must match whole so that "wavpack" can reach its own test.
std::optional<QString> otherAudioFormatName(const QString &value) {
    auto has = [&](const char *part) { return value.contains(QLatin1String(part)); };
    auto is = [&](const char *name) { return value == QLatin1String(name); };
    if (has("opus")) return QStringLiteral("opus");
    if (has("flac")) return QStringLiteral("flac");
    if (has("vorbis") || is("ogg")) return QStringLiteral("ogg");
    if (is("wav") || has("pcm")) return QStringLiteral("wav");
    if (has("dsf")) return QStringLiteral("dsf");
    if (has("dff") || has("dsd")) return QStringLiteral("dff");
    if (has("wavpack") || is("wv")) return QStringLiteral("wv");
    if (is("caf")) return QStringLiteral("caf");
    if (is("aiff") || is("aif") || is("aifc")) return QStringLiteral("aiff");
    if (is("ape")) return QStringLiteral("ape");
    if (has("wma")) return QStringLiteral("wma");
    if (is("strm")) return QStringLiteral("strm");
    return std::nullopt;
}

std::optional<QString> normalizeAudioFormat(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    QString value = text->trimmed().toLower();
    if (value.isEmpty() || value == QLatin1String("unknown") || value == QLatin1String("none")) return std::nullopt;
    const qsizetype query = value.indexOf(QLatin1Char('?'));
    if (query >= 0) value.truncate(query);
    const qsizetype slash = value.lastIndexOf(QLatin1Char('/'));
    // Keeps the part after the last slash, so "audio/mpeg" becomes "mpeg" and then mp3. A slash at
    // the very end is left alone, as nothing would remain.
    if (slash >= 0 && slash + 1 < value.size()) value = value.mid(slash + 1);
    if (value.startsWith(QLatin1Char('.'))) value.remove(0, 1);

    auto has = [&](const char *part) { return value.contains(QLatin1String(part)); };
    auto is = [&](const char *name) { return value == QLatin1String(name); };
    if (has("mpeg") || is("mp3") || value.startsWith(QLatin1String("mp3"))) return QStringLiteral("mp3");
    if (has("aac") || has("mp4a") || is("m4a")) return QStringLiteral("aac");
    return otherAudioFormatName(value);
}

std::optional<QString> formatFromPath(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    QString value = text->trimmed();
    if (value.isEmpty()) return std::nullopt;
    // Query and fragment are cut before the dot is looked for; otherwise "song.flac?v=1.2" would
    // yield "2".
    const qsizetype query = value.indexOf(QLatin1Char('?'));
    if (query >= 0) value.truncate(query);
    const qsizetype fragment = value.indexOf(QLatin1Char('#'));
    if (fragment >= 0) value.truncate(fragment);
    const qsizetype dot = value.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == value.size() - 1) return std::nullopt;
    // A dot in a folder name does no harm here: "/a.b/song" passes on "b/song", which is cut to
    // "song" and matches no format.
    return normalizeAudioFormat(value.mid(dot + 1));
}

// The explicit fields come before the names and the URL. An unrecognised value does not end the
// search: extension "bin" with format "flac" gives flac.
std::optional<QString> trackAudioFormat(const Track &track) {
    if (auto format = normalizeAudioFormat(track.extension)) return format;
    if (auto format = normalizeAudioFormat(track.format)) return format;
    if (auto format = formatFromPath(track.fileName)) return format;
    if (auto format = formatFromPath(track.path)) return format;
    return formatFromPath(track.streamUrl);
}

std::optional<double> parseBitrateKbps(const std::optional<QString> &text) {
    // The "k" is required and must come last: "192k" gives 192 and "192.5 K" gives 192.5, while
    // "192" and "192kbps" give none.
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d+(?:\.\d+)?)\s*k$)"));
    const QRegularExpressionMatch match = pattern.match(text.value_or(QString()).trimmed().toLower());
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toDouble();
}

std::optional<double> transcodeTargetBitrate(const std::optional<QString> &format,
                                             const std::optional<QString> &bitrate) {
    // A lossless format has no target rate, even when a bit rate is passed along with it.
    if (isLosslessTranscodeFormat(format)) return std::nullopt;
    return parseBitrateKbps(bitrate.value_or(QString()));
}

}  // namespace moravine
