#pragma once
// TracksPageController: the state of the music library page (/tracks) and
// what its views ask of the rest of the application.
//
// It remembers the selected section, the search text with its 300 ms
// debounce (all-tracks section only), the sort, the view style and grid size
// (stored under "library_view_style" and "library_grid_size") and the
// scroll-driven chrome. It follows the paged all-tracks window of the
// current library, applying the page's trimmed search text and sort to every
// fresh window, the server's library list for the library switcher, and
// turns row taps and menu choices into TrackWorkflow operations.
//
// Owned by its QML page: asynchronous steps hold a QPointer and stop when the
// page has gone.

#include "core/providers/provider_container.h"
#include "library/application/track_workflow.h"
#include "library/application/tracks_async_value.h"
#include "library/data/libraries_api.h"
#include "library/data/tracks_api.h"
#include "library/domain/track.h"
#include "library/presentation/library_track_list_model.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

namespace moravine {

class PaginatedTracksController;

class TracksPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString selectedSection READ selectedSection NOTIFY sectionChanged)
    Q_PROPERTY(bool musicMode READ musicMode WRITE setMusicMode NOTIFY sectionChanged)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString sortField READ sortField NOTIFY sortChanged)
    Q_PROPERTY(QString sortDirection READ sortDirection NOTIFY sortChanged)
    Q_PROPERTY(QString sortLabel READ sortLabel NOTIFY sortChanged)
    Q_PROPERTY(QString viewStyle READ viewStyle NOTIFY viewStyleChanged)
    Q_PROPERTY(double gridCellSize READ gridCellSize NOTIFY viewStyleChanged)
    Q_PROPERTY(bool chromeHidden READ chromeHidden NOTIFY chromeChanged)
    Q_PROPERTY(bool autoHideChrome READ autoHideChrome NOTIFY chromeChanged)
    // The rows of the favourites and downloads lists are plain cards unless
    // the player's layout style is glass or vinyl card (glass while the
    // preferences load).
    Q_PROPERTY(bool flatCards READ flatCards NOTIFY flatCardsChanged)
    Q_PROPERTY(QString allStatus READ allStatus NOTIFY allTracksChanged)
    Q_PROPERTY(int allTotal READ allTotal NOTIFY allTracksChanged)
    Q_PROPERTY(bool allHasMore READ allHasMore NOTIFY allTracksChanged)
    Q_PROPERTY(moravine::LibraryTrackListModel *allTracks READ allTracks CONSTANT)
    Q_PROPERTY(moravine::LibraryTrackListModel *sectionTracks READ sectionTracks CONSTANT)
    // "loading", "error" or "data" for the favourites and downloads lists:
    // favourites load from the server, and only loaded lists are "empty".
    Q_PROPERTY(QString sectionStatus READ sectionStatus NOTIFY sectionListChanged)
    // How many lyric matches the page's lyric search shows (set by the
    // page): with some, an empty all-tracks list says the lyrics matched.
    Q_PROPERTY(int lyricMatchCount READ lyricMatchCount WRITE setLyricMatchCount NOTIFY lyricMatchCountChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY sectionListChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY sectionListChanged)
    Q_PROPERTY(QString emptyGlyph READ emptyGlyph NOTIFY sectionListChanged)
    Q_PROPERTY(bool sectionRefreshing READ sectionRefreshing NOTIFY sectionListChanged)
    Q_PROPERTY(QString libraryLabel READ libraryLabel NOTIFY librariesChanged)
    Q_PROPERTY(QVariantList libraryEntries READ libraryEntries NOTIFY librariesChanged)
    Q_PROPERTY(QString baseUrl READ baseUrl NOTIFY baseUrlChanged)
    // The all-tracks window, its rail and the selection.
    Q_PROPERTY(int allOffset READ allOffset NOTIFY allTracksChanged)
    Q_PROPERTY(bool allLoadingMore READ allLoadingMore NOTIFY allTracksChanged)
    Q_PROPERTY(bool allFallback READ allFallback NOTIFY allTracksChanged)
    Q_PROPERTY(bool railVisible READ railVisible NOTIFY railChanged)
    Q_PROPERTY(QVariantList railLetters READ railLetters NOTIFY railChanged)
    Q_PROPERTY(double railOpacity READ railOpacity NOTIFY railOpacityChanged)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(QString selectionSummary READ selectionSummary NOTIFY selectionChanged)

public:
    static constexpr int searchDebounceMs = 300;
    static constexpr double minGridSize = 100;
    static constexpr double maxGridSize = 190;
    static constexpr double defaultGridSize = 160;
    static inline const QString viewStyleKey = QStringLiteral("library_view_style");
    static inline const QString gridSizeKey = QStringLiteral("library_grid_size");

    explicit TracksPageController(QObject *parent = nullptr);
    ~TracksPageController() override;

    // The route's q (trimmed) fills the search; call once when the page starts.
    Q_INVOKABLE void start(const QString &routeQuery);
    // After the first frame: a non-empty starting search goes to the
    // all-tracks list at once, without the debounce.
    Q_INVOKABLE void firstFrameShown();
    // The page was given another route query.
    Q_INVOKABLE void setRouteQuery(const QString &routeQuery);

    QString selectedSection() const { return _section; }
    Q_INVOKABLE void selectSection(const QString &section);
    bool musicMode() const { return _musicMode; }
    void setMusicMode(bool musicMode);
    QVariantList sections() const;

    QString searchText() const { return _searchText; }
    // Every change of the search field's text.
    Q_INVOKABLE void setSearchText(const QString &text);

    QString sortField() const { return _sortField; }
    QString sortDirection() const { return _sortDirection; }
    QString sortLabel() const;
    // field "title", "artist", "album" or "created"; direction "ascending" or
    // "descending". Also when nothing changed.
    Q_INVOKABLE void setSort(const QString &field, const QString &direction);
    Q_INVOKABLE QVariantList sortMenuEntries() const;

    QString viewStyle() const { return _viewStyle; }
    double gridCellSize() const { return _gridCellSize; }
    Q_INVOKABLE void setViewStyle(const QString &style);
    Q_INVOKABLE void setGridSize(double size);

    bool chromeHidden() const { return _chromeHidden; }
    bool autoHideChrome() const { return _autoHide; }
    // One scroll update of the section content: its position (0 at the top),
    // the distance it moved and whether a user's drag moved it.
    // The search field's caret moved without a change of its text.
    Q_INVOKABLE void searchCaretMoved();
    Q_INVOKABLE void handleScroll(double position, double delta, bool userDrag);
    // The clock of the chrome lock (tests move it).
    void setClock(std::function<std::chrono::milliseconds()> clock) { _clock = std::move(clock); }

    QString allStatus() const { return _allStatus; }
    int allTotal() const { return _allTotal; }
    bool allHasMore() const { return _allHasMore; }
    LibraryTrackListModel *allTracks() { return &_allModel; }
    LibraryTrackListModel *sectionTracks() { return &_sectionModel; }
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void retry();
    // Pull-to-refresh of the shown list (all tracks, favourites, downloads).
    Q_INVOKABLE void refreshSection();
    bool sectionRefreshing() const { return _sectionRefreshing; }

    QString sectionStatus() const;
    int lyricMatchCount() const { return _lyricMatchCount; }
    bool flatCards() const { return _flatCards; }
    void setLyricMatchCount(int count);
    QString emptyTitle() const;
    QString emptyMessage() const;
    QString emptyGlyph() const;

    QString libraryLabel() const;
    QVariantList libraryEntries() const;
    Q_INVOKABLE void selectLibrary(const QString &libraryId);

    QString baseUrl() const;
    // The image source of a track's artwork at `logicalSize` on a display of
    // `devicePixelRatio`.
    Q_INVOKABLE QString artworkSource(const QString &trackId, double logicalSize, double devicePixelRatio) const;

    // A tap on row `index` of the shown list.
    Q_INVOKABLE void playRow(int index);
    Q_INVOKABLE QVariantList menuEntries(const QString &trackId) const;
    Q_INVOKABLE void triggerMenuAction(const QString &trackId, const QString &action);
    // "Delete local download", once the user confirmed it (the menu action
    // only asks, through deleteDownloadConfirmationRequested); the message
    // bar then says whether it was deleted.
    Q_INVOKABLE void confirmDeleteDownload(const QString &trackId);
    // The fields of the metadata editor for the track.
    Q_INVOKABLE QVariantMap metadataFields(const QString &trackId) const;
    Q_INVOKABLE void saveMetadata(const QString &trackId, const QString &title, const QString &artist,
                                  const QString &album, const QString &genres);

    TrackWorkflow *workflow() const { return _workflow; }

    // ---- all-tracks window (all_tracks_list.cpp) ----
    int allOffset() const;
    bool allLoadingMore() const;
    bool allFallback() const;
    // Prepends the page before the window; previousPagePrepended() follows
    // when it did.
    Q_INVOKABLE void loadPrevious();
    // Plays the whole matching list (all section) or the listed tracks.
    Q_INVOKABLE void playAll(bool shuffle);

    // ---- initial-letter rail and jumps ----
    bool railVisible() const { return _railVisible; }
    // One entry per rail letter, in rail order: {letter, enabled}.
    QVariantList railLetters() const;
    // The rail's background opacity preference (0.92 until loaded).
    double railOpacity() const;
    Q_INVOKABLE void jumpToInitial(const QString &letter);
    Q_INVOKABLE void jumpToNowPlaying();
    // A list view that takes scrollToIndexRequested came (true) or went.
    Q_INVOKABLE void setScrollTargetAttached(bool attached) { _scrollTargets += attached ? 1 : -1; }

    // ---- selection and batch actions ----
    bool selectionMode() const { return _selectionMode; }
    int selectedCount() const { return int(_selectedIds.size()); }
    const QStringList &selectedTrackIds() const { return _selectedIds; }
    QString selectionSummary() const;
    Q_INVOKABLE bool isSelected(const QString &trackId) const { return _selectedSet.contains(trackId); }
    // How many selected tracks the list on screen shows (a search may hide
    // some of the selection).
    Q_INVOKABLE int shownSelectedCount() const;
    Q_INVOKABLE void enterSelection(const QString &trackId);
    Q_INVOKABLE void toggleSelection(const QString &trackId);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void exitSelection();
    // The selected tracks of `list`, ordered by the page's sort.
    QList<Track> sortedSelectedTracks(const QList<Track> &list) const;
    Q_INVOKABLE void batchAddToQueue();
    Q_INVOKABLE void batchAddToPlaylist();
    Q_INVOKABLE void batchAddToFavorites();
    Q_INVOKABLE void batchPushToXiaoAi();
    Q_INVOKABLE void batchDownload();
    // Deletes the downloads of the selection (after the page's
    // confirmation), one after the other, and reports the result.
    Q_INVOKABLE void batchDeleteDownloads();

Q_SIGNALS:
    void lyricMatchCountChanged();
    void flatCardsChanged();
    void sectionChanged();
    void sectionsChanged();
    void searchTextChanged();
    void sortChanged();
    void viewStyleChanged();
    void chromeChanged();
    void allTracksChanged();
    void sectionListChanged();
    void librariesChanged();
    void baseUrlChanged();
    // Push a route; replace the message bar.
    void routeRequested(const QString &path, const QVariant &extra = QVariant());
    void messageRequested(const QString &text);
    // The view shows the playlist sheet / name dialog and answers the request.
    void playlistPickerRequested(moravine::PlaylistPickerRequest *request);
    void playlistNameRequested(moravine::PlaylistNameRequest *request);
    // The metadata editor should open for the track.
    void editMetadataRequested(const QString &trackId);
    // The view asks whether to delete the track's local download and calls
    // confirmDeleteDownload when the user agrees.
    void deleteDownloadConfirmationRequested(const QString &trackId, const QString &title);
    void railChanged();
    void railOpacityChanged();
    void selectionChanged();
    // The shown list should jump to its top / show the row at `index` of the
    // list (estimated from fixed heights; `gridEstimate` in the all-tracks
    // grid).
    void scrollToTopRequested();
    void scrollToIndexRequested(int index, bool gridEstimate);
    // The previous page went in above the rows: restore the position.
    void previousPagePrepended();
    // The search text settled in the all-tracks section (after the typing
    // pause, or the route's search after the first frame): the lyric
    // matches should follow it.
    void searchSettled();

private:
    bool _onlyLyricsMatch() const;
    int _lyricMatchCount = 0;
    // Sets the search text; true when all tracks is shown and the server
    // must be asked again (the caller decides when).
    bool _takeSearchText(const QString &text);
    void _refreshAllTracksQuery();
    void _onPaginated(const std::shared_ptr<PaginatedTracksController> &controller);
    void _syncAllTracks();
    void _syncSectionTracks();
    void _syncLibraries();
    void _loadViewSettings();
    std::optional<Track> _track(const QString &trackId) const;
    QString _serverSort() const;
    QString _serverOrder() const;
    bool _isFavorite(const QString &trackId) const;
    void _watchAllTracks(bool watch);
    void _syncRail();
    void _clearSelection();
    bool _isMusicVideoLibrary() const;
    const QList<Track> &_shownTracks() const;
    void _showBatchResult(int succeeded, int skipped, int failed, int total, bool download);
    static QCoro::Task<void> _jumpToInitialTask(QPointer<TracksPageController> self, TrackInitialCount anchor);
    static QCoro::Task<void> _jumpWithinAllTracks(QPointer<TracksPageController> self, QString trackId);
    static QCoro::Task<void> _loadPreviousTask(QPointer<TracksPageController> self);
    static QCoro::Task<void> _refreshAllTracks(QPointer<TracksPageController> self);
    enum class Batch { queue, playlist, favorites, xiaoAi, download, deleteDownloads };
    static QCoro::Task<void> _runBatch(QPointer<TracksPageController> self, Batch batch);

    QString _section = QStringLiteral("all");
    bool _musicMode = true;
    QString _searchText;
    QString _appliedRouteQuery;
    bool _firstFrameSeen = false;
    QString _sortField = QStringLiteral("title");
    QString _sortDirection = QStringLiteral("ascending");
    QString _viewStyle = QStringLiteral("detailed");
    double _gridCellSize = defaultGridSize;
    QTimer _searchDebounce;

    bool _autoHide = false;
    bool _chromeHidden = false;
    double _scrollTravel = 0;
    std::chrono::milliseconds _chromeLockedUntil{0};
    QElapsedTimer _monotonic;
    std::function<std::chrono::milliseconds()> _clock;

    std::shared_ptr<PaginatedTracksController> _paginated;
    QString _allStatus = QStringLiteral("loading");
    int _allTotal = 0;
    bool _allHasMore = false;
    LibraryTrackListModel _allModel;
    LibraryTrackListModel _sectionModel;
    bool _sectionRefreshing = false;

    std::shared_ptr<TracksAsyncValue<QList<LibrarySummary>>> _libraries;

    QPointer<TrackWorkflow> _workflow;
    ProviderSubscription _paginatedSubscription;
    // Retry after a failed load: the failure stays on screen until the
    // fresh window has answered.
    bool _allRetryKeepsError = false;
    ProviderSubscription _favoriteTracksSubscription;
    std::shared_ptr<TracksAsyncValue<QList<Track>>> _favoriteTracks;
    // Retry or pull-to-refresh reloads the favourites: what they showed
    // before ("data" or "error") stays on screen until the reload has ended.
    QString _favoritesShownWhileReloading;
    ProviderSubscription _downloadedSubscription;
    ProviderSubscription _libraryTracksSubscription;
    ProviderSubscription _librariesSubscription;
    ProviderSubscription _libraryIdSubscription;
    ProviderSubscription _autoHideSubscription;
    ProviderSubscription _layoutStyleSubscription;
    bool _flatCards = false;
    ProviderSubscription _favoritesSubscription;
    ProviderSubscription _configSubscription;

    ProviderSubscription _initialsSubscription;
    ProviderSubscription _railOpacitySubscription;
    std::optional<TrackInitialsRequest> _initialsKey;
    std::shared_ptr<TracksAsyncValue<TrackInitialsResponse>> _initials;
    QList<TrackInitialCount> _anchors;
    bool _railVisible = false;
    bool _railDescending = false;
    int _scrollTargets = 0;

    bool _selectionMode = false;
    QStringList _selectedIds;  // insertion order
    QSet<QString> _selectedSet;
};

}  // namespace moravine
