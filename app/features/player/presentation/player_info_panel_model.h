#pragma once
// PlayerInfoPanelModel: what the player's information panel shows for the
// track being played, for QML: the album and artist cards (label-value rows,
// storage and CUE paths, the album and artist routes), up to six
// recommendations from the discovery data and up to eight other tracks of
// the same album (else artist) from the whole library, each of which plays
// with one tap (the list it belongs to becomes the queue). The chosen
// sections come from the preferences. Texts are Chinese only.
//
//   PlayerInfoPanelModel { id: info; trackId: panel.trackId }
//   Repeater { model: info.albumRows }   // [{label, value}]
//   onClicked: info.playRecommendation(index)

#include "features/discover/application/discovery_providers.h"
#include "features/player/presentation/side_panel_watch.h"
#include "library/application/tracks_providers.h"
#include "library/domain/track.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class PlayerController;

class PlayerInfoPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackId READ trackId WRITE setTrackId NOTIFY trackIdChanged)
    // False while the panel is out of view (a page of the narrow player not
    // swiped to): the same-group list, which reads the whole library, waits.
    Q_PROPERTY(bool libraryWanted READ libraryWanted WRITE setLibraryWanted NOTIFY libraryWantedChanged)
    Q_PROPERTY(bool showAlbum READ showAlbum NOTIFY sectionsChanged)
    Q_PROPERTY(bool showArtist READ showArtist NOTIFY sectionsChanged)
    Q_PROPERTY(bool showRecommendations READ showRecommendations NOTIFY sectionsChanged)
    Q_PROPERTY(QVariantList albumRows READ albumRows NOTIFY trackChanged)
    Q_PROPERTY(QVariantList artistRows READ artistRows NOTIFY trackChanged)
    Q_PROPERTY(QString storagePath READ storagePath NOTIFY trackChanged)
    Q_PROPERTY(QString cuePath READ cuePath NOTIFY trackChanged)
    Q_PROPERTY(QString albumRoute READ albumRoute NOTIFY trackChanged)
    Q_PROPERTY(QString artistRoute READ artistRoute NOTIFY trackChanged)
    // "loading" | "error" | "data"
    Q_PROPERTY(QString recommendationStatus READ recommendationStatus NOTIFY recommendationsChanged)
    Q_PROPERTY(QVariantList recommendations READ recommendations NOTIFY recommendationsChanged)
    // "album" | "artist" | "" (nothing to show)
    Q_PROPERTY(QString sameGroupKind READ sameGroupKind NOTIFY sameGroupChanged)
    Q_PROPERTY(QVariantList sameGroup READ sameGroup NOTIFY sameGroupChanged)

public:
    explicit PlayerInfoPanelModel(QObject *parent = nullptr);
    ~PlayerInfoPanelModel() override;

    QString trackId() const { return _trackId; }
    void setTrackId(const QString &trackId);
    bool libraryWanted() const { return _libraryWanted; }
    void setLibraryWanted(bool wanted);
    bool showAlbum() const { return _showAlbum; }
    bool showArtist() const { return _showArtist; }
    bool showRecommendations() const { return _showRecommendations; }
    QVariantList albumRows() const;
    QVariantList artistRows() const;
    QString storagePath() const { return storagePathOf(_track).value_or(QString()); }
    QString cuePath() const { return cuePathOf(_track).value_or(QString()); }
    QString albumRoute() const;
    QString artistRoute() const;
    QString recommendationStatus() const;
    QVariantList recommendations() const;
    QString sameGroupKind() const { return _sameGroup.isEmpty() ? QString() : _sameGroupKind; }
    QVariantList sameGroup() const;

    Q_INVOKABLE void playRecommendation(int index);
    Q_INVOKABLE void playSameGroup(int index);
    // Puts the path on the system clipboard as plain text.
    Q_INVOKABLE void copyPath(const QString &path) const;

    // The value lines of the cards.
    static QString orDash(const std::optional<QString> &text);
    static QString durationLine(const Track &track);
    static QString sizeLine(const Track &track);
    static QString formatLine(const Track &track);
    static std::optional<QString> storagePathOf(const Track &track);
    static std::optional<QString> cuePathOf(const Track &track);
    // Personalised then daily recommendations, without the current track,
    // each id once, at most 6.
    static QList<Track> pickRecommendations(const DiscoveryData &data, const QString &currentId);
    // Same album (else artist) as `current`, in library order, at most 8;
    // `byAlbum` tells which.
    static QList<Track> pickSameGroup(const QList<Track> &library, const Track &current, bool *byAlbum = nullptr);

Q_SIGNALS:
    void libraryWantedChanged();
    void trackIdChanged();
    void sectionsChanged();
    void trackChanged();
    void recommendationsChanged();
    void sameGroupChanged();

private:
    void refreshTrack();
    void refreshSections();
    void refreshRecommendations();
    void refreshSameGroup();
    QVariantMap rowFor(const Track &track, int size) const;
    void play(const Track &track, QList<Track> queue);

    QString _trackId;
    Track _track{QString(), QString()};
    bool _showAlbum = true;
    bool _showArtist = true;
    bool _showRecommendations = true;
    bool _libraryWanted = true;
    SidePanelWatch<TracksAsyncValue<DiscoveryData>> _discovery;
    SidePanelWatch<TracksAsyncValue<TrackList>> _library;
    QList<Track> _recommendations;
    QList<Track> _sameGroup;
    QString _sameGroupKind;
    std::shared_ptr<PlayerController> _player;
    QMetaObject::Connection _playerConnection;
    QMetaObject::Connection _preferencesConnection;
    ProviderSubscription _configSubscription;
    QString _baseUrl;
};

}  // namespace moravine
