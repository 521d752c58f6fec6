#pragma once
// The silent fnOS token refresher: signs into the NAS account again with the
// stored credentials and saves the new token into the server configuration,
// where the shared HTTP client picks it up for relay requests.
//
//   bool ok = co_await ProviderContainer::instance().read(fnosSilentTokenRefresherProvider)->refresh();
//
// FnosSilentTokenRefresher (core/fnos) is what callers see: the shared HTTP
// client on a 401 from an fnOS server, the sign-in controller's timer.
// CredentialFnosSilentTokenRefresher is its one implementation; the provider
// fnosSilentTokenRefresherProvider, declared with the interface, is defined
// with it.
//
// refresh() answers true when a valid token is in place (renewed now, or
// less than 300 s ago unless `force`), false when there is nothing to do or
// the sign-in failed. It never throws. It is single-flight: while one
// refresh runs, every further call gets that refresh's answer (its own
// `force` is not looked at).
//
// A NAS bans an address after repeated failed sign-ins. So once a silent
// sign-in is refused for a wrong password or a banned address, no further
// silent sign-in runs until the credentials are written again (the user
// signed in on the login page) or cleared.

#include "core/async/single_flight.h"
#include "core/config/server_config.h"
#include "core/fnos/fnos_silent_token_refresher.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class FnosAuthClient;
class FnosCredentialStore;

class CredentialFnosSilentTokenRefresher : public FnosSilentTokenRefresher {
public:
    // The current configuration, once it has loaded; nothing when there is
    // none.
    using ConfigSource = std::function<QCoro::Task<std::optional<ServerConfig>>()>;
    // Saves the configuration with this fnOS token.
    using TokenSink = std::function<QCoro::Task<void>(QString token)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::seconds minimumSpacing{300};

    CredentialFnosSilentTokenRefresher(ConfigSource config, TokenSink storeToken,
                                       std::shared_ptr<FnosCredentialStore> credentials,
                                       std::shared_ptr<FnosAuthClient> client, Clock clock = {});

    QCoro::Task<bool> refresh(bool force = false) override;

    bool inFlight() const { return _flight.inFlight(); }
    // Silent sign-ins are held back after a wrong password or a banned
    // address, until the credentials change.
    bool suspended() const;

private:
    struct State {
        ConfigSource config;
        TokenSink storeToken;
        std::shared_ptr<FnosCredentialStore> credentials;
        std::shared_ptr<FnosAuthClient> client;
        Clock clock;
        std::optional<std::chrono::steady_clock::time_point> lastSuccess;
        // The credentials' revision at which a sign-in was refused for good.
        std::optional<quint64> suspendedAtRevision;
    };

    static QCoro::Task<bool> runOnce(std::shared_ptr<State> state, bool force);

    std::shared_ptr<State> _state;
    SingleFlight<bool> _flight;
};

}  // namespace moravine
