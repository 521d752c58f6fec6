#pragma once
// ServerConfigController owns the current ServerConfig and is the only code
// that changes it. Its first build loads the stored configuration and probes
// the stored endpoints; its operations set new addresses after a health
// check (keeping the server's identity, and with it every per-server cache,
// when the addresses still belong to the same server), fail over to another
// endpoint when the active one cannot be reached, and move back to a LAN
// endpoint when one answers again.
//
// Every change writes the stored keys first and then publishes the new
// record (stateChanged). While the first load runs, current() is empty;
// future() waits for it.
//
// Always owned by a shared_ptr (create()): every operation holds the
// controller until it ends, so releasing it while a health check waits is
// safe (docs/ASYNC.md).

#include "core/async/completer.h"
#include "core/async/single_flight.h"
#include "core/config/server_config.h"
#include "core/config/server_config_storage.h"
#include "core/providers/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace moravine {

class FnosConnectResolver;
class ServerConnectionValidator;
class ServerProfileArchive;

// None of several addresses passed the health check.
class ServerConfigStateError : public std::logic_error {
public:
    explicit ServerConfigStateError(const QString &message)
        : std::logic_error(message.toStdString()), _message(message) {}
    QString message() const { return _message; }

private:
    QString _message;
};

inline constexpr const char *kNoHealthyServerAddressMessage =
    "No configured server address passed the health check.";

class ServerConfigController : public QObject, public std::enable_shared_from_this<ServerConfigController> {
    Q_OBJECT
public:
    enum class Status { loading, data, error };

    // A new controller; its first load starts at once.
    static std::shared_ptr<ServerConfigController> create(std::shared_ptr<ServerConfigStorage> storage,
                                                          std::shared_ptr<ServerProfileArchive> profiles,
                                                          std::shared_ptr<ServerConnectionValidator> validator,
                                                          std::shared_ptr<FnosConnectResolver> resolver);
    ~ServerConfigController() override;

    Status status() const { return _status; }
    // The current record; none while loading or after a failed load.
    const std::optional<ServerConfig> &current() const { return _value; }
    // Why the load failed (Status::error).
    std::exception_ptr loadError() const { return _loadError; }

    // The current record once the first load has settled; rethrows a load
    // failure.
    QCoro::Task<ServerConfig> future();

    // New LAN and public addresses (and fnOS token) from a sign-in source.
    // Throws ServerUrlError for an invalid address, the health check's own
    // failure when there is one candidate, ServerConfigStateError when none
    // of several passes; nothing is saved then.
    QCoro::Task<void> setServerAddresses(std::optional<QString> internalAddress,
                                         std::optional<QString> externalAddress,
                                         std::optional<QString> fnosToken);
    // One address, health-checked; no profile snapshot.
    QCoro::Task<void> setBaseUrl(QString url, std::optional<QString> fnosToken = std::nullopt);
    // The address of a saved account; no health check, no profile snapshot.
    QCoro::Task<void> setServerAddressForSwitch(QString url, std::optional<QString> serverScopeId);
    // Saves the current record with this fnOS token (cleared when empty).
    QCoro::Task<void> updateFnosToken(QString token);

    // Another endpoint after `failedBaseUrl` failed. True when the active
    // endpoint is now another one. Concurrent callers share one probe.
    QCoro::Task<bool> failoverActiveEndpoint(QString failedBaseUrl);
    // Before a stream opens: a LAN endpoint of a server with a public
    // address is checked (1.5 s at most) and failed over when it does not
    // answer.
    QCoro::Task<void> ensureReachableEndpoint();
    // Back to a LAN endpoint when the active one is not on the LAN.
    QCoro::Task<bool> autoPreferLanEndpoint();
    // Probes every endpoint and activates the best when it is another one.
    QCoro::Task<bool> refreshActiveEndpoint();

    // The URL's host ends with "." + a relay domain.
    static bool isRelayUrl(const QString &url);

Q_SIGNALS:
    void stateChanged();

private:
    ServerConfigController(std::shared_ptr<ServerConfigStorage> storage, std::shared_ptr<ServerProfileArchive> profiles,
                           std::shared_ptr<ServerConnectionValidator> validator,
                           std::shared_ptr<FnosConnectResolver> resolver);

    QCoro::Task<void> _load();
    QCoro::Task<void> _save(ServerConfig config);
    QCoro::Task<void> _activate(ServerConfig record, QString endpoint);
    QCoro::Task<bool> _runFailover(ServerConfig start, QString failedUrl);
    QCoro::Task<std::optional<QString>> _select(QStringList candidates, std::optional<QString> fnosToken);
    QCoro::Task<QString> _chooseActiveUrl(QStringList candidates, QStringList probeOrder,
                                          std::optional<QString> fnosToken);
    QCoro::Task<void> _archiveActive();
    void _publish(ServerConfig config);

    std::shared_ptr<ServerConfigStorage> _storage;
    std::shared_ptr<ServerProfileArchive> _profiles;
    std::shared_ptr<ServerConnectionValidator> _validator;
    std::shared_ptr<FnosConnectResolver> _resolver;

    Status _status = Status::loading;
    std::optional<ServerConfig> _value;
    std::exception_ptr _loadError;
    Completer<void> _loaded;
    SingleFlight<bool> _failover;
};

// The process's configuration controller; loads on first read.
extern const Provider<ServerConfigController> serverConfigControllerProvider;

class ProviderContainer;

// The loaded server configuration of `container`; none while it loads or
// when the container is gone.
std::optional<ServerConfig> currentServerConfig(const QPointer<ProviderContainer> &container);

}  // namespace moravine
