#pragma once
// What the track actions (TrackWorkflow, and the pages of the features below
// the player) ask of the features that carry them out: the music player, the
// favourites and playlists, the offline downloads and the XiaoAi speaker.
//
// Each is a small interface this module owns, so that it includes no
// feature. Its provider is defined by the feature that implements it, next
// to what it reads (like core's httpSessionSourceProvider, defined by the
// sign-in feature):
//
//   trackPlaybackProvider      features/player/application/player_track_playback.cpp
//   trackCollectionsProvider   features/collections/application/collections_track_actions.cpp
//   trackDownloadsProvider     features/offline/application/offline_track_downloads.cpp
//   trackSpeakerPushProvider   features/casting/application/xiaoai_track_push.cpp
//
// Every implementation reads the feature's own provider at each call, so it
// always reaches the current player, collections and downloads (and a test's
// overrides of them).

#include "core/providers/provider.h"
#include "library/domain/track.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

// The music player's queue and selection.
class TrackPlayback {
public:
    virtual ~TrackPlayback() = default;

    virtual QCoro::Task<void> playNow(Track track) = 0;
    // Selects the track without replacing the queue.
    virtual QCoro::Task<void> select(Track track) = 0;
    virtual QCoro::Task<void> setQueue(QList<Track> tracks, int initialIndex) = 0;
    virtual QCoro::Task<void> setQueueTrackIds(QStringList ids, QString startTrackId, QList<Track> knownTracks) = 0;
    // Shuffle, or else repeat the whole queue.
    virtual void setShuffle(bool shuffle) = 0;
    virtual std::optional<Track> currentTrack() const = 0;
    // False when nothing changed (already queued, already next).
    virtual QCoro::Task<bool> addToQueue(Track track) = 0;
    virtual QCoro::Task<bool> playNext(Track track) = 0;
};

// A playlist as the playlist sheet offers it.
struct TrackPlaylist {
    QString id;
    QString name;
    QStringList trackIds;
    friend bool operator==(const TrackPlaylist &, const TrackPlaylist &) = default;
};

// The listener's favourites and playlists.
class TrackCollections {
public:
    virtual ~TrackCollections() = default;

    virtual bool isFavoriteTrack(const QString &trackId) const = 0;
    // False when nothing changed.
    virtual QCoro::Task<bool> addFavoriteTrack(QString trackId) = 0;
    virtual QCoro::Task<bool> removeFavoriteTrack(QString trackId) = 0;
    // The playlists as they are now, in list order.
    virtual QList<TrackPlaylist> playlists() const = 0;
    virtual QCoro::Task<TrackPlaylist> createPlaylist(QString name) = 0;
    // False when the playlist already held the track.
    virtual QCoro::Task<bool> addTrackToPlaylist(QString playlistId, QString trackId) = 0;
};

// The offline downloads.
class TrackDownloads {
public:
    virtual ~TrackDownloads() = default;

    virtual QCoro::Task<void> downloadTrack(Track track) = 0;
    // The ids of the downloads that have completed.
    virtual QSet<QString> downloadedTrackIds() const = 0;
};

// The selected XiaoAi speaker.
class TrackSpeakerPush {
public:
    virtual ~TrackSpeakerPush() = default;

    virtual QCoro::Task<void> pushTrack(Track track) = 0;
    // The tracks as the speaker's queue, from the first.
    virtual QCoro::Task<void> pushTracks(QList<Track> tracks) = 0;
};

extern const Provider<TrackPlayback> trackPlaybackProvider;
extern const Provider<TrackCollections> trackCollectionsProvider;
extern const Provider<TrackDownloads> trackDownloadsProvider;
extern const Provider<TrackSpeakerPush> trackSpeakerPushProvider;

}  // namespace moravine
