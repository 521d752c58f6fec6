#pragma once
// PlayerPageModel: what the full player page (route /player) reads and does,
// for QML. One per page; it follows the music player, the player
// preferences, the favourites and playlists and the current library.
//
//   PlayerPageModel { id: page }
//   page.layoutFor(width, height)       // "driving", "desktop", "landscape", "portrait"
//   page.seek(90000)                     // milliseconds
//   page.playCollection(ids, "favorites")
//
// Groups with their own change signals: track (identity, artwork, favourite),
// playback (the playback state but the position), position (position and
// buffer, every position report), position text (once a second) and
// preferences. A group's signal fires only when one of its values differs,
// and its texts are built only when their inputs change: a position report
// touches the position group alone. Actions are calls on the player controller, the collections
// controller and the preferences controller; their failures are logged and
// never reach the view, except a collection that fails to play, which keeps
// the sheet open (collectionPlayFailed).

#include "core/providers/provider_container.h"
#include "features/collections/domain/collections_model.h"
#include "features/player/application/player_controller.h"
#include "features/player/presentation/player_cover.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace moravine {

class PlayerPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // track
    Q_PROPERTY(bool hasTrack READ hasTrack NOTIFY trackChanged)
    Q_PROPERTY(QString trackId READ trackId NOTIFY trackChanged)
    Q_PROPERTY(QString title READ title NOTIFY trackChanged)
    Q_PROPERTY(QString artist READ artist NOTIFY trackChanged)
    Q_PROPERTY(QString identityLine READ identityLine NOTIFY trackChanged)
    Q_PROPERTY(QString headingLine READ headingLine NOTIFY trackChanged)
    Q_PROPERTY(QString artworkUrl READ artworkUrl NOTIFY trackChanged)
    Q_PROPERTY(QString trackExtension READ trackExtension NOTIFY trackChanged)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY trackChanged)
    Q_PROPERTY(QString detailsRoute READ detailsRoute NOTIFY trackChanged)
    Q_PROPERTY(QString lyricsRoute READ lyricsRoute NOTIFY trackChanged)
    // playback
    Q_PROPERTY(bool playing READ playing NOTIFY playbackChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY playbackChanged)
    Q_PROPERTY(bool seekable READ seekable NOTIFY playbackChanged)
    Q_PROPERTY(double positionMs READ positionMs NOTIFY positionChanged)
    Q_PROPERTY(double durationMs READ durationMs NOTIFY playbackChanged)
    Q_PROPERTY(double bufferMs READ bufferMs NOTIFY positionChanged)
    Q_PROPERTY(bool canSkipPrevious READ canSkipPrevious NOTIFY playbackChanged)
    Q_PROPERTY(bool canSkipNext READ canSkipNext NOTIFY playbackChanged)
    Q_PROPERTY(QString playbackMode READ playbackMode NOTIFY playbackChanged)
    Q_PROPERTY(QString modeLabel READ modeLabel NOTIFY playbackChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY playbackChanged)
    Q_PROPERTY(QString formatLabel READ formatLabel NOTIFY playbackChanged)
    Q_PROPERTY(QString deliveryLabel READ deliveryLabel NOTIFY playbackChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionTextChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY playbackChanged)
    Q_PROPERTY(int seekCount READ seekCount NOTIFY playbackChanged)
    // preferences
    Q_PROPERTY(bool drivingMode READ drivingMode NOTIFY preferencesChanged)
    Q_PROPERTY(QString layoutStyle READ layoutStyle NOTIFY preferencesChanged)
    Q_PROPERTY(bool carded READ carded NOTIFY preferencesChanged)
    Q_PROPERTY(bool vinyl READ vinyl NOTIFY preferencesChanged)
    Q_PROPERTY(QString sidePanel READ sidePanel NOTIFY preferencesChanged)
    Q_PROPERTY(QString secondScreen READ secondScreen NOTIFY preferencesChanged)
    Q_PROPERTY(bool showInfoChips READ showInfoChips NOTIFY preferencesChanged)
    Q_PROPERTY(QColor lyricColor READ lyricColor NOTIFY preferencesChanged)
    Q_PROPERTY(bool desktopLyricsEnabled READ desktopLyricsEnabled NOTIFY preferencesChanged)
    // collections
    Q_PROPERTY(QStringList favoriteIds READ favoriteIds NOTIFY collectionsChanged)
    Q_PROPERTY(int resolvedFavoriteCount READ resolvedFavoriteCount NOTIFY collectionsChanged)
    Q_PROPERTY(QVariantList playlists READ playlists NOTIFY collectionsChanged)
    // Whether a view needs the library's track list (the collections sheet,
    // while it is open): only then is the whole list loaded and followed.
    Q_PROPERTY(bool libraryWanted READ libraryWanted WRITE setLibraryWanted NOTIFY libraryWantedChanged)
    // Whether the position's views follow it (the page is shown): while
    // false, position reports change neither positionMs, bufferMs nor
    // positionText for the views, so that the slider and the times of a
    // page hidden under another repaint nothing; they catch up when it
    // turns true again.
    Q_PROPERTY(bool followsPosition READ followsPosition WRITE setFollowsPosition NOTIFY followsPositionChanged)

public:
    explicit PlayerPageModel(QObject *parent = nullptr);
    ~PlayerPageModel() override;

    bool libraryWanted() const { return _libraryWanted; }
    void setLibraryWanted(bool wanted);
    bool followsPosition() const { return _followsPosition; }
    void setFollowsPosition(bool follows);

    bool hasTrack() const { return _track.has_value(); }
    QString trackId() const { return _track ? _track->id : QString(); }
    QString title() const { return _title; }
    QString artist() const { return _artist; }
    QString identityLine() const { return _identityLine; }
    QString headingLine() const { return _headingLine; }
    QString artworkUrl() const { return _artworkUrl; }
    QString trackExtension() const { return _track ? _track->extension.value_or(QString()) : QString(); }
    bool isFavorite() const;
    QString detailsRoute() const;
    // The current track as the details route's extra (shown before the
    // details page's own fetch returns); null without a track.
    Q_INVOKABLE QVariant detailsExtra() const;
    QString lyricsRoute() const;

    bool playing() const;
    bool busy() const;
    // A cast session takes seeks only where its target does.
    bool seekable() const {
        return _state.duration.count() > 0 && !busy() && (!_player || _player->transportCanSeek());
    }
    double positionMs() const { return double(_shownPosition); }
    double durationMs() const { return double(_state.duration.count()); }
    double bufferMs() const { return double(_shownBuffer); }
    bool canSkipPrevious() const { return _player ? _player->transportCanSkipPrevious() : _state.canSkipPrevious(); }
    bool canSkipNext() const { return _player ? _player->transportCanSkipNext() : _state.canSkipNext(); }
    QString playbackMode() const;
    QString modeLabel() const;
    QString errorMessage() const { return _state.errorMessage.value_or(QString()); }
    QString formatLabel() const;
    QString deliveryLabel() const;
    QString positionText() const { return _positionText; }
    QString durationText() const;
    int seekCount() const { return _seekCount; }

    bool drivingMode() const { return _drivingMode; }
    QString layoutStyle() const { return _layoutStyle; }
    bool carded() const { return _layoutStyle == QLatin1String("glass") || _layoutStyle == QLatin1String("vinylCard"); }
    bool vinyl() const {
        return _layoutStyle == QLatin1String("vinylCard") || _layoutStyle == QLatin1String("vinylBorderless");
    }
    QString sidePanel() const { return _sidePanel; }
    QString secondScreen() const { return _secondScreen; }
    bool showInfoChips() const { return _showInfoChips; }
    QColor lyricColor() const { return _lyricColor; }
    bool desktopLyricsEnabled() const { return _desktopLyricsEnabled; }

    QStringList favoriteIds() const { return _favoriteIds; }
    int resolvedFavoriteCount() const;
    QVariantList playlists() const;

    // ---- pure rules, for the views ----
    Q_INVOKABLE QString layoutFor(double width, double height) const;
    Q_INVOKABLE static QString formatBytes(double bytes);
    Q_INVOKABLE static QString formatTime(double ms);
    Q_INVOKABLE static double swipeDistanceThreshold(double pageWidth);
    Q_INVOKABLE static int swipeTarget(int startPage, double dx, double velocity, double pageWidth);
    Q_INVOKABLE static double dismissDistance(double screenHeight);
    Q_INVOKABLE static double dragDismissProgress(double distance, double screenHeight);
    Q_INVOKABLE static double scrollDismissProgress(double pull, double screenHeight);
    Q_INVOKABLE static bool dragDismissCloses(double velocity, double distance, double progress, double screenHeight);
    Q_INVOKABLE static double dismissEase(double progress);
    Q_INVOKABLE static double dismissTail(double progress);
    Q_INVOKABLE static double desktopArtworkSide(double width, double height);
    Q_INVOKABLE QString artworkRequestUrl(const QString &url, int pixelSize) const;
    Q_INVOKABLE static bool isFileUrl(const QString &url);
    Q_INVOKABLE static QColor artworkAccent(const QString &trackId);
    Q_INVOKABLE static QString artworkInitial(const QString &title);

    // ---- actions ----
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void seek(double ms);
    Q_INVOKABLE void cycleMode();
    Q_INVOKABLE void toggleFavorite();
    Q_INVOKABLE void toggleDesktopLyrics();
    Q_INVOKABLE void setSidePanel(const QString &panel);
    // Replaces the queue with these ids and starts the first; `done` or
    // `failed` follows. Ids unknown to the library go without metadata.
    // Returns the request's number (0: nothing to play), which the outcome
    // signal carries, so that only the sheet that asked acts on it.
    Q_INVOKABLE int playCollection(const QStringList &ids);
    // A message from a control on the page (the download button's), for the
    // page's message bar: sent on as messageRequested.
    Q_INVOKABLE void showMessage(const QString &text) { Q_EMIT messageRequested(text); }

    // The running operations (tests wait for them).
    int pendingOperations() const { return _pending; }

Q_SIGNALS:
    void trackChanged();
    void playbackChanged();
    void positionChanged();
    void positionTextChanged();
    void preferencesChanged();
    void collectionsChanged();
    void libraryWantedChanged();
    void followsPositionChanged();
    void collectionPlayed(int request);
    void collectionPlayFailed(int request);
    void messageRequested(const QString &text);

private:
    // What the playback group shows, but its texts (those follow from these).
    struct PlaybackFacts {
        PlaybackStatus status = PlaybackStatus::idle;
        bool isBuffering = false;
        qint64 duration = 0;
        bool canSkipPrevious = false, canSkipNext = false;
        PlaybackMode mode = PlaybackMode::repeatAll;
        std::optional<QString> errorMessage, audioFormat;
        bool isTranscoding = false;
        int seekCount = 0;
        bool castPlaying = false, castSeekable = false;
        bool operator==(const PlaybackFacts &) const = default;
    };
    // What the track group's texts are made of.
    struct TrackFacts {
        bool hasTrack = false;
        QString id, title;
        std::optional<QString> artist, album, artworkUrl, extension, parentPath;
        std::optional<qint64> sizeBytes, cueOffsetMs, cueDurationMs;
        bool operator==(const TrackFacts &) const = default;
    };
    static PlaybackFacts playbackFactsOf(const PlaybackState &state, int seekCount);
    static TrackFacts trackFactsOf(const std::optional<Track> &track);

    void attach(std::shared_ptr<PlayerController> player);
    void refreshPlayback();
    // Tells the views of the position, while they follow it.
    void publishPosition();
    // `force`: rebuild the texts even when the track did not change (the language did).
    void refreshTrack(bool force = false);
    void refreshPreferences();
    void refreshCollections();
    QString activeBaseUrl() const;
    void run(const char *action, std::function<QCoro::Task<void>()> operation);
    static QCoro::Task<void> runGuarded(QPointer<PlayerPageModel> self, QString action,
                                        std::function<QCoro::Task<void>()> operation);
    static QCoro::Task<void> playCollectionGuarded(QPointer<PlayerPageModel> self,
                                                   std::shared_ptr<PlayerController> player, QStringList ids,
                                                   QList<Track> known, int request);

    std::shared_ptr<PlayerController> _player;
    int _collectionRequests = 0;
    QMetaObject::Connection _stateConnection;
    std::vector<ProviderSubscription> _subscriptions;
    PlaybackState _state;
    std::optional<PlaybackFacts> _playbackFacts;
    std::optional<TrackFacts> _trackFacts;
    QString _positionText = QStringLiteral("0:00");
    qint64 _positionSecond = 0;
    // The position and buffer the views were last told of.
    qint64 _shownPosition = 0;
    qint64 _shownBuffer = 0;
    bool _followsPosition = true;
    std::optional<Track> _track;
    QString _title, _artist, _identityLine, _headingLine, _artworkUrl;
    // The cover file kept for the track, looked up once per track.
    KeptCover _keptCover;
    int _seekCount = 0;

    bool _drivingMode = false;
    QString _layoutStyle = QStringLiteral("glass");
    QString _sidePanel = QStringLiteral("lyrics");
    QString _secondScreen = QStringLiteral("lyrics");
    bool _showInfoChips = true;
    QColor _lyricColor = Qt::white;
    bool _desktopLyricsEnabled = false;

    QStringList _favoriteIds;
    QList<Playlist> _playlists;
    QHash<QString, Track> _libraryTracks;
    bool _libraryWanted = false;
    ProviderSubscription _librarySubscription;
    int _pending = 0;
};

}  // namespace moravine

namespace moravine {

// PlayerArtwork: the rules of the player's covers, for QML.
//
//   PlayerArtwork.requestUrl(url, 1024)   // what to ask the artwork cache for
//   PlayerArtwork.accent(trackId)         // the fallback's colour
class PlayerArtworkRules : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PlayerArtwork)
    QML_SINGLETON
public:
    using QObject::QObject;
    // The media token goes only to the active server endpoint.
    Q_INVOKABLE QString requestUrl(const QString &url, int pixelSize) const;
    Q_INVOKABLE bool isFileUrl(const QString &url) const { return PlayerPageModel::isFileUrl(url); }
    Q_INVOKABLE QColor accent(const QString &trackId) const { return PlayerPageModel::artworkAccent(trackId); }
    Q_INVOKABLE QString initial(const QString &title) const { return PlayerPageModel::artworkInitial(title); }
    Q_INVOKABLE QString formatTime(double ms) const { return PlayerPageModel::formatTime(ms); }
    Q_INVOKABLE double dismissEase(double progress) const { return PlayerPageModel::dismissEase(progress); }
    Q_INVOKABLE double dismissTail(double progress) const { return PlayerPageModel::dismissTail(progress); }
};

}  // namespace moravine
