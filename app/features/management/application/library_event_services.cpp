#include "features/management/application/library_event_services.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

namespace moravine {

const Provider<LibraryEventStream> libraryEventsProvider(
    QStringLiteral("libraryEventsProvider"),
    [](ProviderRef &) {
        warnProviderUnbound(QStringLiteral("management"), QStringLiteral("libraryEventsProvider"));
        return std::make_shared<LibraryEventStream>();
    },
    ProviderLifetime::autoDispose);

const Provider<LibraryRefresher> initialLibraryScanRefreshProvider(
    QStringLiteral("initialLibraryScanRefreshProvider"),
    [](ProviderRef &) {
        warnProviderUnbound(QStringLiteral("management"), QStringLiteral("initialLibraryScanRefreshProvider"));
        return std::make_shared<LibraryRefresher>();
    },
    ProviderLifetime::autoDispose);

const Provider<LibraryRefresher> libraryEventRefreshProvider(
    QStringLiteral("libraryEventRefreshProvider"),
    [](ProviderRef &) {
        warnProviderUnbound(QStringLiteral("management"), QStringLiteral("libraryEventRefreshProvider"));
        return std::make_shared<LibraryRefresher>();
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
