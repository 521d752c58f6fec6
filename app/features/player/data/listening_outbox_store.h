#pragma once
// The persistent outbox of listening events, one per signed-in server and
// user. Events wait here, oldest first, until the server has accepted them;
// the outbox survives restarts and failed uploads. It holds at most
// listeningOutboxCapacity events: past that the oldest are dropped (logged).
//
// Storage: one preference-store text per scope under its storageKey
// ("listening_event_outbox.v2.<SHA-256 hex of {"serverBaseUrl":..,"userId":..}>"),
// a JSON array of event objects. Older versions kept a single unscoped
// outbox under "listening_event_outbox.v1": the first scope that reads an
// empty slot of its own takes those events over and the old key goes.
//
// Every operation of a store is one read-modify-write of the preference
// store with nothing awaited in between, so an enqueue, a read and a removal
// never interleave. A flush (read, upload, remove, repeated) spans awaits:
// it runs through flushExclusively(), which lets one flush of a scope run at
// a time, so two flushes never upload the same events twice or remove what
// the other has not sent.

#include "features/player/domain/listening_event.h"

#include "core/async/serial_queue.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace moravine {

class AuthSession;
class PreferenceStore;

// "Must be an http(s) URL with a host." (name "serverBaseUrl") for anything
// else. The result: lower-cased scheme and host, user info kept, the port
// always written (":0" for none or the scheme's default), the path without
// trailing "/", no query or fragment.
QString normalizeListeningOutboxServerUrl(const QString &serverBaseUrl);

inline constexpr int listeningOutboxCapacity = 10000;

struct ListeningOutboxScope {
    QString serverBaseUrl;  // normalised
    QString userId;         // trimmed, not empty

    // Normalises both; throws PlayerArgumentError ("userId", "Must not be
    // empty.") for a blank user id.
    static ListeningOutboxScope make(const QString &serverBaseUrl, const QString &userId);
    QString storageKey() const;

    friend bool operator==(const ListeningOutboxScope &, const ListeningOutboxScope &) = default;
    friend bool operator<(const ListeningOutboxScope &a, const ListeningOutboxScope &b) {
        return std::tie(a.serverBaseUrl, a.userId) < std::tie(b.serverBaseUrl, b.userId);
    }
};

class ListeningOutboxStore {
public:
    virtual ~ListeningOutboxStore() = default;
    // Appends the event unless one with its id is stored already.
    virtual QCoro::Task<void> enqueue(ListeningEvent event) = 0;
    // The first `limit` events, oldest first.
    virtual QCoro::Task<QList<ListeningEvent>> read(int limit) = 0;
    virtual QCoro::Task<void> removeByIds(QSet<QString> eventIds) = 0;
    // Runs `flush` after every earlier flush of the same outbox has ended.
    virtual QCoro::Task<void> flushExclusively(std::function<QCoro::Task<void>()> flush);
};

class StoredListeningOutboxStore : public ListeningOutboxStore {
public:
    static const QString legacyKey;

    // Throws PlayerArgumentError for a URL or user id that forms no scope.
    StoredListeningOutboxStore(std::shared_ptr<PreferenceStore> store, const QString &serverBaseUrl,
                               const QString &userId);

    const ListeningOutboxScope &scope() const { return _scope; }

    QCoro::Task<void> enqueue(ListeningEvent event) override;
    QCoro::Task<QList<ListeningEvent>> read(int limit) override;
    QCoro::Task<void> removeByIds(QSet<QString> eventIds) override;
    QCoro::Task<void> flushExclusively(std::function<QCoro::Task<void>()> flush) override;

    // The events of a stored text; nothing when the text is not a JSON array.
    // Elements that are not objects, do not read, or lack an id, a track id
    // or a listened time of 0 or more are skipped.
    static std::optional<QList<ListeningEvent>> decodeEvents(const QString &text);
    static QString encodeEvents(const QList<ListeningEvent> &events);

private:
    QList<ListeningEvent> readAll();
    void writeAll(const QList<ListeningEvent> &events);

    std::shared_ptr<PreferenceStore> _store;
    ListeningOutboxScope _scope;
    QString _key;
    SerialQueue _flushes;
};

// The outbox of the current session: one store object per scope, made on
// first use.
class SessionListeningOutboxStoreFactory {
public:
    using SessionReader = std::function<std::optional<AuthSession>()>;

    SessionListeningOutboxStoreFactory(std::shared_ptr<PreferenceStore> store, SessionReader readSession);

    // None while signed out, or when the session's server URL or user name
    // forms no scope.
    std::shared_ptr<ListeningOutboxStore> current();

private:
    std::shared_ptr<PreferenceStore> _store;
    SessionReader _readSession;
    std::map<ListeningOutboxScope, std::shared_ptr<ListeningOutboxStore>> _stores;
};

// Forwards to the current session's outbox; without one, enqueue and removal
// do nothing and read answers nothing.
class CurrentSessionListeningOutboxStore : public ListeningOutboxStore {
public:
    explicit CurrentSessionListeningOutboxStore(std::shared_ptr<SessionListeningOutboxStoreFactory> factory);

    QCoro::Task<void> enqueue(ListeningEvent event) override;
    QCoro::Task<QList<ListeningEvent>> read(int limit) override;
    QCoro::Task<void> removeByIds(QSet<QString> eventIds) override;
    QCoro::Task<void> flushExclusively(std::function<QCoro::Task<void>()> flush) override;

private:
    std::shared_ptr<SessionListeningOutboxStoreFactory> _factory;
};

}  // namespace moravine
