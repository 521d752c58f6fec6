/*
 * Keeps listening events in the preference store until they are removed by id, as one JSON array
 * for each server and user. The stored outbox holds no copy in memory: its operations decode the
 * array afresh and write it back when it changed. A factory picks the outbox that fits the session
 * at the moment of a call, and a forwarding store puts that choice behind the common interface.
 * Flushes take turns in a queue inside the store object, so they rely on the factory returning the
 * same object for the same scope.
 */
#include "features/player/data/listening_outbox_store.h"

#include "features/auth/domain/auth_session.h"
#include "features/player/domain/player_errors.h"

#include "core/crypto/crypto.h"
#include "core/diagnostics/diag_log.h"
#include "core/json/json_text.h"
#include "core/storage/preference_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace moravine {

// The result identifies a server for comparing and hashing and is not meant for connecting, since
// a default port is written as 0. Strict parsing rejects a malformed URL instead of repairing it.
QString normalizeListeningOutboxServerUrl(const QString &serverBaseUrl) {
    const QUrl url(serverBaseUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        throw PlayerArgumentError(QStringLiteral("serverBaseUrl"), QStringLiteral("Must be an http(s) URL with a host."));
    int port = url.port(0);
    // A default port written out and no port at all must give the same scope: https with 443
    // becomes 0, as does https without a port, while http with 443 keeps 443.
    if ((port == 80 && scheme == QLatin1String("http")) || (port == 443 && scheme == QLatin1String("https"))) port = 0;
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    QString host = url.host(QUrl::FullyEncoded).toLower();
    // QUrl gives an IPv6 host without its brackets; they go back on so that its colons stay apart
    // from the one before the port.
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
    QString text = scheme + QStringLiteral("://");
    const QString userInfo = url.userInfo(QUrl::FullyEncoded);
    if (!userInfo.isEmpty()) text += userInfo + QLatin1Char('@');
    return text + host + QLatin1Char(':') + QString::number(port) + path;
}

ListeningOutboxScope ListeningOutboxScope::make(const QString &serverBaseUrl, const QString &userId) {
    const QString normalized = normalizeListeningOutboxServerUrl(serverBaseUrl);
    const QString user = userId.trimmed();
    if (user.isEmpty()) throw PlayerArgumentError(QStringLiteral("userId"), QStringLiteral("Must not be empty."));
    return {normalized, user};
}

QString ListeningOutboxScope::storageKey() const {
    // The hash covers these exact bytes. A change to the field order, spacing or escaping would
    // give another key and leave the events stored so far unread.
    const QString identity = QStringLiteral("{\"serverBaseUrl\":") + compactJsonString(serverBaseUrl) +
                             QStringLiteral(",\"userId\":") + compactJsonString(userId) + QLatin1Char('}');
    return QStringLiteral("listening_event_outbox.v2.") + crypto::sha256Hex(identity.toUtf8());
}

// Only runs the flush and waits for it; the taking of turns comes from the overrides.
QCoro::Task<void> ListeningOutboxStore::flushExclusively(std::function<QCoro::Task<void>()> flush) {
    auto awaited1 = flush();
    co_await std::move(awaited1);
}

// ---- stored ------------------------------------------------------------------

const QString StoredListeningOutboxStore::legacyKey = QStringLiteral("listening_event_outbox.v1");

// The key is derived from the scope, so _scope must stay declared before _key: members are
// initialised in the order of their declaration.
StoredListeningOutboxStore::StoredListeningOutboxStore(std::shared_ptr<PreferenceStore> store,
                                                       const QString &serverBaseUrl, const QString &userId)
    : _store(std::move(store)),
      _scope(ListeningOutboxScope::make(serverBaseUrl, userId)),
      _key(_scope.storageKey()),
      _flushes(QStringLiteral("listening_outbox_flush")) {}

std::optional<QList<ListeningEvent>> StoredListeningOutboxStore::decodeEvents(const QString &text) {
    // An empty text is an empty outbox, not a failed decode. readAll() relies on the difference
    // when it decides whether to move a legacy value.
    if (text.isEmpty()) return QList<ListeningEvent>();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<ListeningEvent> events;
    for (const QJsonValue &element : document.array()) {
        if (!element.isObject()) continue;
        const auto event = ListeningEvent::fromJson(element.toObject());
        // Skipped elements disappear from storage with the next write, which encodes only what was
        // decoded here.
        if (!event || event->eventId.isEmpty() || event->trackId.isEmpty() || event->listenedMs < 0) continue;
        events << *event;
    }
    return events;
}

QString StoredListeningOutboxStore::encodeEvents(const QList<ListeningEvent> &events) {
    QString text = QStringLiteral("[");
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (i > 0) text += QLatin1Char(',');
        text += events.at(i).toJsonText();
    }
    return text + QLatin1Char(']');
}

QList<ListeningEvent> StoredListeningOutboxStore::readAll() {
    const auto own = _store->value(_key);
    // Once the scope has a value of its own, even "[]", the legacy key is no longer consulted.
    if (own) return decodeEvents(own->toString().value_or(QString())).value_or(QList<ListeningEvent>());
    const auto legacy = _store->value(legacyKey);
    if (!legacy) return {};
    const auto events = decodeEvents(legacy->toString().value_or(QString()));
    // An undecodable legacy value stays where it is.
    if (!events) return {};
    const QString text = encodeEvents(*events);
    // The events have to move, not be copied: if the legacy key stayed, the next scope without a
    // value of its own would take the same events too.
    _store->batch([&](PreferenceBatch &batch) {
        batch.set(_key, text);
        batch.remove(legacyKey);
    });
    return *events;
}

void StoredListeningOutboxStore::writeAll(const QList<ListeningEvent> &events) { _store->set(_key, encodeEvents(events)); }

QCoro::Task<void> StoredListeningOutboxStore::enqueue(ListeningEvent event) {
    QList<ListeningEvent> events = readAll();
    for (const ListeningEvent &stored : events)
        if (stored.eventId == event.eventId) co_return;
    events << event;
    if (events.size() > listeningOutboxCapacity) {
        // A server that never takes the events must not make the outbox
        // grow without end: the oldest ones go, and the log says so.
        const qsizetype dropped = events.size() - listeningOutboxCapacity;
        // New events are appended, so the oldest are at the front: one more event on a full outbox
        // makes 10001, and exactly one is removed.
        events.remove(0, dropped);
        DiagLog::warn(QStringLiteral("player"), QStringLiteral("listening_outbox_full_oldest_dropped"),
                      {{QStringLiteral("dropped"), int(dropped)}, {QStringLiteral("capacity"), listeningOutboxCapacity}});
    }
    writeAll(events);
}

QCoro::Task<QList<ListeningEvent>> StoredListeningOutboxStore::read(int limit) {
    const QList<ListeningEvent> events = readAll();
    // mid() takes a negative length as "up to the end", so without the clamp a limit of -1 would
    // return all events instead of none.
    co_return events.mid(0, std::max(0, limit));
}

QCoro::Task<void> StoredListeningOutboxStore::removeByIds(QSet<QString> eventIds) {
    if (eventIds.isEmpty()) co_return;
    const QList<ListeningEvent> events = readAll();
    QList<ListeningEvent> kept;
    for (const ListeningEvent &event : events)
        if (!eventIds.contains(event.eventId)) kept << event;
    // Ids that are not stored leave the sizes equal, and then nothing is written.
    if (kept.size() != events.size()) writeAll(kept);
}

QCoro::Task<void> StoredListeningOutboxStore::flushExclusively(std::function<QCoro::Task<void>()> flush) {
    // Only flushes pass through this queue. A running flush can therefore call read() and
    // removeByIds() on the same outbox, but one that awaited another flushExclusively() here would
    // wait for itself.
    return _flushes.run<void>(std::move(flush));
}

// ---- current session -----------------------------------------------------------

SessionListeningOutboxStoreFactory::SessionListeningOutboxStoreFactory(std::shared_ptr<PreferenceStore> store,
                                                                       SessionReader readSession)
    : _store(std::move(store)), _readSession(std::move(readSession)) {}

// The session is read on each call, so a sign-in or sign-out takes effect with the next operation.
std::shared_ptr<ListeningOutboxStore> SessionListeningOutboxStoreFactory::current() {
    const auto session = _readSession ? _readSession() : std::nullopt;
    if (!session) return nullptr;
    ListeningOutboxScope scope;
    try {
        scope = ListeningOutboxScope::make(session->serverBaseUrl, session->username);
    } catch (const PlayerArgumentError &) {
        return nullptr;
    }
    // The lookup uses the normalised scope, so different spellings of one server share a store. A
    // second object for the scope would bring its own queue and let two flushes overlap.
    auto found = _stores.find(scope);
    if (found != _stores.end()) return found->second;
    auto store = std::make_shared<StoredListeningOutboxStore>(_store, scope.serverBaseUrl, scope.userId);
    _stores.emplace(scope, store);
    return store;
}

CurrentSessionListeningOutboxStore::CurrentSessionListeningOutboxStore(
    std::shared_ptr<SessionListeningOutboxStoreFactory> factory)
    : _factory(std::move(factory)) {}

QCoro::Task<void> CurrentSessionListeningOutboxStore::enqueue(ListeningEvent event) {
    // Picked once per call; the local pointer keeps the outbox alive across the wait.
    auto store = _factory->current();
    if (store) {
        auto awaited2 = store->enqueue(std::move(event));
        co_await std::move(awaited2);
    }
}

QCoro::Task<QList<ListeningEvent>> CurrentSessionListeningOutboxStore::read(int limit) {
    auto store = _factory->current();
    if (!store) co_return QList<ListeningEvent>();
    auto awaited3 = store->read(limit);
    co_return co_await std::move(awaited3);
}

QCoro::Task<void> CurrentSessionListeningOutboxStore::removeByIds(QSet<QString> eventIds) {
    auto store = _factory->current();
    if (store) {
        auto awaited4 = store->removeByIds(std::move(eventIds));
        co_await std::move(awaited4);
    }
}

QCoro::Task<void> CurrentSessionListeningOutboxStore::flushExclusively(std::function<QCoro::Task<void>()> flush) {
    // This choice only decides whose queue the flush waits in. Reads and removals that the flush
    // makes through this class look up the session again, each on its own.
    auto store = _factory->current();
    if (store) {
        auto awaited5 = store->flushExclusively(std::move(flush));
        co_await std::move(awaited5);
    } else {
        // Without an outbox there is no queue to join, so the flush runs at once.
        auto awaited6 = flush();
        co_await std::move(awaited6);
    }
}

}  // namespace moravine
