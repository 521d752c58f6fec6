#pragma once
// Where the server configuration lives: seven keys in the preference store
// and the fnOS token in the secure store (moved there once from the
// preference store, where earlier installations kept it).
//
// The secret service is asked for the token at load only when a server is
// configured and the flag written with the token does not say there is none
// (or when an earlier installation's copy waits in the preference store);
// installations from before the flag ask whenever a server is configured.
//
// Loading also cleans up addresses left by loopback tunnels (a local port
// forward on a high port of 127.0.0.1 or ::1), which stop working once the
// tunnel is gone, and writes the cleaned configuration back.

#include "core/config/server_config.h"
#include "core/storage/preference_store.h"
#include "core/storage/secure_store.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace moravine {

namespace server_config_keys {
inline constexpr const char *baseUrl = "server_base_url";
inline constexpr const char *activeBaseUrl = "server_active_base_url";
inline constexpr const char *identity = "server_identity";
inline constexpr const char *isRelayMode = "server_is_relay_mode";
inline constexpr const char *fnosId = "server_fnos_id";
inline constexpr const char *internalBaseUrl = "server_internal_base_url";
inline constexpr const char *externalBaseUrl = "server_external_base_url";
// In the secure store.
inline constexpr const char *fnosToken = "server_fnos_token";
// Whether the secure store holds an fnOS token (written with it, so that a
// start-up without one never asks the secret service).
inline constexpr const char *fnosTokenSaved = "server_fnos_token_saved";
}  // namespace server_config_keys

// What a load found.
struct StoredServerConfig {
    // The configuration; ServerConfig::unconfigured() when nothing is stored.
    ServerConfig record;
    // The stored active URL after the clean-up, when there is one; the
    // start-up probe tries it first.
    std::optional<QString> storedActiveUrl;
};

class ServerConfigStorage {
public:
    ServerConfigStorage(std::shared_ptr<PreferenceStore> preferences, std::shared_ptr<SecureStore> secure);

    // Reads the stored configuration (see the header comment). Errors of the
    // preference store propagate.
    QCoro::Task<StoredServerConfig> load();

    // Writes every key of the record: base and active URL = baseUrl, the
    // identity = cacheScopeId, the relay flag, and the optional values
    // (written when present and not blank, else removed). The fnOS token goes
    // to the secure store and any copy left in the preference store is
    // removed. Store errors propagate; nothing is published here.
    QCoro::Task<void> save(ServerConfig config);

    // Writes only the active URL (base and active URL keys).
    void saveActiveUrl(const QString &url);

    // An endpoint on 127.0.0.1 or ::1 with an explicit port above 32767.
    static bool isLoopbackTunnelEndpoint(const QString &url);
    // Such an endpoint, or an identity whose addresses include one.
    static bool isLoopbackTunnelIdentity(const QString &identity);

private:
    // save() on the given stores; holds them, not the storage, while it waits.
    static QCoro::Task<void> _saveTo(std::shared_ptr<PreferenceStore> preferences, std::shared_ptr<SecureStore> secure,
                                     ServerConfig config);

    std::shared_ptr<PreferenceStore> _preferences;
    std::shared_ptr<SecureStore> _secure;
};

}  // namespace moravine
