#include "features/player/data/playback_settings_storage.h"

#include "core/storage/preference_store.h"
#include "features/preferences/domain/preference_argument_error.h"

#include <algorithm>
#include <cmath>

namespace moravine {

namespace keys = playback_settings_keys;

namespace {

std::optional<QString> readText(const PreferenceStore &store, QLatin1StringView key) {
    const auto value = store.value(QString(key));
    return value ? value->toString() : std::nullopt;
}

bool readFlag(const PreferenceStore &store, QLatin1StringView key) {
    const auto value = store.value(QString(key));
    return value && value->toBool().value_or(false);
}

// "62:3.5" -> band and gain; anything else is skipped.
std::optional<std::pair<int, double>> parseGainEntry(const QString &entry) {
    const QStringList pieces = entry.split(QLatin1Char(':'));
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
    settings.enabled = readFlag(store, keys::enabled);
    settings.format = playbackTranscodingFormatFromString(readText(store, keys::format), PlaybackTranscodingFormat::mp3);
    const std::optional<QString> bitrate = readText(store, keys::bitrate);
    settings.bitrate = bitrate && isValidTranscodingBitrate(*bitrate) ? normalizeTranscodingBitrate(*bitrate)
                                                                      : QString(PlaybackTranscodingSettings::defaultBitrate);
    settings.lanStrategy = playbackStrategyFromString(readText(store, keys::lanStrategy), PlaybackStrategy::direct);
    settings.wanStrategy = playbackStrategyFromString(readText(store, keys::wanStrategy), PlaybackStrategy::direct);
    settings.strmStrategy =
        strmPlaybackStrategyFromString(readText(store, keys::strmStrategy), StrmPlaybackStrategy::redirect);
    settings.forceDirect = readFlag(store, keys::forceDirect);
    return settings;
}

void writePlaybackTranscodingSettings(PreferenceStore &store, const PlaybackTranscodingSettings &settings) {
    if (!isValidTranscodingBitrate(settings.bitrate))
        throw PreferenceArgumentError(QStringLiteral("bitrate"), QString::fromUtf8(kTranscodingBitrateRangeMessage),
                                      settings.bitrate);
    store.set(QString(keys::enabled), settings.enabled);
    store.set(QString(keys::format), playbackTranscodingFormatName(settings.format));
    store.set(QString(keys::bitrate), settings.bitrate);
    store.set(QString(keys::lanStrategy), playbackStrategyName(settings.lanStrategy));
    store.set(QString(keys::wanStrategy), playbackStrategyName(settings.wanStrategy));
    store.set(QString(keys::strmStrategy), strmPlaybackStrategyName(settings.strmStrategy));
    store.set(QString(keys::forceDirect), settings.forceDirect);
}

AudioEffectsSettings readAudioEffectsSettings(const PreferenceStore &store) {
    AudioEffectsSettings settings;
    if (const auto gains = store.value(QString(keys::customGains))) {
        for (const QString &entry : gains->toStringList().value_or(QStringList())) {
            const auto parsed = parseGainEntry(entry);
            if (!parsed || parsed->second == 0.0) continue;
            settings.customGains.insert(parsed->first, std::clamp(parsed->second, -12.0, 12.0));
        }
    }
    if (const auto crossfade = store.value(QString(keys::crossfadeSeconds))) {
        const qint64 seconds = crossfade->toInt().value_or(0);
        const auto &choices = AudioEffectsSettings::crossfadeChoices;
        if (std::find(choices.begin(), choices.end(), seconds) != choices.end()) settings.crossfadeSeconds = int(seconds);
    }
    if (const auto bass = store.value(QString(keys::bassBoostDb))) {
        const double db = bass->toNumber().value_or(0.0);
        settings.bassBoostDb = std::isfinite(db) ? std::clamp(db, 0.0, 12.0) : 0.0;
    }
    settings.normalize = readFlag(store, keys::normalize);
    settings.gapless = readFlag(store, keys::gapless);
    settings.replayGain = replayGainModeFromName(readText(store, keys::replayGain).value_or(QString()));
    return settings;
}

}  // namespace moravine
