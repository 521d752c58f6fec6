#pragma once
// NowPlayingLyricsModel: the lyrics of one track for the lyric views of the
// player page. `bodyKey` names the pair (track id, lyrics content): a view
// rebuilds its body when it changes (another track, lyrics applied online),
// and keeps it when only the offset changes.
//
//   NowPlayingLyricsModel { id: lyrics; trackId: Player.trackId }
//   // lyrics.status: "loading" | "data" | "error"; lyrics.content; lyrics.bodyKey

#include "features/lyrics/presentation/lyrics_sources.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class NowPlayingLyricsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackId READ trackId WRITE setTrackId NOTIFY trackIdChanged)
    Q_PROPERTY(QString status READ status NOTIFY lyricsChanged)
    Q_PROPERTY(QString content READ content NOTIFY lyricsChanged)
    Q_PROPERTY(QString bodyKey READ bodyKey NOTIFY lyricsChanged)

public:
    explicit NowPlayingLyricsModel(QObject *parent = nullptr);

    QString trackId() const { return _source->trackId(); }
    void setTrackId(const QString &trackId);
    QString status() const;
    QString content() const { return _source->content(); }
    QString bodyKey() const;

Q_SIGNALS:
    void trackIdChanged();
    void lyricsChanged();

private:
    TrackLyricsSource *_source;
};

// Maps the in-app text alignment to a layout alignment: left (and
// justify) to the start, right to the end, centre to the centre.
class LyricsLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static int crossAxisFor(int textAlign);
    // The in-app lyric colour as drawn: an opaque pure white becomes the
    // theme's on-surface colour in the light theme.
    Q_INVOKABLE static QColor lyricColorFor(const QColor &preference, bool lightTheme, const QColor &onSurface);
};

}  // namespace moravine
