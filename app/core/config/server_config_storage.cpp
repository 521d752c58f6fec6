/*
 * Loads the stored server addresses into one record and writes such a record back, across a
 * preference store and a secure store. A load normalises the values, drops loopback tunnel
 * addresses, and builds an ordered endpoint list that supplies the active endpoint and, when none
 * is kept, the identity. When the clean-up applied, the load saves its result through the same
 * routine as save(). That routine settles the token in the secure store first and then changes the
 * preferences in one batch.
 */
#include "core/config/server_config_storage.h"

#include "core/config/fnos_relay_domains.h"
#include "core/storage/secret_migration.h"

#include <QByteArray>
#include <QUrl>

namespace moravine {

namespace keys = server_config_keys;

namespace {

QString key(const char *name) { return QString::fromLatin1(name); }

// A text value; a missing value or one of another type is absent.
std::optional<QString> readText(const PreferenceStore &preferences, const char *name) {
    const std::optional<PreferenceValue> value = preferences.value(key(name));
    if (!value) return std::nullopt;
    return value->toString();
}

// A stored URL, normalised; missing, blank or invalid values are absent.
std::optional<QString> readUrl(const PreferenceStore &preferences, const char *name) {
    const std::optional<QString> text = readText(preferences, name);
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    try {
        // normalizeServerUrl throws for text it cannot accept; such a value then counts as not
        // stored, so the load goes on with the other addresses.
        return normalizeServerUrl(*text);
    } catch (const ServerUrlError &) {
        return std::nullopt;
    }
}

bool serverConfigStoragePresentAndNotBlank(const std::optional<QString> &value) { return value && !value->trimmed().isEmpty(); }

// What the token flag says: nothing for installations from before it.
std::optional<bool> fnosTokenSavedFlag(const PreferenceStore &preferences) {
    const std::optional<PreferenceValue> value = preferences.value(key(keys::fnosTokenSaved));
    if (!value) return std::nullopt;
    return value->toBool();
}

// Whether the secure store may hold an fnOS token worth reading at load.
bool mayHoldFnosToken(const PreferenceStore &preferences, bool nothingStored) {
    // An earlier installation's copy is moved over whenever it is there.
    if (preferences.value(key(keys::fnosToken))) return true;
    // Tested before the flag: an empty installation has no flag either, and the next line would
    // then answer true and ask the secure store for nothing.
    if (nothingStored) return false;
    return fnosTokenSavedFlag(preferences).value_or(true);
}

std::optional<QString> serverConfigStorageNonEmpty(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

void dropIfTunnel(std::optional<QString> &url) {
    if (url && ServerConfigStorage::isLoopbackTunnelEndpoint(*url)) url.reset();
}

}  // namespace

ServerConfigStorage::ServerConfigStorage(std::shared_ptr<PreferenceStore> preferences,
                                         std::shared_ptr<SecureStore> secure)
    : _preferences(std::move(preferences)), _secure(std::move(secure)) {}

bool ServerConfigStorage::isLoopbackTunnelEndpoint(const QString &url) {
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid()) return false;
    const QString host = parsed.host().toLower();
    return parsed.port() > 32767 && (host == QLatin1String("127.0.0.1") || host == QLatin1String("::1"));
}

bool ServerConfigStorage::isLoopbackTunnelIdentity(const QString &identity) {
    const QString trimmed = identity.trimmed();
    if (trimmed.isEmpty()) return false;
    if (isLoopbackTunnelEndpoint(trimmed)) return true;
    // The identity may be Base64url text without its padding, so it is filled up to a multiple of
    // four: 10 characters get two '='.
    QByteArray encoded = trimmed.toLatin1();
    while (encoded.size() % 4 != 0) encoded.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return false;
    const QString text = QString::fromUtf8(*decoded);
    for (const QString &piece : text.split(QLatin1Char('"'))) {
        if (piece.contains(QLatin1String("://")) && isLoopbackTunnelEndpoint(piece)) return true;
    }
    return false;
}

QCoro::Task<StoredServerConfig> ServerConfigStorage::load() {
    // Keep the stores alive for the whole load.
    const auto preferences = _preferences;
    const auto secure = _secure;

    // 1. Read.
    const std::optional<QString> baseUrl = readUrl(*preferences, keys::baseUrl);
    std::optional<QString> internalUrl = readUrl(*preferences, keys::internalBaseUrl);
    std::optional<QString> externalUrl = readUrl(*preferences, keys::externalBaseUrl);
    std::optional<QString> activeUrl = readUrl(*preferences, keys::activeBaseUrl);
    // The base URL stands in for a missing internal one, so a configuration that holds only a base
    // URL still has an endpoint to list.
    if (!internalUrl) internalUrl = baseUrl;
    QString identity = readText(*preferences, keys::identity).value_or(QString()).trimmed();
    const QString fnosId = readText(*preferences, keys::fnosId).value_or(QString()).trimmed();
    const std::optional<PreferenceValue> relayValue = preferences->value(key(keys::isRelayMode));
    const bool relayMode = relayValue ? relayValue->toBool().value_or(false) : false;
    const bool nothingStored = !baseUrl && !internalUrl && !externalUrl && !activeUrl && fnosId.isEmpty();
    std::optional<QString> fnosToken;
    if (mayHoldFnosToken(*preferences, nothingStored)) {
        QCoro::Task<std::optional<QString>> tokenRead = readSecretOrMigrate(*secure, *preferences, key(keys::fnosToken));
        const std::optional<QString> storedToken = co_await tokenRead;
        fnosToken = storedToken ? serverConfigStorageNonEmpty(storedToken->trimmed()) : std::nullopt;
    }

    // 2. Nothing stored.
    if (nothingStored) co_return StoredServerConfig{ServerConfig::unconfigured(), std::nullopt};

    // 3. Loopback tunnel clean-up (the base URL itself is kept).
    const bool tunnelIdentity = isLoopbackTunnelIdentity(identity);
    const bool cleanUp = (baseUrl && isLoopbackTunnelEndpoint(*baseUrl)) ||
                         (internalUrl && isLoopbackTunnelEndpoint(*internalUrl)) ||
                         (activeUrl && isLoopbackTunnelEndpoint(*activeUrl)) || tunnelIdentity;
    if (cleanUp) {
        dropIfTunnel(internalUrl);
        dropIfTunnel(externalUrl);
        dropIfTunnel(activeUrl);
    }

    // 4. The endpoint list.
    QStringList endpoints;
    // The order matters: without a usable active URL the first entry becomes the active endpoint.
    // Internal therefore comes before external, and the relay address, appended below, is taken
    // only when no other entry is left.
    for (const std::optional<QString> &url : {activeUrl, internalUrl, externalUrl}) {
        if (url) endpoints << *url;
    }
    // The clean-up never drops the base URL: a server reached on a high
    // loopback port (its own address, not a tunnel's) stays configured,
    // with the identity its stored session is kept under.
    if (cleanUp && endpoints.isEmpty() && baseUrl) endpoints << *baseUrl;
    if (!fnosId.isEmpty()) {
        endpoints << fnosRelayUrlForId(fnosId);
        endpoints.removeIf([&fnosId](const QString &entry) {
            const QString host = QUrl(entry).host();
            return host == fnosId && !host.contains(QLatin1Char('.'));
        });
    }
    endpoints.removeDuplicates();
    // Reached, for example, when the clean-up dropped the last address and there is neither a base
    // URL nor an fnOS id. The call of first() below needs at least one entry.
    if (endpoints.isEmpty()) endpoints << resolveDefaultServerUrl();

    // 5. The active endpoint.
    const QString activeEndpoint = activeUrl && endpoints.contains(*activeUrl) ? *activeUrl : endpoints.first();

    ServerConfig record;
    record.baseUrl = activeEndpoint;
    record.internalBaseUrl = internalUrl;
    record.externalBaseUrl = externalUrl;
    record.isRelayMode = relayMode;
    record.fnosToken = fnosToken;
    record.fnosId = serverConfigStorageNonEmpty(fnosId);
    record.configured = true;

    // 6. Write the cleaned configuration back.
    if (cleanUp) {
        // An identity made from tunnel addresses is rebuilt from the endpoints that remain. Any
        // other stored identity is kept, because the session and caches depend on it.
        if (tunnelIdentity) identity.clear();
        if (identity.isEmpty()) identity = serverIdentityForUrls(endpoints);
        record.serverIdentity = serverConfigStorageNonEmpty(identity);
        QCoro::Task<void> writeBack = _saveTo(preferences, secure, record);
        co_await writeBack;
    }

    // 7. The identity.
    if (identity.isEmpty()) identity = serverIdentityForUrls(endpoints);
    record.serverIdentity = serverConfigStorageNonEmpty(identity);
    // activeUrl is empty when none was stored or the clean-up dropped it, even though
    // record.baseUrl is set.
    co_return StoredServerConfig{record, activeUrl};
}

QCoro::Task<void> ServerConfigStorage::save(ServerConfig config) { return _saveTo(_preferences, _secure, std::move(config)); }

QCoro::Task<void> ServerConfigStorage::_saveTo(std::shared_ptr<PreferenceStore> preferences,
                                               std::shared_ptr<SecureStore> secure, ServerConfig config) {
    const QString tokenKey = key(keys::fnosToken);

    const bool tokenSaved = serverConfigStoragePresentAndNotBlank(config.fnosToken);
    if (tokenSaved) {
        // The secure store comes first: if it throws, the batch below does not run, and the stored
        // addresses, the flag and any older token copy stay as they were.
        QCoro::Task<void> write = secure->write(tokenKey, *config.fnosToken);
        co_await write;
    } else if (fnosTokenSavedFlag(*preferences).value_or(true) || preferences->value(tokenKey)) {
        // Only touch the secret service when it holds a token, so that a
        // machine without one can still keep a configuration without fnOS.
        QCoro::Task<std::optional<QString>> read = secure->read(tokenKey);
        const std::optional<QString> stored = co_await read;
        if (stored) {
            QCoro::Task<void> removal = secure->remove(tokenKey);
            co_await removal;
        }
    }

    preferences->batch([&config, &tokenKey, tokenSaved](PreferenceBatch &batch) {
        batch.set(key(keys::fnosTokenSaved), tokenSaved);
        batch.set(key(keys::baseUrl), config.baseUrl);
        batch.set(key(keys::activeBaseUrl), config.baseUrl);
        batch.set(key(keys::identity), config.cacheScopeId());
        batch.set(key(keys::isRelayMode), config.isRelayMode);
        const std::pair<const char *, const std::optional<QString> *> optionals[] = {
            {keys::fnosId, &config.fnosId},
            {keys::internalBaseUrl, &config.internalBaseUrl},
            {keys::externalBaseUrl, &config.externalBaseUrl},
        };
        // Absent values are removed, not skipped; otherwise the external address of a former
        // server would come back at the next load.
        for (const auto &[name, value] : optionals) {
            if (serverConfigStoragePresentAndNotBlank(*value)) {
                batch.set(key(name), **value);
            } else {
                batch.remove(key(name));
            }
        }
        // A copy left here would make the next load ask the secure store even when the flag says
        // there is no token.
        batch.remove(tokenKey);
    });
}

// Leaves the identity, the token and the other addresses as stored, so it suits a change of
// endpoint within the same server.
void ServerConfigStorage::saveActiveUrl(const QString &url) {
    _preferences->batch([&url](PreferenceBatch &batch) {
        batch.set(key(keys::baseUrl), url);
        batch.set(key(keys::activeBaseUrl), url);
    });
}

}  // namespace moravine
