/*
 * Carries out what a listener asks of a track or a selection: playing, queueing, playlists,
 * favourites, downloads, edits, hiding, the speaker and the pages about a track. Most public
 * methods hand a QPointer to the workflow and by-value arguments to file-local coroutines. The
 * workflow may be destroyed while one waits, so that pointer is tested before each later use. The
 * coroutines reach the player, collections, downloads and API through ProviderContainer. Outcomes
 * go back to the view as signals: a route, a message, or a request object that it answers and the
 * coroutine awaits.
 */
#include "library/application/track_workflow.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/providers/provider_container.h"
#include "core/diagnostics/error_text.h"
#include "l10n/catalog_text.h"
#include "library/application/paginated_tracks_controller.h"
#include "library/application/track_action_ports.h"
#include "library/application/track_route_extra.h"
#include "library/application/tracks_providers.h"
#include "library/data/tracks_api.h"
#include "l10n/app_localizations.h"

#include <QMetaMethod>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QUrl>


namespace moravine {

namespace {

using Self = QPointer<TrackWorkflow>;

const QString kTrackActionsModule = QStringLiteral("tracks");
const QString kPlayerRoute = QStringLiteral("/player");

// Whatever was thrown is turned into an ApiError first, so failures of different kinds are logged
// in one form.
void trackWorkflowLogFallback(const std::exception_ptr &error) {
    DiagLog::warn(kTrackActionsModule, QStringLiteral("fallback_after_error"), {}, DiagError(ApiError::fromObject(error)));
}

// Read afresh for each operation. The coroutines keep the returned shared_ptr in a local across
// their waits, so the object lives until they finish.
std::shared_ptr<TrackPlayback> player() { return ProviderContainer::instance().read(trackPlaybackProvider); }

// With the workflow gone only the navigation is dropped; what the player was told to do stands.
void openPlayer(const Self &self) {
    if (self) emit self->routeRequested(kPlayerRoute);
}

// ---- the action bar of the view's window ----
//
// A message with an action (the speaker push results) is shown the same way
// whichever view made the workflow: in one bar of the view's window, laid in
// the window's overlay, whose button opens the action's route. The view is
// the first item among the workflow's owners (a page's controller is a child
// of the page's item).

constexpr const char *kActionBarName = "track-action-message-bar";

// Follows QObject parents, not visual ones. Null when no owner is an item, in which case messages
// fall back to the plain signal.
QQuickItem *viewItemOf(const QObject *workflow) {
    for (QObject *owner = workflow->parent(); owner; owner = owner->parent())
        if (auto *item = qobject_cast<QQuickItem *>(owner)) return item;
    return nullptr;
}

// The overlay is found by class name because its C++ class is private to Qt Quick Controls.
// Without one the window's content item serves as the layer. Null for a view that is not in a
// window.
QQuickItem *windowLayerOf(QQuickItem *view) {
    if (!view || !view->window()) return nullptr;
    QQuickItem *content = view->window()->contentItem();
    for (QQuickItem *child : content->childItems())
        if (child->inherits("QQuickOverlay")) return child;
    return content;
}

// Direct children are enough, because makeActionBar puts the bar straight into the layer. Finding
// it again by object name is what lets several workflows in a window share one bar.
QQuickItem *findActionBar(QQuickItem *layer) {
    if (!layer) return nullptr;
    for (QQuickItem *child : layer->childItems())
        if (child->objectName() == QLatin1String(kActionBarName)) return child;
    return nullptr;
}

// Extends MessageBar with inline QML so that C++ can call showRoute and dismiss. Those names are
// matched at run time by the invokeMethod calls below, so both sides must be renamed together. The
// parameters of showRoute are untyped, which is why its arguments are passed as QVariant.
QQuickItem *makeActionBar(QQuickItem *view, QQuickItem *layer) {
    QQmlEngine *engine = qmlEngine(view);
    if (!engine) return nullptr;
    QQmlComponent component(engine);
    component.setData("import Moravine\n"
                      "MessageBar {\n"
                      "    textObjectName: \"track-action-message\"\n"
                      "    function showRoute(message, actionLabel, route, error, shownMs) {\n"
                      "        duration = shownMs\n"
                      "        showWithAction(message, actionLabel, () => Router.push(route), error)\n"
                      "    }\n"
                      "    function dismiss() { text = \"\" }\n"
                      "}\n",
                      QUrl());
    // In the engine's root context: the bar outlives the view that asked.
    QObject *made = component.create(engine->rootContext());
    auto *bar = qobject_cast<QQuickItem *>(made);
    // create() gives null on a QML error, and the cast gives null for an object that is not an
    // item. Both end here; deleting a null pointer does nothing.
    if (!bar) {
        DiagLog::warn(kTrackActionsModule, QStringLiteral("action_bar_not_made"), {{QStringLiteral("error"), component.errorString()}});
        delete made;
        return nullptr;
    }
    bar->setObjectName(QLatin1String(kActionBarName));
    // C++ ownership keeps the QML garbage collector away from the bar. The QObject parent makes
    // the layer destroy it, and the item parent, set separately, places it in the scene.
    QQmlEngine::setObjectOwnership(bar, QQmlEngine::CppOwnership);
    bar->setParent(layer);
    bar->setParentItem(layer);
    return bar;
}

// Hides every plain message bar shown in the window (a view's own bar
// answers dismissMessage()), so the action message is the only one.
void dismissPlainBars(QQuickItem *item, const QQuickItem *keep) {
    // An item inside a hidden one also reports itself as not visible, so a hidden subtree can be
    // skipped whole. The method lookup needs the exact signature: only a dismissMessage without
    // parameters is recognised.
    if (!item || !item->isVisible()) return;
    if (item != keep && item->metaObject()->indexOfMethod("dismissMessage()") >= 0)
        QMetaObject::invokeMethod(item, "dismissMessage");
    for (QQuickItem *child : item->childItems()) dismissPlainBars(child, keep);
}

// Does nothing once the workflow is gone: the operation's effect stands, but there is no view left
// to tell.
void show(const Self &self, const QString &text) {
    if (!self) return;
    // A plain message replaces an action message still on show.
    if (QQuickItem *bar = findActionBar(windowLayerOf(viewItemOf(self.data()))))
        QMetaObject::invokeMethod(bar, "dismiss");
    emit self->messageRequested(text);
}

// A failed step is logged, and the user is shown the text of `textKey`;
// false when there was no failure.
bool reportFailure(const Self &self, const std::exception_ptr &failure, const char *textKey) {
    // The log entry is written even when the workflow is gone; only the message is then lost.
    // Callers with more to do use the result to leave early.
    if (!failure) return false;
    trackWorkflowLogFallback(failure);
    show(self, catalogText(textKey));
    return true;
}

// Tries three ways in turn. A view connected to actionMessageRequested shows the message itself;
// otherwise the window's bar is found or made; and if there is no bar, the text goes out as a
// plain message without its button.
void showWithAction(const Self &self, const QString &text, const QString &actionKey, const QString &route, bool error) {
    if (!self) return;
    const QString actionText = AppLocalizations::of().text(actionKey);
    if (self->showsMessageActions()) {
        emit self->actionMessageRequested(text, actionText, route, error);
        return;
    }
    QQuickItem *view = viewItemOf(self.data());
    QQuickItem *layer = windowLayerOf(view);
    QQuickItem *bar = findActionBar(layer);
    if (!bar && layer) bar = makeActionBar(view, layer);
    if (!bar) {
        emit self->messageRequested(text);
        return;
    }
    // The sweep starts at the window's root item, so it also closes the bars of other views in the
    // same window.
    if (view && view->window()) dismissPlainBars(view->window()->contentItem(), bar);
    // A success stays 3 seconds, a failure the bar's usual 4.
    QMetaObject::invokeMethod(bar, "showRoute", Q_ARG(QVariant, text), Q_ARG(QVariant, actionText),
                              Q_ARG(QVariant, route), Q_ARG(QVariant, error), Q_ARG(QVariant, error ? 4000 : 3000));
}

// Marks the library tracks and the paginated lists stale together, so that a saved edit shows in
// both.
void reloadLibraryLists() {
    ProviderContainer &container = ProviderContainer::instance();
    invalidateLibraryTracks(container);
    container.invalidate(paginatedTracksProvider);
}

// An exception from the player leaves through the returned task, and the player page is not
// opened. The other play tasks behave the same way; none of them shows a message.
QCoro::Task<void> playNowTask(Self self, Track track) {
    auto controller = player();
    // Held in a local before the wait for the g++ 12 reason given in track_batch.cpp. Every task
    // awaited in these coroutines is named first; keep that when adding one.
    auto task = controller->playNow(std::move(track));
    co_await task;
    openPlayer(self);
}

QCoro::Task<void> playTracksTask(Self self, QList<Track> tracks, int initialIndex) {
    // Nothing to play leaves the current queue and page as they are.
    if (tracks.isEmpty()) co_return;
    auto controller = player();
    auto task = controller->setQueue(std::move(tracks), initialIndex);
    co_await task;
    openPlayer(self);
}

// The ids are cleaned before the check: [" a ", ""] with the start "a" queues ["a"]. A start id
// missing from the cleaned list leaves the player untouched. startTrackId is compared as given, so
// it must already be trimmed.
QCoro::Task<void> playTrackIdsTask(Self self, QStringList trackIds, QString startTrackId, QList<Track> known) {
    const QStringList ids = TrackWorkflow::cleanTrackIds(trackIds);
    if (ids.isEmpty() || !ids.contains(startTrackId)) co_return;
    auto controller = player();
    auto task = controller->setQueueTrackIds(ids, startTrackId, std::move(known));
    co_await task;
    openPlayer(self);
}

}  // namespace

TrackWorkflow::TrackWorkflow(QObject *parent) : QObject(parent) {}

// Makes a name or id fit into one segment of a route. "a/b c" becomes "a%2Fb%20c"; with the slash
// left in, the route would gain a segment.
QString TrackWorkflow::encodeUriComponent(const QString &value) {
    // Letters, digits and - _ . ! ~ * ' ( ) stay; everything else is written
    // as the percent escapes of its UTF-8 bytes.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!*'()")));
}

// The upper bound is exclusive, so a count of 5 gives 0 to 4. Below 2 there is nothing to choose:
// the result is 0 and the generator is not advanced.
int TrackWorkflow::shuffledStartIndex(int count, QRandomGenerator &random) {
    if (count < 2) return 0;
    return int(random.bounded(quint32(count)));
}

// Draws from the global generator. The overload above takes one, so a caller can pass a seeded
// generator and get a repeatable index.
int TrackWorkflow::shuffledStartIndex(int count) { return shuffledStartIndex(count, *QRandomGenerator::global()); }

// Order and duplicates are kept: [" a ", " ", "b", "a"] becomes ["a", "b", "a"].
QStringList TrackWorkflow::cleanTrackIds(const QStringList &ids) {
    QStringList cleaned;
    for (const QString &id : ids) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty()) cleaned.append(trimmed);
    }
    return cleaned;
}

// A connection to the signal is taken as the view's promise to show action messages itself.
// showWithAction asks at each message, so connecting or disconnecting later takes effect at once.
bool TrackWorkflow::showsMessageActions() const {
    return isSignalConnected(QMetaMethod::fromSignal(&TrackWorkflow::actionMessageRequested));
}

QCoro::Task<void> TrackWorkflow::playNow(Track track) { return playNowTask(Self(this), std::move(track)); }

QCoro::Task<void> TrackWorkflow::playTracks(QList<Track> tracks, int initialIndex) {
    return playTracksTask(Self(this), std::move(tracks), initialIndex);
}

QCoro::Task<void> TrackWorkflow::playTrackIds(QStringList trackIds, QString startTrackId, QList<Track> knownTracks) {
    return playTrackIdsTask(Self(this), std::move(trackIds), std::move(startTrackId), std::move(knownTracks));
}

// The ids of all tracks matching the query, as the server lists them, or a fallback from `tracks`
// when the fetch fails. The tasks below receive it as a plain function pointer, so it must stay
// static, and its string arguments must keep their order: library, order, query, sort.
QCoro::Task<QStringList> TrackWorkflow::_fullLibraryTrackIds(QList<Track> tracks, QString libraryId, QString order,
                                                             QString query, QString sort,
                                                             std::optional<QString> ensureTrackId) {
    auto api = ProviderContainer::instance().read(tracksApiProvider);
    std::exception_ptr failure;
    try {
        // fetchTrackIds wants query, sort, order, whereas this method receives order, query, sort.
        // All are strings, so a mix-up would still compile.
        auto task = api->fetchTrackIds(libraryId, query, sort, order);
        // Awaited inside the try: returning the task instead would let its failure bypass the
        // fallback.
        co_return co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    trackWorkflowLogFallback(failure);
    // Offline: the tapped track, plus the downloaded ones among those loaded.
    const QSet<QString> downloaded = ProviderContainer::instance().read(trackDownloadsProvider)->downloadedTrackIds();
    QStringList ids;
    // Keeps the order of the loaded list. With a, b and c loaded, b tapped and c downloaded, the
    // result is [b, c]. An ensured track that is not among those loaded is not added here;
    // playFullLibraryTask puts it in.
    for (const Track &track : tracks)
        if ((ensureTrackId && track.id == *ensureTrackId) || downloaded.contains(track.id)) ids.append(track.id);
    co_return ids;
}

namespace {

// Two sources for the queue. Without a query it is `tracks` itself, so an empty list ends the
// call. With a query, even an empty one, the ids come from fullIds, and `tracks` serves as its
// offline fallback and as the details already known.
QCoro::Task<void> playWithModeTask(Self self, QList<Track> tracks, bool shuffle, std::optional<QString> libraryId,
                                   std::optional<QString> query, std::optional<QString> sort,
                                   std::optional<QString> order, QCoro::Task<QStringList> (*fullIds)(
                                       QList<Track>, QString, QString, QString, QString, std::optional<QString>)) {
    if (!query && tracks.isEmpty()) co_return;
    auto controller = player();
    // By the contract of TrackPlayback, false asks for the whole queue to repeat; it does not
    // merely turn shuffle off.
    controller->setShuffle(shuffle);
    if (!query) {
        const int start =
            shuffle ? TrackWorkflow::shuffledStartIndex(int(tracks.size())) : 0;
        auto task = controller->setQueue(tracks, start);
        co_await task;
        openPlayer(self);
        co_return;
    }
    // The query goes to the server as given (the server trims it).
    auto idsTask = fullIds(tracks, libraryId.value_or(QStringLiteral("all")), order.value_or(QString()), *query,
                           sort.value_or(QString()), std::nullopt);
    const QStringList ids = co_await idsTask;
    // Also what makes ids.at(start) valid below. It is reached with no ids when the query matches
    // nothing, or when the fetch failed and none of the loaded tracks is downloaded.
    if (ids.isEmpty()) co_return;
    const int start =
        shuffle ? TrackWorkflow::shuffledStartIndex(int(ids.size())) : 0;
    auto task = controller->setQueueTrackIds(ids, ids.at(start), tracks);
    co_await task;
    openPlayer(self);
}

// Queues everything the query matches and starts at the tapped track, which plays even when the
// ids do not include it. The wait for the ids comes first, so the player keeps its old queue until
// they are known.
QCoro::Task<void> playFullLibraryTask(Self self, Track track, QList<Track> loaded, QString libraryId, QString order,
                                      QString query, QString sort,
                                      QCoro::Task<QStringList> (*fullIds)(QList<Track>, QString, QString, QString,
                                                                          QString, std::optional<QString>)) {
    auto controller = player();
    auto idsTask = fullIds(loaded, libraryId, order, query, sort, track.id);
    QStringList ids = co_await idsTask;
    // The start id has to be in the queue. With t9 tapped and ids [t1, t2] the queue becomes [t9,
    // t1, t2]; with no ids at all it is [t9].
    if (ids.isEmpty() || !ids.contains(track.id)) {
        QStringList queue{track.id};
        for (const QString &id : std::as_const(ids))
            if (id != track.id) queue.append(id);
        ids = queue;
    }
    // The tapped track leads the known ones because `loaded` need not contain it; its details are
    // then at hand for the track that starts.
    QList<Track> known{track};
    known.append(loaded);
    auto task = controller->setQueueTrackIds(ids, track.id, known);
    co_await task;
    openPlayer(self);
}

// Serves both addToQueue and playNext. When the player has no current track there is nothing to
// queue behind, so the track is played at once, the player page opens and no queue message is
// shown.
QCoro::Task<void> queueTask(Self self, Track track, bool next) {
    auto controller = player();
    if (!controller->currentTrack()) {
        auto task = playNowTask(self, std::move(track));
        co_await task;
        co_return;
    }
    auto task = next ? controller->playNext(std::move(track)) : controller->addToQueue(std::move(track));
    // False means the player changed nothing, and the message says so instead of claiming that the
    // track was queued.
    const bool changed = co_await task;
    if (next)
        show(self, catalogText(changed ? "library.queuedNext" : "library.alreadyPlaying"));
    else
        show(self, catalogText(changed ? "library.addedToQueue" : "library.alreadyInQueue"));
}

// The direction is decided from the state at the time of the call, not from what the view shows.
// Success is silent; only a failure brings a message.
QCoro::Task<void> toggleFavoriteTask(Self self, Track track) {
    auto collections = ProviderContainer::instance().read(trackCollectionsProvider);
    std::exception_ptr failure;
    try {
        const bool favorite = collections->isFavoriteTrack(track.id);
        auto task = favorite ? collections->removeFavoriteTrack(track.id) : collections->addFavoriteTrack(track.id);
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    reportFailure(self, failure, "library.playlistUpdateFailed");
}

// Only a failure is announced from here; a download that goes through ends without a message.
QCoro::Task<void> downloadTask(Self self, Track track) {
    auto downloads = ProviderContainer::instance().read(trackDownloadsProvider);
    std::exception_ptr failure;
    try {
        auto task = downloads->downloadTrack(std::move(track));
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    reportFailure(self, failure, "libraryPage.downloadFailed");
}

// With asQueue false the list must hold a track, because first() is taken from it;
// pushTrackToXiaoAi passes exactly one. Both outcomes are shown as a message with a button.
QCoro::Task<void> pushToXiaoAiTask(Self self, QList<Track> tracks, bool asQueue) {
    auto actions = ProviderContainer::instance().read(trackSpeakerPushProvider);
    // Count and title are taken before the push, which moves the list away; read afterwards, the
    // message could report 0 tracks.
    const int count = int(tracks.size());
    const QString title = tracks.isEmpty() ? QString() : tracks.first().title;
    std::exception_ptr failure;
    try {
        auto task = asQueue ? actions->pushTracks(std::move(tracks)) : actions->pushTrack(tracks.first());
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    // Both outcomes lead to the speaker's page: its controls, or its settings.
    const QString speakerPage = QStringLiteral("/plugins/xiaoai");
    if (failure) {
        showWithAction(self,
                       AppLocalizations::of().text(QStringLiteral("remoteOutput.xiaoAiPushFailed"),
                                                   {{QStringLiteral("error"), errorTextOf(failure)}}),
                       QStringLiteral("libraryPage.xiaoAiCheckSettings"), speakerPage, true);
        co_return;
    }
    showWithAction(self,
                   asQueue ? AppLocalizations::of().text(QStringLiteral("remoteOutput.xiaoAiPushedTracks"),
                                                         {{QStringLiteral("count"), count}})
                           : AppLocalizations::of().text(QStringLiteral("remoteOutput.xiaoAiPushedTrack"),
                                                         {{QStringLiteral("title"), title}}),
                   QStringLiteral("libraryPage.xiaoAiOpenControls"), speakerPage, false);
}

// True only after the server accepted the change, so a caller can close its editor on it.
QCoro::Task<bool> saveMetadataTask(Self self, Track track, QJsonObject fields) {
    auto api = ProviderContainer::instance().read(tracksApiProvider);
    std::exception_ptr failure;
    try {
        auto task = api->updateMetadata(track.id, fields);
        co_await task;
        // Only after the update has succeeded: lists reloaded earlier could fetch the old values
        // again.
        reloadLibraryLists();
    } catch (...) {
        failure = std::current_exception();
    }
    // A refusal (403 for a listener who is not an administrator) is a
    // failure like any other: nothing is reported as saved.
    if (reportFailure(self, failure, "libraryPage.metadataSaveFailed")) co_return false;
    show(self, catalogText("libraryPage.metadataSaved"));
    co_return true;
}

// True once the server has hidden the track. The failure message carries the error's own text,
// unlike the fixed texts of reportFailure.
QCoro::Task<bool> hideTask(Self self, Track track) {
    auto api = ProviderContainer::instance().read(tracksApiProvider);
    QString reason;
    bool failed = false;
    try {
        auto task = api->hideTrack(track.id);
        co_await task;
    } catch (...) {
        failed = true;
        // The text is taken inside the handler, because std::current_exception() gives null once
        // the handler has ended.
        reason = ApiError::fromObject(std::current_exception()).message();
    }
    if (failed) {
        show(self, AppLocalizations::of().text(QStringLiteral("libraryPage.hideFailed"),
                                               {{QStringLiteral("error"), reason}}));
        co_return false;
    }
    // The track leaves the ordinary lists and joins the hidden ones, so the hidden list is made
    // stale too.
    ProviderContainer &container = ProviderContainer::instance();
    invalidateLibraryTracks(container);
    container.invalidate(paginatedTracksProvider);
    container.invalidate(hiddenTracksProvider);
    show(self, catalogText("libraryPage.hidden"));
    co_return true;
}

// ---- playlists ----

QString playlistRoute(const QString &playlistId) {
    return QStringLiteral("/collections/") + TrackWorkflow::encodeUriComponent(playlistId);
}

std::shared_ptr<TrackCollections> collections() { return ProviderContainer::instance().read(trackCollectionsProvider); }

// The playlist sheet, with the playlists as they are now. Dismissed when the
// view has gone, before or while the sheet is shown.
QCoro::Task<PlaylistPickerChoice> askForPlaylist(Self self, std::optional<QString> trackId) {
    if (!self) co_return PlaylistPickerChoice{};
    // A child of the workflow, so it is destroyed with it. Its destructor then answers as
    // dismissed, which is what ends the wait below when the view closes.
    auto *request = new PlaylistPickerRequest(collections()->playlists(), std::move(trackId), self.data());
    const QPointer<PlaylistPickerRequest> asked(request);
    // Taken before the signal, because a handler may answer, or even close the view, while the
    // signal is being sent. After the emit the request is reached only through `asked`.
    auto answer = request->choice();
    emit self->playlistPickerRequested(request);
    PlaylistPickerChoice choice = co_await answer;
    // The wait may resume inside the request's own _answer(), which still has a signal to emit, so
    // the request is deleted later rather than on the spot.
    if (asked) asked->deleteLater();
    co_return choice;
}

// The playlist name dialog: the trimmed name, or none when it was
// cancelled, dismissed, confirmed empty, or the view has gone.
QCoro::Task<std::optional<QString>> promptPlaylistName(Self self, std::optional<QString> title = std::nullopt,
                                                      std::optional<QString> confirmLabel = std::nullopt,
                                                      std::optional<QString> initialValue = std::nullopt,
                                                      std::optional<QString> emptyMessage = std::nullopt) {
    if (!self) co_return std::nullopt;
    PlaylistNameRequest::Texts texts;
    // Arguments left out fall back to the wording for creating a playlist.
    texts.title = title.value_or(catalogText("library.newPlaylist"));
    texts.confirmLabel = confirmLabel.value_or(catalogText("library.create"));
    texts.fieldLabel = catalogText("library.playlistName");
    texts.cancelLabel = catalogText("library.cancel");
    texts.emptyMessage = std::move(emptyMessage);
    texts.initialValue = initialValue.value_or(QString());
    // Same life as the picker request: owned by the workflow, watched through a QPointer, and
    // answered with no name if destroyed first.
    auto *request = new PlaylistNameRequest(std::move(texts), self.data());
    const QPointer<PlaylistNameRequest> asked(request);
    auto answer = request->name();
    emit self->playlistNameRequested(request);
    std::optional<QString> name = co_await answer;
    if (asked) asked->deleteLater();
    co_return name;
}

// Also the last step of createPlaylistAndAddTask. It reports its own failure and does not throw it
// on, so a caller cannot tell from the task whether the track was added.
QCoro::Task<void> addTrackToPlaylistTask(Self self, Track track, TrackPlaylist playlist) {
    auto controller = collections();
    std::exception_ptr failure;
    bool added = false;
    try {
        auto task = controller->addTrackToPlaylist(playlist.id, track.id);
        added = co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (reportFailure(self, failure, "library.playlistUpdateFailed")) co_return;
    // False from the collections means that the playlist already held the track; this is told as
    // news, not as a failure.
    show(self, catalogText(added ? "library.trackAddedToPlaylist" : "library.trackAlreadyInPlaylist"));
}

QCoro::Task<void> createPlaylistAndAddTask(Self self, Track track) {
    auto prompt = promptPlaylistName(self);
    const std::optional<QString> name = co_await prompt;
    // The view went away while the dialog was open: nothing is created.
    if (!name || !self) co_return;
    auto controller = collections();
    std::optional<TrackPlaylist> created;
    std::exception_ptr failure;
    try {
        auto task = controller->createPlaylist(*name);
        created = co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    // `created` is set whenever there was no failure, so it can be dereferenced after this line.
    if (reportFailure(self, failure, "library.playlistUpdateFailed")) co_return;
    auto add = addTrackToPlaylistTask(self, std::move(track), *created);
    co_await add;
    // The new playlist is opened even if adding the track failed, since the playlist itself exists
    // by then. The workflow is tested again because the add was another wait.
    if (self) emit self->routeRequested(playlistRoute(created->id));
}

// Asks first, then acts on the answer. A dismissal ends without a message; choosing a new playlist
// leads on to the name dialog.
QCoro::Task<void> showPlaylistPickerTask(Self self, Track track) {
    auto ask = askForPlaylist(self, track.id);
    const PlaylistPickerChoice choice = co_await ask;
    if (!self) co_return;
    switch (choice.kind) {
    case PlaylistPickerChoice::Kind::dismissed: co_return;
    case PlaylistPickerChoice::Kind::newPlaylist: {
        auto task = createPlaylistAndAddTask(self, std::move(track));
        co_await task;
        co_return;
    }
    case PlaylistPickerChoice::Kind::playlist: {
        // `playlist` is set for this kind only; choose() fills in both together.
        auto task = addTrackToPlaylistTask(self, std::move(track), *choice.playlist);
        co_await task;
        co_return;
    }
    }
}

QCoro::Task<std::optional<TrackBatchResult>> showPlaylistPickerForTracksTask(Self self, QList<Track> tracks) {
    // No tracks gives a result of all zeros without showing the sheet, whereas a dismissed sheet
    // gives none. Callers can thus tell an empty batch from a cancelled one.
    if (tracks.isEmpty()) co_return std::optional<TrackBatchResult>(TrackBatchResult{});
    auto ask = askForPlaylist(self, std::nullopt);
    const PlaylistPickerChoice choice = co_await ask;
    if (!self || choice.kind != PlaylistPickerChoice::Kind::playlist) co_return std::nullopt;
    auto controller = collections();
    const QString playlistId = choice.playlist->id;
    // The lambda holds the collections by shared_ptr and the playlist by id, so the run goes on
    // even if the workflow is destroyed meanwhile.
    auto run = runTrackBatchSequentially(std::move(tracks), [controller, playlistId](Track track) {
        return controller->addTrackToPlaylist(playlistId, track.id);
    });
    const TrackBatchResult result = co_await run;
    co_return std::optional<TrackBatchResult>(result);
}

}  // namespace

QCoro::Task<void> TrackWorkflow::playTracksWithMode(QList<Track> tracks, bool shuffle,
                                                    std::optional<QString> libraryId, std::optional<QString> query,
                                                    std::optional<QString> sort, std::optional<QString> order) {
    return playWithModeTask(Self(this), std::move(tracks), shuffle, std::move(libraryId), std::move(query),
                            std::move(sort), std::move(order), &TrackWorkflow::_fullLibraryTrackIds);
}

QCoro::Task<void> TrackWorkflow::playFullLibrary(Track track, QList<Track> loadedTracks, QString libraryId,
                                                 QString order, QString query, QString sort) {
    return playFullLibraryTask(Self(this), std::move(track), std::move(loadedTracks), std::move(libraryId),
                               std::move(order), std::move(query), std::move(sort),
                               &TrackWorkflow::_fullLibraryTrackIds);
}

QCoro::Task<void> TrackWorkflow::addToQueue(Track track) { return queueTask(Self(this), std::move(track), false); }
QCoro::Task<void> TrackWorkflow::playNext(Track track) { return queueTask(Self(this), std::move(track), true); }

// Goes to the player directly: unlike addToQueue it neither starts playback when nothing is
// current nor shows messages. A track the player already had in its queue counts as skipped.
QCoro::Task<TrackBatchResult> TrackWorkflow::addTracksToQueue(QList<Track> tracks) {
    auto controller = player();
    return runTrackBatchSequentially(std::move(tracks),
                                     [controller](Track track) { return controller->addToQueue(std::move(track)); });
}

QCoro::Task<void> TrackWorkflow::showPlaylistPicker(Track track) {
    return showPlaylistPickerTask(Self(this), std::move(track));
}

QCoro::Task<std::optional<TrackBatchResult>> TrackWorkflow::showPlaylistPickerForTracks(QList<Track> tracks) {
    return showPlaylistPickerForTracksTask(Self(this), std::move(tracks));
}

QCoro::Task<void> TrackWorkflow::toggleFavorite(Track track) {
    return toggleFavoriteTask(Self(this), std::move(track));
}

QCoro::Task<void> TrackWorkflow::downloadTrack(Track track) { return downloadTask(Self(this), std::move(track)); }

// A cleared field is sent as an empty string, not left out. Several genres travel as the one
// string the caller gives.
QCoro::Task<bool> TrackWorkflow::saveMetadata(Track track, QString title, QString artist, QString album,
                                              QString genres) {
    QJsonObject fields{
        {QStringLiteral("title"), title.trimmed()},
        {QStringLiteral("artist"), artist.trimmed()},
        {QStringLiteral("album"), album.trimmed()},
        {QStringLiteral("genre"), genres.trimmed()},
    };
    return saveMetadataTask(Self(this), std::move(track), std::move(fields));
}

QCoro::Task<void> TrackWorkflow::pushTrackToXiaoAi(Track track) {
    return pushToXiaoAiTask(Self(this), {std::move(track)}, false);
}

QCoro::Task<void> TrackWorkflow::pushTracksToXiaoAi(QList<Track> tracks) {
    // This method is not a coroutine, so it returns a task from one that ends at once. The lambda
    // captures nothing, so its frame does not depend on the temporary lambda object.
    if (tracks.isEmpty()) return []() -> QCoro::Task<void> { co_return; }();
    return pushToXiaoAiTask(Self(this), std::move(tracks), true);
}

QCoro::Task<bool> TrackWorkflow::hideTrack(Track track) { return hideTask(Self(this), std::move(track)); }

// An artist that is missing or only spaces gives an empty route, which _push() drops, so
// viewArtist() then does nothing.
QString TrackWorkflow::artistRoute(const Track &track) {
    const QString name = track.artist.value_or(QString()).trimmed();
    if (name.isEmpty()) return {};
    return QStringLiteral("/artists/") + TrackWorkflow::encodeUriComponent(name);
}

QString TrackWorkflow::albumRoute(const Track &track) {
    const QString name = track.album.value_or(QString()).trimmed();
    if (name.isEmpty()) return {};
    return QStringLiteral("/albums/") + TrackWorkflow::encodeUriComponent(name);
}

QString TrackWorkflow::lyricsRoute(const Track &track) {
    return QStringLiteral("/library-lyrics/") + TrackWorkflow::encodeUriComponent(track.id);
}

QString TrackWorkflow::detailsRoute(const Track &track) {
    return QStringLiteral("/tracks/") + TrackWorkflow::encodeUriComponent(track.id) + QStringLiteral("/details");
}

QString TrackWorkflow::scrapeRoute(const Track &track) {
    return QStringLiteral("/tracks/") + TrackWorkflow::encodeUriComponent(track.id) + QStringLiteral("/scrape");
}

void TrackWorkflow::_push(const QString &route, const QVariant &extra) {
    if (!route.isEmpty()) emit routeRequested(route, extra);
}

void TrackWorkflow::_message(const QString &text) { emit messageRequested(text); }

// The scrape and details pages get the track itself along with the route; the lyrics, artist and
// album pages get the route alone.
void TrackWorkflow::scrapeMetadata(const Track &track) { _push(scrapeRoute(track), TrackRouteExtra::wrap(track)); }
void TrackWorkflow::showLyrics(const Track &track) { _push(lyricsRoute(track)); }
void TrackWorkflow::showInformation(const Track &track) { _push(detailsRoute(track), TrackRouteExtra::wrap(track)); }
void TrackWorkflow::viewArtist(const Track &track) { _push(artistRoute(track)); }
void TrackWorkflow::viewAlbum(const Track &track) { _push(albumRoute(track)); }

// None means that no batch ran: the workflow was already gone, or no playlist was chosen. The
// result is returned for the caller to report.
QCoro::Task<std::optional<TrackBatchResult>> runTrackSelectionBatch(QPointer<TrackWorkflow> workflow,
                                                                    TrackSelectionBatch batch, QList<Track> tracks) {
    // The workflow is used before the wait only.
    if (!workflow) co_return std::nullopt;
    switch (batch) {
    case TrackSelectionBatch::queue: {
        auto task = workflow->addTracksToQueue(std::move(tracks));
        co_return co_await task;
    }
    case TrackSelectionBatch::playlist: {
        auto task = workflow->showPlaylistPickerForTracks(std::move(tracks));
        co_return co_await task;
    }
    case TrackSelectionBatch::favorites: {
        auto collections = ProviderContainer::instance().read(trackCollectionsProvider);
        // Works on the collections alone, so a track that already was a favourite counts as
        // skipped and a failing one does not stop the rest.
        auto task = runTrackBatchSequentially(std::move(tracks), [collections](Track track) -> QCoro::Task<bool> {
            return collections->addFavoriteTrack(track.id);
        });
        co_return co_await task;
    }
    }
    // Reached only by a value outside the cases above, each of which returns.
    co_return std::nullopt;
}

}  // namespace moravine
