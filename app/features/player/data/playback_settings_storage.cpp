/*
 * Turns stored preference entries into two settings structs and writes one of them, the
 * transcoding settings, back. Reads pass through small helpers that make a missing entry and one
 * of the wrong type look alike, and the caller or a domain parser then picks the fallback. Reader
 * and writer treat a bad bit rate differently: the reader quietly swaps in the default, the writer
 * throws.
 */
#include "features/player/data/playback_settings_storage.h"

#include "core/storage/preference_store.h"
#include "features/preferences/domain/preference_argument_error.h"

#include <algorithm>
#include <cmath>

namespace moravine {

namespace settingsKeys = playback_settings_keys;

namespace {

// Both layers of optional collapse into one, so the name parsers that take this result cannot tell
// an absent key from a value that is not text.
std::optional<QString> playbackSettingsStorageReadText(const PreferenceStore &store, QLatin1StringView key) {
    const auto value = store.value(QString(key));
    return value ? value->toString() : std::nullopt;
}

// Absent and mistyped both read as false, so the flag assigned from this replaces whatever initial
// value the struct gave it.
bool playbackSettingsStorageReadFlag(const PreferenceStore &store, QLatin1StringView key) {
    const auto value = store.value(QString(key));
    return value && value->toBool().value_or(false);
}

// "62:3.5" -> band and gain; anything else is skipped.
std::optional<std::pair<int, double>> parseGainEntry(const QString &entry) {
    const QStringList pieces = entry.split(QLatin1Char(':'));
    // A gain needs exactly one colon: "62" splits into one piece and "62:3.5:1" into three, and
    // both are dropped.
    if (pieces.size() != 2) return std::nullopt;
    bool bandOk = false;
    bool gainOk = false;
    const int band = pieces[0].trimmed().toInt(&bandOk);
    const double gain = pieces[1].trimmed().toDouble(&gainOk);
    if (!bandOk || !gainOk || !std::isfinite(gain)) return std::nullopt;
    return std::make_pair(band, gain);
}

}  // namespace

PlaybackTranscodingSettings readPlaybackTranscodingSettings(const PreferenceStore &store) {
    PlaybackTranscodingSettings settings;
    settings.enabled = playbackSettingsStorageReadFlag(store, settingsKeys::enabled);
    settings.format = playbackTranscodingFormatFromString(playbackSettingsStorageReadText(store, settingsKeys::format), PlaybackTranscodingFormat::mp3);
    const std::optional<QString> bitrate = playbackSettingsStorageReadText(store, settingsKeys::bitrate);
    settings.bitrate = bitrate && isValidTranscodingBitrate(*bitrate) ? normalizeTranscodingBitrate(*bitrate)
                                                                      : QString(PlaybackTranscodingSettings::defaultBitrate);
    // The last argument is the fallback for a missing or unknown name, so an empty store gives
    // direct play on both LAN and WAN.
    settings.lanStrategy = playbackStrategyFromString(playbackSettingsStorageReadText(store, settingsKeys::lanStrategy), PlaybackStrategy::direct);
    settings.wanStrategy = playbackStrategyFromString(playbackSettingsStorageReadText(store, settingsKeys::wanStrategy), PlaybackStrategy::direct);
    settings.strmStrategy =
        strmPlaybackStrategyFromString(playbackSettingsStorageReadText(store, settingsKeys::strmStrategy), StrmPlaybackStrategy::redirect);
    settings.forceDirect = playbackSettingsStorageReadFlag(store, settingsKeys::forceDirect);
    return settings;
}

void writePlaybackTranscodingSettings(PreferenceStore &store, const PlaybackTranscodingSettings &settings) {
    if (!isValidTranscodingBitrate(settings.bitrate))
        throw PreferenceArgumentError(QStringLiteral("bitrate"), QString::fromUtf8(kTranscodingBitrateRangeMessage),
                                      settings.bitrate);
    store.set(QString(settingsKeys::enabled), settings.enabled);
    // Enums are stored by name. These names have to remain ones the matching FromString parsers
    // accept, or a saved choice reads back as the fallback.
    store.set(QString(settingsKeys::format), playbackTranscodingFormatName(settings.format));
    store.set(QString(settingsKeys::bitrate), settings.bitrate);
    store.set(QString(settingsKeys::lanStrategy), playbackStrategyName(settings.lanStrategy));
    store.set(QString(settingsKeys::wanStrategy), playbackStrategyName(settings.wanStrategy));
    store.set(QString(settingsKeys::strmStrategy), strmPlaybackStrategyName(settings.strmStrategy));
    store.set(QString(settingsKeys::forceDirect), settings.forceDirect);
}

// Each value is checked on its own, so a bad one costs only itself and the others are still read.
AudioEffectsSettings readAudioEffectsSettings(const PreferenceStore &store) {
    AudioEffectsSettings settings;
    if (const auto gains = store.value(QString(settingsKeys::customGains))) {
        for (const QString &entry : gains->toStringList().value_or(QStringList())) {
            const auto parsed = parseGainEntry(entry);
            // A zero gain is never put in the map. It does not undo an earlier entry either:
            // "62:3" followed by "62:0" leaves band 62 at 3.
            if (!parsed || parsed->second == 0.0) continue;
            // Only the gain is limited, so "62:20" is kept as 12; the band number goes in as
            // parsed.
            settings.customGains.insert(parsed->first, std::clamp(parsed->second, -12.0, 12.0));
        }
    }
    if (const auto crossfade = store.value(QString(settingsKeys::crossfadeSeconds))) {
        const qint64 seconds = crossfade->toInt().value_or(0);
        const auto &choices = AudioEffectsSettings::crossfadeChoices;
        // The comparison is made on the 64-bit value before narrowing, so 4294967301 is refused
        // rather than wrapping to 5. A number outside the choices leaves the struct's own default
        // in place.
        if (std::find(choices.begin(), choices.end(), seconds) != choices.end()) settings.crossfadeSeconds = int(seconds);
    }
    if (const auto bass = store.value(QString(settingsKeys::bassBoostDb))) {
        const double db = bass->toNumber().value_or(0.0);
        // Clamping alone would let NaN through, because its comparisons are all false. So 15
        // becomes 12 and -3 becomes 0, while infinity becomes 0 and not 12.
        settings.bassBoostDb = std::isfinite(db) ? std::clamp(db, 0.0, 12.0) : 0.0;
    }
    settings.normalize = playbackSettingsStorageReadFlag(store, settingsKeys::normalize);
    settings.gapless = playbackSettingsStorageReadFlag(store, settingsKeys::gapless);
    settings.replayGain = replayGainModeFromName(playbackSettingsStorageReadText(store, settingsKeys::replayGain).value_or(QString()));
    return settings;
}

}  // namespace moravine
