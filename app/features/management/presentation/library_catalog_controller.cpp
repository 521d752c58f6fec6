/*
 * Turns the administrator's library list into row maps for the view, and runs the calls that
 * create, rename and delete libraries, remove their directories and start a music-video scan. The
 * list comes through a container subscription, and the last good value is copied so that a reload
 * does not blank it. Those calls share _call(), which awaits one API call, runs a success step and
 * records a failure; fetching the roots for the picker has its own coroutine because it needs the
 * result. Success steps invalidate shared providers, so that other readers of the same data
 * refresh too.
 */
#include "features/management/presentation/library_catalog_controller.h"

#include "core/async/discard_result.h"

#include "core/network/api_error.h"
#include "features/management/application/library_admin_providers.h"
#include "features/management/data/library_management_api.h"
#include "features/music_videos/application/music_video_providers.h"
#include "l10n/catalog_text.h"
#include "library/application/paginated_tracks_controller.h"
#include "library/data/libraries_api.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_helpers.h"

namespace moravine {

namespace {

// Translates on each call, so a stored exception follows a change of language.
QString libraryCatalogControllerFailureText(std::exception_ptr failure) {
    return ApiErrorL10n::localizedMessage(ApiError::fromObject(failure), AppLocalizations::of());
}


}  // namespace

LibraryCatalogController::LibraryCatalogController(QObject *parent) : QObject(parent) {
    connect(AppLocalizations::notifier(), &ActiveLocaleNotifier::activeChanged, this, &LibraryCatalogController::changed);
    // While the list is in error the model is emptied, even though libraries() still returns the
    // last good list.
    connect(this, &LibraryCatalogController::changed, this,
            [this] { _libraryModel.sync(librariesError().isEmpty() ? libraries() : QVariantList()); });
    std::function<void(const std::shared_ptr<TracksAsyncValue<QList<LibrarySummary>>> &)> onHolder =
        [this](const std::shared_ptr<TracksAsyncValue<QList<LibrarySummary>>> &holder) {
            // Cuts the link to the replaced notifier, whose later signals would otherwise still
            // run the slot below.
            if (_holder) disconnect(_holder.get(), nullptr, this, nullptr);
            _holder = holder;
            const auto settled = [this] {
                // Overwrites only when there is a value, so a reload in progress or a failed one
                // keeps the earlier list.
                if (_holder && _holder->value()) _libraries = *_holder->value();
                emit changed();
            };
            if (holder) connect(holder.get(), &TracksAsyncNotifier::changed, this, settled);
            // The holder may already have its value, for which no signal would come, so its state
            // is taken once right away.
            settled();
        };
    _subscription = ProviderContainer::instance().listen(adminLibrariesProvider, onHolder, true);
}

LibraryCatalogController::~LibraryCatalogController() = default;

void LibraryCatalogController::setNameText(const QString &text) {
    // Unchanged text sends no signal, which keeps a field bound both ways from looping.
    if (text == _nameText) return;
    _nameText = text;
    emit changed();
}

void LibraryCatalogController::setKind(const QString &kind) {
    // Compares exactly, so an unknown kind, or a known one in other letter case, becomes "music".
    const QString chosen = (kind == kAudiobookLibraryKind || kind == kMusicVideoLibraryKind) ? kind : QStringLiteral("music");
    if (chosen == _kind) return;
    _kind = chosen;
    emit changed();
}

// _record() and _recordText() each clear the other's field, so at most one of the two is set after
// either has run.
QString LibraryCatalogController::errorText() const {
    if (!_errorText.isEmpty()) return _errorText;
    return _error ? libraryCatalogControllerFailureText(_error) : QString();
}

// True only while no list has ever arrived; a refresh with a list at hand does not count as
// loading. A missing holder counts as loading too.
bool LibraryCatalogController::librariesLoading() const { return !_libraries && (!_holder || _holder->isLoading()); }

QString LibraryCatalogController::librariesError() const {
    if (!_holder || !_holder->hasError()) return {};
    return libraryCatalogControllerFailureText(_holder->error());
}

// Empty both before the first list and when there are no libraries; librariesLoading() and
// librariesError() tell these cases apart.
QVariantList LibraryCatalogController::libraries() const {
    QVariantList list;
    if (!_libraries) return list;
    for (const LibrarySummary &library : *_libraries) {
        // The card reads the kind exactly as stored: "Music_Video" is a music
        // library here, though the library helpers count it as a video one.
        const QString &kind = library.kind;
        const bool video = kind == kMusicVideoLibraryKind;
        const QString tag = video                           ? catalogText("management.catalog.tagMusicVideo")
                            : kind == kAudiobookLibraryKind ? catalogText("management.catalog.tagAudiobook")
                                                            : catalogText("management.catalog.tagMusic");
        const int directoryCount = int(library.directories.size());
        const QString folders = catalogText("management.folderCount", {{QStringLiteral("count"), directoryCount}});
        // The counted phrases are translated first and then inserted as parameters. With 12 tracks
        // and 2 directories, the phrase for 12 and the phrase for 2 go into one sentence; a video
        // library shows only its directories.
        const QString subtitle =
            video
                ? catalogText("management.catalog.videoSubtitle", {{QStringLiteral("directories"), folders}})
                : catalogText("management.catalog.subtitle",
                              {{QStringLiteral("tracks"),
                                catalogText("management.trackCount", {{QStringLiteral("count"), library.trackCount}})},
                               {QStringLiteral("directories"), folders}});
        // Directory ids leave as double, the number type of JavaScript, and come back through
        // removeDirectory(). Whole numbers up to 9007199254740992 make the trip exactly.
        QVariantList directories;
        for (const LibraryDirectory &directory : library.directories)
            directories.append(QVariantMap{{QStringLiteral("id"), double(directory.id)},
                                           {QStringLiteral("path"), directory.path},
                                           {QStringLiteral("missing"), directory.missing}});
        list.append(QVariantMap{{QStringLiteral("id"), library.id},
                                {QStringLiteral("name"), library.name},
                                {QStringLiteral("tag"), tag},
                                {QStringLiteral("subtitle"), subtitle},
                                {QStringLiteral("isVideo"), video},
                                {QStringLiteral("directories"), directories}});
    }
    return list;
}

// The old text must be cleared before errorText() is read for the message, because a stored text
// wins over the exception.
void LibraryCatalogController::_record(std::exception_ptr failure) {
    _error = failure;
    _errorText.clear();
    emit changed();
    emit messageRequested(errorText());
}

// The text is stored already translated, so unlike a recorded exception it keeps its language
// until it is replaced.
void LibraryCatalogController::_recordText(const QString &message) {
    _error = nullptr;
    _errorText = message;
    emit changed();
    emit messageRequested(message);
}

// Uses no member, so success steps can call it after the controller is gone. Directory changes and
// the closing of the picker pass true, which also refreshes the scanner's status and the track
// pages.
void LibraryCatalogController::_invalidateLibraries(bool withTracks) {
    ProviderContainer &container = ProviderContainer::instance();
    container.invalidate(adminLibrariesProvider);
    container.invalidate(librariesProvider);
    if (!withTracks) return;
    container.invalidate(libraryStatusProvider);
    container.invalidate(paginatedTracksProvider);
}

// ---- create, rename, delete ---------------------------------------------------------

void LibraryCatalogController::create() {
    const QString name = _nameText.trimmed();
    // A blank name or a running busy call makes this do nothing, and the typed text stays.
    if (name.isEmpty() || _busy) return;
    _createTask(QPointer<LibraryCatalogController>(this), name, _kind);
}

// One call of the management API; `done` follows its success. A failure is
// shown while the controller is there. With `busy`, the flag is up while
// the call runs and the last error is cleared first.
QCoro::Task<void> LibraryCatalogController::_call(QPointer<LibraryCatalogController> self, bool busy, Call call,
                                                  std::function<void()> done) {
    // No check of self is needed yet: a QCoro task starts at once, so this runs inside the
    // caller's own call. The flag is therefore up before create() or scanMusicVideos() returns,
    // and a second click is refused.
    if (busy) {
        self->_busy = true;
        self->_error = nullptr;
        self->_errorText.clear();
        emit self->changed();
    }
    try {
        auto api = ProviderContainer::instance().read(libraryManagementApiProvider);
        auto running = call(*api);
        co_await std::move(running);
        // Runs even if the controller was destroyed during the await, so each success step tests
        // self before using it. An exception thrown here is recorded like a failed call.
        done();
    } catch (...) {
        if (self) self->_record(std::current_exception());
    }
    // The controller may have gone during the await. Calls without the busy flag must not lower
    // it, since another call may have raised it.
    if (!busy || !self) co_return;
    self->_busy = false;
    emit self->changed();
}

QCoro::Task<void> LibraryCatalogController::_createTask(QPointer<LibraryCatalogController> self, QString name,
                                                        QString kind) {
    // This is no coroutine itself but hands on the task of _call(). The lambdas hold copies of the
    // name and kind, which therefore stay valid while the call is under way.
    return _call(
        self, true, [name, kind](LibraryManagementApi &api) { return discardResult(api.createLibrary(name, kind)); },
        [self]() {
            // The field is emptied only on success, so after a failure the name can be sent again.
            if (self) self->setNameText(QString());
            _invalidateLibraries(false);
        });
}

void LibraryCatalogController::rename(const QString &libraryId, const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return;
    _renameTask(QPointer<LibraryCatalogController>(this), libraryId, trimmed);
}

QCoro::Task<void> LibraryCatalogController::_renameTask(QPointer<LibraryCatalogController> self, QString id,
                                                        QString name) {
    // With false, _busy and the last error stay untouched, so a rename can run beside a create or
    // a scan.
    return _call(
        self, false, [id, name](LibraryManagementApi &api) { return discardResult(api.renameLibrary(id, name)); },
        []() { _invalidateLibraries(false); });
}

void LibraryCatalogController::remove(const QString &libraryId) {
    _removeTask(QPointer<LibraryCatalogController>(this), libraryId);
}

QCoro::Task<void> LibraryCatalogController::_removeTask(QPointer<LibraryCatalogController> self, QString id) {
    // The success step captures nothing, so the lists refresh even when the controller is gone by
    // then.
    return _call(
        self, false, [id](LibraryManagementApi &api) { return api.deleteLibrary(id); },
        []() { _invalidateLibraries(false); });
}

void LibraryCatalogController::removeDirectory(const QString &libraryId, double directoryId) {
    // Turns the number handed out by libraries() back into the integer id the API takes.
    _removeDirectoryTask(QPointer<LibraryCatalogController>(this), libraryId, qint64(directoryId));
}

QCoro::Task<void> LibraryCatalogController::_removeDirectoryTask(QPointer<LibraryCatalogController> self, QString id,
                                                                 qint64 directoryId) {
    return _call(
        self, false, [id, directoryId](LibraryManagementApi &api) { return api.removeLibraryDirectory(id, directoryId); },
        []() { _invalidateLibraries(true); });
}

// ---- music-video scan --------------------------------------------------------------

void LibraryCatalogController::scanMusicVideos() {
    // Shares the flag with create(), so a scan and a create exclude each other.
    if (_busy) return;
    _scanVideosTask(QPointer<LibraryCatalogController>(this));
}

QCoro::Task<void> LibraryCatalogController::_scanVideosTask(QPointer<LibraryCatalogController> self) {
    return _call(
        self, true, [](LibraryManagementApi &api) { return discardResult(api.scanMusicVideos()); },
        [self]() {
            // The shared video lists are refreshed in any case; only the message needs a live
            // controller.
            invalidateMusicVideoLists(ProviderContainer::instance());
            if (self) emit self->messageRequested(catalogText("management.catalog.videoScanStarted"));
        });
}

// ---- directories -------------------------------------------------------------------

void LibraryCatalogController::addDirectories(const QString &libraryId, const QString &libraryName) {
    _rootsTask(QPointer<LibraryCatalogController>(this), libraryId, libraryName);
}

QCoro::Task<void> LibraryCatalogController::_rootsTask(QPointer<LibraryCatalogController> self, QString id,
                                                       QString name) {
    try {
        auto api = ProviderContainer::instance().read(libraryManagementApiProvider);
        auto call = api->fetchLibraryRoots();
        const QList<LibraryRoot> roots = co_await std::move(call);
        if (!self) co_return;
        // An answer without roots is no exception, so a fixed text is recorded and the picker is
        // not requested.
        if (roots.isEmpty()) {
            self->_recordText(catalogText("management.catalog.noRoots"));
            co_return;
        }
        // The keys "id" and "name" are the ones DirectoryPickerController::open() reads from its
        // list, and the order of the roots is kept.
        QVariantList list;
        for (const LibraryRoot &root : roots)
            list.append(QVariantMap{{QStringLiteral("id"), root.id}, {QStringLiteral("name"), root.name}});
        emit self->pickerRequested(id, name, list);
    } catch (...) {
        if (self) self->_record(std::current_exception());
    }
}

// Takes no word on whether something was added, so a cancelled picker causes the same refresh as a
// successful one.
void LibraryCatalogController::pickerClosed() { _invalidateLibraries(true); }

}  // namespace moravine
