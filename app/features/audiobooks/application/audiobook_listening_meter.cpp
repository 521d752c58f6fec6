/*
 * Turns position reports into listened milliseconds and passes them on as outbox events. record()
 * adds clock time to one pending counter that belongs to one owner; queue() and queueDurably()
 * move it into that owner's outbox, and flush() sends only what an outbox already holds, so
 * pending time has to be queued first. Outboxes are created on demand and kept per owner key.
 */
#include "features/audiobooks/application/audiobook_listening_meter.h"

#include "core/diagnostics/diag_log.h"
#include "features/audiobooks/data/audiobook_api.h"

#include <algorithm>

namespace moravine {

namespace {

constexpr qint64 kNaturalStepMs = 12000;

}  // namespace

AudiobookListeningMeter::AudiobookListeningMeter(Hooks hooks) : _hooks(std::move(hooks)) {
    // record() uses the clock without a null check, so a missing one is replaced here; the other
    // hooks may stay empty and are tested where they are used.
    if (!_hooks.clock) _hooks.clock = std::make_shared<PlayerClock>();
}

std::chrono::system_clock::time_point AudiobookListeningMeter::wallNow() const {
    return _hooks.now ? _hooks.now() : std::chrono::system_clock::now();
}

bool AudiobookListeningMeter::record(qint64 previousMs, qint64 nextMs, bool playing,
                                     const std::optional<AudiobookListeningPlace> &place) {
    const PlayerClock::TimePoint now = _hooks.clock->now();
    const qint64 step = nextMs - previousMs;
    // A step of exactly 12000 ms still counts, 12001 does not. The answer is false here even when
    // the pending time is already past the threshold.
    if (!playing || step <= 0 || step > kNaturalStepMs) {
        _lastTickAt.reset();
        return false;
    }
    // The first report of a stretch only sets the tick. With reports at 0, 5 and 10 s of clock
    // time, nothing, 5000 and 5000 ms are added, and the third answers true.
    if (_lastTickAt) {
        const std::optional<AudiobookOutboxOwner> owner = _hooks.owner ? _hooks.owner() : std::nullopt;
        if (owner != _pendingOwner) {
            // The new account's time starts here; the old one's is queued
            // for the old account as what it heard last.
            if (_pendingMs > 0) queue(place);
            // queue() leaves the counter alone when it holds under 1 s or there is no place;
            // clearing it keeps that rest from being credited to the new owner.
            dropPending(QStringLiteral("listening_owner_changed"));
            _pendingOwner = owner;
        }
        const qint64 gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - *_lastTickAt).count();
        // Clock time is counted, not position: a 10000 ms step played at double speed adds about
        // 5000.
        if (_pendingOwner) _pendingMs += std::clamp<qint64>(gap, 0, kNaturalStepMs);
    }
    _lastTickAt = now;
    return _pendingMs >= flushThresholdMs;
}

std::shared_ptr<AudiobookListeningOutbox> AudiobookListeningMeter::outboxFor(const AudiobookOutboxOwner &owner) {
    if (!owner.isValid() || !_hooks.store) return nullptr;
    const QString key = owner.preferenceKey();
    auto it = _outboxes.find(key);
    // One instance per key is reused because the state that keeps flushes from overlapping lives
    // inside the outbox.
    if (it == _outboxes.end()) it = _outboxes.insert(key, AudiobookListeningOutbox::create(_hooks.store, owner));
    return *it;
}

void AudiobookListeningMeter::dropPending(const QString &reason) {
    const qint64 dropped = std::exchange(_pendingMs, 0);
    if (dropped <= 0) return;
    DiagLog::diagnostic(QStringLiteral("audiobooks"), QStringLiteral("listening_dropped"),
                        {{QStringLiteral("reason"), reason}, {QStringLiteral("listened_ms"), dropped}});
}

void AudiobookListeningMeter::queue(const std::optional<AudiobookListeningPlace> &place) {
    if (!place || !_pendingOwner || _pendingMs < AudiobookListeningOutbox::minimumListenedMs) return;
    // Checked before take(), since queueFor() could find no outbox only after the counter had been
    // emptied, and the time would be lost.
    if (!outboxFor(*_pendingOwner)) return;
    queueFor(*_pendingOwner, *place, take());
}

std::shared_ptr<AudiobookListeningOutbox> AudiobookListeningMeter::queueFor(const AudiobookOutboxOwner &owner,
                                                                           const AudiobookListeningPlace &place,
                                                                           qint64 listenedMs) {
    if (listenedMs < AudiobookListeningOutbox::minimumListenedMs) return nullptr;
    const auto outbox = outboxFor(owner);
    if (outbox)
        outbox->append(AudiobookListeningEvent::make(place.bookId, place.trackId, place.chapterIndex, listenedMs,
                                                     wallNow()));
    return outbox;
}

QCoro::Task<void> AudiobookListeningMeter::queueDurably(std::optional<AudiobookListeningPlace> place) {
    if (!place || !_pendingOwner || _pendingMs < AudiobookListeningOutbox::minimumListenedMs) co_return;
    if (!outboxFor(*_pendingOwner)) co_return;
    // The counter is emptied before the wait, so reports arriving meanwhile build up a separate
    // event.
    const auto outbox = queueFor(*_pendingOwner, *place, take());
    if (!outbox) co_return;
    // Only the outbox is touched after the wait: it keeps its store.
    auto writing = outbox->written();
    co_await std::move(writing);
}

QCoro::Task<void> AudiobookListeningMeter::flush(std::shared_ptr<AudiobookApi> api, bool afterRunning) {
    const std::optional<AudiobookOutboxOwner> owner = _hooks.owner ? _hooks.owner() : std::nullopt;
    if (!owner) co_return;
    const auto outbox = outboxFor(*owner);
    if (!outbox || !api) co_return;
    // The events go out only while their account is the one signed in.
    auto stillOwner = [readOwner = _hooks.owner, expected = *owner]() {
        // Works on the lambda's own copies of the hook and the owner, so the check does not read
        // the meter during the send.
        const std::optional<AudiobookOutboxOwner> now = readOwner ? readOwner() : std::nullopt;
        return now && *now == expected;
    };
    auto flushing = afterRunning ? outbox->flushAfterRunning(std::move(api), std::move(stillOwner))
                                 : outbox->flush(std::move(api), std::move(stillOwner));
    co_await std::move(flushing);
}

}  // namespace moravine
