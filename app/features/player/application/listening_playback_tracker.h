#pragma once
// The listening tracker as the music player sees it: synchronous
// notifications that turn into listening events. The process has one
// tracker, held by listeningTrackerProvider (a ListeningTracker, see
// listening_tracker.h); the player reads the provider at every
// notification, so events always go to the tracker (and with it the outbox,
// session and server) that is current at that moment.

#include "core/providers/provider.h"

#include <QString>

namespace moravine {

class ListeningPlaybackTracker {
public:
    virtual ~ListeningPlaybackTracker() = default;
    virtual void onPlaybackStarted(const QString &trackId) = 0;
    virtual void onPlaybackPaused() = 0;
    virtual void onPlaybackCompleted() = 0;
    virtual void onPlaybackStopped() = 0;
    // The playing track's position (and its length, 0 when unknown), as
    // reported while it plays. Only the advance of the position counts as
    // time listened.
    virtual void onPlaybackPosition(qint64 positionMs, qint64 durationMs) {
        Q_UNUSED(positionMs);
        Q_UNUSED(durationMs);
    }
};

// For a player given no tracker.
class NoopListeningPlaybackTracker : public ListeningPlaybackTracker {
public:
    void onPlaybackStarted(const QString &) override {}
    void onPlaybackPaused() override {}
    void onPlaybackCompleted() override {}
    void onPlaybackStopped() override {}
};

// The process's ListeningTracker: flushes at once and every 60 s; disposed
// (running stretch recorded, last flush) when the provider goes or is
// rebuilt.
extern const Provider<ListeningPlaybackTracker> listeningTrackerProvider;

}  // namespace moravine
