/*
 * Translates playback settings between enumeration values and their stored names, checks bit-rate
 * texts, and defines how the settings records are copied, compared and hashed. Reading a name goes
 * through the same function that writes it, so the two directions cannot drift apart. Equality and
 * hashing of the audio effects look at the same fields and the same ten bands and have to change
 * together.
 */
#include "features/player/domain/playback_settings.h"

#include <QHashFunctions>
#include <QRegularExpression>

namespace moravine {

namespace {

// Tries each listed value and compares its written name with the text, case included: "MP3" is not
// "mp3" and gives the fallback.
template <typename E, size_t N>
E fromName(const std::optional<QString> &text, const std::array<E, N> &values, QString (*name)(E), E fallback) {
    if (!text) return fallback;
    for (E value : values)
        if (name(value) == *text) return value;
    return fallback;
}

// A value left out of its list can still be written but never read back: its name would give the
// fallback.
constexpr std::array<PlaybackTranscodingFormat, 4> kFormats{PlaybackTranscodingFormat::mp3, PlaybackTranscodingFormat::aac,
                                                            PlaybackTranscodingFormat::opus, PlaybackTranscodingFormat::wav};
constexpr std::array<PlaybackStrategy, 2> kStrategies{PlaybackStrategy::direct, PlaybackStrategy::transcode};
constexpr std::array<StrmPlaybackStrategy, 2> kStrmStrategies{StrmPlaybackStrategy::redirect, StrmPlaybackStrategy::proxy};
constexpr std::array<ReplayGainMode, 3> kReplayGainModes{ReplayGainMode::off, ReplayGainMode::track, ReplayGainMode::album};

}  // namespace

QString playbackTranscodingFormatName(PlaybackTranscodingFormat format) {
    switch (format) {
    case PlaybackTranscodingFormat::mp3: return QStringLiteral("mp3");
    case PlaybackTranscodingFormat::aac: return QStringLiteral("aac");
    case PlaybackTranscodingFormat::opus: return QStringLiteral("opus");
    case PlaybackTranscodingFormat::wav: break;
    }
    return QStringLiteral("wav");
}

// Any value other than transcode is written as "direct".
QString playbackStrategyName(PlaybackStrategy strategy) {
    return strategy == PlaybackStrategy::transcode ? QStringLiteral("transcode") : QStringLiteral("direct");
}

QString strmPlaybackStrategyName(StrmPlaybackStrategy strategy) {
    return strategy == StrmPlaybackStrategy::proxy ? QStringLiteral("proxy") : QStringLiteral("redirect");
}

QString replayGainModeName(ReplayGainMode mode) {
    switch (mode) {
    case ReplayGainMode::track: return QStringLiteral("track");
    case ReplayGainMode::album: return QStringLiteral("album");
    case ReplayGainMode::off: break;
    }
    return QStringLiteral("off");
}

PlaybackTranscodingFormat playbackTranscodingFormatFromString(const std::optional<QString> &text,
                                                              PlaybackTranscodingFormat fallback) {
    return fromName(text, kFormats, &playbackTranscodingFormatName, fallback);
}

PlaybackStrategy playbackStrategyFromString(const std::optional<QString> &text, PlaybackStrategy fallback) {
    return fromName(text, kStrategies, &playbackStrategyName, fallback);
}

StrmPlaybackStrategy strmPlaybackStrategyFromString(const std::optional<QString> &text,
                                                    StrmPlaybackStrategy fallback) {
    return fromName(text, kStrmStrategies, &strmPlaybackStrategyName, fallback);
}

ReplayGainMode replayGainModeFromName(const QString &name) {
    return fromName(std::optional<QString>(name), kReplayGainModes, &replayGainModeName, ReplayGainMode::off);
}

bool isValidTranscodingBitrate(const QString &bitrate) {
    // At most three digits reach toInt, so it cannot overflow. "32k" and "512k" pass; "31k",
    // "513k" and "1000k" fail. The pattern is static, so it is compiled once.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{2,3})k$"));
    const QRegularExpressionMatch match = pattern.match(bitrate.trimmed().toLower());
    if (!match.hasMatch()) return false;
    const int value = match.captured(1).toInt();
    return value >= 32 && value <= 512;
}

QString normalizeTranscodingBitrate(const QString &bitrate) {
    // Rejected text is returned with its blanks and case intact, so a result is not proof of a
    // valid bit rate; callers that need one ask isValidTranscodingBitrate.
    return isValidTranscodingBitrate(bitrate) ? bitrate.trimmed().toLower() : bitrate;
}

// An unset change keeps the present value, which lets a change to false be told from no change.
// The bit rate is taken as given, without a check.
PlaybackTranscodingSettings PlaybackTranscodingSettings::copyWith(const Changes &c) const {
    PlaybackTranscodingSettings next = *this;
    if (c.enabled) next.enabled = *c.enabled;
    if (c.format) next.format = *c.format;
    if (c.bitrate) next.bitrate = *c.bitrate;
    if (c.lanStrategy) next.lanStrategy = *c.lanStrategy;
    if (c.wanStrategy) next.wanStrategy = *c.wanStrategy;
    if (c.strmStrategy) next.strmStrategy = *c.strmStrategy;
    if (c.forceDirect) next.forceDirect = *c.forceDirect;
    return next;
}

bool operator==(const AudioEffectsSettings &a, const AudioEffectsSettings &b) {
    if (a.bassBoostDb != b.bassBoostDb || a.normalize != b.normalize || a.crossfadeSeconds != b.crossfadeSeconds
        || a.gapless != b.gapless || a.replayGain != b.replayGain)
        return false;
    // Goes through gainFor instead of comparing the maps, because a held gain of 0 and a missing
    // one must count as equal.
    for (int band : AudioEffectsSettings::equalizerBands)
        if (a.gainFor(band) != b.gainFor(band)) return false;
    return true;
}

size_t qHash(const AudioEffectsSettings &s, size_t seed) {
    QtPrivate::QHashCombine combine;
    // Normalise -0.0 so that equal records hash alike.
    auto real = [](double value) { return value == 0.0 ? 0.0 : value; };
    seed = combine(seed, real(s.bassBoostDb));
    seed = combine(seed, s.normalize);
    seed = combine(seed, s.crossfadeSeconds);
    seed = combine(seed, s.gapless);
    seed = combine(seed, int(s.replayGain));
    // Gains of other bands stay out, as they do in operator==. Hashing them would give equal
    // records different hashes and break lookups in a QHash or QSet.
    for (int band : AudioEffectsSettings::equalizerBands) seed = combine(seed, real(s.gainFor(band)));
    return seed;
}

}  // namespace moravine
