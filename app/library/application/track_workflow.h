#pragma once
// TrackWorkflow: where a listener's intent about a track becomes calls on the
// player, the favourites, the downloads and the tracks API, followed by a
// route or a short message. The player, the favourites, the downloads and the
// XiaoAi speaker are reached through the ports of track_action_ports.h.
//
// A view that lists tracks owns one (a child QObject, gone with the view).
// The workflow asks for navigation and messages through its signals; the
// view connects them to the router and its message bar. Every step that
// would touch the view after a wait first checks that the workflow still
// exists: when the view has gone, the step is skipped silently and the
// service call already made stands.
//
// Playback failures reach the caller; the other operations catch their
// failures, log them (module "tracks", action "fallback_after_error") and
// show their failure text.
//
// The playlist sheet and the playlist name dialog are questions the view
// answers: the workflow hands it a PlaylistPickerRequest or a
// PlaylistNameRequest (children of the workflow) and waits for the answer.

#include "library/application/playlist_prompts.h"
#include "library/application/track_batch.h"
#include "library/domain/track.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class TrackWorkflow : public QObject {
    Q_OBJECT
public:
    explicit TrackWorkflow(QObject *parent = nullptr);
    // Whether a view shows message bars with an action (actionMessageRequested).
    bool showsMessageActions() const;

    // ---- playback (failures reach the caller) ----
    QCoro::Task<void> playNow(Track track);
    // Nothing for an empty list.
    QCoro::Task<void> playTracks(QList<Track> tracks, int initialIndex = 0);
    // Ids trimmed and blanks dropped; nothing unless `startTrackId` is among them.
    QCoro::Task<void> playTrackIds(QStringList trackIds, QString startTrackId, QList<Track> knownTracks);
    // Play all (shuffled or repeating). Without a query the tracks given play;
    // with one (the empty text included) every id of the library matching
    // it. A shuffled start is drawn from the whole list (shuffledStartIndex).
    QCoro::Task<void> playTracksWithMode(QList<Track> tracks, bool shuffle,
                                         std::optional<QString> libraryId = std::nullopt,
                                         std::optional<QString> query = std::nullopt,
                                         std::optional<QString> sort = std::nullopt,
                                         std::optional<QString> order = std::nullopt);
    // A tap in the paged all-tracks list: the whole matching list plays from
    // the track, whose id is always in the queue.
    QCoro::Task<void> playFullLibrary(Track track, QList<Track> loadedTracks, QString libraryId, QString order,
                                      QString query, QString sort);
    // With nothing current these start the track and open the player.
    QCoro::Task<void> addToQueue(Track track);
    QCoro::Task<void> playNext(Track track);
    // Appends the tracks one after another: appended ones succeed, those
    // already queued are skipped, failures count as failed. No message: the
    // caller reports the result.
    QCoro::Task<TrackBatchResult> addTracksToQueue(QList<Track> tracks);

    // ---- playlists ----
    // The playlist sheet for one track: a chosen playlist gets the track
    // (added, or already there); the new-playlist entry asks for a name,
    // creates the playlist, adds the track and opens the new playlist.
    QCoro::Task<void> showPlaylistPicker(Track track);
    // The playlist sheet for a selection, without the new-playlist entry:
    // every track goes to the chosen playlist in turn (added = succeeded,
    // already there = skipped, failures = failed). None when the sheet was
    // dismissed or the view has gone; zero counts at once for no tracks. No
    // message: the caller reports the result.
    QCoro::Task<std::optional<TrackBatchResult>> showPlaylistPickerForTracks(QList<Track> tracks);

    // ---- other services ----
    QCoro::Task<void> toggleFavorite(Track track);
    QCoro::Task<void> downloadTrack(Track track);
    // Plays the track (the tracks as a queue) on the chosen XiaoAi speaker
    // and says how that went.
    QCoro::Task<void> pushTrackToXiaoAi(Track track);
    QCoro::Task<void> pushTracksToXiaoAi(QList<Track> tracks);
    // Saves the edited fields (each trimmed; the genres as one text), then
    // reloads the lists. True when saved.
    QCoro::Task<bool> saveMetadata(Track track, QString title, QString artist, QString album, QString genres);
    // Hides the track from the user's library and reloads every list. True
    // when hidden; a refusal shows "隐藏歌曲失败：" with the reason.
    QCoro::Task<bool> hideTrack(Track track);

    // ---- navigation (at once) ----
    void scrapeMetadata(const Track &track);
    void showLyrics(const Track &track);
    void showInformation(const Track &track);
    // Nothing for a blank artist (album).
    void viewArtist(const Track &track);
    void viewAlbum(const Track &track);

    // The routes of the navigation operations (empty: nothing to open).
    static QString artistRoute(const Track &track);
    static QString albumRoute(const Track &track);
    static QString lyricsRoute(const Track &track);
    static QString detailsRoute(const Track &track);
    static QString scrapeRoute(const Track &track);

    // A path segment from data, as encodeURIComponent writes it.
    static QString encodeUriComponent(const QString &value);
    // Where a shuffled play starts: drawn uniformly from the whole list (0
    // to count - 1, every index alike however long the list); 0 for fewer
    // than two. The order of the rest is the player's shuffle.
    static int shuffledStartIndex(int count, QRandomGenerator &random);
    static int shuffledStartIndex(int count);
    // Trimmed ids without blanks, order and repeats kept.
    static QStringList cleanTrackIds(const QStringList &ids);

Q_SIGNALS:
    // Push `path` (its data segments already percent-encoded), with the
    // navigation's extra value (a TrackRouteExtra for the details page).
    void routeRequested(const QString &path, const QVariant &extra = QVariant());
    // Replace the message bar with `text`.
    void messageRequested(const QString &text);
    // Replace the message bar with `text` and a button reading `actionText`
    // that opens `route`; `error` draws it in the error colours. Only sent
    // while something listens: otherwise the workflow shows it itself in
    // the action bar of its view's window (the same for every view), or,
    // with no view in a window, messageRequested(text) carries the text.
    void actionMessageRequested(const QString &text, const QString &actionText, const QString &route, bool error);
    // Show the playlist sheet and answer `request`; it is deleted once answered.
    void playlistPickerRequested(moravine::PlaylistPickerRequest *request);
    // Show the playlist name dialog and answer `request`; it is deleted once answered.
    void playlistNameRequested(moravine::PlaylistNameRequest *request);

private:
    static QCoro::Task<QStringList> _fullLibraryTrackIds(QList<Track> tracks, QString libraryId, QString order,
                                                        QString query, QString sort,
                                                        std::optional<QString> ensureTrackId);
    void _push(const QString &route, const QVariant &extra = QVariant());
    void _message(const QString &text);
};

// The selection bar's actions that every track list shares.
enum class TrackSelectionBatch { queue, playlist, favorites };

// Runs one of them on `tracks` (in that order): append to the queue, the
// playlist sheet, or favourite each. Nothing when the playlist sheet was
// dismissed or the workflow is gone.
QCoro::Task<std::optional<TrackBatchResult>> runTrackSelectionBatch(QPointer<TrackWorkflow> workflow,
                                                                    TrackSelectionBatch batch, QList<Track> tracks);

}  // namespace moravine
