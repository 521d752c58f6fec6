/*
 * Makes a scene ready for real playback before anyone signs in. The engine options go into the
 * scene's container, the library, stream and artwork routes onto its fake server, and the returned
 * backend lets a test steer the streams.
 */
#include "support/playing_scene.h"

#include "features/player/application/player_controller.h"
#include "support/demo_library.h"

#include <QBuffer>
#include <QImage>

namespace moravine::test {

std::shared_ptr<FakeStreamBackend> preparePlayingScene(RouterScene &scene) {
    // mpv's null output keeps playback time without a sound device.
    scene.container().overrideWithValue(
        playerEngineOptionsProvider,
        std::make_shared<MpvAudioPlayerBackend::Options>(MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));
    auto library = registerDemoLibraryRoutes(scene.server(), 8);
    auto streams = registerStreamRoutes(scene.server(), library);
    streams->toneDurationMs = 60000;
    // Covers: a small gradient square per track.
    scene.server().route("GET", QStringLiteral("/api/v1/tracks/:id/artwork"), [](const RecordedRequest &request) {
        QImage image(64, 64, QImage::Format_RGB32);
        // One id gives one hue throughout a run, within the 0 to 359 that fromHsv() takes. The
        // brightness below peaks at 120 + 63 + 31 = 214, under its limit of 255.
        const int hue = int(qHash(request.param(QStringLiteral("id"))) % 360);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) image.setPixelColor(x, y, QColor::fromHsv(hue, 150, 120 + x + y / 2));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return HttpResponse::bytes(png, "image/png");
    });
    return streams;
}

}  // namespace moravine::test
