/*
 * Keeps the library views in step with the server in two ways: by reacting to pushed events and by
 * following a scan that is already running. The event path runs from the stream through a
 * restartable timer to provider invalidation, so a burst costs one reload. The scan path is a
 * coroutine that holds its refresher only weakly and settles it once the work ends. Both act on
 * the shared provider container, so views are reached through the providers they watch and not
 * called directly.
 */
#include "features/management/application/library_event_services.h"

#include "core/async/timeout.h"
#include "core/config/server_config_controller.h"
#include "core/providers/provider_container.h"
#include "features/collections/application/collection_tracks_providers.h"
#include "features/management/application/library_admin_providers.h"
#include "features/management/data/library_events_client.h"
#include "features/management/data/library_management_api.h"
#include "library/application/paginated_tracks_controller.h"
#include "library/application/tracks_providers.h"

#include <QPointer>

namespace moravine {

using namespace std::chrono_literals;

void LibraryRefresher::settle(std::exception_ptr error) {
    // Only the first call counts; a later one can neither replace the outcome nor emit again.
    if (_status != Status::running) return;
    // Error and status are stored before the signal, so a slot that reads them sees the final
    // outcome.
    _error = std::move(error);
    _status = _error ? Status::failed : Status::done;
    emit settled();
}

// ---- event refresh -----------------------------------------------------------

LibraryEventRefresher::LibraryEventRefresher(std::chrono::milliseconds delay) {
    _timer.setSingleShot(true);
    _timer.setInterval(delay);
    connect(&_timer, &QTimer::timeout, this, [this] {
        if (_reloadTracks)
            refreshVisibleLibrary();
        else
            refreshLibrarySummaries();
    });
}

// Filters by event name, then lets the reason choose the scope of the reload. A reason of "
// Download " is trimmed and lowercased to "download", which leaves the paged list alone. A missing
// or null reason leaves the optional empty, which compares unequal to "download" and so selects
// the full reload.
void LibraryEventRefresher::onEvent(const LibraryEvent &event) {
    if (event.name != kLibraryUpdatedEvent) return;
    const QVariant reason = event.data.value(QStringLiteral("reason"));
    std::optional<QString> normalized;
    if (reason.isValid() && !reason.isNull()) normalized = reason.toString().trimmed().toLower();
    // The last event of a burst decides what is reloaded.
    _reloadTracks = normalized != QStringLiteral("download");
    // Starting a running timer restarts it. With a 750 ms delay, events at 0 and 500 ms give one
    // refresh at about 1250 ms.
    _timer.start();
}

void LibraryEventRefresher::refreshLibrarySummaries() {
    ProviderContainer &container = ProviderContainer::instance();
    container.invalidate(libraryStatusProvider);
    container.invalidate(libraryWatchStatusProvider);
    // The collection track lists are reached by raising a revision counter, not by invalidating a
    // provider as above.
    container.read(collectionTracksRevisionProvider)->increment();
}

void LibraryEventRefresher::refreshVisibleLibrary() {
    ProviderContainer::instance().invalidate(paginatedTracksProvider);
    refreshLibrarySummaries();
}

// ---- initial scan ------------------------------------------------------------

namespace {

// Polls the status while the server scans; the refresher's disposal stops it.
QCoro::Task<void> followInitialScan(std::weak_ptr<LibraryRefresher> refresher,
                                    std::shared_ptr<LibraryManagementApi> api) {
    try {
        auto first = api->fetchStatus();
        LibraryStatus status = co_await std::move(first);
        while (status.scanning) {
            // Checked on both sides of the pause, so a refresher that has gone costs no further
            // request.
            if (refresher.expired()) co_return;
            auto pause = delay(1s);
            co_await std::move(pause);
            if (refresher.expired()) co_return;
            auto next = api->fetchStatus();
            status = co_await std::move(next);
        }
        // The strong reference is taken only after polling ends and keeps the refresher alive
        // through settle, whose listeners might release it.
        const std::shared_ptr<LibraryRefresher> alive = refresher.lock();
        if (!alive) co_return;
        // A server that reports no finished scan has nothing new to show, so the refresher settles
        // without a reload. A first answer that is already idle but has a scan time does reload.
        if (status.lastScannedAt) {
            ProviderContainer &container = ProviderContainer::instance();
            invalidateLibraryTracks(container);
            container.invalidate(paginatedTracksProvider);
        }
        alive->settle();
    } catch (...) {
        // A failed status request ends the polling and becomes the refresher's error, provided the
        // refresher still exists.
        if (const std::shared_ptr<LibraryRefresher> alive = refresher.lock()) alive->settle(std::current_exception());
    }
}

}  // namespace

const Provider<LibraryEventStream> libraryEventsProvider(
    QStringLiteral("libraryEventsProvider"),
    [](ProviderRef &ref) {
        const auto config = ref.watch(serverConfigControllerProvider);
        const std::optional<ServerConfig> &current = config->current();
        // No connection while the configuration loads, failed to load, or
        // names no server: the placeholder host is never asked.
        if (!current || !current->configured || current->baseUrl.trimmed().isEmpty())
            return std::make_shared<LibraryEventStream>();
        const auto client = ref.watch(libraryEventsClientProvider);
        const QString baseUrl = current->baseUrl;
        // Each attempt takes the media token current at that moment.
        return client->events([baseUrl] { return buildLibraryEventsUri(baseUrl); });
    },
    ProviderLifetime::autoDispose);

const Provider<LibraryRefresher> initialLibraryScanRefreshProvider(
    QStringLiteral("initialLibraryScanRefreshProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<LibraryRefresher> {
        const auto api = ref.watch(libraryManagementApiProvider);
        auto refresher = std::make_shared<LibraryRefresher>();
        // The coroutine receives the shared pointer as a weak one, so it does not prolong the
        // refresher's life. It runs on after the returned task is dropped.
        followInitialScan(refresher, api);
        return refresher;
    },
    ProviderLifetime::autoDispose);

const Provider<std::chrono::milliseconds> libraryEventRefreshDelayProvider(
    QStringLiteral("libraryEventRefreshDelayProvider"),
    [](ProviderRef &) { return std::make_shared<std::chrono::milliseconds>(750ms); });

const Provider<LibraryRefresher> libraryEventRefreshProvider(
    QStringLiteral("libraryEventRefreshProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<LibraryRefresher> {
        const auto delay = ref.read(libraryEventRefreshDelayProvider);
        auto refresher = std::make_shared<LibraryEventRefresher>(*delay);
        const QPointer<LibraryEventRefresher> target(refresher.get());
        const auto follow = [target](const std::shared_ptr<LibraryEventStream> &stream) {
            if (!target || !stream) return;
            QObject::connect(stream.get(), &LibraryEventStream::eventReceived, target.get(),
                             [target](const LibraryEvent &event) {
                                 if (target) target->onEvent(event);
                             });
        };
        std::function<void(const std::shared_ptr<LibraryEventStream> &)> onStream = follow;
        ref.listen(libraryEventsProvider, onStream);
        // The listener above covers streams that replace this one later; this call connects the
        // stream that exists now.
        follow(ref.read(libraryEventsProvider));
        return refresher;
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
