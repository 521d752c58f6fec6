#pragma once
// AudioPlayerBackend: what the music player controller drives instead of the
// media engine itself. A few asynchronous operations and a set of event
// streams (signals). The one real implementation is MpvAudioPlayerBackend
// (mpv_audio_player_backend.h); tests may give the controller another.
//
// Operations complete when the engine has taken the command; a failure is an
// error of the returned task. Loading a track happens after open() returns:
// a track that cannot be loaded (a 404, a broken file) arrives on the error
// stream, not as a failure of open().
//
// Streams: every signal except errorReported is emitted only when its value
// differs from the one emitted before; errorReported carries every report.
// All calls and all signals happen on the UI thread.

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

// Request headers for the engine's HTTP requests: name -> value.
using PlayerHttpHeaders = QMap<QString, QString>;

class AudioPlayerBackend : public QObject {
    Q_OBJECT
public:
    using Duration = std::chrono::milliseconds;

    using QObject::QObject;
    ~AudioPlayerBackend() override = default;

    // Loads `uri` as the engine's only item with the kept headers, from
    // `start` (none: the beginning), playing when `play` is true, else paused.
    virtual QCoro::Task<void> open(QUrl uri, bool play, std::optional<Duration> start = std::nullopt) = 0;
    virtual QCoro::Task<void> play() = 0;
    virtual QCoro::Task<void> pause() = 0;
    // Stops and unloads the current item.
    virtual QCoro::Task<void> stop() = 0;
    // Absolute seek.
    virtual QCoro::Task<void> seek(Duration position) = 0;
    // 0..100.
    virtual QCoro::Task<void> setVolume(double volume) = 0;
    // Remembered and applied again after every open.
    virtual QCoro::Task<void> setGaplessPlayback(bool enabled) = 0;
    // "track" or "album"; anything else (compared exactly) turns it off.
    // Remembered unchanged and applied again after every open.
    virtual QCoro::Task<void> setReplayGain(QString mode) = 0;
    // Headers for the following opens (an empty map: none).
    virtual QCoro::Task<void> setHttpHeaders(PlayerHttpHeaders headers) = 0;
    // false tells the engine the stream cannot seek.
    virtual QCoro::Task<void> setStreamSeekable(bool seekable) = 0;
    // The name the following opens play under: what the sound server and
    // other programs of the desktop session see of the stream. The engine
    // never names a stream after its address (which may carry a token); a
    // blank title gives the application's name.
    virtual void setMediaTitle(const QString &title) = 0;
    // Ends the engine instance; later operations fail.
    virtual QCoro::Task<void> dispose() = 0;

Q_SIGNALS:
    // The engine plays (not paused).
    void playingChanged(bool playing);
    // The item reached its end.
    void completedChanged(bool completed);
    void positionChanged(std::chrono::milliseconds position);
    void durationChanged(std::chrono::milliseconds duration);
    // Waiting for data; also true when a new item starts loading.
    void bufferingChanged(bool buffering);
    // How far ahead of the start the item is buffered.
    void bufferChanged(std::chrono::milliseconds buffer);
    // An engine failure: a load that failed, a stream or decoder error. The
    // text is safe to log and show (credentials are redacted).
    void errorReported(const QString &message);
    // Bit/s of the audio, none when unknown.
    void audioBitrateChanged(std::optional<double> bitsPerSecond);
    void audioCodecChanged(std::optional<QString> codec);
    void audioSampleRateChanged(std::optional<int> sampleRateHz);
};

// The first of the two texts that, trimmed, is not empty and is neither
// "unknown" nor "none" (any case), trimmed; otherwise none.
std::optional<QString> audioCodecCandidate(const std::optional<QString> &first, const std::optional<QString> &second);

}  // namespace moravine
