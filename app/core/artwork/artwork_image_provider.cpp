#include "core/artwork/artwork_image_provider.h"

#include "core/artwork/artwork_providers.h"
#include "core/providers/provider_container.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace moravine {

// ---- ids --------------------------------------------------------------------------

namespace {

QString providerPrefix() {
    return QStringLiteral("image://%1/").arg(QLatin1String(ArtworkImageProvider::providerName));
}

std::optional<QJsonObject> imageIdJson(const QString &id) {
    const auto decoded = QByteArray::fromBase64Encoding(
        id.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded);
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

}  // namespace

QString artworkImageId(const ArtworkCacheRequest &request) {
    QJsonObject json{{QStringLiteral("url"), request.url},
                     {QStringLiteral("source"), request.source},
                     {QStringLiteral("size"), request.size}};
    if (request.receiveTimeout) json.insert(QStringLiteral("receiveTimeoutMs"), qint64(request.receiveTimeout->count()));
    return QString::fromLatin1(QJsonDocument(json).toJson(QJsonDocument::Compact).toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<ArtworkCacheRequest> artworkRequestFromImageId(const QString &id) {
    const auto parsed = imageIdJson(id);
    if (!parsed) return std::nullopt;
    const QJsonObject &json = *parsed;
    if (!json.value(QLatin1String("url")).isString() || !json.value(QLatin1String("source")).isString() ||
        !json.value(QLatin1String("size")).isDouble())
        return std::nullopt;
    ArtworkCacheRequest request;
    request.url = json.value(QLatin1String("url")).toString();
    request.source = json.value(QLatin1String("source")).toString();
    request.size = json.value(QLatin1String("size")).toInt();
    const QJsonValue limit = json.value(QLatin1String("receiveTimeoutMs"));
    if (limit.isDouble() && limit.toDouble() > 0)
        request.receiveTimeout = std::chrono::milliseconds(qint64(limit.toDouble()));
    return request;
}

double artworkCornerFromImageId(const QString &id) {
    const auto json = imageIdJson(id);
    if (!json) return 0;
    const double corner = json->value(QLatin1String("corner")).toDouble();
    return corner > 0 ? std::min(corner, 0.5) : 0;
}

QImage roundedSquare(const QImage &image, double corner) {
    if (image.isNull()) return image;
    const int side = std::min(image.width(), image.height());
    const QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(square));
    const qreal radius = std::clamp(corner, 0.0, 0.5) * side;
    painter.drawRoundedRect(QRectF(0, 0, side, side), radius, radius);
    return out;
}

ArtworkShape artworkShapeFromImageId(const QString &id) {
    ArtworkShape shape;
    const auto json = imageIdJson(id);
    if (!json) return shape;
    const double corner = json->value(QLatin1String("corner")).toDouble();
    shape.corner = corner > 0 ? std::min(corner, 0.5) : 0;
    const double aspect = json->value(QLatin1String("aspect")).toDouble();
    if (aspect > 0 && std::isfinite(aspect)) shape.aspect = std::clamp(aspect, 0.1, 10.0);
    const QJsonValue corners = json->value(QLatin1String("corners"));
    if (corners.isDouble()) shape.corners = corners.toInt() & allCorners;
    return shape;
}

QImage roundedShape(const QImage &image, const ArtworkShape &shape) {
    if (image.isNull()) return image;
    if (!(shape.aspect > 0) && shape.corners == allCorners) return roundedSquare(image, shape.corner);
    const double aspect = shape.aspect > 0 ? shape.aspect : 1.0;
    int width = image.width();
    int height = int(std::lround(width / aspect));
    if (height > image.height()) {
        height = image.height();
        width = std::max(1, int(std::lround(height * aspect)));
    }
    height = std::max(1, height);
    const QImage cropped = image.copy((image.width() - width) / 2, (image.height() - height) / 2, width, height);
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(cropped));
    const qreal radius = std::min<qreal>(std::clamp(shape.corner, 0.0, 0.5) * width, std::min(width, height) / 2.0);
    const QRectF box(0, 0, width, height);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    // The corners left square are filled back in.
    const qreal r = radius;
    if (!(shape.corners & topLeftCorner)) path.addRect(QRectF(0, 0, r, r));
    if (!(shape.corners & topRightCorner)) path.addRect(QRectF(width - r, 0, r, r));
    if (!(shape.corners & bottomRightCorner)) path.addRect(QRectF(width - r, height - r, r, r));
    if (!(shape.corners & bottomLeftCorner)) path.addRect(QRectF(0, height - r, r, r));
    path.setFillRule(Qt::WindingFill);
    painter.drawPath(path.simplified());
    return out;
}

QString ArtworkImages::roundedFrame(const QString &source, double aspect, double corner, int corners) const {
    const QString prefix = providerPrefix();
    if (!source.startsWith(prefix) || !(aspect > 0) || !std::isfinite(aspect)) return source;
    auto json = imageIdJson(source.mid(prefix.size()));
    if (!json) return source;
    // Rounded to three decimals: neighbouring sizes share one id.
    json->insert(QStringLiteral("aspect"), std::round(std::clamp(aspect, 0.1, 10.0) * 1000) / 1000);
    json->insert(QStringLiteral("corner"), corner > 0 ? std::round(std::min(corner, 0.5) * 1000) / 1000 : 0.0);
    json->insert(QStringLiteral("corners"), corners & allCorners);
    return prefix + QString::fromLatin1(QJsonDocument(*json).toJson(QJsonDocument::Compact).toBase64(
                        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString ArtworkImages::rounded(const QString &source, double corner) const {
    const QString prefix = providerPrefix();
    if (!source.startsWith(prefix) || !(corner > 0)) return source;
    auto json = imageIdJson(source.mid(prefix.size()));
    if (!json) return source;
    // Two decimals: the same shape at every size shares one id.
    json->insert(QStringLiteral("corner"), std::round(std::min(corner, 0.5) * 100) / 100);
    return prefix + QString::fromLatin1(QJsonDocument(*json).toJson(QJsonDocument::Compact).toBase64(
                        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString ArtworkImages::source(const QString &url, const QString &sourceKey, int size, int receiveTimeoutMs) const {
    if (url.isEmpty() && !sourceKey.startsWith(QLatin1String("local:"))) return {};
    ArtworkCacheRequest request{url, sourceKey, size, std::nullopt};
    if (receiveTimeoutMs > 0) request.receiveTimeout = std::chrono::milliseconds(receiveTimeoutMs);
    return providerPrefix() + artworkImageId(request);
}

// ---- leases -------------------------------------------------------------------------

struct ArtworkImageLeases::Lease {
    enum class Outcome { pending, file, none, failed };
    Outcome outcome = Outcome::pending;
    ProviderSubscription subscription;
    std::vector<std::function<void(std::optional<QUrl>)>> waiting;
    // When the lingering request goes (none: in use).
    std::optional<std::chrono::steady_clock::time_point> ends;
};

ArtworkImageLeases &ArtworkImageLeases::instance() {
    static auto *leases = new ArtworkImageLeases;
    return *leases;
}

int ArtworkImageLeases::held() const { return int(_leases.size()); }

bool ArtworkImageLeases::foundNoArtwork(const ArtworkCacheRequest &request) const {
    const auto lease = _leases.value(request);
    return lease && lease->outcome == Lease::Outcome::none;
}

bool ArtworkImages::noArtwork(const QString &source) const {
    const QString prefix = providerPrefix();
    if (!source.startsWith(prefix)) return false;
    const auto request = artworkRequestFromImageId(source.mid(prefix.size()));
    return request && ArtworkImageLeases::instance().foundNoArtwork(*request);
}

void ArtworkImageLeases::releaseAll() {
    _sweep.stop();
    _leases.clear();
}

void ArtworkImageLeases::armSweep() {
    std::optional<std::chrono::steady_clock::time_point> first;
    for (const auto &lease : std::as_const(_leases))
        if (lease->ends && (!first || *lease->ends < *first)) first = lease->ends;
    if (!first) {
        _sweep.stop();
        return;
    }
    armSweepBy(*first);
}

void ArtworkImageLeases::armSweepBy(std::chrono::steady_clock::time_point end) {
    if (_sweep.isActive() && _sweepAt <= end) return;
    _sweepAt = end;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    _sweep.start(int(std::max<qint64>(0, wait.count())), Qt::CoarseTimer, this);
}

void ArtworkImageLeases::timerEvent(QTimerEvent *event) {
    if (event->timerId() != _sweep.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    _sweep.stop();
    const auto now = std::chrono::steady_clock::now();
    QList<ArtworkCacheRequest> ended;
    for (auto it = _leases.cbegin(); it != _leases.cend(); ++it)
        if (it.value()->ends && *it.value()->ends <= now) ended.append(it.key());
    // A lease's subscription may let its provider go as it ends, which can
    // tell others: each is taken out of the table before it ends.
    for (const ArtworkCacheRequest &request : std::as_const(ended)) {
        const std::shared_ptr<Lease> lease = _leases.take(request);
        Q_UNUSED(lease);
    }
    armSweep();
}

void ArtworkImageLeases::resolve(const ArtworkCacheRequest &request,
                                 std::function<void(std::optional<QUrl>)> done) {
    auto &lease = _leases[request];
    if (!lease) lease = std::make_shared<Lease>();
    lease->ends.reset();
    lease->waiting.push_back(std::move(done));
    if (!lease->subscription.active()) {
        // Listening keeps the request's provider alive; it follows the
        // repository through sign-ins while held.
        std::function<void(const std::shared_ptr<ArtworkImageUri> &)> onChange =
            [this, request](const std::shared_ptr<ArtworkImageUri> &) { settle(request); };
        lease->subscription = ProviderContainer::instance().listen(artworkImageUriProvider(request), onChange);
    }
    settle(request);
}

void ArtworkImageLeases::settle(const ArtworkCacheRequest &request) {
    const auto lease = _leases.value(request);
    if (!lease || lease->waiting.empty()) return;
    const auto value = ProviderContainer::instance().read(artworkImageUriProvider(request));
    if (value->status() == ArtworkImageUri::Status::loading) return;
    const std::optional<QUrl> url = value->status() == ArtworkImageUri::Status::data ? value->url() : std::nullopt;
    lease->outcome = value->status() == ArtworkImageUri::Status::error ? Lease::Outcome::failed
                     : url && url->isLocalFile()                       ? Lease::Outcome::file
                                                                       : Lease::Outcome::none;
    auto waiting = std::move(lease->waiting);
    lease->waiting.clear();
    // Only this end can come before the sweep already due: a scroll past
    // thousands of covers settles each without a look at all the others.
    lease->ends = std::chrono::steady_clock::now() + _linger;
    armSweepBy(*lease->ends);
    for (auto &done : waiting) done(url);
}

// ---- responses ------------------------------------------------------------------------

namespace {

// The box a cover is decoded into: the size the view asked for, else the
// size named in the request (a canvas asks for none). Never enlarged.
QSize decodeBox(const QSize &requestedSize, int requestSize) {
    if (requestedSize.isValid() && !requestedSize.isEmpty()) return requestedSize;
    if (requestSize > 0) return QSize(requestSize, requestSize);
    return {};
}

// The box of a shaped picture: the decode box narrowed (or lowered) to the
// shape's proportions, its longer side kept.
QSize shapeBox(const QSize &box, double aspect) {
    if (!box.isValid() || box.isEmpty() || !(aspect > 0)) return box;
    const int side = std::max(box.width(), box.height());
    if (aspect < 1) return QSize(std::max(1, int(std::lround(side * aspect))), side);
    return QSize(side, std::max(1, int(std::lround(side / aspect))));
}

// Scaled down to fit inside the box, or with `cover` to cover it (the excess
// is cropped afterwards), never enlarged.
QImage decodeImage(const QString &path, const QSize &requestedSize, bool cover) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (requestedSize.isValid() && !requestedSize.isEmpty()) {
        const QSize original = reader.size();
        const QSize scaled =
            original.scaled(requestedSize, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        if (original.isValid() && scaled.width() < original.width()) reader.setScaledSize(scaled);
    }
    return reader.read();
}

class ArtworkImageResponse;

// What the asynchronous steps share with their response. The response lives
// on the image loader's thread and is deleted there once it has reported
// finished(); the steps run on the UI thread and on a worker. They never
// touch the response except through deliver(), which checks under the lock
// that it still exists and has not reported yet.
struct ArtworkDelivery {
    QMutex mutex;
    ArtworkImageResponse *response = nullptr;  // cleared by the response's destructor
    bool delivered = false;
    std::atomic<bool> cancelled = false;

    // `atOnce`: emit finished() here and now (a cancel: its caller listens).
    void deliver(const QImage &image, const QString &error, bool atOnce = false);
};

class ArtworkImageResponse : public QQuickImageResponse {
public:
    ArtworkImageResponse() : _delivery(std::make_shared<ArtworkDelivery>()) { _delivery->response = this; }
    ~ArtworkImageResponse() override {
        QMutexLocker lock(&_delivery->mutex);
        _delivery->response = nullptr;
    }

    const std::shared_ptr<ArtworkDelivery> &delivery() const { return _delivery; }

    QQuickTextureFactory *textureFactory() const override {
        QMutexLocker lock(&_mutex);
        return QQuickTextureFactory::textureFactoryForImage(_image);
    }
    QString errorString() const override {
        QMutexLocker lock(&_mutex);
        return _error;
    }

    // The engine no longer needs the image: the work still pending is
    // skipped, and finished() is reported now so that the engine can delete
    // the response (it waits for finished() even after cancelling).
    void cancel() override {
        _delivery->cancelled = true;
        _delivery->deliver({}, QStringLiteral("cancelled"), true);
    }

private:
    friend struct ArtworkDelivery;

    void setResult(const QImage &image, const QString &error) {
        QMutexLocker lock(&_mutex);
        _image = image;
        _error = error;
    }

    std::shared_ptr<ArtworkDelivery> _delivery;
    mutable QMutex _mutex;
    QImage _image;
    QString _error;
};

void ArtworkDelivery::deliver(const QImage &image, const QString &error, bool atOnce) {
    // Held while the result is set and finished() emitted or posted, so that
    // the response cannot be deleted meanwhile. A result's finished() is
    // emitted on the response's own thread, from its event loop: a small
    // picture decoded on a worker can be ready before requestImageResponse()
    // has returned and its caller has connected to finished(), and a signal
    // emitted then would be lost (the picture would never show). A response
    // deleted before the posted call runs takes the call with it.
    QMutexLocker lock(&mutex);
    if (!response || delivered) return;
    delivered = true;
    response->setResult(image, error);
    ArtworkImageResponse *target = response;
    if (atOnce) {
        Q_EMIT target->finished();
        return;
    }
    QMetaObject::invokeMethod(target, [target] { Q_EMIT target->finished(); }, Qt::QueuedConnection);
}

}  // namespace

namespace {

// Decodes on the thread pool and hands the picture over from there, in one
// task: a continuation attached to a task that may be finishing on another
// thread at that moment races inside this Qt version and can crash.
void decodeAndDeliver(std::shared_ptr<ArtworkDelivery> delivery, const QString &path, const QSize &box,
                      ArtworkShape shape) {
    QThreadPool::globalInstance()->start([delivery = std::move(delivery), path, box, shape] {
        if (delivery->cancelled) return;
        // A shaped picture covers its box and is cropped to it, so that a
        // cover of other proportions keeps the box's resolution.
        const bool shaped = shape.corner > 0 || shape.aspect > 0;
        QImage image = decodeImage(path, shaped ? shapeBox(box, shape.aspect) : box, shaped);
        if (shaped) image = roundedShape(image, shape);
        delivery->deliver(image, image.isNull() ? QStringLiteral("cannot decode the artwork") : QString());
    });
}

}  // namespace

QQuickImageResponse *ArtworkImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize) {
    auto *response = new ArtworkImageResponse;
    const auto request = artworkRequestFromImageId(id);
    std::shared_ptr<ArtworkDelivery> delivery = response->delivery();
    const QSize box = decodeBox(requestedSize, request ? request->size : 0);
    const ArtworkShape corner = artworkShapeFromImageId(id);
    // A file on this computer (a download's cover) needs no cache: it is
    // decoded at the drawn size like a server cover, never whole.
    if (request && !request->source.startsWith(QLatin1String("local:"))) {
        const QUrl given(request->url);
        if (given.isLocalFile()) {
            decodeAndDeliver(delivery, given.toLocalFile(), box, corner);
            return response;
        }
    }
    // Resolution belongs on the UI thread; this runs on the image loader's.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [delivery, request, box, corner]() {
            if (!request) {
                delivery->deliver({}, QStringLiteral("not an artwork image id"));
                return;
            }
            if (delivery->cancelled) return;
            ArtworkImageLeases::instance().resolve(*request, [delivery, box, corner](std::optional<QUrl> url) {
                if (!url || !url->isLocalFile()) {
                    delivery->deliver({}, QStringLiteral("no artwork"));
                    return;
                }
                if (delivery->cancelled) return;
                const QString path = url->toLocalFile();
                // Decoding can take a while for large covers: not on the UI thread.
                decodeAndDeliver(delivery, path, box, corner);
            });
        },
        Qt::QueuedConnection);
    return response;
}

}  // namespace moravine
