#pragma once
// PaginatedTracksController keeps a window of the current library's track
// list, searched and sorted by the server, and moves it in pages of 100:
// forward (loadMore), backward (loadPrevious) and straight to the anchor of
// an initial letter (loadAtInitialAnchor). Recently fetched pages (24) answer
// without a request; a new search or sort shows a locally filtered window at
// once while the server is asked. Every operation takes a number, and a
// result that a newer operation has overtaken is dropped without touching
// the state. A server that cannot page answers with the whole library
// (isFallback): that window is final until a new query, refresh or rebuild.
//
// While the first page of a new query is on its way, paging does nothing:
// the shown window is only a local preview of the old tracks, so a page of
// the new query must not be appended to it.

#include "core/async/completer.h"
#include "core/async/generation.h"
#include "core/providers/provider.h"
#include "library/data/tracks_api.h"

#include <QCache>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

struct PaginatedTracksState {
    QList<Track> tracks;  // the window, in server order
    int total = 0;        // tracks of the whole query, as the last page said
    QString query;
    QString sort = QStringLiteral("title");
    QString order = QStringLiteral("asc");
    QString libraryId = QStringLiteral("all");
    int offset = 0;  // index of the window's first track in the whole sorted list
    // Index just past the window's last entry in the whole sorted list. The
    // server counts entries the window skipped (tracks without an id), so
    // this can be more than offset + tracks.size().
    int nextOffset = 0;
    bool isLoadingMore = false;
    bool isFallback = false;

    // Not a fallback window, and tracks follow the window.
    bool hasMore() const { return !isFallback && nextOffset < total; }
    bool hasPrevious() const { return offset > 0; }
    PaginatedTracksState copyWith(bool loadingMore) const {
        PaginatedTracksState copy = *this;
        copy.isLoadingMore = loadingMore;
        return copy;
    }
};

class PaginatedTracksController : public QObject {
    Q_OBJECT
public:
    static constexpr int pageSize = 100;
    static constexpr int pageCacheCapacity = 24;

    enum class Status { loading, data, error };

    // `libraryId` is the current library; the controller is built again when
    // it changes.
    PaginatedTracksController(std::shared_ptr<TracksApi> api, QString libraryId, QObject *parent = nullptr);
    ~PaginatedTracksController() override;

    Status status() const { return _status; }
    const std::optional<PaginatedTracksState> &value() const { return _value; }
    std::exception_ptr error() const { return _error; }

    // Loads the first page of the current library (empty query, sort
    // "title", order "asc"); the state is loading until it settles.
    void build();
    // Completes when the state is no longer loading.
    QCoro::Task<void> settled();

    // Empties the page cache and loads the first page with the defaults.
    QCoro::Task<void> refresh();
    // A new search or sort: a local preview at once, then the server's page.
    QCoro::Task<void> updateQuery(QString order, QString query, QString sort);
    // Appends the next page.
    QCoro::Task<void> loadMore();
    // Prepends the previous page; true when it did.
    QCoro::Task<bool> loadPrevious();
    // Moves the window to the initial's anchor; the id of the track to show
    // first, or nothing.
    QCoro::Task<std::optional<QString>> loadAtInitialAnchor(TrackInitialCount initial);
    // Moves the window to the page starting at `offset`; the id of its first
    // track, or nothing when nothing was loaded (a failure, an empty page, a
    // fallback window or a newer operation).
    QCoro::Task<std::optional<QString>> loadAtOffset(int offset);

    // Pages held by the cache.
    int cachedPageCount() const { return int(_pageCache.count()); }

Q_SIGNALS:
    void stateChanged();

private:
    struct PageKey {
        QString libraryId;
        QString query;
        QString sort;
        QString order;
        int offset = 0;
        friend bool operator==(const PageKey &, const PageKey &) = default;
    };
    friend size_t qHash(const PageKey &key, size_t seed);

    QCoro::Task<TracksPageResult> _fetchCachedPage(int offset, QString libraryId, QString order, QString query,
                                                   QString sort);
    QCoro::Task<TracksPageResult> _fetchPage(int offset, QString libraryId, QString order, QString query,
                                             QString sort);
    QCoro::Task<PaginatedTracksState> _fetchFirstPage(QString libraryId, QString query, QString sort, QString order);
    QCoro::Task<void> _build(Generation::Token operation);
    QCoro::Task<std::optional<QString>> _loadAtOffset(int offset, std::optional<QString> expectedTrackId,
                                                      QString initial);
    void _storePage(const PageKey &key, const TracksPageResult &page);

    static QList<Track> _filterAndSort(const QList<Track> &tracks, const QString &order, const QString &query,
                                       const QString &sort);
    static QList<Track> _mergeTracks(const QList<Track> &first, const QList<Track> &second);

    void _publishLoading();
    void _publishValue(PaginatedTracksState state);
    void _publishError(std::exception_ptr error);
    bool _pagingBlocked() const;

    std::shared_ptr<TracksApi> _api;
    QString _currentLibraryId;

    Status _status = Status::loading;
    std::optional<PaginatedTracksState> _value;
    std::exception_ptr _error;
    Completer<void> _settled;

    // The least recently used page goes first once the cache is full.
    QCache<PageKey, TracksPageResult> _pageCache{pageCacheCapacity};
    Generation _operation;
    // The operation whose new query's first page is still on its way.
    std::optional<Generation::Token> _pendingQuery;
    // Cleared on destruction: coroutines check it after every wait.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The window of the all-tracks section; built for the current library,
// released when nothing watches it.
extern const Provider<PaginatedTracksController> paginatedTracksProvider;

}  // namespace moravine
