#pragma once
// CastSession: a cast the listener started by hand (from the cast sheet) on
// a DLNA renderer or an AirPlay receiver. While one is active nothing plays
// on this computer: the music player's transport acts on the session
// instead of the local engine (play and pause resume and pause the target,
// stop stops it, next and previous step through the list being cast, and a
// seek goes to a target that takes one), a track the listener picks is
// loaded here without playing and played on the target, and a command the
// session does not have is disabled rather than done locally.
//
// The player owns this interface; the casting feature implements it over
// its cast controller and defines castSessionProvider (features/casting/
// application/cast_session_provider.cpp). The base class is a session that
// is never active and does nothing (tests use it).

#include "core/providers/provider.h"
#include "library/domain/track.h"

#include <QList>
#include <QObject>

#include <chrono>

#include <qcoro/qcorotask.h>

namespace moravine {

struct CastSessionAbilities {
    bool seek = false;
    bool next = false;
    bool previous = false;
    friend bool operator==(const CastSessionAbilities &, const CastSessionAbilities &) = default;
};

class CastSession : public QObject {
    Q_OBJECT
public:
    explicit CastSession(QObject *parent = nullptr) : QObject(parent) {}

    virtual bool isActive() const { return false; }
    // The target plays (as last told).
    virtual bool isPlaying() const { return false; }
    virtual CastSessionAbilities abilities() const { return {}; }

    virtual QCoro::Task<void> play() { co_return; }
    virtual QCoro::Task<void> pause() { co_return; }
    virtual QCoro::Task<void> stop() { co_return; }
    virtual QCoro::Task<void> next() { co_return; }
    virtual QCoro::Task<void> previous() { co_return; }
    virtual QCoro::Task<void> seek(std::chrono::milliseconds) { co_return; }
    // A track the listener picked: the target plays `tracks` from `index`.
    virtual QCoro::Task<void> playTracks(QList<Track>, int) { co_return; }

Q_SIGNALS:
    // Active, playing or the abilities may have changed.
    void changed();
};

extern const Provider<CastSession> castSessionProvider;

}  // namespace moravine
