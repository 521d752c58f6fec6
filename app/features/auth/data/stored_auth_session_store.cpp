/*
 * Loads, resolves and changes the signed-in accounts. Public operations queue a step of Stores,
 * which reads the stored maps, changes a copy in memory and writes whole maps back, so a second
 * change running in between would be lost. The current session is looked up in the account map,
 * then the legacy map, then the mirror. Sign-in and activation record the active user before
 * refreshing the mirror. The steps also keep MediaAccessToken in line with the session they settle
 * on, while the two plain bool queries skip the queue and see the stores as they are at that
 * moment.
 */
#include "features/auth/data/stored_auth_session_store.h"

#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secret_migration.h"
#include "core/storage/secure_store_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <exception>

namespace moravine {

// The queue that keeps operations apart is a member of the store object. Two instances over the
// same stores would each have their own queue and could overwrite each other's maps, so one
// instance has to stay shared.
const Provider<AuthSessionStore> authSessionStoreProvider(
    QStringLiteral("authSessionStoreProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<AuthSessionStore> {
        return std::make_shared<StoredAuthSessionStore>(ref.read(preferenceStoreProvider),
                                                        ref.read(secureStoreProvider));
    },
    ProviderLifetime::keepAlive);

namespace {

namespace sessionKeys = auth_session_keys;

QString jsonString(const QString &text) { return compactJsonString(text); }

// Absent becomes a bare null, while an empty string stays a quoted empty string. sessionFromJson()
// reads both back as absent, so the difference does not survive a round trip.
QString jsonOptionalString(const std::optional<QString> &text) {
    return text ? jsonString(*text) : QStringLiteral("null");
}

// Trimming does not turn blank into absent: a stored value of two spaces comes back as a present,
// empty string. sessionKey() treats the two alike, so server lookups are not affected.
std::optional<QString> trimmedOrAbsent(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    return text->trimmed();
}

// The trimmed string when the value is a string that is not blank.
std::optional<QString> nonBlankText(const QJsonValue &value) {
    if (!value.isString()) return std::nullopt;
    const QString trimmed = value.toString().trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// Absent, blank, malformed and non-object text all give the same empty answer, so callers have one
// case to handle. The text [1] parses without error but is still refused, because it is an array.
std::optional<QJsonObject> decodeObject(const std::optional<QString> &text) {
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

// Runs every step even when one fails and then rethrows the first failure,
// so that writes issued together are all attempted.
class StoredAuthSessionStoreFirstFailure {
public:
    // Must be called from inside a catch block, since std::current_exception() is null elsewhere
    // and nothing would be recorded. Later failures are dropped: the first one kept is the one the
    // caller sees.
    void capture() {
        if (!_error) _error = std::current_exception();
    }
    void rethrowIfAny() const {
        if (_error) std::rethrow_exception(_error);
    }

private:
    std::exception_ptr _error;
};

// The active account's mirror changed in one go: the preference keys in one
// batch, then the two secret-store steps issued before (the token's and the
// offline credential's) awaited. Every step runs; the first failure is
// rethrown at the end.
QCoro::Task<void> changeMirror(std::shared_ptr<PreferenceStore> preferences,
                               std::function<void(PreferenceBatch &)> changePreferences, QCoro::Task<void> tokenStep,
                               QCoro::Task<void> credentialStep) {
    StoredAuthSessionStoreFirstFailure failure;
    // The batch runs synchronously and may throw while the two secret steps are already under way.
    // Its failure is held back so that both are still awaited and their outcome is not lost track
    // of.
    try {
        preferences->batch(changePreferences);
    } catch (...) {
        failure.capture();
    }
    QCoro::Task<void> steps[] = {std::move(tokenStep), std::move(credentialStep)};
    // Awaited in a fixed order, which also decides whose failure counts as first. If the batch
    // throws X and the token step throws Y, the credential step is still awaited, X is rethrown
    // and Y is dropped.
    for (QCoro::Task<void> &step : steps) {
        try {
            co_await step;
        } catch (...) {
            failure.capture();
        }
    }
    failure.rethrowIfAny();
}

}  // namespace

StoredAuthSessionStore::StoredAuthSessionStore(std::shared_ptr<PreferenceStore> preferences,
                                               std::shared_ptr<SecureStore> secure)
    : _stores(std::make_shared<Stores>(Stores{std::move(preferences), std::move(secure)})) {}

// ---- public operations: one after another on the queue -----------------------

QCoro::Task<std::optional<AuthSession>> StoredAuthSessionStore::read() {
    // The lambda shares ownership of Stores because the step is a member coroutine, and such a
    // coroutine does not keep its own object alive across a suspension. Capturing this instead
    // would tie queued work to the lifetime of the session store.
    return _queue.run<std::optional<AuthSession>>([stores = _stores]() { return stores->_read(); });
}

QCoro::Task<void> StoredAuthSessionStore::write(AuthSession session) {
    return _queue.run<void>([stores = _stores, session]() { return stores->_write(session); });
}

QCoro::Task<std::optional<AuthSession>> StoredAuthSessionStore::activate(QString serverBaseUrl,
                                                                          std::optional<QString> serverScopeId,
                                                                          QString username) {
    // The arguments are copied into the lambda because the step may start long after the caller
    // has returned. _activate() takes them by value again, so its coroutine frame owns them too.
    return _queue.run<std::optional<AuthSession>>([stores = _stores, serverBaseUrl, serverScopeId, username]() {
        return stores->_activate(serverBaseUrl, serverScopeId, username);
    });
}

QCoro::Task<void> StoredAuthSessionStore::removeSavedAccount(AuthSession session) {
    return _queue.run<void>([stores = _stores, session]() { return stores->_removeSavedAccount(session); });
}

QCoro::Task<QList<AuthSession>> StoredAuthSessionStore::listAll() {
    return _queue.run<QList<AuthSession>>([stores = _stores]() { return stores->_listAll(); });
}

QCoro::Task<void> StoredAuthSessionStore::clear() {
    return _queue.run<void>([stores = _stores]() { return stores->_clear(); });
}

bool StoredAuthSessionStore::activeSessionHeldInMemoryOnly() const {
    // One key is enough for a yes: the account map and the token are written separately, so the
    // secret service may refuse one and accept the other.
    return _stores->_secure->heldInMemoryOnly(QLatin1String(auth_session_keys::token)) ||
           _stores->_secure->heldInMemoryOnly(QLatin1String(auth_session_keys::accountSessions));
}

bool StoredAuthSessionStore::maySessionBeStored() const {
    // Builds the server key exactly as _read() does, so both reach the same decision. True means
    // only that read() would ask the secure store; it can still find no usable session there.
    return _stores->_preferencesNameASession(
        sessionKey(trimmedOrAbsent(_stores->_preferenceText(sessionKeys::serverBaseUrl)),
                   trimmedOrAbsent(_stores->_preferenceText(sessionKeys::serverScopeId))));
}

// ---- keys and records ------------------------------------------------------------

QString StoredAuthSessionStore::sessionKey(const std::optional<QString> &serverBaseUrl,
                                           const std::optional<QString> &scopeId) {
    // A blank scope counts as none. Scope " S1 " gives "scope:S1" whatever the URL is, with its
    // case kept, while no scope and the URL "Home " give "url:home". With neither value the key is
    // just "url:".
    const QString scope = scopeId.value_or(QString()).trimmed();
    if (!scope.isEmpty()) return QStringLiteral("scope:") + scope;
    return QStringLiteral("url:") + serverBaseUrl.value_or(QString()).trimmed().toLower();
}

QString StoredAuthSessionStore::usernameKey(const QString &username) { return username.trimmed().toLower(); }

QString StoredAuthSessionStore::accountKey(const QString &serverKey, const QString &userKey) {
    // The NUL keeps the halves apart as long as neither contains one: server "ab" with user "c"
    // and server "a" with user "bc" would otherwise share the key "abc".
    return serverKey + QChar(0) + userKey;
}

QString StoredAuthSessionStore::sessionToJson(const AuthSession &session) {
    QStringList libraries;
    for (const AuthLibraryAccess &library : session.libraries) {
        // The four texts go into one arg() call, which replaces all places in a single pass. With
        // chained calls, a library name containing "%3" would itself be taken for a place to fill
        // in.
        libraries << QStringLiteral("{\"id\":%1,\"name\":%2,\"permission\":%3,\"kind\":%4}")
                         .arg(jsonString(library.id), jsonString(library.name), jsonString(library.permission),
                              jsonString(library.kind));
    }
    const std::optional<QString> validatedAt =
        session.lastOnlineValidatedAt ? std::optional(formatUtcTimestamp(*session.lastOnlineValidatedAt))
                                      : std::nullopt;
    // Assembled as text because QJsonObject sorts its keys and would lose the fixed order. Every
    // string value has to pass through jsonString() or jsonOptionalString(), since nothing later
    // escapes quotes or backslashes.
    QString out = QStringLiteral("{\"token\":") + jsonString(session.token);
    out += QStringLiteral(",\"username\":") + jsonString(session.username);
    out += QStringLiteral(",\"serverBaseUrl\":") + jsonString(session.serverBaseUrl);
    out += QStringLiteral(",\"userId\":") + jsonOptionalString(session.userId);
    out += QStringLiteral(",\"role\":") + jsonOptionalString(session.role);
    out += QStringLiteral(",\"status\":") + jsonOptionalString(session.status);
    out += QStringLiteral(",\"transcodingAvailable\":") +
           (session.transcodingAvailable ? QStringLiteral("true") : QStringLiteral("false"));
    out += QStringLiteral(",\"libraries\":[") + libraries.join(QLatin1Char(',')) + QLatin1Char(']');
    out += QStringLiteral(",\"serverScopeId\":") + jsonOptionalString(session.serverScopeId);
    out += QStringLiteral(",\"offlineCredential\":") + jsonOptionalString(session.offlineCredential);
    out += QStringLiteral(",\"lastOnlineValidatedAt\":") + jsonOptionalString(validatedAt);
    out += QLatin1Char('}');
    return out;
}

std::optional<AuthSession> StoredAuthSessionStore::sessionFromJson(const QJsonObject &json) {
    const auto token = nonBlankText(json.value(QLatin1String("token")));
    const auto username = nonBlankText(json.value(QLatin1String("username")));
    const auto serverBaseUrl = nonBlankText(json.value(QLatin1String("serverBaseUrl")));
    // A record without these three cannot be used to sign in or be assigned to a server, so it is
    // refused whole. The remaining fields are optional and merely stay absent or take a default.
    if (!token || !username || !serverBaseUrl) return std::nullopt;

    AuthSession session;
    session.token = *token;
    session.username = *username;
    session.serverBaseUrl = *serverBaseUrl;
    session.userId = nonBlankText(json.value(QLatin1String("userId")));
    session.role = nonBlankText(json.value(QLatin1String("role")));
    session.status = nonBlankText(json.value(QLatin1String("status")));
    session.serverScopeId = nonBlankText(json.value(QLatin1String("serverScopeId")));
    session.offlineCredential = nonBlankText(json.value(QLatin1String("offlineCredential")));
    for (const QJsonObject &item : json::readObjectItems(json.value(QLatin1String("libraries")))) {
        AuthLibraryAccess library;
        library.id = json::readTextForm(item, {"id"}).value_or(QString());
        library.name = json::readTextForm(item, {"name"}).value_or(QString());
        library.permission = json::readTextForm(item, {"permission"}).value_or(QString());
        library.kind = json::readTextForm(item, {"kind"}).value_or(QString());
        // An entry without an id is dropped by itself; the session and its other libraries are
        // kept.
        if (library.id.isEmpty()) continue;
        session.libraries << library;
    }
    const QJsonValue transcoding = json.value(QLatin1String("transcodingAvailable"));
    // A missing or non-boolean value reads as true, so a record saved without this field does not
    // switch transcoding off.
    session.transcodingAvailable = transcoding.isBool() ? transcoding.toBool() : true;
    const QJsonValue validatedAt = json.value(QLatin1String("lastOnlineValidatedAt"));
    if (validatedAt.isString()) session.lastOnlineValidatedAt = parseUtcTimestamp(validatedAt.toString());
    return session;
}

// ---- reading ---------------------------------------------------------------------

std::optional<QString> StoredAuthSessionStore::Stores::_preferenceText(const char *key) const {
    const std::optional<PreferenceValue> value = _preferences->value(QLatin1String(key));
    if (!value) return std::nullopt;
    return value->toString();
}

// Reading can also write, because a value found only in the preference store is moved on the way.
// Secrets should therefore be read from queued steps. The key is taken by value so that the
// coroutine owns it while it waits.
QCoro::Task<std::optional<QString>> StoredAuthSessionStore::Stores::_readSecret(QString key) {
    auto reading = readSecretOrMigrate(*_secure, *_preferences, key);
    co_return co_await std::move(reading);
}

QCoro::Task<StoredAuthSessionStore::SessionMap> StoredAuthSessionStore::Stores::_readSessions(QString key) {
    SessionMap sessions;
    auto readSecret = _readSecret(key);
    const std::optional<QJsonObject> object = decodeObject(co_await std::move(readSecret));
    if (!object) co_return sessions;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        // A damaged record costs only itself, not the whole map. The map key is the stored one and
        // is not recomputed from the record, so lookups depend on accountKey() or sessionKey()
        // having produced it at the time of writing.
        if (!it.value().isObject()) continue;
        if (auto session = sessionFromJson(it.value().toObject())) sessions.insert(it.key(), *session);
    }
    co_return sessions;
}

QCoro::Task<StoredAuthSessionStore::SessionMap> StoredAuthSessionStore::Stores::_readAccountSessions() {
    return _readSessions(QLatin1String(sessionKeys::accountSessions));
}

QCoro::Task<StoredAuthSessionStore::SessionMap> StoredAuthSessionStore::Stores::_readLegacySessions() {
    return _readSessions(QLatin1String(sessionKeys::legacySessions));
}

StoredAuthSessionStore::ActiveUserMap StoredAuthSessionStore::Stores::_readActiveUsers() const {
    ActiveUserMap users;
    const std::optional<QJsonObject> object = decodeObject(_preferenceText(sessionKeys::activeUsers));
    if (!object) return users;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        // User keys are normalised again on reading, so a stored "Ann " matches the account key
        // built from "ann". Blank names are left out, so a server found in this map has a usable
        // user key.
        const QString userKey = usernameKey(json::readTextForm(it.value()).value_or(QString()));
        if (!userKey.isEmpty()) users.insert(it.key(), userKey);
    }
    return users;
}

QCoro::Task<std::optional<AuthSession>> StoredAuthSessionStore::Stores::_readActiveMirror() {
    auto readToken = _readSecret(QLatin1String(sessionKeys::token));
    const QString token = (co_await std::move(readToken)).value_or(QString()).trimmed();
    const QString username = _preferenceText(sessionKeys::username).value_or(QString()).trimmed();
    const QString serverBaseUrl = _preferenceText(sessionKeys::serverBaseUrl).value_or(QString()).trimmed();
    // The mirror counts only when token, user name and server address are all there. A partly
    // written or partly removed one reads as no session.
    if (token.isEmpty() || username.isEmpty() || serverBaseUrl.isEmpty()) co_return std::nullopt;

    // The mirror holds fewer fields than a session record: user id, role, status and libraries are
    // not filled in here. A record from one of the maps is therefore the fuller answer, and
    // _read() tries those first.
    AuthSession session;
    session.token = token;
    session.username = username;
    session.serverBaseUrl = serverBaseUrl;
    session.serverScopeId = trimmedOrAbsent(_preferenceText(sessionKeys::serverScopeId));
    auto readOfflineCredential = _readSecret(QLatin1String(sessionKeys::offlineCredential));
    session.offlineCredential = trimmedOrAbsent(co_await std::move(readOfflineCredential));
    if (const auto validatedAt = _preferenceText(sessionKeys::lastOnlineValidatedAt))
        session.lastOnlineValidatedAt = parseUtcTimestamp(*validatedAt);
    co_return session;
}

bool StoredAuthSessionStore::Stores::_preferencesNameASession(const QString &serverKey) const {
    // The active account of the server, or the mirror's server (the legacy
    // map and the mirror are both found through it).
    if (_readActiveUsers().contains(serverKey)) return true;
    if (!_preferenceText(sessionKeys::serverBaseUrl).value_or(QString()).trimmed().isEmpty()) return true;
    if (!_preferenceText(sessionKeys::serverScopeId).value_or(QString()).trimmed().isEmpty()) return true;
    // A secret an earlier installation left in the preference store: reading
    // it moves it to the secure store.
    for (const char *secret : {sessionKeys::accountSessions, sessionKeys::legacySessions, sessionKeys::token, sessionKeys::offlineCredential}) {
        // The mere presence of a value counts, even an empty one, because only a read through
        // _readSecret() can move it.
        if (_preferences->value(QLatin1String(secret))) return true;
    }
    return false;
}

QCoro::Task<std::optional<AuthSession>> StoredAuthSessionStore::Stores::_read() {
    const QString serverKey = sessionKey(trimmedOrAbsent(_preferenceText(sessionKeys::serverBaseUrl)),
                                         trimmedOrAbsent(_preferenceText(sessionKeys::serverScopeId)));
    // Nothing in the preferences points at a session: the secret service is
    // not asked (on many desktops the question alone starts a keyring
    // daemon), and there is nothing it could answer for this server.
    if (!_preferencesNameASession(serverKey)) {
        // A token taken over from a session read earlier must not stay in use once there is no
        // session.
        MediaAccessToken::clear();
        co_return std::nullopt;
    }
    auto readAccountSessions = _readAccountSessions();
    const SessionMap accounts = co_await std::move(readAccountSessions);
    const ActiveUserMap users = _readActiveUsers();
    auto readActiveMirror = _readActiveMirror();
    const std::optional<AuthSession> mirror = co_await std::move(readActiveMirror);

    std::optional<QString> userKey;
    // The recorded active user wins over the mirror's. If the map says "ann" for this server and
    // the mirror names "Bob", ann's record is looked up; the mirror's name is used only when the
    // server has no entry and the mirror belongs to that same server.
    if (const auto it = users.constFind(serverKey); it != users.cend())
        userKey = *it;
    else if (mirror && sessionKey(mirror->serverBaseUrl, mirror->serverScopeId) == serverKey)
        userKey = usernameKey(mirror->username);

    std::optional<AuthSession> result;
    if (userKey) {
        if (const auto it = accounts.constFind(accountKey(serverKey, *userKey)); it != accounts.cend())
            result = *it;
    }
    if (!result) {
        // Read only when the account map gave nothing, which spares the secret service a question.
        // This map has one session per server, so it is searched by server key alone, without the
        // user.
        auto readLegacySessions = _readLegacySessions();
        const SessionMap legacy = co_await std::move(readLegacySessions);
        if (const auto it = legacy.constFind(serverKey); it != legacy.cend()) result = *it;
    }
    if (!result) result = mirror;

    if (result)
        MediaAccessToken::useSession(result->serverBaseUrl, result->token);
    else
        MediaAccessToken::clear();
    co_return result;
}

QCoro::Task<QList<AuthSession>> StoredAuthSessionStore::Stores::_listAll() {
    auto readAccountSessions = _readAccountSessions();
    QList<AuthSession> sessions = (co_await std::move(readAccountSessions)).values();
    // The address is compared with its case, the user name without. Sessions equal in both, such
    // as one user under two scope ids, keep the order of their map keys, so the list does not
    // change from call to call.
    std::stable_sort(sessions.begin(), sessions.end(), [](const AuthSession &a, const AuthSession &b) {
        if (a.serverBaseUrl != b.serverBaseUrl) return a.serverBaseUrl < b.serverBaseUrl;
        return a.username.toLower() < b.username.toLower();
    });
    co_return sessions;
}

// ---- writing ---------------------------------------------------------------------

SecureStore::WhenRefused StoredAuthSessionStore::Stores::_keptIfHeldInMemory(const char *key) const {
    // For a value the service did take, a refused change has to fail. Otherwise the caller would
    // believe a secret forgotten that is still stored.
    return _secure->heldInMemoryOnly(QLatin1String(key)) ? SecureStore::WhenRefused::keepForThisRun
                                                         : SecureStore::WhenRefused::fail;
}

QCoro::Task<void> StoredAuthSessionStore::Stores::_writeAccountSessions(SessionMap sessions,
                                                                        SecureStore::WhenRefused whenRefused) {
    QStringList entries;
    for (auto it = sessions.constBegin(); it != sessions.constEnd(); ++it)
        entries << jsonString(it.key()) + QLatin1Char(':') + sessionToJson(it.value());
    // The map is replaced whole, so callers must pass in every account that is to survive. An
    // empty map is stored as {} and not removed, and reads back as empty.
    auto writing = _secure->write(QLatin1String(sessionKeys::accountSessions),
                                  QLatin1Char('{') + entries.join(QLatin1Char(',')) + QLatin1Char('}'), whenRefused);
    co_await std::move(writing);
}

namespace {
QString activeUsersJson(const QMap<QString, QString> &users) {
    QStringList entries;
    for (auto it = users.constBegin(); it != users.constEnd(); ++it)
        entries << jsonString(it.key()) + QLatin1Char(':') + jsonString(it.value());
    return QLatin1Char('{') + entries.join(QLatin1Char(',')) + QLatin1Char('}');
}
}  // namespace

void StoredAuthSessionStore::Stores::_writeActiveUsers(const ActiveUserMap &users) {
    _preferences->set(QLatin1String(sessionKeys::activeUsers), activeUsersJson(users));
}

QCoro::Task<void> StoredAuthSessionStore::Stores::_writeActiveMirror(AuthSession session) {
    // The six keys are issued together and awaited together. A refusing
    // secret service keeps the session for this run instead of failing it.
    constexpr auto keep = SecureStore::WhenRefused::keepForThisRun;
    auto tokenWrite = _secure->write(QLatin1String(sessionKeys::token), session.token, keep);
    // Without a credential the stored one has to be removed. Otherwise the previous account's
    // credential would be read back as part of this account's mirror.
    auto credentialWrite =
        session.offlineCredential
            ? _secure->write(QLatin1String(sessionKeys::offlineCredential), *session.offlineCredential, keep)
            : _secure->remove(QLatin1String(sessionKeys::offlineCredential), keep);
    auto changing = changeMirror(
        _preferences,
        [&session](PreferenceBatch &batch) {
            batch.set(QLatin1String(sessionKeys::username), session.username);
            batch.set(QLatin1String(sessionKeys::serverBaseUrl), session.serverBaseUrl);
            // A scope id left from the previous server would win over the new address in
            // sessionKey(): the mirror would be filed under "scope:old" instead of "url:" and the
            // new address, and the next read would look for the wrong server.
            if (session.serverScopeId)
                batch.set(QLatin1String(sessionKeys::serverScopeId), *session.serverScopeId);
            else
                batch.remove(QLatin1String(sessionKeys::serverScopeId));
            if (session.lastOnlineValidatedAt)
                batch.set(QLatin1String(sessionKeys::lastOnlineValidatedAt),
                          formatUtcTimestamp(*session.lastOnlineValidatedAt));
            else
                batch.remove(QLatin1String(sessionKeys::lastOnlineValidatedAt));
        },
        std::move(tokenWrite), std::move(credentialWrite));
    co_await std::move(changing);
}

QCoro::Task<void> StoredAuthSessionStore::Stores::_removeActiveMirror() {
    // Each key is judged by itself, since the service may hold the token while the credential
    // exists only in memory, or the other way round.
    auto tokenRemoval = _secure->remove(QLatin1String(sessionKeys::token), _keptIfHeldInMemory(sessionKeys::token));
    auto credentialRemoval =
        _secure->remove(QLatin1String(sessionKeys::offlineCredential), _keptIfHeldInMemory(sessionKeys::offlineCredential));
    auto changing = changeMirror(
        _preferences,
        [](PreferenceBatch &batch) {
            // Removing the address and the scope id also detaches the saved maps: the next read
            // builds the bare key "url:" and no longer finds the server that was left, though its
            // other accounts remain stored.
            batch.remove(QLatin1String(sessionKeys::username));
            batch.remove(QLatin1String(sessionKeys::serverBaseUrl));
            batch.remove(QLatin1String(sessionKeys::serverScopeId));
            batch.remove(QLatin1String(sessionKeys::lastOnlineValidatedAt));
        },
        std::move(tokenRemoval), std::move(credentialRemoval));
    co_await std::move(changing);
}

QCoro::Task<void> StoredAuthSessionStore::Stores::_write(AuthSession session) {
    const QString serverKey = sessionKey(session.serverBaseUrl, session.serverScopeId);
    const QString userKey = usernameKey(session.username);
    auto readAccountSessions = _readAccountSessions();
    SessionMap accounts = co_await std::move(readAccountSessions);
    // Signing in again as the same user replaces the record: "Ann" and "ann " give the same key.
    // The record itself keeps the name as it was given.
    accounts.insert(accountKey(serverKey, userKey), session);
    ActiveUserMap users = _readActiveUsers();
    users.insert(serverKey, userKey);

    // The account map goes first. If writing it throws, the active user and the mirror are still
    // the old ones, and neither points at a record that was never saved.
    auto writeAccountSessions = _writeAccountSessions(accounts, SecureStore::WhenRefused::keepForThisRun);
    co_await std::move(writeAccountSessions);
    _writeActiveUsers(users);
    auto writeActiveMirror = _writeActiveMirror(session);
    co_await std::move(writeActiveMirror);
    // Comes last, so media requests switch to the new token only after every store has been
    // changed.
    MediaAccessToken::useSession(session.serverBaseUrl, session.token);
}

QCoro::Task<std::optional<AuthSession>> StoredAuthSessionStore::Stores::_activate(QString serverBaseUrl,
                                                                           std::optional<QString> serverScopeId,
                                                                           QString username) {
    const QString serverKey = sessionKey(serverBaseUrl, serverScopeId);
    auto readAccountSessions = _readAccountSessions();
    const SessionMap accounts = co_await std::move(readAccountSessions);
    const auto it = accounts.constFind(accountKey(serverKey, usernameKey(username)));
    // An account that is not in the map changes nothing: active user, mirror and media token stay
    // as they were. The legacy map is not searched here.
    if (it == accounts.cend()) co_return std::nullopt;
    const AuthSession found = *it;

    ActiveUserMap users = _readActiveUsers();
    users.insert(serverKey, usernameKey(found.username));
    _writeActiveUsers(users);
    auto writeActiveMirror = _writeActiveMirror(found);
    co_await std::move(writeActiveMirror);
    MediaAccessToken::useSession(found.serverBaseUrl, found.token);
    co_return found;
}

QCoro::Task<void> StoredAuthSessionStore::Stores::_removeSavedAccount(AuthSession session) {
    const QString serverKey = sessionKey(session.serverBaseUrl, session.serverScopeId);
    const QString userKey = usernameKey(session.username);
    auto readAccountSessions = _readAccountSessions();
    SessionMap accounts = co_await std::move(readAccountSessions);
    accounts.remove(accountKey(serverKey, userKey));
    ActiveUserMap users = _readActiveUsers();
    // Only an entry naming this very user is dropped. With "ann" active on the server, removing
    // "bob" leaves ann active.
    if (users.value(serverKey) == userKey) users.remove(serverKey);
    auto readActiveMirror = _readActiveMirror();
    const std::optional<AuthSession> mirror = co_await std::move(readActiveMirror);
    // Server and user must both match. Removing some other saved account must not sign out the one
    // in use.
    const bool mirrorHeldAccount = mirror && sessionKey(mirror->serverBaseUrl, mirror->serverScopeId) == serverKey &&
                                   usernameKey(mirror->username) == userKey;

    // Issued together, awaited together.
    auto accountsWrite = _writeAccountSessions(accounts, _keptIfHeldInMemory(sessionKeys::accountSessions));
    StoredAuthSessionStoreFirstFailure failure;
    try {
        _writeActiveUsers(users);
    } catch (...) {
        failure.capture();
    }
    if (mirrorHeldAccount) {
        try {
            auto removeActiveMirror = _removeActiveMirror();
            co_await std::move(removeActiveMirror);
        } catch (...) {
            failure.capture();
        }
    }
    try {
        // Awaited after the other steps even when one of them failed, so the write is seen through
        // to its end. A failure here is reported only if the active users and the mirror went
        // through.
        co_await accountsWrite;
    } catch (...) {
        failure.capture();
    }
    failure.rethrowIfAny();
    // Skipped for an account the mirror did not hold, so the signed-in account's media token stays
    // in use.
    if (mirrorHeldAccount) MediaAccessToken::clear();
}

QCoro::Task<void> StoredAuthSessionStore::Stores::_clear() {
    // Calls the step directly and not the public read(): that would queue behind this operation,
    // and awaiting it from here would never finish. Using _read() also means that the account
    // removed is the one a reader would have been given, whichever map it came from.
    auto read = _read();
    const std::optional<AuthSession> current = co_await std::move(read);
    auto readAccountSessions = _readAccountSessions();
    SessionMap accounts = co_await std::move(readAccountSessions);
    ActiveUserMap users = _readActiveUsers();
    if (current) {
        const QString serverKey = sessionKey(current->serverBaseUrl, current->serverScopeId);
        // Only the current account goes. Others saved for this server or elsewhere stay in the map
        // and can be activated later, but this server is left with no active user.
        accounts.remove(accountKey(serverKey, usernameKey(current->username)));
        users.remove(serverKey);
    }
    auto writeAccountSessions = _writeAccountSessions(accounts, _keptIfHeldInMemory(sessionKeys::accountSessions));
    co_await std::move(writeAccountSessions);

    _writeActiveUsers(users);
    // Cleared before the mirror's removal is awaited, so the media token is gone even if that
    // removal fails or takes long.
    MediaAccessToken::clear();
    auto removeActiveMirror = _removeActiveMirror();
    co_await std::move(removeActiveMirror);
}

}  // namespace moravine
