/*
 * Supplies the default archive behind serverProfileArchiveProvider, in use until another one is
 * bound: it saves nothing, reports the unbound provider by name and completes normally.
 */
#include "core/config/server_profile_archive.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

namespace moravine {

namespace {

class UnboundServerProfileArchive : public ServerProfileArchive {
public:
    QCoro::Task<void> snapshotActive() override {
        warnProviderUnbound(QStringLiteral("config"), QStringLiteral("serverProfileArchiveProvider"));
        // Makes the body a coroutine, so that it yields the Task the caller awaits.
        co_return;
    }
};

}  // namespace

const Provider<ServerProfileArchive> serverProfileArchiveProvider(
    QStringLiteral("serverProfileArchiveProvider"),
    [](ProviderRef &) -> std::shared_ptr<ServerProfileArchive> {
        return std::make_shared<UnboundServerProfileArchive>();
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
