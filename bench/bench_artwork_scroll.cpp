// What the library's rounded covers cost while a list of 100,000 rows
// scrolls, under Qt Quick's software renderer (what the app draws with on a
// machine without a GPU): the same list with three row designs, one after
// the other in one run, each scrolled the same way (19 px per frame, one row
// every four frames, for 1,200 frames after a warm-up), printing the wall
// time and the process's CPU time per frame (the image decoding workers
// included) and the frames the renderer drew.
//
//   rounded     the rows as the app draws them: LibraryTrackArtwork, whose
//               pictures are cut round when decoded and whose placeholder
//               glyph is cut by its own outline
//   square      the same rows as drawn before: a rounded box clipping its
//               square picture and its glyph to its bounding rectangle
//   canvas      the cover drawn by a Canvas inside a rounded outline (the
//               way the player's covers are drawn): the cost of clipping at
//               draw time. Not like for like: a canvas keeps every picture
//               it loaded, so its 200 covers are decoded once, where the
//               library's rows decode each picture anew for each row built
//               (as they do in the app, `cache: false`)
//
// A rounded mask made with a shader (an OpacityMask, a layer effect) is not
// among them: the software renderer draws no shader effects at all.
//
//   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORAVINE_BUILD_TESTS=ON -DMORAVINE_BUILD_BENCH=ON
//   cmake --build build/rel --target bench_artwork_scroll
//   build/rel/bench/bench_artwork_scroll [frames, default 1200]

#include "core/artwork/artwork_image_provider.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QThreadPool>

#include <sys/resource.h>

#include <cstdio>

using namespace moravine;

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One row's cover for each design; `cover` is the row's image source ("" for
// a track without artwork) and `pair` its placeholder colours.
const char *kCovers[] = {
    // rounded
    R"(LibraryTrackArtwork { x: 12; y: 9; size: 58; source: row.cover; letter: "A"; pair: row.pair })",
    // square
    R"(Rectangle {
        x: 12; y: 9; width: 58; height: 58; radius: 58 * 0.24; clip: true
        color: row.pair === 1 ? Theme.secondaryContainer : row.pair === 2 ? Theme.tertiaryContainer : Theme.primaryContainer
        Item {
            anchors.fill: parent
            visible: image.status !== Image.Ready
            LibraryGlyph { name: "album"; size: 52; color: Qt.rgba(1, 1, 1, 0.24); x: parent.width - width + 8; y: parent.height - height + 10 }
            Text { anchors.centerIn: parent; text: "A"; color: "white"; font.pixelSize: 22; font.weight: Font.Bold }
        }
        Image { id: image; anchors.fill: parent; source: row.cover; fillMode: Image.PreserveAspectCrop; asynchronous: true; cache: false; visible: status === Image.Ready }
    })",
    // canvas
    R"(TrackArtworkImage { x: 12; y: 9; width: 58; height: 58; radius: 58 * 0.24; url: row.file; sourceKey: "" })",
};
const char *kNames[] = {"rounded", "square", "canvas"};

QByteArray listQml(int design) {
    return QByteArray(R"(
import QtQuick
import Moravine
ListView {
    id: list
    property string coverFile
    width: 1000; height: 860
    model: 100000
    reuseItems: false
    delegate: Item {
        id: row
        required property int index
        // A track in four has no artwork; the rest share 200 covers.
        readonly property string file: index % 4 === 0 ? "" : list.coverFile + "?k=" + (index % 200)
        readonly property string cover: file === "" ? "" : ArtworkImages.source(file, "cover-" + (index % 200), 128)
        readonly property int pair: index % 3
        width: ListView.view.width
        height: 76
        )") + kCovers[design] + R"(
        Text { x: 82; y: 18; text: "Track " + row.index; color: Theme.onSurface; font.pixelSize: 16 }
        Text { x: 82; y: 42; text: "An artist · An album"; color: Theme.onSurfaceVariant; font.pixelSize: 14 }
    }
}
)";
}

struct Figures {
    double wallMsPerFrame = 0;
    double cpuMsPerFrame = 0;
    int frames = 0;
};

Figures scroll(QQmlEngine &engine, int design, const QString &coverFile, int frames) {
    QQuickView view(&engine, nullptr);
    view.setColor(QColor(0x09, 0x0B, 0x13));
    QQmlComponent component(&engine);
    component.setData(listQml(design), QUrl(QStringLiteral("qrc:/bench/List.qml")));
    if (component.isError()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return {};
    }
    auto *list = qobject_cast<QQuickItem *>(component.create());
    list->setProperty("coverFile", QUrl::fromLocalFile(coverFile).toString());
    view.setContent(QUrl(), &component, list);
    view.resize(1000, 860);
    view.show();
    int swapped = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&swapped] { ++swapped; });
    const auto step = [&](int count) {
        for (int i = 0; i < count; ++i) {
            list->setProperty("contentY", list->property("contentY").toReal() + 19);
            const int before = swapped;
            QElapsedTimer wait;
            wait.start();
            while (swapped == before && wait.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    };
    step(200);  // warm-up: the first rows, the caches, the workers
    QCoreApplication::processEvents();
    const int before = swapped;
    const double cpu = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    step(frames);
    // The decodes the last frames asked for.
    while (QThreadPool::globalInstance()->activeThreadCount() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    Figures f;
    f.frames = swapped - before;
    f.wallMsPerFrame = double(wall.elapsed()) / frames;
    f.cpuMsPerFrame = (cpuSeconds() - cpu) * 1000 / frames;
    delete list;
    return f;
}

}  // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(100, std::atoi(argv[1])) : 1200;
    QTemporaryDir dir;
    // A 512 px cover with detail to decode and scale.
    QImage cover(512, 512, QImage::Format_RGB32);
    {
        QPainter painter(&cover);
        QLinearGradient gradient(0, 0, 512, 512);
        gradient.setColorAt(0, QColor(0xE0, 0x60, 0x40));
        gradient.setColorAt(1, QColor(0x30, 0x40, 0xA0));
        painter.fillRect(cover.rect(), gradient);
        for (int i = 0; i < 40; ++i) painter.drawEllipse(QPoint(13 * i % 512, 29 * i % 512), 40, 40);
    }
    const QString coverFile = dir.filePath(QStringLiteral("cover.png"));
    cover.save(coverFile);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.addImageProvider(QLatin1String(ArtworkImageProvider::providerName), new ArtworkImageProvider);
    std::printf("%-10s %16s %16s %12s\n", "rows", "wall ms/frame", "CPU ms/frame", "frames");
    for (int design : {1, 0, 2}) {
        const Figures f = scroll(engine, design, coverFile, frames);
        std::printf("%-10s %16.2f %16.2f %12d\n", kNames[design], f.wallMsPerFrame, f.cpuMsPerFrame, f.frames);
        std::fflush(stdout);
    }
    return 0;
}
