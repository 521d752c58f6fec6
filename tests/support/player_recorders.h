// Stand-ins that record what the player tells its tracker and its resume
// store, for tests that check the order of those calls.

#pragma once

#include "features/player/application/listening_playback_tracker.h"
#include "features/player/data/playback_resume_repository.h"

#include <QList>
#include <QStringList>

namespace moravine::test {

// The tracker's notifications, in order ("started:<id>", "paused", ...).
class RecordingTracker : public ListeningPlaybackTracker {
public:
    QStringList calls;
    void onPlaybackStarted(const QString &trackId) override { calls << QStringLiteral("started:") + trackId; }
    void onPlaybackPaused() override { calls << QStringLiteral("paused"); }
    void onPlaybackCompleted() override { calls << QStringLiteral("completed"); }
    void onPlaybackStopped() override { calls << QStringLiteral("stopped"); }
};

// Keeps every saved snapshot; loads nothing.
class RecordingResumeRepository : public PlaybackResumeRepository {
public:
    QList<PlaybackResumeSnapshot> saved;
    QCoro::Task<std::optional<PlaybackResumeSnapshot>> load(PersistenceScopeKey) override { co_return std::nullopt; }
    QCoro::Task<void> save(PlaybackResumeSnapshot snapshot, PersistenceScopeKey) override {
        saved << snapshot;
        co_return;
    }
    QCoro::Task<void> clear(PersistenceScopeKey) override { co_return; }
};

}  // namespace moravine::test
