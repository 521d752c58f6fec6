/*
 * Follows three providers (status, watcher, libraries) and turns their last values into rows,
 * texts and guide steps for the page. Whenever a provider's holder is replaced or settles, the
 * value is copied into a member if there is one and `changed` is emitted, which also brings the
 * row model up to date. The actions run as coroutines that call the server, invalidate the
 * providers concerned and wait for the new values to come back through the same path. `_scanMode`
 * and `_watchUpdating` mark a running action and keep a second one from starting.
 */
#include "features/management/presentation/management_page_controller.h"

#include "core/network/api_error.h"
#include "features/management/application/library_admin_providers.h"
#include "features/management/data/library_management_api.h"
#include "l10n/catalog_text.h"
#include "library/application/paginated_tracks_controller.h"
#include "library/application/tracks_providers.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_helpers.h"

#include <QHash>
#include <QLocale>

namespace moravine {

namespace {

// Waits until the current value of `provider` settles; failures are
// ignored. The value is kept in the container meanwhile (it is watched).
template <typename T>
QCoro::Task<void> awaitFresh(const Provider<TracksAsyncValue<T>> &provider) {
    ProviderContainer &container = ProviderContainer::instance();
    std::function<void(const std::shared_ptr<TracksAsyncValue<T>> &)> ignore = [](const auto &) {};
    ProviderSubscription keep = container.listen(provider, ignore, false);
    // Read after the caller has invalidated the provider, so this is the new holder and not the
    // one with the old value. The local pointer keeps it alive until the wait ends.
    const std::shared_ptr<TracksAsyncValue<T>> holder = container.read(provider);
    auto future = holder->future();
    try {
        co_await std::move(future);
    } catch (...) {
    }
}

// Follows a provider's holder: `holder` is replaced with each new one and
// `settled` runs whenever the current one settles.
template <typename T>
ProviderSubscription followHolder(const Provider<TracksAsyncValue<T>> &provider, QObject *context,
                                  std::shared_ptr<TracksAsyncValue<T>> *holder, std::function<void()> settled) {
    // `holder` points to a member of `context`, so the returned subscription has to be kept by
    // that same object and must not outlive it.
    std::function<void(const std::shared_ptr<TracksAsyncValue<T>> &)> onHolder =
        [context, holder, settled](const std::shared_ptr<TracksAsyncValue<T>> &value) {
            // Drops every connection from the old holder to `context`. Without this a replaced
            // holder that settles late would still run `settled`.
            if (*holder) QObject::disconnect(holder->get(), nullptr, context, nullptr);
            *holder = value;
            if (value) QObject::connect(value.get(), &TracksAsyncNotifier::changed, context, [settled] { settled(); });
            // Runs for the new holder at once as well: it may hold a value already, and if it is
            // still loading the page has to hear of that.
            settled();
        };
    return ProviderContainer::instance().listen(provider, onHolder, true);
}

}  // namespace

// Chooses the text by HTTP status. A 409 has its own text only when the caller passes a conflict
// key, as `scanError` does; for the other callers it ends in the general text with the message
// filled in.
QString managementErrorText(std::exception_ptr failure, const QString &notOfferedKey, const QString &failedKey,
                            const QString &conflictKey) {
    // No failure gives an empty text, so callers can pass a stored pointer without testing it
    // first.
    if (!failure) return {};
    const ApiError error = ApiError::fromObject(failure);
    const AppLocalizations &l10n = AppLocalizations::of();
    // A failure without a status compares unequal to each of these numbers and gets the general
    // text.
    const std::optional<int> status = error.statusCode();
    if (status == 404 || status == 405) return l10n.text(notOfferedKey);
    if (status == 409 && !conflictKey.isEmpty()) return l10n.text(conflictKey);
    return l10n.text(failedKey, {{QStringLiteral("message"), ApiErrorL10n::localizedMessage(error, l10n)}});
}

ManagementPageController::ManagementPageController(QObject *parent) : QObject(parent) {
    // The texts are built when they are read, so a change of language needs only the notification.
    connect(AppLocalizations::notifier(), &ActiveLocaleNotifier::activeChanged, this, &ManagementPageController::changed);
    // Connected before `_follow()`, so that no `changed` emitted while the following starts is
    // missed by the model. Subtitles are part of the rows, so a new language passes through here
    // too.
    connect(this, &ManagementPageController::changed, this, [this] { _statusLibraryModel.sync(statusLibraries()); });
    _follow();
}

ManagementPageController::~ManagementPageController() = default;

// Each callback copies a value only when the current holder has one. After an invalidation the new
// holder is still empty, so the previous copy stays on screen until the reload succeeds, and also
// if it fails.
void ManagementPageController::_follow() {
    _statusSubscription = followHolder<LibraryStatus>(libraryStatusProvider, this, &_statusHolder, [this] {
        if (_statusHolder && _statusHolder->value()) _status = *_statusHolder->value();
        emit changed();
    });
    _watchSubscription = followHolder<LibraryWatchStatus>(libraryWatchStatusProvider, this, &_watchHolder, [this] {
        if (_watchHolder && _watchHolder->value()) _watch = *_watchHolder->value();
        emit changed();
    });
    // The libraries serve only the setup guide here; the status rows come from `_status`.
    _librariesSubscription = followHolder<QList<LibrarySummary>>(adminLibrariesProvider, this, &_librariesHolder, [this] {
        if (_librariesHolder && _librariesHolder->value()) _libraries = *_librariesHolder->value();
        emit changed();
    });
}

// ---- status ----------------------------------------------------------------------

bool ManagementPageController::statusLoading() const { return !_statusHolder || _statusHolder->isLoading(); }

// The first load counts as loading but not as reloading, since there is nothing to keep showing
// yet.
bool ManagementPageController::statusReloading() const { return statusLoading() && _status.has_value(); }

// Reads the current holder and not `_status`, so an error can stand beside the older values that
// are still shown.
QString ManagementPageController::statusError() const {
    if (!_statusHolder || !_statusHolder->hasError()) return {};
    return managementErrorText(_statusHolder->error(), QStringLiteral("management.status.notOffered"),
                               QStringLiteral("management.status.failed"));
}

QVariantList ManagementPageController::statusLibraries() const {
    QVariantList list;
    if (!_status) return list;
    // Counts the libraries without an id by name. Two of them called "Rock" get the keys
    // "name:Rock#0" and "name:Rock#1"; a library with an id leaves the count alone. The prefixes
    // keep an id from colliding with a name.
    QHash<QString, int> sameName;
    for (const LibraryStatusLibrary &library : _status->libraries) {
        // By id; a server without ids: by name, and place among the same name.
        const QString key = !library.id.isEmpty()
                                ? QStringLiteral("id:") + library.id
                                : QStringLiteral("name:%1#%2").arg(library.name).arg(sameName[library.name]++);
        QVariantList directories;
        for (const LibraryDirectory &directory : library.directories)
            directories.append(QVariantMap{{QStringLiteral("path"), directory.path},
                                           {QStringLiteral("missing"), directory.missing}});
        list.append(QVariantMap{
            {QStringLiteral("key"), key},
            {QStringLiteral("id"), library.id},
            {QStringLiteral("name"), library.name},
            {QStringLiteral("subtitle"),
             catalogText("management.status.librarySubtitle",
                         {{QStringLiteral("tracks"),
                           catalogText("management.trackCount", {{QStringLiteral("count"), library.trackCount}})},
                          {QStringLiteral("directories"),
                           catalogText("management.folderCount",
                                       {{QStringLiteral("count"), int(library.directories.size())}})}})},
            {QStringLiteral("directories"), directories}});
    }
    return list;
}

// A status that has not arrived yet reads the same as one without a scan time.
QString ManagementPageController::lastScanText() const {
    if (!_status || !_status->lastScannedAt) return catalogText("management.status.neverScanned");
    return formatTime(*_status->lastScannedAt);
}

QString ManagementPageController::formatTime(const QDateTime &time) {
    const QDateTime local = time.toLocalTime();
    // The locale follows the language chosen in the app, not the system's, so month names match
    // the text around them.
    const QLocale locale = AppLocalizations::of().isZh() ? QLocale(QLocale::Chinese, QLocale::China)
                                                         : QLocale(QLocale::English, QLocale::UnitedStates);
    return locale.toString(local, catalogText("management.status.timeFormat"));
}

// ---- guide -------------------------------------------------------------------------

bool ManagementPageController::guideVisible() const {
    // Hidden until both values are known, so that the guide does not flash up on a server that is
    // already set up.
    if (!_libraries || !_status) return false;
    if (_status->trackCount > 0) return false;
    for (const LibrarySummary &library : *_libraries)
        if (!library.directories.isEmpty()) return false;
    // Libraries may exist at this point, but none of them has a directory.
    return true;
}

QVariantList ManagementPageController::guideSteps() const {
    QVariantList steps;
    if (!_libraries || !_status) return steps;
    bool anyDirectory = false;
    for (const LibrarySummary &library : *_libraries) anyDirectory = anyDirectory || !library.directories.isEmpty();
    // The order has to match the numbered text keys, and the length the loop below: index 0
    // belongs to "management.guide.step1" and its body "management.guide.step1Text".
    const bool done[] = {!_status->directory.isEmpty(), !_libraries->isEmpty(), anyDirectory, _status->trackCount > 0};
    for (int i = 0; i < 4; ++i) {
        const QString key = QStringLiteral("management.guide.step%1").arg(i + 1);
        steps.append(QVariantMap{
            {QStringLiteral("done"), done[i]},
            {QStringLiteral("title"), QStringLiteral("%1. %2").arg(i + 1).arg(AppLocalizations::of().text(key))},
            {QStringLiteral("text"), AppLocalizations::of().text(key + QStringLiteral("Text"))}});
    }
    return steps;
}

// ---- watcher -------------------------------------------------------------------------

bool ManagementPageController::watchLoading() const { return !_watchHolder || _watchHolder->isLoading(); }

QString ManagementPageController::watchError() const {
    if (!_watchHolder || !_watchHolder->hasError()) return {};
    return managementErrorText(_watchHolder->error(), QStringLiteral("management.watch.notOffered"),
                               QStringLiteral("management.watch.failed"));
}

// Covers a failed change of the switch, while `watchError` covers a failed load; both use the same
// texts.
QString ManagementPageController::watchUpdateError() const {
    return managementErrorText(_watchUpdateError, QStringLiteral("management.watch.notOffered"),
                               QStringLiteral("management.watch.failed"));
}

void ManagementPageController::setWatchEnabled(bool enabled) {
    if (_watchUpdating) return;
    // A QCoro task starts at once, so `_watchUpdating` is set before this returns and further
    // calls are dropped until the task ends.
    _watchTask(QPointer<ManagementPageController>(this), enabled);
}

QCoro::Task<void> ManagementPageController::_watchTask(QPointer<ManagementPageController> self, bool enabled) {
    // `self` is used unchecked up to the first wait because the caller passes a live object. After
    // each wait it has to be tested again.
    self->_watchUpdating = true;
    self->_watchUpdateError = nullptr;
    emit self->changed();
    ProviderContainer &container = ProviderContainer::instance();
    try {
        auto api = container.read(libraryManagementApiProvider);
        auto update = api->updateWatchEnabled(enabled);
        co_await std::move(update);
        if (!self) co_return;
        // Only after the server has accepted the change; otherwise the reload could bring back the
        // old setting.
        container.invalidate(libraryWatchStatusProvider);
        std::function<void(const std::shared_ptr<TracksAsyncValue<LibraryWatchStatus>> &)> ignore = [](const auto &) {};
        ProviderSubscription keep = container.listen(libraryWatchStatusProvider, ignore, false);
        const auto holder = container.read(libraryWatchStatusProvider);
        auto fresh = holder->future();
        // Unlike `awaitFresh`, this lets a failure through: a reload that fails after the change
        // is reported as an update error. The switch stays marked as updating until the new value
        // is in.
        co_await std::move(fresh);
    } catch (...) {
        if (!self) co_return;
        self->_watchUpdateError = std::current_exception();
    }
    if (!self) co_return;
    // Reached after success and failure alike, so the switch is always released while the page
    // exists.
    self->_watchUpdating = false;
    emit self->changed();
}

// ---- refresh and scans -----------------------------------------------------------------

void ManagementPageController::refreshStatus() { _refreshTask(QPointer<ManagementPageController>(this)); }

QCoro::Task<void> ManagementPageController::_refreshTask(QPointer<ManagementPageController> self) {
    ProviderContainer &container = ProviderContainer::instance();
    container.invalidate(libraryStatusProvider);
    container.invalidate(libraryWatchStatusProvider);
    // Both waits are started before either is awaited, so the two reloads run side by side.
    auto status = awaitFresh(libraryStatusProvider);
    auto watch = awaitFresh(libraryWatchStatusProvider);
    co_await std::move(status);
    co_await std::move(watch);
    if (!self) co_return;
    // Sent after failed reloads too, since `awaitFresh` swallows them; whoever waits for this
    // signal is not left hanging.
    emit self->refreshFinished();
}

QString ManagementPageController::scanError() const {
    return managementErrorText(_scanError, QStringLiteral("management.scan.notOffered"),
                               QStringLiteral("management.scan.failed"), QStringLiteral("management.scan.alreadyRunning"));
}

void ManagementPageController::scan(const QString &mode) {
    // Also refuses while the server reports a scan of its own, and ignores any other mode without
    // a message.
    if (scanning() || (mode != QLatin1String("full") && mode != QLatin1String("incremental"))) return;
    _scanTask(QPointer<ManagementPageController>(this), mode);
}

QCoro::Task<void> ManagementPageController::_scanTask(QPointer<ManagementPageController> self, QString mode) {
    // A non-empty mode makes `scanning()` true and so locks out a second scan until it is cleared
    // at the end.
    self->_scanMode = mode;
    self->_scanError = nullptr;
    emit self->changed();
    ProviderContainer &container = ProviderContainer::instance();
    try {
        auto api = container.read(libraryManagementApiProvider);
        auto call = mode == QLatin1String("full") ? api->scanFullLibrary() : api->scanIncrementalLibrary();
        LibraryScanResult result = co_await std::move(call);
        if (!self) co_return;
        // Copied out before the result is moved away; the closing message needs it after two more
        // waits.
        const int total = result.total;
        self->_result = std::move(result);
        invalidateLibraryTracks(container);
        container.invalidate(paginatedTracksProvider);
        container.invalidate(libraryStatusProvider);
        // Shows the result before the reloads finish. `_scanMode` is still set, so the page goes
        // on showing a scan in progress.
        emit self->changed();
        // The message waits for the tracks and then the status to settle, so it does not announce
        // a total while the old lists are still on screen.
        auto tracks = awaitFresh(tracksProvider);
        co_await std::move(tracks);
        if (!self) co_return;
        auto status = awaitFresh(libraryStatusProvider);
        co_await std::move(status);
        if (!self) co_return;
        emit self->messageRequested(catalogText("management.scan.done", {{QStringLiteral("total"), total}}));
    } catch (...) {
        if (!self) co_return;
        self->_scanError = std::current_exception();
        // Read again after a failure as well: with a 409 the new status can show the scan that is
        // already running. Nothing waits for this reload.
        container.invalidate(libraryStatusProvider);
    }
    if (!self) co_return;
    self->_scanMode.clear();
    emit self->changed();
}

}  // namespace moravine
