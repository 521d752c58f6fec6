#pragma once
// A window with one video surface item for the video player tests, and the
// small MP4 the fake server serves (made once per test program with ffmpeg).

#include "features/music_videos/application/moravine_video_player_controller.h"
#include "features/music_videos/presentation/mv_video_surface_item.h"
#include "support/fake_video_routes.h"

#include <QImage>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

namespace moravine::test {

struct VideoScene {
    std::unique_ptr<QQuickWindow> window;
    MvVideoSurfaceItem *item = nullptr;

    explicit VideoScene(MoravineVideoPlayerController *controller, QSize size = QSize(320, 240)) {
        window = std::make_unique<QQuickWindow>();
        window->setColor(Qt::darkBlue);
        window->resize(size);
        item = new MvVideoSurfaceItem(window->contentItem());
        item->setSize(QSizeF(size));
        item->setController(controller);
        window->show();
    }
    QImage grab() const { return window->grabWindow(); }
};

// Colours seen on every other pixel of the picture: a drawn test picture has
// many, a blank or single-colour frame one or two.
inline int colourCount(const QImage &image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    return int(colours.size());
}

inline MusicVideo videoNamed(const QString &id, qint64 durationMs = 6000) {
    MusicVideo video;
    video.mvId = id;
    video.title = QStringLiteral("Neon Rain");
    video.durationMs = durationMs;
    return video;
}

}  // namespace moravine::test
