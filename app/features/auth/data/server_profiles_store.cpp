/*
 * Saves the active server and its session as one profile in a JSON list kept in the secure store.
 * snapshotActive reads the stored list, has _captureActive assemble the current profile from both
 * stores, merges it by id and writes the whole list back. The helper coroutines receive the store
 * handles as arguments and hold them by value, so the stores stay alive across the waits. Blank or
 * unusable settings are turned into absent values before they reach a profile.
 */
#include "features/auth/data/server_profiles_store.h"

#include "core/config/server_config.h"
#include "core/config/server_config_storage.h"
#include "core/storage/secret_migration.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace moravine {

namespace {

namespace keys = server_config_keys;

// Keys of the active session's mirror, written by the session store.
constexpr const char *kSessionTokenKey = "auth_session_token";                        // secure store
constexpr const char *kSessionOfflineCredentialKey = "auth_session_offline_credential";  // secure store
// This key and the next are read from the preference store, unlike the two above.
constexpr const char *kSessionUsernameKey = "auth_session_username";
constexpr const char *kSessionLastValidatedKey = "auth_session_last_online_validated_at";

// A missing key gives none, while a stored empty text stays an empty text; the callers decide what
// a blank means.
std::optional<QString> serverProfilesStoreReadText(const PreferenceStore &preferences, const char *key) {
    const std::optional<PreferenceValue> value = preferences.value(QString::fromLatin1(key));
    if (!value) return std::nullopt;
    return value->toString();
}

// An address that cannot be normalized counts as absent, so one bad URL does not prevent a profile
// from being built with the other.
std::optional<QString> normalizeOptional(const std::optional<QString> &url) {
    if (!url || url->trimmed().isEmpty()) return std::nullopt;
    try {
        return normalizeServerUrl(*url);
    } catch (const ServerUrlError &) {
        return std::nullopt;
    }
}

std::optional<QString> trimmedNonEmpty(const std::optional<QString> &text) {
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    return text->trimmed();
}

}  // namespace

ServerProfilesStore::ServerProfilesStore(std::shared_ptr<PreferenceStore> preferences,
                                         std::shared_ptr<SecureStore> secure)
    : _preferences(std::move(preferences)), _secure(std::move(secure)) {}

QCoro::Task<void> ServerProfilesStore::snapshotActive() {
    // Only these handles are used after the first wait.
    const auto preferences = _preferences;
    const auto secure = _secure;

    QCoro::Task<QList<ServerProfile>> reading = _readProfiles(preferences, secure);
    QList<ServerProfile> profiles = co_await reading;
    QCoro::Task<std::optional<ServerProfile>> capture = _captureActive(preferences, secure);
    const std::optional<ServerProfile> active = co_await capture;
    // Without a configured server there is nothing to save, and the list is not rewritten.
    if (!active) co_return;

    // An existing profile keeps its place in the list but is replaced as a whole, so a token or
    // user name that is absent now is not carried over from the old entry. An unknown id goes to
    // the front.
    const auto same = std::find_if(profiles.begin(), profiles.end(),
                                   [&active](const ServerProfile &profile) { return profile.id == active->id; });
    if (same != profiles.end()) {
        *same = *active;
    } else {
        profiles.prepend(*active);
    }

    // Each profile supplies its own JSON text and the array is put together by hand; two profiles
    // give [{...},{...}], the shape _readProfiles expects. The list holds at least the active
    // profile at this point.
    QStringList entries;
    for (const ServerProfile &profile : profiles) entries << profile.toJsonText();
    const QString text = QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']');
    // The write must finish before the preference copy is removed. If it throws, the removal is
    // not reached and that copy remains.
    QCoro::Task<void> write = secure->write(kProfilesKey, text);
    co_await write;
    // A copy in the preference store would keep the tokens in plain text.
    preferences->remove(kProfilesKey);
}

QCoro::Task<QList<ServerProfile>> ServerProfilesStore::_readProfiles(std::shared_ptr<PreferenceStore> preferences,
                                                                      std::shared_ptr<SecureStore> secure) {
    QCoro::Task<std::optional<QString>> read = readSecretOrMigrate(*secure, *preferences, kProfilesKey);
    const std::optional<QString> stored = co_await read;
    QList<ServerProfile> profiles;
    // A missing entry, blank text and text that is not a JSON array all read as an empty list
    // rather than as an error.
    if (!stored || stored->trimmed().isEmpty()) co_return profiles;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) co_return profiles;
    for (const QJsonValue &item : document.array()) {
        if (!item.isObject()) continue;
        ServerProfile profile = ServerProfile::fromJson(item.toObject());
        // The id is what snapshotActive matches on, so an entry without one is left out, and the
        // next write then no longer contains it.
        if (!profile.id.isEmpty()) profiles << profile;
    }
    co_return profiles;
}

QCoro::Task<std::optional<ServerProfile>> ServerProfilesStore::_captureActive(std::shared_ptr<PreferenceStore> preferences,
                                                                               std::shared_ptr<SecureStore> secure) {

    // The LAN address falls back to the base URL only when its key is missing.
    const QString internalKey = QString::fromLatin1(keys::internalBaseUrl);
    // A key that is present but blank gives no LAN address and does not fall back, so a
    // deliberately empty value is respected.
    const std::optional<QString> internalText = preferences->contains(internalKey)
                                                    ? serverProfilesStoreReadText(*preferences, keys::internalBaseUrl)
                                                    : serverProfilesStoreReadText(*preferences, keys::baseUrl);
    const std::optional<QString> internalUrl = normalizeOptional(internalText);
    const std::optional<QString> externalUrl = normalizeOptional(serverProfilesStoreReadText(*preferences, keys::externalBaseUrl));
    // Decided before the session secrets are read, since a profile needs at least one address.
    if (!internalUrl && !externalUrl) co_return std::nullopt;

    ServerProfile profile;
    // A stored identity takes precedence, which keeps the id steady when addresses change.
    // Otherwise the id is derived from the usable URLs, the LAN address first.
    const QString identity = serverProfilesStoreReadText(*preferences, keys::identity).value_or(QString()).trimmed();
    if (!identity.isEmpty()) {
        profile.id = identity;
    } else {
        QStringList urls;
        if (internalUrl) urls << *internalUrl;
        if (externalUrl) urls << *externalUrl;
        profile.id = serverIdentityForUrls(urls);
    }
    profile.internalBaseUrl = internalUrl;
    profile.externalBaseUrl = externalUrl;
    QCoro::Task<std::optional<QString>> tokenRead =
        readSecretOrMigrate(*secure, *preferences, QString::fromLatin1(kSessionTokenKey));
    // A blank token becomes absent, so a profile never holds an empty one.
    profile.token = trimmedNonEmpty(co_await tokenRead);
    profile.username = trimmedNonEmpty(serverProfilesStoreReadText(*preferences, kSessionUsernameKey));
    QCoro::Task<std::optional<QString>> credentialRead =
        readSecretOrMigrate(*secure, *preferences, QString::fromLatin1(kSessionOfflineCredentialKey));
    // Unlike the token and user name, the credential is kept exactly as stored, without trimming.
    profile.offlineCredential = co_await credentialRead;
    profile.lastOnlineValidatedAt = serverProfilesStoreReadText(*preferences, kSessionLastValidatedKey);
    co_return profile;
}

}  // namespace moravine
