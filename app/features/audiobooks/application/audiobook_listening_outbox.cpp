/*
 * Keeps one owner's events as a JSON array under a single preference key, without a second copy in
 * memory: append() and send() read the list through entries() and replace it through write().
 * Flushes run send() under _pass; it sends from a snapshot and afterwards removes the sent events
 * from a fresh reading. written() is separate from sending and only reports whether the store's
 * file has caught up.
 */
#include "features/audiobooks/application/audiobook_listening_outbox.h"

#include "core/diagnostics/diag_log.h"
#include "core/storage/preference_store.h"
#include "features/audiobooks/data/audiobook_api.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace moravine {

namespace {

const QString kAudiobookListeningOutboxModule = QStringLiteral("audiobooks");

// Applied on adding and on reading, so a stored entry that fails it also disappears when the list
// is next written back.
bool worthKeeping(const AudiobookListeningEvent &event) {
    return !event.bookId.isEmpty() && !event.eventId.isEmpty() &&
           event.listenedMs >= AudiobookListeningOutbox::minimumListenedMs;
}

}  // namespace

QString AudiobookOutboxOwner::preferenceKey() const {
    // The newline keeps the ids apart: without it, scope "ab" with user "c" and scope "a" with
    // user "bc" would give the same digest and share an outbox.
    const QByteArray digest =
        QCryptographicHash::hash((serverScopeId + QLatin1Char('\n') + userId).toUtf8(), QCryptographicHash::Sha256);
    // 24 hex digits are the first 96 bits of the digest. Changing the prefix, separator or length
    // would leave events stored under the old keys unread.
    return AudiobookListeningOutbox::keyPrefix + QString::fromLatin1(digest.toHex().left(24));
}

AudiobookListeningOutbox::AudiobookListeningOutbox(std::shared_ptr<PreferenceStore> store, AudiobookOutboxOwner owner)
    : _store(std::move(store)), _owner(std::move(owner)) {}

std::shared_ptr<AudiobookListeningOutbox> AudiobookListeningOutbox::create(std::shared_ptr<PreferenceStore> store,
                                                                           AudiobookOutboxOwner owner) {
    // make_shared cannot reach the private constructor, and the flush methods need a shared_ptr
    // owner for shared_from_this().
    return std::shared_ptr<AudiobookListeningOutbox>(new AudiobookListeningOutbox(std::move(store), std::move(owner)));
}

QList<AudiobookListeningEvent> AudiobookListeningOutbox::entries() const {
    QList<AudiobookListeningEvent> events;
    if (!_owner.isValid()) return events;
    const std::optional<PreferenceValue> stored = _store->value(_owner.preferenceKey());
    const std::optional<QString> text = stored ? stored->toString() : std::nullopt;
    if (!text || text->isEmpty()) return events;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isArray()) return events;
    for (const QJsonValue &item : document.array()) {
        if (!item.isObject()) continue;
        const std::optional<AudiobookListeningEvent> event = AudiobookListeningEvent::fromStored(item.toObject());
        if (event && worthKeeping(*event)) events.append(*event);
    }
    return events;
}

void AudiobookListeningOutbox::write(const QList<AudiobookListeningEvent> &events) {
    if (!_owner.isValid()) return;
    try {
        // An empty list removes the key instead of storing an empty array; entries() reads both as
        // no events.
        if (events.isEmpty()) {
            _store->remove(_owner.preferenceKey());
            return;
        }
        QJsonArray list;
        for (const AudiobookListeningEvent &event : events) list.append(event.toStored());
        _store->set(_owner.preferenceKey(),
                    QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    } catch (const PreferenceStoreError &error) {
        // The error ends here, so append() returns normally even when the event was not stored.
        DiagLog::warn(kAudiobookListeningOutboxModule, QStringLiteral("listening_outbox_write_failed"), {}, DiagError(error));
    }
}

void AudiobookListeningOutbox::append(const AudiobookListeningEvent &event) {
    if (!worthKeeping(event)) return;
    // There is no suspension point between reading and writing, so a flush waiting on the same
    // thread cannot slip in and overwrite the new event.
    QList<AudiobookListeningEvent> events = entries();
    events.append(event);
    write(events);
}

QCoro::Task<bool> AudiobookListeningOutbox::written() const {
    // The worker holds its own reference, so the store outlives the wait even if the outbox does
    // not.
    const std::shared_ptr<PreferenceStore> store = _store;
    // A missing store, or one in a mode other than background, answers true without waiting.
    if (!store || store->writeMode() != PreferenceWriteMode::background) co_return true;
    // The wait blocks: it runs on a pool thread, not on this one.
    auto flushed = QtConcurrent::run([store]() { return store->flush(); });
    const bool ok = co_await std::move(flushed);
    if (!ok) DiagLog::warn(kAudiobookListeningOutboxModule, QStringLiteral("listening_outbox_not_on_disk"), {});
    co_return ok;
}

QCoro::Task<void> AudiobookListeningOutbox::flush(std::shared_ptr<AudiobookApi> api, std::function<bool()> stillOwner) {
    // The coroutine frame keeps the outbox alive across the wait; a member coroutine's this alone
    // would not.
    const auto self = shared_from_this();
    if (self->_flushing || !api) co_return;
    auto pass = self->_pass.run([self, api, stillOwner]() { return self->send(api, stillOwner); });
    co_await std::move(pass);
}

QCoro::Task<void> AudiobookListeningOutbox::flushAfterRunning(std::shared_ptr<AudiobookApi> api,
                                                              std::function<bool()> stillOwner) {
    const auto self = shared_from_this();
    if (!api) co_return;
    if (self->_pass.inFlight()) {
        // Joins the pass that runs (the operation given is not started).
        auto running = self->_pass.run([]() -> QCoro::Task<void> { co_return; });
        co_await std::move(running);
    }
    // A pass started here takes a new snapshot, so it also covers events appended after the
    // earlier pass took its own.
    auto flushing = self->flush(std::move(api), std::move(stillOwner));
    co_await std::move(flushing);
}

// One pass over the stored events; runs under _pass, the keep-alive held by its caller.
QCoro::Task<void> AudiobookListeningOutbox::send(std::shared_ptr<AudiobookApi> api, std::function<bool()> stillOwner) {
    const auto self = shared_from_this();
    const QList<AudiobookListeningEvent> pending = self->entries();
    if (pending.isEmpty()) co_return;
    self->_flushing = true;
    QList<AudiobookListeningEvent> sent;
    for (const AudiobookListeningEvent &event : pending) {
        // Another account signed in meanwhile: its sign-in must not carry
        // this account's listening.
        if (stillOwner && !stillOwner()) break;
        try {
            auto send = api->recordListening(event);
            co_await std::move(send);
        } catch (const std::exception &error) {
            DiagLog::warn(kAudiobookListeningOutboxModule, QStringLiteral("listening_outbox_send_failed"), {}, DiagError(error));
            // Stopping instead of skipping keeps the order: if B fails among A, B and C, only A is
            // removed and the next pass begins with B.
            break;
        } catch (...) {
            DiagLog::warn(kAudiobookListeningOutboxModule, QStringLiteral("listening_outbox_send_failed"), {}, DiagError("unknown failure"));
            break;
        }
        // Reached only when the request completed without throwing; a failed event stays stored
        // and is sent again with the same id.
        sent.append(event);
    }
    self->_flushing = false;
    if (sent.isEmpty()) co_return;
    QList<AudiobookListeningEvent> remaining;
    // Read again instead of reusing the snapshot: if A and B were sent while C was appended, the
    // store holds all three and only C is written back.
    for (const AudiobookListeningEvent &event : self->entries())
        if (!sent.contains(event)) remaining.append(event);
    self->write(remaining);
}

}  // namespace moravine
