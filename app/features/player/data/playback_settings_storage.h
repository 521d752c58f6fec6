#pragma once
// Where the playback settings live in the preference store and how they are
// read and written.
//
// Reading never fails on what is stored: a missing key, a value of another
// type or a value that fails its check reads as the default. A bit rate that
// passes the check is used in its trimmed lower-case form, so the stream URL
// and the quality sheet show the same text (" 192K" reads as "192k").
// Nothing in the program writes the audio-effect keys; they are read as found.

#include "features/player/domain/playback_settings.h"

#include <QLatin1StringView>

namespace moravine {

class PreferenceStore;

namespace playback_settings_keys {
inline constexpr QLatin1StringView enabled{"playback.transcoding.enabled.v1"};
inline constexpr QLatin1StringView format{"playback.transcoding.format.v1"};
inline constexpr QLatin1StringView bitrate{"playback.transcoding.bitrate.v1"};
inline constexpr QLatin1StringView lanStrategy{"playback.strategy.lan.v1"};
inline constexpr QLatin1StringView wanStrategy{"playback.strategy.wan.v1"};
inline constexpr QLatin1StringView strmStrategy{"playback.strategy.strm.v1"};
inline constexpr QLatin1StringView forceDirect{"playback.transcoding.force_direct.v1"};

inline constexpr QLatin1StringView customGains{"player.audio_effects.custom_gains.v1"};
inline constexpr QLatin1StringView crossfadeSeconds{"player.audio_effects.crossfade_seconds.v1"};
inline constexpr QLatin1StringView bassBoostDb{"player.audio_effects.bass_boost_db.v1"};
inline constexpr QLatin1StringView normalize{"player.audio_effects.normalize.v1"};
inline constexpr QLatin1StringView gapless{"player.audio_effects.gapless.v1"};
inline constexpr QLatin1StringView replayGain{"player.audio_effects.replay_gain.v1"};
}  // namespace playback_settings_keys

// The message of the argument error for a refused bit rate.
inline constexpr const char *kTranscodingBitrateRangeMessage = "must be 32k–512k";

PlaybackTranscodingSettings readPlaybackTranscodingSettings(const PreferenceStore &store);

// Refuses a bit rate that fails the check with PreferenceArgumentError
// ("bitrate", "must be 32k–512k") before writing anything. Otherwise writes
// the seven keys one after another in declaration order (the bit rate as
// given); a failing write (PreferenceWriteError) ends it, the keys before it
// stay written.
void writePlaybackTranscodingSettings(PreferenceStore &store, const PlaybackTranscodingSettings &settings);

AudioEffectsSettings readAudioEffectsSettings(const PreferenceStore &store);

}  // namespace moravine
