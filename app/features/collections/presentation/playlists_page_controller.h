#pragma once
// PlaylistsPageController: what the playlist list (/collections) and one
// playlist's page (/collections/<id>) show and do. Playlists come from the
// collections controller (changed on the device first, synchronised later);
// their tracks from the collection track lists; playing goes through the
// track workflow.
//
// With `playlistId` empty it follows the whole list and the preview tracks
// (the first track of every playlist); with an id it follows that playlist
// and its resolved tracks.
//
// Owned by its QML page: asynchronous steps hold a QPointer and stop when the
// page has gone.

#include "core/providers/provider_container.h"
#include "features/collections/domain/collections_model.h"
#include "library/application/track_workflow.h"
#include "library/application/tracks_async_value.h"
#include "library/presentation/track_lookup.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace moravine {

class PlaylistsPageController : public QObject, public TrackLookup {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString playlistId READ playlistId WRITE setPlaylistId NOTIFY playlistIdChanged)
    // "loading", "error" or "data": the collections controller.
    Q_PROPERTY(QString collectionsStatus READ collectionsStatus NOTIFY changed)
    // The same for the track list shown (preview tracks, or the playlist's).
    Q_PROPERTY(QString tracksStatus READ tracksStatus NOTIFY changed)
    Q_PROPERTY(QString tracksError READ tracksError NOTIFY changed)
    Q_PROPERTY(QVariantList playlists READ playlists NOTIFY changed)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(int trackCount READ trackCount NOTIFY changed)
    Q_PROPERTY(QVariantList tracks READ tracks NOTIFY changed)
public:
    explicit PlaylistsPageController(QObject *parent = nullptr);

    QString playlistId() const { return _playlistId; }
    void setPlaylistId(const QString &id);
    QString collectionsStatus() const;
    QString tracksStatus() const;
    QString tracksError() const;
    // One map per playlist: id, name, count (text), trackCount, artworkTrackId
    // (the first known track, or empty), placeholderLetter and placeholderPair
    // (that track's album letter and colour pair), route.
    QVariantList playlists() const;
    bool found() const { return _playlist.has_value(); }
    QString name() const { return _playlist ? _playlist->name : QString(); }
    int trackCount() const { return _playlist ? int(_playlist->trackIds.size()) : 0; }
    QVariantList tracks() const;
    const QList<Track> &resolvedTracks() const { return _tracks; }

    // "/collections/" and the id as one escaped segment.
    static QString playlistRoute(const QString &playlistId);

    Q_INVOKABLE QString trackCountText(int count) const;
    Q_INVOKABLE QString artworkSource(const QString &trackId, double logicalSize, double devicePixelRatio) const;
    Q_INVOKABLE void openPlaylist(const QString &playlistId);
    Q_INVOKABLE void playPlaylist(const QString &playlistId);
    Q_INVOKABLE void createPlaylist(const QString &name);
    Q_INVOKABLE void renamePlaylist(const QString &playlistId, const QString &name);
    // Deletes the playlist, then asks the page to close (closeRequested).
    Q_INVOKABLE void deletePlaylist(const QString &playlistId);
    // After a failure: the playlists sync again when they could not load,
    // and the playlists' tracks load again, their failure staying on screen
    // until the reload has ended.
    Q_INVOKABLE void retry();
    // The playlist page: play every resolved track, in order or shuffled.
    Q_INVOKABLE void playAll(bool shuffle);
    // The playlist page: the whole playlist by id, from this track.
    Q_INVOKABLE void playFrom(const QString &trackId);
    Q_INVOKABLE void removeTrack(const QString &trackId);
    // The shared track menu of a row (as the other track lists offer it), and
    // a choice from it; play now plays the playlist from that track.
    Q_INVOKABLE QVariantList menuEntries(const QString &trackId) const;
    std::optional<Track> lookupTrack(const QString &trackId) const override { return _track(trackId); }
    Q_INVOKABLE void triggerMenuAction(const QString &trackId, const QString &actionName);
    // The editor's fields of a row's track, and saving them.
    Q_INVOKABLE QVariantMap metadataFields(const QString &trackId) const;
    Q_INVOKABLE void saveMetadata(const QString &trackId, const QString &title, const QString &artist,
                                  const QString &album, const QString &genres);

    TrackWorkflow *workflow() const { return _workflow; }

Q_SIGNALS:
    void playlistIdChanged();
    void changed();
    void routeRequested(const QString &path);
    void messageRequested(const QString &text);
    void closeRequested();
    // The row menu's questions: the playlist sheet, the name of a new
    // playlist, and the metadata editor for a track.
    void playlistPickerRequested(moravine::PlaylistPickerRequest *request);
    void playlistNameRequested(moravine::PlaylistNameRequest *request);
    void editMetadataRequested(const QString &trackId);

private:
    void _followTracks();
    void _sync();
    QList<Track> _knownTracks(const Playlist &playlist) const;
    std::optional<Track> _track(const QString &trackId) const;
    static QCoro::Task<void> _createTask(QPointer<PlaylistsPageController> self, QString name);
    static QCoro::Task<void> _renameTask(QPointer<PlaylistsPageController> self, QString id, QString name);
    static QCoro::Task<void> _deleteTask(QPointer<PlaylistsPageController> self, QString id);
    static QCoro::Task<void> _removeTask(QPointer<PlaylistsPageController> self, QString id, QString trackId);
    void _failed();

    QString _playlistId;
    std::optional<Playlist> _playlist;
    QList<Playlist> _playlists;
    QList<Track> _tracks;
    std::shared_ptr<TracksAsyncValue<QList<Track>>> _tracksValue;
    // The failure shown while Retry reloads the tracks.
    std::optional<QString> _keptTracksError;
    QMetaObject::Connection _tracksConnection;
    TrackWorkflow *_workflow;
    ProviderSubscription _collectionsSubscription;
    ProviderSubscription _tracksSubscription;
};

}  // namespace moravine
