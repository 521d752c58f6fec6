#pragma once
// PlaybackStartupDiagnostics: the diagnostic milestones of one open, from
// the open to the engine's first position, duration and end of buffering,
// each with the time since the open began. A player tells it of every open
// (begin) and of the engine's first reports; only the reports of the open
// begun last are logged, once each.

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>

namespace moravine {

class PlaybackStartupDiagnostics {
public:
    // The milestones go to the diagnostic log under `module`.
    explicit PlaybackStartupDiagnostics(QString module = QStringLiteral("player")) : _module(std::move(module)) {}

    // A new open of `generation` begins.
    void begin(quint64 generation, const QString &trackId, bool network, bool transcoding);
    // The time since the open began, logged while `generation` is the open's.
    void milestone(quint64 generation, const QString &trackId, const QString &milestone) const;
    bool isFor(quint64 generation) const { return _generation == qint64(generation); }

    // The engine's first position and duration of the open.
    void position(quint64 generation, const QString &trackId, std::chrono::milliseconds raw);
    void duration(quint64 generation, const QString &trackId, std::chrono::milliseconds duration);
    // A buffering report of the open. True when the open is buffering and
    // has not stopped buffering once yet (a stall guard may start).
    bool buffering(quint64 generation, const QString &trackId, bool buffering);
    // The open stopped buffering at least once.
    bool nonBufferingSeen() const { return _nonBufferingSeen; }

private:
    QString _module;
    std::optional<QElapsedTimer> _stopwatch;
    qint64 _generation = -1;
    bool _firstPositionLogged = false;
    bool _firstDurationLogged = false;
    bool _nonBufferingSeen = false;
    std::optional<bool> _lastBufferingLogged;
};

}  // namespace moravine
