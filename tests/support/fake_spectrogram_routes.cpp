/*
 * Paints a PNG gradient for a track and serves it at the width the request asks for. The route
 * handler settles the width, records it with the track id, and then answers with a prepared
 * failure or the picture. It holds a strong pointer to the backend, so the route keeps working if
 * the caller drops its own.
 */
#include "support/fake_spectrogram_routes.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace moravine::test {

QByteArray FakeSpectrogramBackend::picture(const QString &trackId, int width) {
    QImage image(width, 256, QImage::Format_RGB32);
    const int hue = int(qHash(trackId) % 360);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    gradient.setColorAt(0, QColor::fromHsv(hue, 200, 40));
    // Wrapped at 360 because a hue must stay below it: 330 gives 30.
    gradient.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 230, 250));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

std::shared_ptr<FakeSpectrogramBackend> registerSpectrogramRoutes(FakeMoravineServer &server) {
    auto backend = std::make_shared<FakeSpectrogramBackend>();
    server.route("GET", QStringLiteral("/api/v1/tracks/:id/spectrogram"), [backend](const RecordedRequest &request) {
        const QString trackId = request.param(QStringLiteral("id"));
        bool ok = false;
        int width = request.queryValue(QStringLiteral("width")).toInt(&ok);
        if (!ok || width <= 0) width = 300;
        width = std::min(width, 4000);
        // Recorded after the default and the cap: 5000 is listed as 4000, and 0 or -5 as 300.
        backend->widths.append(width);
        backend->trackIds.append(trackId);
        const auto failure = backend->errors.constFind(trackId);
        if (failure != backend->errors.constEnd()) {
            // The content type follows the body: an opening brace means JSON.
            const bool json = failure->body.trimmed().startsWith(u'{');
            return HttpResponse::bytes(failure->body.toUtf8(), json ? "application/json" : "text/plain; charset=utf-8",
                                       failure->status);
        }
        return HttpResponse::bytes(FakeSpectrogramBackend::picture(trackId, width), "image/png");
    });
    return backend;
}

}  // namespace moravine::test
