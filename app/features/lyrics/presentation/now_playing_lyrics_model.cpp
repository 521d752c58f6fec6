/*
 * Presents the lyrics of one track through a TrackLyricsSource, with a key that identifies the
 * loaded text, and adds two helpers that settle alignment and colour.
 */
#include "features/lyrics/presentation/now_playing_lyrics_model.h"

#include <QCryptographicHash>

namespace moravine {

NowPlayingLyricsModel::NowPlayingLyricsModel(QObject *parent) : QObject(parent), _source(new TrackLyricsSource(this)) {
    connect(_source, &TrackLyricsSource::lyricsChanged, this, &NowPlayingLyricsModel::lyricsChanged);
}

void NowPlayingLyricsModel::setTrackId(const QString &trackId) {
    if (trackId == _source->trackId()) return;
    _source->setTrackId(trackId);
    Q_EMIT trackIdChanged();
    Q_EMIT lyricsChanged();
}

QString NowPlayingLyricsModel::status() const {
    return _source->statusName();
}

QString NowPlayingLyricsModel::bodyKey() const {
    if (_source->status() != TrackLyricsSource::Status::data) return {};
    // The first 16 hex digits of the hash, 8 bytes, stand for the text, so the key changes with
    // the track or its content.
    const QByteArray digest =
        QCryptographicHash::hash(_source->content().toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return _source->trackId() + QLatin1Char('|') + QString::fromLatin1(digest);
}

int LyricsLayout::crossAxisFor(int textAlign) {
    // Vertical flags are masked off, so AlignRight with AlignVCenter gives AlignRight. Whatever is
    // neither right nor centred, justified text included, becomes left.
    const int h = textAlign & Qt::AlignHorizontal_Mask;
    if (h & (Qt::AlignRight)) return Qt::AlignRight;
    if (h & Qt::AlignHCenter) return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

QColor LyricsLayout::lyricColorFor(const QColor &preference, bool lightTheme, const QColor &onSurface) {
    // Only fully opaque white is replaced on a light theme; white with alpha 254 stays as chosen.
    if (lightTheme && preference.rgba() == 0xFFFFFFFFu) return onSurface;
    return preference;
}

}  // namespace moravine
