#pragma once
// The cover the player screens show for a track, one rule for all of them
// (the player page, the mini player disc and bar, the artwork flight):
// the cover file this computer keeps for the track first (a download's or
// a played track's, or for a local file the picture beside it: it shows
// without the server), then the track's own cover, else the server's.
//
//   KeptCover kept;
//   connect(&kept, &KeptCover::found, this, &Model::refresh);
//   kept.follow(track.id);                               // looks it up once per track
//   playerCoverUrl(track, kept.url(), baseUrl);

#include "library/domain/track.h"

#include <QObject>
#include <QString>

namespace moravine {

// The cover file kept for the track followed, looked up off the GUI thread.
class KeptCover : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts the lookup for `trackId` unless it is the track followed.
    void follow(const QString &trackId);
    // The kept file's URL; empty while it is looked up and when there is none.
    QString url() const { return _url; }

Q_SIGNALS:
    // The followed track's kept cover was found (url() holds it).
    void found();

private:
    QString _trackId, _url;
};

// The kept cover, else the track's own artwork URL, else the server's
// artwork address of the track at `baseUrl`.
QString playerCoverUrl(const Track &track, const QString &keptUrl, const QString &baseUrl);

}  // namespace moravine
