#pragma once
// TrackGroupsController: the albums or artists of the current library, for
// the album and artist lists and for one album's (artist's) detail page.
//
// Groups, summaries and the disc split are derived afresh from the followed
// state (the favourites, the base URL, the disc preference, and the
// library: the lists follow its compact group index, a detail page the
// tracks of its group fetched by id) whenever one of them changes; nothing else is kept. The
// lists' albums (artists) come tallied and in order with the index read
// from the whole list (else they are grouped on a worker thread) whenever
// the index or the kind changes, and are turned into rows only for the
// rows shown. Which of the two it follows is settled once QML has set its
// properties.
// Owned by its QML view: asynchronous steps go through the view's
// TrackWorkflow, which skips its follow-ups once the view has gone.

#include "core/providers/provider_container.h"
#include "library/application/track_workflow.h"
#include "library/application/tracks_async_value.h"
#include "library/domain/track.h"
#include "library/domain/library_group_index.h"
#include "features/tracks/domain/track_groups.h"
#include "library/presentation/track_lookup.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace moravine {

// One album or artist of the lists, as grouped off the GUI thread: its
// name, representative track, the unique artists (album) or albums (artist)
// its summary names, and its size. Grouped from a reply's bytes, the
// representative track is the bytes of its item (`firstItem`), read into a
// record only when its card shows; `first` then holds its id only, which
// the card shows when the item does not read as a record.
struct TrackGroupEntry {
    QString name;
    Track first;
    QStringList uniqueValues;
    qsizetype trackCount = 0;
    QByteArray firstItem;
    // The record its card shows.
    Track firstTrack() const;
};

// The albums (artists) of a library in the lists' order, by the
// normalised name (UTF-16 code units; no two groups share one), each
// entry made only when it is asked for: listing 10,000 albums takes the
// order their tally keeps and no more. It keeps the library it lists.
class TrackGroupListing {
public:
    TrackGroupListing() = default;
    TrackGroupListing(const LibraryGroupIndex &library, TrackGroupType type);

    qsizetype size() const { return qsizetype(_order.size()); }
    TrackGroupEntry entry(qsizetype at) const;

private:
    LibraryGroupIndex _library;
    std::shared_ptr<const LibraryGroupTally> _tally;
    bool _albums = true;
    std::vector<qint32> _order;  // group numbers in the tally, in list order
};

// The lists' groups for QML views: one role, "groupEntry", the map of
// `TrackGroupsController::groups` for that row, made when a delegate asks
// for it (a library of 100,000 tracks has some 10,000 albums; only the
// rows on screen are ever turned into maps).
class TrackGroupListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using Summary = std::function<QVariantMap(const TrackGroupEntry &)>;
    TrackGroupListModel(Summary summary, QObject *parent) : QAbstractListModel(parent), _summary(std::move(summary)) {}

    int count() const { return int(_listing.size()); }
    void setListing(TrackGroupListing listing);
    QVariantMap entryMap(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    Summary _summary;
    TrackGroupListing _listing;
};

class TrackGroupsController : public QObject, public TrackLookup {
    Q_OBJECT
    QML_ELEMENT
    // "album" or "artist".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    // The detail page's group name as the route gave it; empty for the lists.
    Q_PROPERTY(QString groupName READ groupName WRITE setGroupName NOTIFY kindChanged)
    // "loading", "error" or "data".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString baseUrl READ baseUrl NOTIFY changed)
    // The lists: {name, subtitle, gridSubtitle, trackId, placeholderLetter, placeholderPair}.
    // The albums (artists) are grouped on a worker thread once the track
    // list is there; the status stays "loading" until they are.
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    // The same rows as a model, for the list and grid views.
    Q_PROPERTY(QObject *groupModel READ groupModel CONSTANT)
    // The detail page.
    Q_PROPERTY(int trackCount READ trackCount NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QVariantMap headerTrack READ headerTrack NOTIFY changed)
    // {kind: "disc", disc, count} or {kind: "track", queueIndex, favorite, ...trackRowMap}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    explicit TrackGroupsController(QObject *parent = nullptr);
    ~TrackGroupsController() override;

    QString kind() const { return _type == TrackGroupType::album ? QStringLiteral("album") : QStringLiteral("artist"); }
    void setKind(const QString &kind);
    QString groupName() const { return _groupName; }
    void setGroupName(const QString &name);

    QString status() const { return _status; }
    QString errorText() const { return _errorText; }
    QString baseUrl() const { return _baseUrl; }
    QVariantList groups() const;
    QObject *groupModel() const { return _groupModel; }
    int trackCount() const { return int(_groupTracks.size()); }
    QString summary() const { return _summary; }
    QVariantMap headerTrack() const { return _headerTrack; }
    QVariantList rows() const { return _rows; }

    // The summaries of a group's list entry (and detail header).
    static QString albumSummary(const QList<Track> &tracks);
    static QString artistSummary(const QList<Track> &tracks);
    // The same from a group's unique artists (albums) and track count.
    static QString albumSummary(const QStringList &uniqueArtists, qsizetype trackCount);
    static QString artistSummary(const QStringList &uniqueAlbums, qsizetype trackCount);
    // The lists' groups of a track list (pure: runs on a worker thread).
    static QList<TrackGroupEntry> groupEntries(const QList<Track> &tracks, TrackGroupType type);
    static QList<TrackGroupEntry> groupEntries(const LibraryGroupIndex &library, TrackGroupType type);
    // The rows of a detail page (see `rows`) for a group's tracks.
    static QVariantList detailRows(const QList<Track> &groupTracks, TrackGroupType type, bool separateDiscs,
                                   const std::function<bool(const QString &)> &isFavorite);

    Q_INVOKABLE QString artworkSource(const QString &trackId, double logicalSize, double devicePixelRatio) const;
    // Pushes "/albums/<encoded name>" (or "/artists/...").
    Q_INVOKABLE void openGroup(const QString &name);
    // The group's tracks from the first one.
    Q_INVOKABLE void playGroup();
    // The group's tracks in library order from `queueIndex`.
    Q_INVOKABLE void playRow(int queueIndex);
    Q_INVOKABLE void toggleFavorite(const QString &trackId);
    Q_INVOKABLE QVariantList menuEntries(const QString &trackId) const;
    std::optional<Track> lookupTrack(const QString &trackId) const override { return _track(trackId); }
    Q_INVOKABLE void triggerMenuAction(const QString &trackId, const QString &action);
    Q_INVOKABLE QVariantMap metadataFields(const QString &trackId) const;
    Q_INVOKABLE void saveMetadata(const QString &trackId, const QString &title, const QString &artist,
                                  const QString &album, const QString &genres);
    // Loads the library's track list again.
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void kindChanged();
    void changed();
    void routeRequested(const QString &path, const QVariant &extra);
    void messageRequested(const QString &text);
    // The view shows the playlist sheet / name dialog and answers the request.
    void playlistPickerRequested(moravine::PlaylistPickerRequest *request);
    void playlistNameRequested(moravine::PlaylistNameRequest *request);
    void editMetadataRequested(const QString &trackId);

private:
    void _follow();
    void _rebuild();
    void _regroup(const LibraryGroupIndex &library);
    QVariantMap _entryMap(const TrackGroupEntry &entry) const;
    bool _isFavorite(const QString &trackId) const;
    std::optional<Track> _track(const QString &trackId) const;

    TrackGroupType _type = TrackGroupType::album;
    QString _groupName;
    bool _detail = false;  // a group name was given: one group's page
    QString _status = QStringLiteral("loading");
    QString _errorText;
    bool _retrying = false;  // Retry after a failure: the failure shows until the reload ends
    QString _baseUrl;
    TrackGroupListModel *_groupModel = nullptr;
    // What the model's groups were made from (the index and the kind),
    // and what the grouping under way works on. Held, so that an index is
    // known again by its data.
    struct Grouping {
        QList<LibraryGroupIndex::Row> rows;
        TrackGroupType type = TrackGroupType::album;
        bool set = false;
        bool matches(const LibraryGroupIndex &library, TrackGroupType kind) const {
            return set && kind == type && library.rows.constData() == rows.constData() &&
                   library.rows.size() == rows.size();
        }
    };
    Grouping _grouped;
    Grouping _grouping;
    quint64 _groupingGeneration = 0;
    QList<Track> _groupTracks;
    QString _summary;
    QVariantMap _headerTrack;
    QVariantList _rows;

    bool _following = false;
    QString _followedKey;                                         // a detail page: its group
    std::shared_ptr<TracksAsyncValue<QList<Track>>> _library;          // a detail page's tracks
    std::shared_ptr<TracksAsyncValue<LibraryGroupIndex>> _groupIndex;  // the lists
    ProviderSubscription _indexSubscription;
    QPointer<TrackWorkflow> _workflow;
    ProviderSubscription _tracksSubscription;
    ProviderSubscription _favoritesSubscription;
    ProviderSubscription _configSubscription;
    ProviderSubscription _preferencesSubscription;
};

}  // namespace moravine
