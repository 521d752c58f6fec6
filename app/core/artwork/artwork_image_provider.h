#pragma once
// How QML shows server artwork: through the image provider "artwork", so
// that every image goes through the artwork cache and no view downloads
// artwork itself.
//
//   Image { source: ArtworkImages.source(track.artworkUrl, track.id, 256) }
//
// The image id carries the request (URL with token, source key, size and
// receive limit). A resolved request stays known for five minutes after its
// last use, so that views coming back find it at once. Files are decoded
// on a worker thread, scaled down to the size the view asked for, else to
// the request's pixel size. A request for a file URL (a download's cover)
// decodes that file the same way, without the cache. A source made rounded
// (ArtworkImages.rounded) is cropped to a centred square and its corners cut
// to a radius of that fraction of its side, with smoothed edges, on the same
// worker: the view draws it as a plain picture, with nothing to clip.

#include "core/artwork/artwork_cache_request.h"

#include <QBasicTimer>
#include <QHash>
#include <QObject>
#include <QUrl>
#include <QQuickAsyncImageProvider>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class ArtworkImageProvider : public QQuickAsyncImageProvider {
public:
    static constexpr const char *providerName = "artwork";

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;
};

// The image id of a request, and back. Ids use only URL-safe characters.
QString artworkImageId(const ArtworkCacheRequest &request);
std::optional<ArtworkCacheRequest> artworkRequestFromImageId(const QString &id);
// The corner radius of a rounded image id, as a fraction of the side (0 to
// 0.5); 0 for a square one.
double artworkCornerFromImageId(const QString &id);
// The picture cropped to a centred square with its corners cut to a radius
// of `corner` times its side (0 to 0.5), outside them transparent.
QImage roundedSquare(const QImage &image, double corner);

// The shape a rounded image id asks for: a centred crop to `aspect` (width
// over height; 0 for a square) with the `corners` (a mask of ArtworkCorner)
// cut to a radius of `corner` times the crop's width.
enum ArtworkCorner { topLeftCorner = 1, topRightCorner = 2, bottomRightCorner = 4, bottomLeftCorner = 8, allCorners = 15 };
struct ArtworkShape {
    double corner = 0;
    double aspect = 0;
    int corners = allCorners;
};
ArtworkShape artworkShapeFromImageId(const QString &id);
QImage roundedShape(const QImage &image, const ArtworkShape &shape);

// Keeps resolved requests alive for `linger` after their last use. One
// timer serves all lingering requests (due at the first of their ends), not
// one each: a screen of covers would otherwise keep hundreds of timers in
// the thread's timer list, which every timer started again (the window's
// frame and animation timers, at every frame) is sorted into.
class ArtworkImageLeases : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultLinger{300 * 1000};

    static ArtworkImageLeases &instance();

    std::chrono::milliseconds linger() const { return _linger; }
    void setLinger(std::chrono::milliseconds linger) { _linger = linger; }

    // Resolves `request` (sharing the resolution of equal requests) and calls
    // `done` on this thread with the file URL, or nothing on failure.
    void resolve(const ArtworkCacheRequest &request, std::function<void(std::optional<QUrl>)> done);
    // Whether the last resolution of a held request came back without a
    // file (the server has no artwork for it), as opposed to a file, a
    // failed lookup or one not done yet.
    bool foundNoArtwork(const ArtworkCacheRequest &request) const;

    // How many requests are held right now (in use or lingering).
    int held() const;
    // Drops every lingering request at once (tests, shutdown).
    void releaseAll();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    struct Lease;
    void settle(const ArtworkCacheRequest &request);
    // Due at the first end of a lingering request, or stopped when none
    // lingers.
    void armSweep();
    // The sweep due by `end` at the latest.
    void armSweepBy(std::chrono::steady_clock::time_point end);
    QHash<ArtworkCacheRequest, std::shared_ptr<Lease>> _leases;
    std::chrono::milliseconds _linger = defaultLinger;
    QBasicTimer _sweep;
    std::chrono::steady_clock::time_point _sweepAt;
};

// For QML: builds image sources of the "artwork" provider.
class ArtworkImages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // "image://artwork/<id>" for the URL (with its token), the source key
    // and the pixel size; an empty URL gives an empty source.
    Q_INVOKABLE QString source(const QString &url, const QString &sourceKey, int size,
                               int receiveTimeoutMs = 0) const;
    // The same picture as a centred square with rounded corners, the radius
    // `corner` times the side (clamped to 0 to 0.5). Any source that is not
    // of this provider comes back as it is.
    Q_INVOKABLE QString rounded(const QString &source, double corner) const;
    // The same picture cropped (centred) to `aspect`, width over height,
    // keeping its proportions, with only the `corners` (1 top left, 2 top
    // right, 4 bottom right, 8 bottom left, added up) rounded to a radius
    // of `corner` times its width (clamped to 0 to 0.5).
    Q_INVOKABLE QString roundedFrame(const QString &source, double aspect, double corner, int corners) const;
    // For an image of this provider that reported an error: true when the
    // lookup ended without a file (nothing to show yet), false when it
    // failed or the file did not decode. False for any other source.
    Q_INVOKABLE bool noArtwork(const QString &source) const;
};

}  // namespace moravine
