#pragma once
// The small texts and URLs the player's mini views share: the playback
// information chips, the sleep timer's remaining time and end-time hint, the
// quality sheet's presets and source row, and the artwork URLs of a track.
//
//   formatSampleRate(44100)                     // "44.1 kHz"
//   playbackInfoChipTexts({.audioFormat = "flac", .sampleRateHz = 48000})
//   buildArtworkUrl(baseUrl, trackId)           // .../api/v1/tracks/<id>/artwork?access_token=...

#include "features/player/domain/playback_settings.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <chrono>
#include <optional>

namespace moravine {

// "44.1 kHz", "48 kHz", "11.0 kHz"; none for none, zero or a negative rate.
std::optional<QString> formatSampleRate(std::optional<int> hz);

// The buffered position of the chips: whole seconds clamped to 0..99:59:59,
// "h:mm:ss" from one hour, else "mm:ss".
QString formatChipDuration(std::chrono::milliseconds duration);

struct PlaybackInfoChipInput {
    std::optional<QString> audioFormat;
    std::optional<int> sampleRateHz;
    std::optional<double> bitrateKbps;
    bool isTranscoding = false;
    std::chrono::milliseconds buffer{0};
    bool xiaoAiActive = false;
    std::optional<QString> xiaoAiDeviceName;
};

// The chips' texts in their order (speaker, format, sample rate, bit rate,
// buffer, mode), in the active language.
QStringList playbackInfoChipTexts(const PlaybackInfoChipInput &input);

// The sleep timer's remaining time: "h:mm:ss" from one hour, else "m:ss".
QString formatSleepTimerRemaining(std::chrono::milliseconds remaining);

// Today at `time` (seconds zero), or the same moment a day later when that is
// not after `now`.
QDateTime nextSleepTimerEndAt(QTime time, const QDateTime &now);

// The hint under the chosen end time, worked out at `now`.
QString sleepTimerEndTimeHint(QTime time, const QDateTime &now);

// One of the quality sheet's four transcoding presets.
struct QualityPreset {
    PlaybackTranscodingFormat format;
    QString bitrate;
    QString label;
    QString quality;
    QString description;
    QString badge;

    QString title() const { return label + QStringLiteral(" · ") + quality; }
    QString key() const { return QStringLiteral("quality-") + playbackTranscodingFormatName(format) + u'-' + bitrate; }
};

// The transcoding presets, their texts in the active language.
QList<QualityPreset> qualityPresets();

// "FLAC lossless source", "MP3 original quality", or "Original" without an extension, in the active language.
QString qualitySourceRowTitle(const std::optional<QString> &extension);

// Whether the stream of a remote track is transcoded under these settings.
bool isTranscodingInEffect(const PlaybackTranscodingSettings &settings, bool isLan);

// <base>/api/v1/tracks/<id>/artwork with the media access token.
QString buildArtworkUrl(const QString &baseUrl, const QString &trackId);
// The URL with its "size" query parameter set to `size`; unchanged when the
// text is no URL or the size is below 1.
QString artworkVariantUrl(const QString &url, int size);

}  // namespace moravine
