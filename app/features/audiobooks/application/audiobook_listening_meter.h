#pragma once
// AudiobookListeningMeter: how long the listener really heard a book, and
// its hand-off to the listening outbox of the account that heard it.
//
// Time counts between position reports of natural playback (the player
// plays and the position moved forward by at most 12 s since the report
// before); each such stretch counts its clock time, at most 12 s. A jump,
// a pause or a step back starts a new stretch. Time heard under one
// sign-in goes to that account's outbox before time under another is
// counted; time heard with nobody signed in belongs to no account and is
// dropped (and logged), never holding back what is heard later.
//
// Pending time of 1 s or more is queued as one event of the chapter
// current then; the outbox sends it (see AudiobookListeningOutbox).

#include "features/audiobooks/application/audiobook_listening_outbox.h"
#include "features/player/application/player_clock.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class AudiobookApi;
class PreferenceStore;

// The chapter an event belongs to.
struct AudiobookListeningPlace {
    QString bookId;
    QString trackId;
    int chapterIndex = -1;
};

class AudiobookListeningMeter {
public:
    // Pending time from which the player sends it at once.
    static constexpr qint64 flushThresholdMs = 10000;

    struct Hooks {
        // The outboxes live here (none: nothing is ever queued).
        std::shared_ptr<PreferenceStore> store;
        // Whose listening is recorded now: none while signed out.
        std::function<std::optional<AudiobookOutboxOwner>()> owner;
        std::shared_ptr<PlayerClock> clock;
        // Wall time of the events; none: the system clock.
        std::function<std::chrono::system_clock::time_point()> now;
    };

    explicit AudiobookListeningMeter(Hooks hooks);

    // A position report from `previousMs` to `nextMs` in `place` (the
    // chapter current now); answers whether the pending time reached the
    // flush threshold.
    bool record(qint64 previousMs, qint64 nextMs, bool playing, const std::optional<AudiobookListeningPlace> &place);
    // The next report starts a new stretch.
    void restartStretch() { _lastTickAt.reset(); }

    qint64 pendingMs() const { return _pendingMs; }
    const std::optional<AudiobookOutboxOwner> &pendingOwner() const { return _pendingOwner; }
    // Takes the pending time (it is no longer pending).
    qint64 take() { return std::exchange(_pendingMs, 0); }

    // Moves the pending time (1 s or more) into the outbox of its account,
    // as an event of `place`; nothing without a place.
    void queue(const std::optional<AudiobookListeningPlace> &place);
    // The same, completing once the outbox's file holds the event.
    QCoro::Task<void> queueDurably(std::optional<AudiobookListeningPlace> place);
    // Queues `listenedMs` of `place` for `owner` (1 s or more); answers the
    // outbox it went to (none: nothing was queued).
    std::shared_ptr<AudiobookListeningOutbox> queueFor(const AudiobookOutboxOwner &owner, const AudiobookListeningPlace &place, qint64 listenedMs);
    // Forgets the pending time, with a log line.
    void dropPending(const QString &reason);

    // Sends the outbox of the account signed in now, through `api`, while
    // that account stays signed in.
    // With `afterRunning`, a flush that runs is waited for and another one
    // follows it (AudiobookListeningOutbox::flushAfterRunning).
    QCoro::Task<void> flush(std::shared_ptr<AudiobookApi> api, bool afterRunning = false);

private:
    std::shared_ptr<AudiobookListeningOutbox> outboxFor(const AudiobookOutboxOwner &owner);
    std::chrono::system_clock::time_point wallNow() const;

    Hooks _hooks;
    std::optional<PlayerClock::TimePoint> _lastTickAt;
    qint64 _pendingMs = 0;
    // Who was signed in while _pendingMs was heard.
    std::optional<AudiobookOutboxOwner> _pendingOwner;
    QHash<QString, std::shared_ptr<AudiobookListeningOutbox>> _outboxes;
};

}  // namespace moravine
