/*
 * Builds the chain behind offline playback, from the download folder through a repository for the
 * signed-in account to a download manager, and looks up media, lyrics and artwork in the result.
 * Providers watch what they are made from, so a new folder, account or server configuration leads
 * to new repositories and managers. A missing step gives an empty slot rather than an error: no
 * folder means no repository, and no repository means no manager. An old default folder is moved
 * on a worker thread; meanwhile the folder value is empty, and the finished move invalidates it so
 * that the chain is built again.
 */
#include "features/offline/application/offline_providers.h"

#include "core/storage/file_reading.h"
#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/http_client_provider.h"
#include "core/network/server_api_interceptor.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "l10n/app_localizations.h"
#include "features/offline/application/offline_cached_lyrics_provider.h"
#include "features/offline/data/offline_download_transport.h"
#include "features/offline/data/offline_folder_move.h"
#include "features/offline/domain/offline_errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace moravine {

namespace {

const QString kOfflineProvidersModule = QStringLiteral("offline");
const QString kOfflineProvidersLocalPrefix = QStringLiteral("local:");

// Text that is blank after trimming counts as no value, so "  /music " reads as "/music" and "   "
// as none.
std::optional<QString> readTrimmed(PreferenceStore &prefs, const QString &key) {
    std::optional<QString> value;
    try {
        value = prefs.getString(key);
    } catch (const std::exception &) {
        value.reset();  // another type under the key counts as none
    }
    if (!value) return std::nullopt;
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// The check comes before the write, so a refused path leaves the stored value as it was.
void writeTrimmed(PreferenceStore &prefs, const QString &key, const QString &path) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) throw OfflineArgumentError(QStringLiteral("directoryPath"), QStringLiteral("Must not be empty."));
    prefs.set(key, trimmed);
}

// The account the caches belong to, when one is signed in on a loaded
// configuration.
std::optional<OfflineCacheScope> scopeOf(const std::shared_ptr<AuthController> &auth,
                                         const std::shared_ptr<ServerConfigController> &config) {
    if (!auth || !config || !auth->state() || !auth->state()->session || !config->current()) return std::nullopt;
    const ServerConfig &server = *config->current();
    // A scope that cannot be built from these values is logged and treated like no account, which
    // leaves the repositories empty instead of making their providers fail.
    try {
        return OfflineCacheScope(QStringLiteral("primary"), server.baseUrl, server.cacheScopeId(),
                                 auth->state()->session->username);
    } catch (const std::exception &e) {
        DiagLog::warn(kOfflineProvidersModule, QStringLiteral("cache_scope_unavailable"), {}, DiagError(e));
        return std::nullopt;
    }
}

// The folder is asked for only once there is an account, so without one this neither resolves a
// folder nor starts a move. Callers get a slot in every case and must check its repository for
// null.
std::shared_ptr<OfflineRepositorySlot> repositorySlot(ProviderRef &ref, bool playbackCache) {
    auto slot = std::make_shared<OfflineRepositorySlot>();
    const auto scope = scopeOf(ref.watch(authControllerProvider), ref.watch(serverConfigControllerProvider));
    if (!scope) return slot;
    const auto directory = ref.watch(offlineDownloadDirectoryProvider);
    if (!directory->directory) return slot;
    // The playback cache lives inside the download folder: with "/data/dl" as the folder,
    // downloads use "/data/dl" and the cache "/data/dl/playback-cache". Choosing another folder
    // therefore changes both roots.
    const QString root = playbackCache ? directory->directory->path + QStringLiteral("/playback-cache")
                                       : directory->directory->path;
    slot->repository = std::make_shared<OfflineCacheRepository>(root, *scope);
    return slot;
}

// Returns an empty slot until there is a repository and a writable folder. The repository slot is
// separate, so existing files can still be found in a read-only folder while no manager is
// available for new ones.
std::shared_ptr<OfflineManagerSlot> managerSlot(ProviderRef &ref, const Provider<OfflineRepositorySlot> &repository,
                                                bool evictForQuota) {
    auto slot = std::make_shared<OfflineManagerSlot>();
    const auto repo = ref.watch(repository)->repository;
    if (!repo) return slot;
    // A folder that cannot be written takes no new downloads.
    if (!ref.watch(offlineDownloadDirectoryProvider)->writeProblem.isEmpty()) return slot;
    const auto client = ref.watch(httpClientProvider);
    // The media token goes only to the server the user is signed in to.
    const std::weak_ptr<ServerConfigController> servers = ref.read(serverConfigControllerProvider);
    // Asked anew at each call, against the configuration current at that moment. With the
    // controller gone or nothing loaded it answers false, so no address counts as the signed-in
    // server. The weak pointer keeps the manager from holding the controller alive.
    auto isActiveServer = [servers](const QUrl &url) {
        const auto controller = servers.lock();
        return controller && controller->current() && isConfiguredServerUrl(url, *controller->current());
    };
    slot->manager = std::make_shared<OfflineDownloadManager>(
        repo, std::make_shared<HttpOfflineSupplementalResourceFetcher>(client),
        std::make_shared<HttpOfflineDownloadTransport>(client, HttpOfflineDownloadTransport::TokenSource(),
                                                       std::move(isActiveServer)),
        evictForQuota);
    return slot;
}

// Reads the slot at the time of the call instead of keeping a repository, so a long-lived resolver
// follows a change of account or folder. The result may be null.
std::shared_ptr<OfflineCacheRepository> currentRepository(const QPointer<ProviderContainer> &container,
                                                          const Provider<OfflineRepositorySlot> &provider) {
    if (!container) return nullptr;
    return container->read(provider)->repository;
}

// Cuts off the length of the prefix without checking for it, so callers must have tested the id
// first: "local:/music/a.flac" gives "/music/a.flac".
QString localPathOf(const QString &trackId) { return trackId.mid(kOfflineProvidersLocalPrefix.size()); }

}  // namespace

// ---- folder -------------------------------------------------------------------

StoredOfflineDownloadDirectoryStore::StoredOfflineDownloadDirectoryStore(std::shared_ptr<PreferenceStore> prefs)
    : _prefs(std::move(prefs)) {}

std::optional<QString> StoredOfflineDownloadDirectoryStore::read() {
    return readTrimmed(*_prefs, QString::fromLatin1(directoryKey));
}
void StoredOfflineDownloadDirectoryStore::write(const QString &path) {
    writeTrimmed(*_prefs, QString::fromLatin1(directoryKey), path);
}
// The migration source has its own key, so it can be stored alongside the chosen folder and
// outlast a restart until it is cleared.
std::optional<QString> StoredOfflineDownloadDirectoryStore::readMigrationSource() {
    return readTrimmed(*_prefs, QString::fromLatin1(migrationSourceKey));
}
void StoredOfflineDownloadDirectoryStore::writeMigrationSource(const QString &path) {
    writeTrimmed(*_prefs, QString::fromLatin1(migrationSourceKey), path);
}
// Clearing removes the key, because writeMigrationSource() refuses empty text.
void StoredOfflineDownloadDirectoryStore::clearMigrationSource() { _prefs->remove(QString::fromLatin1(migrationSourceKey)); }

// Gives paths one form so that they can be compared as text: "/music/../dl/" becomes "/dl".
// Storage-access paths are only trimmed. Symbolic links are not resolved, so two routes to the
// same folder stay different.
QString normalizeSelectedDownloadDirectory(const QString &path) {
    const QString trimmed = path.trimmed();
    if (isOfflineStorageAccessPath(trimmed)) return trimmed;
    return QDir::cleanPath(QFileInfo(trimmed).absoluteFilePath());
}

// Tests by doing: it creates the folder with any missing parents, then writes and deletes a probe
// file. Calling it therefore has effects on disk, even when the answer is false.
bool isWritableOfflineDownloadDirectory(const QString &path) {
    // Storage-access folders cannot be granted on this desktop build.
    if (isOfflineStorageAccessPath(path.trimmed())) return false;
    const QString absolute = QFileInfo(path.trimmed()).absoluteFilePath();
    if (!QDir().mkpath(absolute)) return false;
    QFile probe(QDir(absolute).filePath(QStringLiteral(".moravine-write-probe")));
    // Truncating lets a probe left behind by an interrupted check be reused instead of failing
    // this one.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool flushed = probe.flush();
    probe.close();
    const bool removed = probe.remove();
    // A folder that accepts new files but does not let them be deleted counts as not writable.
    return flushed && removed;
}

// Falls back to the default folder when the selection is empty or cannot be written, and throws
// only when the default cannot be created. The second member of the result tells whether the
// default is in use. The folder provider deals with an unwritable choice before it calls this, so
// that such a choice is reported there.
OfflineDownloadDirectory resolveOfflineDownloadDirectory(const std::optional<QString> &selectedDirectory,
                                                         const QString &applicationDataDirectory) {
    const QString selected = selectedDirectory.value_or(QString()).trimmed();
    if (!selected.isEmpty() && isWritableOfflineDownloadDirectory(selected))
        return {normalizeSelectedDownloadDirectory(selected), false};
    const QString path = defaultOfflineDownloadDirectoryPath(applicationDataDirectory);
    if (!QDir().mkpath(path))
        throw OfflineFileSystemError(QStringLiteral("Cannot create the download folder %1.").arg(path));
    return {path, true};
}

QString defaultOfflineDownloadDirectoryPath(const QString &applicationDataDirectory) {
    return QDir::cleanPath(QFileInfo(applicationDataDirectory + QStringLiteral("/moravine-offline")).absoluteFilePath());
}

namespace {

// The platform's per-application data folder names the maker and then the
// application; both are "Moravine", so one level is enough.
QString applicationDataDirectory() {
    const QString standard = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString maker = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    // Shortens the path only when it really ends in both names. With "Moravine" for each,
    // ".../Moravine/Moravine" loses the last 9 characters, the 8 of the name and its slash, and
    // becomes ".../Moravine". Any other layout is returned unchanged.
    if (!maker.isEmpty() && maker == application &&
        standard.endsWith(QLatin1Char('/') + maker + QLatin1Char('/') + application))
        return standard.chopped(application.size() + 1);
    return standard;
}

// Hidden and system entries count, so a folder with nothing but dot files is not taken for empty;
// "." and ".." are left out because they exist in every folder.
constexpr QDir::Filters kAnyEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// A path that is missing or is not a folder holds nothing.
bool holdsEntries(const QString &path) { return QFileInfo(path).isDir() && !QDir(path).isEmpty(kAnyEntry); }

}  // namespace

const Provider<QString> offlineApplicationDataDirectoryProvider(
    QStringLiteral("offlineApplicationDataDirectoryProvider"),
    [](ProviderRef &) { return std::make_shared<QString>(applicationDataDirectory()); }, ProviderLifetime::keepAlive);

// The uncut platform path. Where applicationDataDirectory() has nothing to shorten, both providers
// give the same path and prepare() answers current without moving anything.
const Provider<QString> offlineFormerApplicationDataDirectoryProvider(
    QStringLiteral("offlineFormerApplicationDataDirectoryProvider"),
    [](ProviderRef &) {
        return std::make_shared<QString>(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    },
    ProviderLifetime::keepAlive);

// Decides which default folder to use and starts a move when one is needed. It is called again
// each time the folder value is rebuilt, so it has to give a stable answer: wait during a move,
// then former or current. The order of the checks matters, since a running move must be noticed
// before either folder is looked at.
OfflineDefaultFolderMigration::Use OfflineDefaultFolderMigration::prepare(const QString &former, const QString &current,
                                                                          ProviderContainer &container) {
    if (_running) return Use::wait;
    // A move that a kill cut short (the folder in place, its records still
    // naming the old one) is finished before the folder is used; once per
    // run, so that a record that cannot be written does not loop.
    if (!_finishTried.contains(current) && hasUnfinishedOfflineFolderMove(current)) {
        // Recorded before the attempt starts, because its end rebuilds the folder value and brings
        // control back here; without the entry, a folder that still looks unfinished would be
        // tried again endlessly.
        _finishTried.insert(current);
        return startMove(former, current, container, true);
    }
    if (former.isEmpty() || former == current) return Use::current;
    const bool samePair = former == _former && current == _current;
    // After a failed move the former folder stays in use for the life of this object, and the same
    // pair is not tried again. A new run starts with _failed unset and makes another attempt.
    if (_failed && samePair) return Use::former;
    if (!holdsEntries(former)) return Use::current;
    if (holdsEntries(current)) {
        // Both hold downloads: the current folder stays in use and the
        // former one is left as it is.
        if (!samePair)
            DiagLog::warn(kOfflineProvidersModule, QStringLiteral("former_download_folder_left"),
                          {{QStringLiteral("former"), former}, {QStringLiteral("folder"), current}});
        // Remembering the pair keeps the warning above from being repeated on each rebuild.
        _former = former;
        _current = current;
        return Use::current;
    }
    return startMove(former, current, container, false);
}

// Starts the worker and returns wait at once. With finishOnly the folder is already in place and
// only its records are completed. The guard below comes from the container, so this object must be
// the one that offlineDefaultFolderMigrationProvider holds there; for any other object _running
// would never be reset.
OfflineDefaultFolderMigration::Use OfflineDefaultFolderMigration::startMove(const QString &former,
                                                                            const QString &current,
                                                                            ProviderContainer &container,
                                                                            bool finishOnly) {
    _former = former;
    _current = current;
    // Set before the worker starts, so that a rebuild of the folder value during the move gets
    // wait and does not start a second one.
    _running = true;
    _failed = false;
    DiagLog::diagnostic(kOfflineProvidersModule,
                        finishOnly ? QStringLiteral("download_folder_move_resumed")
                                   : QStringLiteral("download_folder_move_started"),
                        {{QStringLiteral("from"), former}, {QStringLiteral("to"), current}});
    // The container keeps this object (a kept-alive provider); the answer
    // comes back to the GUI thread and finds both through guards.
    const std::weak_ptr<OfflineDefaultFolderMigration> weak =
        std::static_pointer_cast<OfflineDefaultFolderMigration>(container.read(offlineDefaultFolderMigrationProvider));
    const QPointer<ProviderContainer> guard(&container);
    const QPointer<QCoreApplication> app(QCoreApplication::instance());
    // Runs on the application's thread, where the flags and the container are used without locks.
    // If the migration object or the container has gone by then, the result is dropped.
    auto finished = [weak, guard, former, current, finishOnly](const OfflineFolderMove &move) {
        const auto self = weak.lock();
        if (!self || !guard) return;
        self->_running = false;
        // A move finished late has its folder in place whatever happened.
        self->_failed = !finishOnly && !move.moved;
        if (move.moved) {
            DiagLog::diagnostic(kOfflineProvidersModule, QStringLiteral("download_folder_moved"),
                          {{QStringLiteral("from"), former},
                           {QStringLiteral("to"), current},
                           {QStringLiteral("rewritten"), QString::number(move.rewrittenFiles)}});
            if (!move.rewriteFailures.isEmpty())
                DiagLog::warn(kOfflineProvidersModule, QStringLiteral("download_folder_paths_not_rewritten"),
                              {{QStringLiteral("files"), move.rewriteFailures.join(QStringLiteral(", "))}});
            // Downloads still to be moved from the former folder are now here.
            try {
                // A failure here is only logged: the files have already moved, so the new folder
                // must still be put to use.
                const auto store = guard->read(offlineDownloadDirectoryStoreProvider);
                const std::optional<QString> source = store->readMigrationSource();
                // The stored text is normalized first because former is already in that form;
                // otherwise a trailing slash would hide the match. A source that names some other
                // folder is kept.
                if (source && normalizeSelectedDownloadDirectory(*source) == former) store->writeMigrationSource(current);
            } catch (const std::exception &e) {
                DiagLog::warn(kOfflineProvidersModule, QStringLiteral("download_folder_migration_source_kept"), {}, DiagError(e));
            }
        } else {
            DiagLog::warn(kOfflineProvidersModule, QStringLiteral("download_folder_move_failed"),
                          {{QStringLiteral("from"), former}, {QStringLiteral("to"), current}}, move.error);
        }
        // Comes last because rebuilding the folder value calls prepare() again, which has to find
        // _running and _failed settled and the migration source updated.
        guard->invalidate(offlineDownloadDirectoryProvider);
    };
    // The folder provider reads as none until the answer is in, so nothing
    // else touches either folder while the move runs.
    (void)QtConcurrent::run([former, current, app, finished, finishOnly]() {
        // On the worker thread only the copied paths are used, no member and no container.
        const OfflineFolderMove move =
            finishOnly ? finishOfflineFolderMove(current) : moveOfflineDownloadFolder(former, current);
        if (!app) return;
        // Queued to the application object, so that finished() runs in that object's event loop
        // and not on this worker.
        QMetaObject::invokeMethod(app, [finished, move]() { finished(move); }, Qt::QueuedConnection);
    });
    return Use::wait;
}

// Kept alive because the object remembers failed and attempted moves; if it were disposed between
// rebuilds, prepare() would forget them and try again.
const Provider<OfflineDefaultFolderMigration> offlineDefaultFolderMigrationProvider(
    QStringLiteral("offlineDefaultFolderMigrationProvider"),
    [](ProviderRef &) { return std::make_shared<OfflineDefaultFolderMigration>(); }, ProviderLifetime::keepAlive);

const Provider<OfflineDownloadDirectoryStore> offlineDownloadDirectoryStoreProvider(
    QStringLiteral("offlineDownloadDirectoryStoreProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<OfflineDownloadDirectoryStore> {
        return std::make_shared<StoredOfflineDownloadDirectoryStore>(ref.watch(preferenceStoreProvider));
    },
    ProviderLifetime::keepAlive);

const Provider<OfflineDownloadDirectoryPicker> offlineDownloadDirectoryPickerProvider(
    QStringLiteral("offlineDownloadDirectoryPickerProvider"),
    [](ProviderRef &) -> std::shared_ptr<OfflineDownloadDirectoryPicker> {
        return std::make_shared<DialogOfflineDownloadDirectoryPicker>();
    },
    ProviderLifetime::keepAlive);

// The value ends in one of four forms: a usable folder, a readable folder with a writeProblem, no
// folder with migrating set, or no folder with an error. Whoever uses it must be ready for
// directory to be empty.
const Provider<OfflineDownloadDirectoryValue> offlineDownloadDirectoryProvider(
    QStringLiteral("offlineDownloadDirectoryProvider"),
    [](ProviderRef &ref) {
        auto value = std::make_shared<OfflineDownloadDirectoryValue>();
        const auto store = ref.watch(offlineDownloadDirectoryStoreProvider);
        const auto appData = ref.watch(offlineApplicationDataDirectoryProvider);
        try {
            // A chosen folder that cannot be written (a removed drive, a
            // withdrawn permission) is reported, not replaced by the default
            // folder: downloads made meanwhile would land where the listener
            // does not look, and the chosen folder's own would seem lost.
            const std::optional<QString> chosen = store->read();
            // The check creates a chosen folder that is merely missing, so this branch is for one
            // that can be neither created nor written.
            if (chosen && !isWritableOfflineDownloadDirectory(*chosen)) {
                const QString path = normalizeSelectedDownloadDirectory(*chosen);
                const QFileInfo folder(path);
                // Still readable: what is there keeps playing.
                if (isOfflineStorageAccessPath(path) || !folder.isDir() || !folder.isReadable())
                    throw OfflineFileSystemError(QStringLiteral("The chosen download folder cannot be written: %1")
                                                     .arg(path));
                // With the folder set as well as the problem, repositories are still made from it,
                // while managerSlot() sees the problem and makes no manager.
                value->directory = OfflineDownloadDirectory{path, false};
                value->writeProblem = AppLocalizations::of().text(QStringLiteral("offline.folderReadOnly"),
                                                                  {{QStringLiteral("path"), path}});
                DiagLog::warn(kOfflineProvidersModule, QStringLiteral("download_directory_read_only"), {{QStringLiteral("path"), path}});
                return value;
            }
            if (!chosen) {
                // Listeners who never chose a folder: the default folder of
                // earlier builds moves into place first.
                const auto former = ref.watch(offlineFormerApplicationDataDirectoryProvider);
                const QString formerPath = defaultOfflineDownloadDirectoryPath(*former);
                // Read and not watched: the migration object stays the same, and the end of a move
                // invalidates this provider directly.
                const auto migration = ref.read(offlineDefaultFolderMigrationProvider);
                // Both paths come from the same function and so have the same form, which
                // prepare() needs to compare them as text.
                switch (migration->prepare(formerPath, defaultOfflineDownloadDirectoryPath(*appData), ref.container())) {
                // No directory is set, so no repository opens files that are being moved. The
                // invalidation at the end of the move brings the next value.
                case OfflineDefaultFolderMigration::Use::wait: value->migrating = true; return value;
                case OfflineDefaultFolderMigration::Use::former:
                    // The former folder is a default too, hence true: the listener did not choose
                    // it.
                    value->directory = OfflineDownloadDirectory{formerPath, true};
                    return value;
                case OfflineDefaultFolderMigration::Use::current: break;
                }
            }
            // An existing choice has passed the write check by now, and without a choice this
            // creates the default folder if it is missing.
            value->directory = resolveOfflineDownloadDirectory(chosen, *appData);
        } catch (...) {
            // The exception is kept in the value instead of leaving the provider, so
            // repositorySlot() merely finds no directory and returns an empty slot.
            value->error = std::current_exception();
            DiagLog::warn(kOfflineProvidersModule, QStringLiteral("download_directory_unavailable"), {},
                          DiagError(value->error));
        }
        return value;
    },
    ProviderLifetime::keepAlive);

// ---- repositories and managers -----------------------------------------------------

const Provider<OfflineRepositorySlot> offlineCacheRepositoryProvider(
    QStringLiteral("offlineCacheRepositoryProvider"), [](ProviderRef &ref) { return repositorySlot(ref, false); },
    ProviderLifetime::keepAlive);

const Provider<OfflineRepositorySlot> playbackCacheRepositoryProvider(
    QStringLiteral("playbackCacheRepositoryProvider"), [](ProviderRef &ref) { return repositorySlot(ref, true); },
    ProviderLifetime::keepAlive);

// Differs from the playback cache's manager below in its repository and in passing false for
// evictForQuota, where the cache passes true.
const Provider<OfflineManagerSlot> offlineDownloadManagerProvider(
    QStringLiteral("offlineDownloadManagerProvider"),
    [](ProviderRef &ref) { return managerSlot(ref, offlineCacheRepositoryProvider, false); },
    ProviderLifetime::keepAlive);

const Provider<OfflineManagerSlot> playbackCacheDownloadManagerProvider(
    QStringLiteral("playbackCacheDownloadManagerProvider"),
    [](ProviderRef &ref) { return managerSlot(ref, playbackCacheRepositoryProvider, true); },
    ProviderLifetime::keepAlive);

// ---- resolvers ---------------------------------------------------------------------

CompositeOfflinePlaybackSourceResolver::CompositeOfflinePlaybackSourceResolver(
    QList<std::shared_ptr<OfflinePlaybackSourceResolver>> resolvers)
    : _resolvers(std::move(resolvers)) {}

// Asks one resolver at a time and stops at the first answer, so the list order is the priority. An
// exception from a resolver ends the whole lookup, and later ones are not asked. The id is taken
// by value because a coroutine can outlive its caller's string.
QCoro::Task<std::optional<QUrl>> CompositeOfflinePlaybackSourceResolver::resolve(QString trackId) {
    const auto resolvers = _resolvers;  // the composite may go while a resolver awaits
    for (const auto &resolver : resolvers) {
        auto task = resolver->resolve(trackId);
        std::optional<QUrl> answer = co_await std::move(task);
        if (answer) co_return answer;
    }
    co_return std::nullopt;
}

CachedOfflinePlaybackSourceResolver::CachedOfflinePlaybackSourceResolver(RepositorySource repository)
    : _repository(std::move(repository)) {}

QCoro::Task<std::optional<QUrl>> CachedOfflinePlaybackSourceResolver::resolve(QString trackId) {
    // The local shared pointer keeps this repository alive for the whole call, even if the
    // provider replaces it meanwhile.
    const auto repository = _repository ? _repository() : nullptr;
    if (!repository || trackId.trimmed().isEmpty()) co_return std::nullopt;
    const OfflineAvailability availability = repository->evaluateAvailability(trackId);
    // Both are required: the reason must be available and a media path must be present, since the
    // path is dereferenced below.
    if (availability.reason != OfflineAvailabilityReason::available || !availability.mediaPath) co_return std::nullopt;
    try {
        // Marked only after the file has proved available. A failure to record the access is
        // logged and does not keep the track from playing.
        repository->markAccessed(trackId);
    } catch (const std::exception &e) {
        DiagLog::warn(kOfflineProvidersModule, QStringLiteral("mark_accessed_failed"), {{QStringLiteral("track_id"), trackId}},
                      DiagError(e));
    }
    co_return repository->fileSystem()->fileUri(*availability.mediaPath);
}

namespace {

// Files of this computer: the local music's answer, asked at every call.
class LocalMusicPlaybackSourceResolver : public OfflinePlaybackSourceResolver {
public:
    explicit LocalMusicPlaybackSourceResolver(QPointer<ProviderContainer> container)
        : _container(std::move(container)) {}
    QCoro::Task<std::optional<QUrl>> resolve(QString trackId) override {
        // The container may be gone by the time of a call; the answer is then none and the chain
        // goes on to the next resolver.
        if (!_container) co_return std::nullopt;
        co_return _container->read(localMusicSourceProvider)->playableFile(trackId);
    }

private:
    QPointer<ProviderContainer> _container;
};

}  // namespace

const Provider<OfflinePlaybackSourceResolver> offlinePlaybackSourceResolverProvider(
    QStringLiteral("offlinePlaybackSourceResolverProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<OfflinePlaybackSourceResolver> {
        // The chain watches nothing and holds the container through a guard. Each lookup reads the
        // current repository, so a change of account or folder takes effect without building the
        // resolvers again.
        const QPointer<ProviderContainer> c(&ref.container());
        // Local files first: only those the local music scans found.
        QList<std::shared_ptr<OfflinePlaybackSourceResolver>> chain{
            std::make_shared<LocalMusicPlaybackSourceResolver>(c),
            std::make_shared<CachedOfflinePlaybackSourceResolver>(
                [c]() { return currentRepository(c, offlineCacheRepositoryProvider); }),
            std::make_shared<CachedOfflinePlaybackSourceResolver>(
                [c]() { return currentRepository(c, playbackCacheRepositoryProvider); }),
        };
        return std::make_shared<CompositeOfflinePlaybackSourceResolver>(std::move(chain));
    },
    ProviderLifetime::keepAlive);

// ---- lyrics and artwork -----------------------------------------------------------

namespace {

// Swaps the file's ending for ".lrc", so the lyrics are looked for beside the track:
// "local:/music/song.flac" gives "/music/song.lrc". The id must carry the local prefix.
QString localLyricsPathOf(const QString &trackId) {
    const QString path = localPathOf(trackId);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? path : path.left(dot)) + QStringLiteral(".lrc");
}

// Bytes that are not valid UTF-8 become replacement characters, so a file in another encoding
// yields odd text and not an error.
OfflineCachedLyrics lyricsOfBytes(const QByteArray &bytes) {
    OfflineCachedLyrics lyrics;
    lyrics.content = QString::fromUtf8(bytes);
    return lyrics;
}

// Read on a worker thread; a file over the cap is a failure that says so.
QCoro::Task<std::optional<OfflineCachedLyrics>> readLocalTrackLyrics(QString trackId) {
    auto reading = readFileInBackground(localLyricsPathOf(trackId), maxLocalLyricsFileBytes);
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    // No bytes means no lyrics, which is a normal result and not a failure.
    if (!bytes) co_return std::nullopt;
    co_return lyricsOfBytes(*bytes);
}

}  // namespace

// The first existing name wins, so cover comes before folder and album, and for each of them jpg
// before png. This checks only the prefix, not whether a scan found the track; callers must do
// that first, as offlineCachedArtworkUriProvider does.
std::optional<QUrl> localTrackArtworkUri(const QString &trackId) {
    if (!trackId.startsWith(kOfflineProvidersLocalPrefix)) return std::nullopt;
    const QDir folder = QFileInfo(localPathOf(trackId)).absoluteDir();
    for (const char *name : {"cover.jpg", "cover.png", "folder.jpg", "folder.png", "album.jpg", "album.png"}) {
        const QString candidate = folder.filePath(QString::fromLatin1(name));
        if (QFileInfo(candidate).isFile()) return QUrl::fromLocalFile(candidate);
    }
    return std::nullopt;
}

const ProviderFamily<OfflineCachedLyricsValue, QString> offlineCachedLyricsProvider(
    QStringLiteral("offlineCachedLyricsProvider"),
    [](ProviderRef &ref, const QString &trackId) {
        auto value = std::make_shared<OfflineCachedLyricsValue>();
        if (trackId.startsWith(kOfflineProvidersLocalPrefix)) {
            // As for playback: only beside a file the local scans found. An
            // id from anywhere else (a synced playlist, a roamed queue) never
            // opens a path.
            const bool scanned = ref.read(localMusicSourceProvider)->scannedTrack(trackId).has_value();
            if (!scanned) {
                // Settled at once with none, so holders waiting on the value are not left hanging.
                value->setValue(std::nullopt);
                return value;
            }
            // Read off the GUI thread; holders wait on the value's future.
            OfflineCachedLyricsValue::settleFrom(std::weak_ptr<OfflineCachedLyricsValue>(value),
                                                 readLocalTrackLyrics(trackId));
            return value;
        }
        try {
            std::optional<OfflineCachedLyrics> lyrics;
            // A download's lyrics come before those of the playback cache, which is asked only
            // when the download has none or there is no repository.
            if (auto downloads = ref.watch(offlineCacheRepositoryProvider)->repository) lyrics = downloads->readLyrics(trackId);
            if (!lyrics)
                if (auto cache = ref.read(playbackCacheRepositoryProvider)->repository) lyrics = cache->readLyrics(trackId);
            value->setValue(lyrics);
        } catch (...) {
            // The failure is handed to the holders through the value, unlike artwork below, where
            // it is logged and reads as none.
            value->setError(std::current_exception());
        }
        return value;
    },
    ProviderLifetime::autoDispose);

const ProviderFamily<OfflineCachedArtworkValue, QString> offlineCachedArtworkUriProvider(
    QStringLiteral("offlineCachedArtworkUriProvider"),
    [](ProviderRef &ref, const QString &trackId) {
        auto value = std::make_shared<OfflineCachedArtworkValue>();
        if (trackId.startsWith(kOfflineProvidersLocalPrefix)) {
            // The scan check comes first, so an id that no scan found never leads to a look at the
            // disk.
            if (ref.read(localMusicSourceProvider)->scannedTrack(trackId)) value->uri = localTrackArtworkUri(trackId);
            return value;
        }
        try {
            if (auto downloads = ref.watch(offlineCacheRepositoryProvider)->repository)
                value->uri = downloads->readArtworkUri(trackId);
            // The cache is the second choice, asked only when the downloads gave no artwork.
            if (!value->uri)
                if (auto cache = ref.read(playbackCacheRepositoryProvider)->repository)
                    value->uri = cache->readArtworkUri(trackId);
        } catch (const std::exception &e) {
            DiagLog::warn(kOfflineProvidersModule, QStringLiteral("cached_artwork_unreadable"), {{QStringLiteral("track_id"), trackId}},
                          DiagError(e));
            // Unreadable artwork ends up the same as missing artwork, so users of the value need
            // no error path.
            value->uri.reset();
        }
        return value;
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
