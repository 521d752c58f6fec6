#pragma once
// The listening tracker as the music player sees it: four synchronous
// notifications that turn into listening events. The process has one
// tracker, held by listeningTrackerProvider; the player reads the provider at
// every notification, so events always go to the tracker (and with it the
// outbox, session and server) that is current at that moment.
//
// Until the tracker is built the provider holds NoopListeningPlaybackTracker
// and says once that it is unbound.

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
};

class NoopListeningPlaybackTracker : public ListeningPlaybackTracker {
public:
    void onPlaybackStarted(const QString &) override {}
    void onPlaybackPaused() override {}
    void onPlaybackCompleted() override {}
    void onPlaybackStopped() override {}
};

extern const Provider<ListeningPlaybackTracker> listeningTrackerProvider;

}  // namespace moravine
