#pragma once
// A backend for the player tests that need an engine doing what no real one
// does on demand: hanging in a command (to test bounded waits), failing one,
// or an exact sequence of engine events. It records each command by name
// (and the address of each open) and finishes at once unless told to hang or
// fail; emit its signals to play engine events.

#include "core/async/completer.h"
#include "features/player/data/audio_player_backend.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <stdexcept>

namespace moravine::test {

class ScriptedAudioBackend : public AudioPlayerBackend {
public:
    QStringList commands;
    // Commands whose name is listed here never finish (until release()).
    QStringList hanging;
    // Commands whose name is listed here fail with std::runtime_error.
    QStringList failing;
    // The address of every open, in order.
    QList<QUrl> opened;
    // Every media title set, in order.
    QStringList mediaTitles;

    void release() { _gate.complete(); }

    QCoro::Task<void> open(QUrl uri, bool play, std::optional<Duration>) override {
        opened << uri;
        return run(play ? QStringLiteral("open:play") : QStringLiteral("open:paused"), QStringLiteral("open"));
    }
    QCoro::Task<void> play() override { return run(QStringLiteral("play")); }
    QCoro::Task<void> pause() override { return run(QStringLiteral("pause")); }
    QCoro::Task<void> stop() override { return run(QStringLiteral("stop")); }
    QCoro::Task<void> seek(Duration position) override {
        return run(QStringLiteral("seek:%1").arg(position.count()), QStringLiteral("seek"));
    }
    QCoro::Task<void> setVolume(double volume) override {
        return run(QStringLiteral("volume:%1").arg(volume), QStringLiteral("volume"));
    }
    QCoro::Task<void> setGaplessPlayback(bool) override { return run(QStringLiteral("gapless")); }
    QCoro::Task<void> setReplayGain(QString) override { return run(QStringLiteral("replaygain")); }
    QCoro::Task<void> setHttpHeaders(PlayerHttpHeaders) override { return run(QStringLiteral("headers")); }
    QCoro::Task<void> setStreamSeekable(bool) override { return run(QStringLiteral("seekable")); }
    QCoro::Task<void> dispose() override { return run(QStringLiteral("dispose")); }
    void setMediaTitle(const QString &title) override { mediaTitles << title; }

private:
    QCoro::Task<void> run(QString command, QString kind = {}) {
        commands << command;
        if (failing.contains(kind.isEmpty() ? command : kind))
            throw std::runtime_error(QStringLiteral("%1 failed").arg(command).toStdString());
        if (hanging.contains(kind.isEmpty() ? command : kind)) {
            auto wait = _gate.future();
            co_await wait;
        }
    }

    Completer<void> _gate;
};

}  // namespace moravine::test
