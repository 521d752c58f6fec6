#pragma once
// Listening events waiting to be sent to the server, kept in a preference
// store until the server accepted them (they survive restarts). The app
// keeps them in the outbox state store, which writes its file in the
// background, so that adding an event never blocks the window on the disk;
// written() waits, on a worker thread, until the file holds what was added,
// and an event counts as kept only then (a kill after it loses nothing).
//
// There is one outbox per server and account (AudiobookOutboxOwner): time
// listened while signed in to one account is never reported with another
// account's sign-in. flush() sends only while its `stillOwner` check says
// the active sign-in is still the outbox's owner, one event per request,
// oldest first, and stops at the first failure; what was sent is removed,
// everything else (also what was appended meanwhile) stays in order.
//
// Each event keeps the id and time it was made with (AudiobookListeningEvent),
// so an event sent again after a lost reply is recognised by the server as
// the one it already counted.
//
//   auto outbox = AudiobookListeningOutbox::create(store, owner);
//   outbox->append(AudiobookListeningEvent::make(book, track, index, ms, now));
//   const bool kept = co_await outbox->written();
//   auto flushing = outbox->flush(api, [owner] { return activeOwner() == owner; });

#include "core/async/single_flight.h"
#include "features/audiobooks/domain/audiobook_records.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace moravine {

class AudiobookApi;
class PreferenceStore;

// Who listened: the server (its cache scope id) and the account (its stable
// user id).
struct AudiobookOutboxOwner {
    QString serverScopeId;
    QString userId;

    bool isValid() const { return !serverScopeId.isEmpty() && !userId.isEmpty(); }
    // The preference key of this owner's outbox: the common prefix and a
    // digest of the two ids (no account name in the key itself).
    QString preferenceKey() const;
    bool operator==(const AudiobookOutboxOwner &) const = default;
};

class AudiobookListeningOutbox : public std::enable_shared_from_this<AudiobookListeningOutbox> {
public:
    static inline const QString keyPrefix = QStringLiteral("moravine.audiobook.listening_outbox.");
    // Events shorter than this are not worth reporting and are dropped on reading.
    static constexpr qint64 minimumListenedMs = 1000;

    static std::shared_ptr<AudiobookListeningOutbox> create(std::shared_ptr<PreferenceStore> store,
                                                            AudiobookOutboxOwner owner);

    const AudiobookOutboxOwner &owner() const { return _owner; }

    // The stored events, oldest first. Entries without a book or an id, or
    // shorter than minimumListenedMs, are left out; text that is no JSON
    // list reads as empty.
    QList<AudiobookListeningEvent> entries() const;
    // Adds an event at the end (kept when it passes the reading rules).
    void append(const AudiobookListeningEvent &event);
    // Completes once every event appended so far is in the store's file
    // (waited for on a worker thread); false when that write failed.
    QCoro::Task<bool> written() const;
    bool isFlushing() const { return _flushing; }

    // Sends the stored events as described above. Returns at once while
    // another flush runs. Never throws.
    QCoro::Task<void> flush(std::shared_ptr<AudiobookApi> api, std::function<bool()> stillOwner);
    // The same, but a flush that runs is waited for first and then another
    // one sends what it left (for a reader of the server's totals).
    QCoro::Task<void> flushAfterRunning(std::shared_ptr<AudiobookApi> api, std::function<bool()> stillOwner);

private:
    AudiobookListeningOutbox(std::shared_ptr<PreferenceStore> store, AudiobookOutboxOwner owner);
    void write(const QList<AudiobookListeningEvent> &events);
    QCoro::Task<void> send(std::shared_ptr<AudiobookApi> api, std::function<bool()> stillOwner);

    std::shared_ptr<PreferenceStore> _store;
    AudiobookOutboxOwner _owner;
    bool _flushing = false;
    SingleFlight<void> _pass;
};

}  // namespace moravine
