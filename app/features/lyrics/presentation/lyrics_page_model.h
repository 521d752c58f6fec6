#pragma once
// LyricsPageModel: the state of the full-screen lyrics page, for QML.
//
//   LyricsPageModel { id: page; routeTrackId: "trk-1"; followCurrentTrack: true }
//   // page.shownTrackId, page.lyricsStatus ("loading" | "data" | "error"),
//   // page.displayText, page.hasTimestamps, page.offsetLabel, ...
//
// With followCurrentTrack the page shows the playing track (the route's
// track while nothing plays). The offset steps by half a second through the
// track's LyricsOffsetController. While the page model exists it keeps the
// display awake when the preference lyricsScreenKeepAwake asks; it lets go
// when the preference turns off and when the page goes.

#include "features/lyrics/presentation/lyrics_sources.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class LyricsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString routeTrackId READ routeTrackId WRITE setRouteTrackId NOTIFY routeTrackIdChanged)
    Q_PROPERTY(bool followCurrentTrack READ followCurrentTrack WRITE setFollowCurrentTrack NOTIFY followCurrentTrackChanged)
    Q_PROPERTY(QString shownTrackId READ shownTrackId NOTIFY shownTrackIdChanged)
    Q_PROPERTY(QString lyricsStatus READ lyricsStatus NOTIFY lyricsChanged)
    Q_PROPERTY(QString content READ content NOTIFY lyricsChanged)
    Q_PROPERTY(QString displayText READ displayText NOTIFY lyricsChanged)
    Q_PROPERTY(bool hasTimestamps READ hasTimestamps NOTIFY lyricsChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY lyricsChanged)
    Q_PROPERTY(int reloadCount READ reloadCount NOTIFY reloadCountChanged)
    Q_PROPERTY(bool offsetLoaded READ offsetLoaded NOTIFY offsetChanged)
    Q_PROPERTY(int offsetMs READ offsetMs NOTIFY offsetChanged)
    Q_PROPERTY(QString offsetLabel READ offsetLabel NOTIFY offsetChanged)
    Q_PROPERTY(int textAlign READ textAlign NOTIFY textAlignChanged)
    Q_PROPERTY(bool keepingAwake READ keepingAwake NOTIFY keepingAwakeChanged)

public:
    explicit LyricsPageModel(QObject *parent = nullptr);
    ~LyricsPageModel() override;

    QString routeTrackId() const { return _routeTrackId; }
    void setRouteTrackId(const QString &id);
    bool followCurrentTrack() const { return _follow; }
    void setFollowCurrentTrack(bool follow);
    QString shownTrackId() const { return _source->trackId(); }

    QString lyricsStatus() const;
    QString content() const { return _source->content(); }
    QString displayText() const { return _displayText; }
    bool hasTimestamps() const { return _hasTimestamps; }
    QString errorText() const { return _source->errorText(); }
    int reloadCount() const { return _reloadCount; }
    bool offsetLoaded() const { return _source->offsetLoaded(); }
    int offsetMs() const { return int(_source->offset().count()); }
    QString offsetLabel() const { return offsetLabelFor(_source->offset()); }
    int textAlign() const { return _textAlign; }
    bool keepingAwake() const { return _wakeLock->isEnabled(); }

    // "+1.5 s · lyrics earlier", "0.0 s · in sync", ... in the active language.
    static QString offsetLabelFor(std::chrono::milliseconds offset);

    Q_INVOKABLE void decreaseOffset();
    Q_INVOKABLE void increaseOffset();
    // Header of the online search for the shown track.
    Q_INVOKABLE QString searchTitle() const;
    Q_INVOKABLE QString searchArtist() const;
    // After lyrics were applied or removed online: a fresh body, the lyrics
    // read again.
    Q_INVOKABLE void lyricsChangedOnline();

Q_SIGNALS:
    void routeTrackIdChanged();
    void followCurrentTrackChanged();
    void shownTrackIdChanged();
    void lyricsChanged();
    void reloadCountChanged();
    void offsetChanged();
    void textAlignChanged();
    void keepingAwakeChanged();

private:
    void _syncShownTrack();
    void _reparse();
    void _readPreferences();

    QString _routeTrackId;
    bool _follow = false;
    TrackLyricsSource *_source;
    PlayerFollower *_player;
    ScreenWakeLock *_wakeLock;
    QString _displayText;
    bool _hasTimestamps = false;
    int _reloadCount = 0;
    int _textAlign = Qt::AlignLeft;
    ProviderSubscription _keepAwakeSubscription;
    ProviderSubscription _alignSubscription;
};

}  // namespace moravine
