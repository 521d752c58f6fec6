/*
 * Drives the import page: it loads the plug-ins, has a link or a file parsed, shows the result for
 * editing and commits the matched tracks. Links and files both end in _showParsed, which stores
 * the result that commit() later needs. The work runs in coroutines that hold the controller
 * through a QPointer, because the page can be closed while they wait. After an await they check
 * that pointer before touching a member. State changes are announced by changed(), while messages
 * and navigation leave as signals of their own.
 */
#include "features/playlist_import/presentation/playlist_import_controller.h"

#include "l10n/failure_text.h"
#include "core/storage/file_reading.h"

#include "core/desktop/portal_file_chooser.h"
#include "core/routing/app_router.h"
#include "features/collections/application/collections_controller.h"
#include "l10n/app_localizations.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace moravine {

// The callback holds a bare this, so the subscription is kept as a member and must not outlive the
// controller.
PlaylistImportController::PlaylistImportController(QObject *parent) : QObject(parent) {
    _playlistsSubscription = ProviderContainer::instance().listen<QList<Playlist>>(
        playlistsProvider, [this](const std::shared_ptr<QList<Playlist>> &) { emit playlistsChanged(); }, false);
}

// Entries keep the order of _providers, so a position in this list is the index
// setChosenProvider() expects.
QVariantList PlaylistImportController::providers() const {
    QVariantList list;
    for (const PlaylistImportProvider &p : _providers)
        list.append(QVariantMap{{QStringLiteral("id"), p.id}, {QStringLiteral("name"), p.name}});
    return list;
}

// Valid values run from -1 (none chosen) to size - 1; with three plug-ins that is -1 to 2. Others
// are ignored without a signal.
void PlaylistImportController::setChosenProvider(int index) {
    if (index < -1 || index >= _providers.size() || index == _chosen) return;
    _chosen = index;
    emit changed();
}

// Empty means there is no result yet; a result without a name gets the placeholder text, so the
// two cases stay distinct.
QString PlaylistImportController::resultName() const {
    if (!_result) return {};
    return _result->name.isEmpty() ? AppLocalizations::of().text(QStringLiteral("playlistImport.untitled")) : _result->name;
}

// The total is the count from the reply, which may exceed the songs listed.
QString PlaylistImportController::resultSummary() const {
    if (!_result) return {};
    return AppLocalizations::of().text(QStringLiteral("playlistImport.summary"), {{QStringLiteral("count"), _result->songCount}, {QStringLiteral("matched"), importableCount()}});
}

// Shows at most the first 20 songs: of 45 songs 20 appear, of 7 all 7. commit() is not bound by
// this and works on the whole result.
QVariantList PlaylistImportController::previewSongs() const {
    QVariantList list;
    if (!_result) return list;
    for (const PlaylistImportSong &song : _result->songs.mid(0, 20))
        list.append(QVariantMap{{QStringLiteral("title"), song.title},
                                {QStringLiteral("artist"), song.artist.isEmpty() ? AppLocalizations::of().text(QStringLiteral("playlistImport.unknownArtist")) : song.artist},
                                {QStringLiteral("matched"), song.matched}});
    return list;
}

void PlaylistImportController::setIntoExisting(bool value) {
    if (value == _intoExisting) return;
    _intoExisting = value;
    emit changed();
}

void PlaylistImportController::setTargetPlaylistId(const QString &id) {
    if (id == _targetPlaylistId) return;
    _targetPlaylistId = id;
    emit changed();
}

void PlaylistImportController::setNameText(const QString &text) {
    if (text == _nameText) return;
    _nameText = text;
    emit changed();
}

// Gives an empty list while the provider has no value; playlistsChanged from the constructor's
// listener tells the view to read again.
QVariantList PlaylistImportController::playlists() const {
    QVariantList list;
    auto playlists = ProviderContainer::instance().read(playlistsProvider);
    if (!playlists) return list;
    for (const Playlist &p : *playlists)
        list.append(QVariantMap{{QStringLiteral("id"), p.id}, {QStringLiteral("name"), p.name}});
    return list;
}

// ---- plug-ins ---------------------------------------------------------------------

void PlaylistImportController::loadProviders() { _loadProvidersTask(QPointer<PlaylistImportController>(this)); }

// The pointer is used unchecked up to the first await, because a QCoro task starts running at
// once, inside the caller's own call. Each successful load picks the first plug-in again, or -1
// when there are none. A failed load leaves the former list and choice in place and sets only the
// error text.
QCoro::Task<void> PlaylistImportController::_loadProvidersTask(QPointer<PlaylistImportController> self) {
    self->_loadingProviders = true;
    emit self->changed();
    auto api = ProviderContainer::instance().read(playlistImportApiProvider);
    try {
        auto call = api->providers();
        QList<PlaylistImportProvider> list = co_await std::move(call);
        if (!self) co_return;
        self->_providers = std::move(list);
        self->_chosen = self->_providers.isEmpty() ? -1 : 0;
        self->_errorText.clear();
    } catch (...) {
        if (!self) co_return;
        self->_errorText = PlaylistImportApi::errorText(std::current_exception());
    }
    self->_loadingProviders = false;
    emit self->changed();
}

namespace {

// Reads the playlist file on a worker thread (never more than a playlist
// needs) and has the server parse it; stops when the page went meanwhile.
QCoro::Task<PlaylistImportResult> readAndParse(QPointer<QObject> page, std::shared_ptr<PlaylistImportApi> api,
                                               QString path) {
    std::optional<QByteArray> bytes;
    try {
        auto reading = readFileInBackground(path, maxPlaylistImportFileBytes);
        bytes = co_await std::move(reading);
    } catch (const FileTooLargeError &error) {
        // The size is rounded up to whole KiB, so that a file slightly over a limit doesn't read
        // as equal to it: 5121 bytes give (5121 + 1023) / 1024 = 6, not 5. The translated text
        // travels in a runtime_error because errorText() shows the text of such an exception
        // unchanged.
        throw std::runtime_error(AppLocalizations::of().text(QStringLiteral("playlistImport.fileTooLarge"), {{QStringLiteral("size"), qint64((error.size() + 1023) / 1024)}, {QStringLiteral("limit"), qint64(maxPlaylistImportFileBytes / 1024)}}).toStdString());
    } catch (const FileReadError &error) {
        throw std::runtime_error(AppLocalizations::of().text(QStringLiteral("playlistImport.fileUnreadable"), {{QStringLiteral("error"), QString::fromUtf8(error.what())}}).toStdString());
    }
    // This text is not shown: the page is the same object as the controller in _showParsed, which
    // finds its pointer null and drops the exception. Throwing also keeps the file from being sent
    // for a page that is gone.
    if (!page) throw std::runtime_error("the page was closed");
    if (!bytes) throw std::runtime_error(AppLocalizations::of().text(QStringLiteral("playlistImport.fileMissing")).toStdString());
    // Invalid UTF-8 sequences become replacement characters: the file is
    // still sent, and the server matches what it can read.
    const QString content = QString::fromUtf8(*bytes);
    // Only the file name goes to the server, without its directories.
    auto call = api->parse(content, QFileInfo(path).fileName());
    co_return co_await std::move(call);
}

}  // namespace

// ---- parsing ----------------------------------------------------------------------

void PlaylistImportController::_showResult(PlaylistImportResult result) {
    // The name has to be read before the result is moved from on the next line.
    _nameText = result.name.isEmpty() ? AppLocalizations::of().text(QStringLiteral("playlistImport.defaultName")) : result.name;
    _result = std::move(result);
    _errorText.clear();
    _intoExisting = false;
    _targetPlaylistId.clear();
}

// The plug-in's id is copied into the task, not its index, so a reload of the plug-ins during the
// fetch can't change which one is asked.
void PlaylistImportController::fetchLink(const QString &link) {
    const QString trimmed = link.trimmed();
    if (_chosen < 0 || _chosen >= _providers.size() || trimmed.isEmpty()) return;
    _fetchTask(QPointer<PlaylistImportController>(this), _providers.at(_chosen).id, trimmed);
}

QCoro::Task<void> PlaylistImportController::_fetchTask(QPointer<PlaylistImportController> self, QString pluginId,
                                                       QString link) {
    auto api = ProviderContainer::instance().read(playlistImportApiProvider);
    auto showing = _showParsed(self, [api, pluginId, link]() { return api->fetch(pluginId, link); });
    co_await std::move(showing);
}

// Shows what a link or a file was parsed into, or why it could not be, with
// the busy flag up meanwhile.
QCoro::Task<void> PlaylistImportController::_showParsed(QPointer<PlaylistImportController> self,
                                                        std::function<QCoro::Task<PlaylistImportResult>()> parse) {
    self->_parsing = true;
    emit self->changed();
    try {
        auto call = parse();
        PlaylistImportResult result = co_await std::move(call);
        if (!self) co_return;
        self->_showResult(std::move(result));
    } catch (...) {
        if (!self) co_return;
        self->_errorText = PlaylistImportApi::errorText(std::current_exception());
    }
    self->_parsing = false;
    emit self->changed();
}

void PlaylistImportController::pickFile() { _pickTask(QPointer<PlaylistImportController>(this)); }

QCoro::Task<void> PlaylistImportController::_pickTask(QPointer<PlaylistImportController> self) {
    QString path;
    try {
        QVariantMap options{{QStringLiteral("multiple"), false}};
        setPortalFileFilter(options, AppLocalizations::of().text(QStringLiteral("playlistImport.fileFilter")),
                            {QStringLiteral("json"), QStringLiteral("m3u"), QStringLiteral("m3u8")});
        auto ask = askPortalFileChooser(QStringLiteral("OpenFile"), AppLocalizations::of().text(QStringLiteral("playlistImport.fileChooserTitle")), std::move(options),
                                        QStringLiteral("playlist file chooser"));
        const PortalChooserReply reply = co_await std::move(ask);
        // The portal answers 0 when the user picked something; any other code, such as a cancelled
        // dialog, ends here without a message.
        if (!self || reply.code != 0) co_return;
        const QStringList uris = reply.results.value(QStringLiteral("uris")).toStringList();
        // Content is read by path, so a URI that doesn't name a local file is dropped.
        if (uris.isEmpty() || !QUrl(uris.first()).isLocalFile()) co_return;
        path = QUrl(uris.first()).toLocalFile();
    } catch (...) {
        if (!self) co_return;
        self->_errorText = FailureText::of(std::current_exception());
        emit self->changed();
        co_return;
    }
    // Nothing was awaited since the last check, so the pointer is still good. parseFile() reports
    // its own failures, which is why it can stand outside the try.
    self->parseFile(path);
}

void PlaylistImportController::parseFile(const QString &pathOrUrl) {
    const QUrl url(pathOrUrl);
    const QString path = url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
    if (path.isEmpty()) return;
    _parseTask(QPointer<PlaylistImportController>(this), path);
}

QCoro::Task<void> PlaylistImportController::_parseTask(QPointer<PlaylistImportController> self, QString path) {
    auto api = ProviderContainer::instance().read(playlistImportApiProvider);
    // The captured raw pointer becomes a QPointer when readAndParse is called, which _showParsed
    // does before it first waits. Holding it raw past that point would leave readAndParse unable
    // to notice a closed page.
    auto showing = _showParsed(self, [page = self.data(), api, path]() { return readAndParse(page, api, path); });
    co_await std::move(showing);
}

// ---- commit -----------------------------------------------------------------------

void PlaylistImportController::commit() {
    if (!_result) return;
    const QStringList ids = _result->importableTrackIds();
    if (ids.isEmpty()) return;
    if (_intoExisting && _targetPlaylistId.isEmpty()) {
        emit messageRequested(AppLocalizations::of().text(QStringLiteral("playlistImport.chooseTarget")));
        return;
    }
    const QString trimmed = _nameText.trimmed();
    // A blank name box falls back to the name from the reply, which can be empty too.
    const QString name = trimmed.isEmpty() ? _result->name : trimmed;
    _commitTask(QPointer<PlaylistImportController>(this), name,
                _intoExisting ? std::optional<QString>(_targetPlaylistId) : std::nullopt, ids);
}

// Name, target and ids are copies taken when commit() ran, so edits made while the request is
// under way don't affect it.
QCoro::Task<void> PlaylistImportController::_commitTask(QPointer<PlaylistImportController> self, QString name,
                                                        std::optional<QString> playlistId, QStringList ids) {
    self->_committing = true;
    emit self->changed();
    ProviderContainer &container = ProviderContainer::instance();
    auto api = container.read(playlistImportApiProvider);
    try {
        auto call = api->commit(name, playlistId, ids);
        const PlaylistImportCommit committed = co_await std::move(call);
        // The collections are synced before the page is checked, so they are brought up to date
        // even if it was closed meanwhile. Waiting for the sync also comes before the navigation
        // below, which opens the playlist by its id.
        if (auto collections = container.read(collectionsControllerProvider)) {
            auto sync = collections->sync();
            co_await std::move(sync);
        }
        if (!self) co_return;
        // The count is the number of ids sent; the reply supplies only the playlist's id and name.
        emit self->messageRequested(
            AppLocalizations::of().text(QStringLiteral("playlistImport.imported"), {{QStringLiteral("count"), int(ids.size())}, {QStringLiteral("name"), committed.playlistName}}));
        emit self->replaceRequested(QStringLiteral("/collections/") +
                                    AppRouter::encodeComponent(committed.playlistId));
    } catch (...) {
        if (!self) co_return;
        emit self->messageRequested(PlaylistImportApi::errorText(std::current_exception()));
    }
    // Checked again although nothing was awaited: a slot run by the signals above may have
    // replaced the page and deleted this controller.
    if (!self) co_return;
    self->_committing = false;
    emit self->changed();
}

}  // namespace moravine
