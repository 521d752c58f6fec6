#pragma once
// The two groups of device-local settings that shape playback.
//
// PlaybackTranscodingSettings decide whether the server sends a track
// unchanged or converts it (to which format and bit rate), by connection
// (LAN or not), and how .strm links are served. AudioEffectsSettings carry
// the gapless switch and the ReplayGain mode the player hands to the engine,
// plus four values that are only stored and compared.
//
// Both are read from the preference store (playback_settings_storage.h);
// enumeration values are stored by their exact names.

#include <QHash>
#include <QMap>
#include <QString>

#include <array>
#include <optional>

namespace moravine {

// The value's name is the `transcode` query value of a stream URL.
enum class PlaybackTranscodingFormat { mp3, aac, opus, wav };
enum class PlaybackStrategy { direct, transcode };
enum class StrmPlaybackStrategy { redirect, proxy };
enum class ReplayGainMode { off, track, album };

QString playbackTranscodingFormatName(PlaybackTranscodingFormat format);
QString playbackStrategyName(PlaybackStrategy strategy);
QString strmPlaybackStrategyName(StrmPlaybackStrategy strategy);
QString replayGainModeName(ReplayGainMode mode);

// The value whose name equals the text exactly (case counts); `fallback`
// otherwise, also for none.
PlaybackTranscodingFormat playbackTranscodingFormatFromString(const std::optional<QString> &text,
                                                              PlaybackTranscodingFormat fallback);
PlaybackStrategy playbackStrategyFromString(const std::optional<QString> &text, PlaybackStrategy fallback);
StrmPlaybackStrategy strmPlaybackStrategyFromString(const std::optional<QString> &text,
                                                    StrmPlaybackStrategy fallback);
// Exact name, else off.
ReplayGainMode replayGainModeFromName(const QString &name);

// The bit-rate check: trimmed and lower-cased, two or three digits and "k",
// the number within 32..512.
bool isValidTranscodingBitrate(const QString &bitrate);
// The form a bit rate that passes the check is used in: trimmed, lower
// case (" 192K" -> "192k"). Text that fails the check comes back unchanged.
QString normalizeTranscodingBitrate(const QString &bitrate);

struct PlaybackTranscodingSettings {
    static constexpr QLatin1StringView defaultBitrate{"192k"};

    bool enabled = false;  // transcode on every connection
    PlaybackTranscodingFormat format = PlaybackTranscodingFormat::mp3;
    QString bitrate = QString(defaultBitrate);
    PlaybackStrategy lanStrategy = PlaybackStrategy::direct;  // while enabled is off
    PlaybackStrategy wanStrategy = PlaybackStrategy::direct;  // while enabled is off
    StrmPlaybackStrategy strmStrategy = StrmPlaybackStrategy::redirect;
    bool forceDirect = false;  // never transcode (DFF files excepted)

    struct Changes {
        std::optional<bool> enabled;
        std::optional<PlaybackTranscodingFormat> format;
        std::optional<QString> bitrate;
        std::optional<PlaybackStrategy> lanStrategy;
        std::optional<PlaybackStrategy> wanStrategy;
        std::optional<StrmPlaybackStrategy> strmStrategy;
        std::optional<bool> forceDirect;
    };
    PlaybackTranscodingSettings copyWith(const Changes &changes) const;

    friend bool operator==(const PlaybackTranscodingSettings &, const PlaybackTranscodingSettings &) = default;
};

struct AudioEffectsSettings {
    // The equaliser's ten bands in Hz.
    static constexpr std::array<int, 10> equalizerBands{31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    static constexpr std::array<int, 5> crossfadeChoices{0, 3, 6, 9, 12};

    double bassBoostDb = 0.0;  // 0..12
    bool normalize = false;
    // Band (Hz) -> gain (dB, -12..12); only non-zero gains are held.
    QMap<int, double> customGains;
    int crossfadeSeconds = 0;  // one of crossfadeChoices
    bool gapless = false;
    ReplayGainMode replayGain = ReplayGainMode::off;

    // The gain of a band, 0 when none is held.
    double gainFor(int band) const { return customGains.value(band, 0.0); }

    // Equal when the scalar fields match and each of the ten bands has the
    // same gain (a missing gain counts as 0); gains of other bands are not
    // compared.
    friend bool operator==(const AudioEffectsSettings &a, const AudioEffectsSettings &b);
};

size_t qHash(const AudioEffectsSettings &settings, size_t seed = 0);

}  // namespace moravine
