// Music video playback, against the fake server on 127.0.0.1:
//
// 1. From open to the first drawn frame: the video player controller with
//    its surface item in a window, against a bare libmpv handle that renders
//    the same URL through libmpv's software render API with nothing of ours
//    around it (both made before the clock starts, measured alternately).
//    Run without DISPLAY to compare the same render API on both sides.
//    Goal: the controller within 1.2 times the bare handle.
// 2. Frames the engine dropped (and frames it drew late) while the
//    controller played 30 s of a 1280x720 video in a window of that size,
//    drawn at the scene graph's own rate.
//
// With DISPLAY set the window draws through OpenGL (as the app does on a
// desktop); without, through the software renderer (offscreen).
//
// Run: cmake --preset release && cmake --build build/release --target bench_music_video
//      build/release/bench/bench_music_video

#include "core/media/media_engine.h"
#include "features/music_videos/application/moravine_video_player_controller.h"
#include "features/music_videos/application/mv_video_surface.h"
#include "features/music_videos/data/mpv_video_player.h"
#include "features/music_videos/presentation/mv_video_surface_item.h"

#include "support/fake_moravine_server.h"
#include "support/fake_video_routes.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <mpv/render.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace moravine;

namespace {

std::map<std::string, std::pair<double, int>> g_runs;
std::unique_ptr<test::FakeMoravineServer> g_server;
std::shared_ptr<test::FakeVideoBackend> g_videos;
QString g_smallVideo;
QString g_hdVideo;

MusicVideo benchVideo(const QString &id) {
    MusicVideo video;
    video.mvId = id;
    video.title = id;
    return video;
}

void waitFor(const std::function<bool()> &done, int limitMs, const char *what) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) throw std::runtime_error(what);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// A bare handle with a software render context, rendered from the Qt loop
// whenever the engine asks (the same way the item's software path does).
struct BareRenderer : QObject {
    const LibmpvApi &api = MediaEngine::libmpv();
    const LibmpvRenderApi &render = MediaEngine::libmpvRender();
    mpv_handle *handle = nullptr;
    mpv_render_context *context = nullptr;
    std::atomic<bool> queued{false};
    bool restarted = false;
    bool drewFrame = false;
    QImage frame = QImage(320, 240, QImage::Format_RGBX8888);

    BareRenderer() {
        handle = api.create();
        for (const auto &[name, value] : MpvVideoCore::defaultOptions())
            api.setOptionString(handle, name.constData(), value.constData());
        api.setOptionString(handle, "ao", "null");
        if (api.initialize(handle) < 0) throw std::runtime_error("mpv_initialize failed");
        char type[] = MPV_RENDER_API_TYPE_SW;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, type}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (render.create(&context, handle, params) < 0) throw std::runtime_error("render context failed");
        render.setUpdateCallback(context, &BareRenderer::onUpdate, this);
        api.setWakeupCallback(handle, &BareRenderer::onWakeup, this);
    }
    ~BareRenderer() override {
        render.setUpdateCallback(context, nullptr, nullptr);
        render.free(context);
        api.setWakeupCallback(handle, nullptr, nullptr);
        api.terminateDestroy(handle);
    }
    static void onWakeup(void *self) { static_cast<BareRenderer *>(self)->queue(); }
    static void onUpdate(void *self) { static_cast<BareRenderer *>(self)->queue(); }
    void queue() {
        if (queued.exchange(true)) return;
        QMetaObject::invokeMethod(this, [this] { pump(); }, Qt::QueuedConnection);
    }
    void pump() {
        queued = false;
        while (mpv_event *event = api.waitEvent(handle, 0)) {
            if (event->event_id == MPV_EVENT_NONE) break;
            if (event->event_id == MPV_EVENT_PLAYBACK_RESTART) restarted = true;
        }
        if (render.update(context) & MPV_RENDER_UPDATE_FRAME) {
            int size[2] = {frame.width(), frame.height()};
            size_t stride = size_t(frame.bytesPerLine());
            char format[] = "rgb0";
            mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                         {MPV_RENDER_PARAM_SW_FORMAT, format},
                                         {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                         {MPV_RENDER_PARAM_SW_POINTER, frame.bits()},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            render.render(context, params);
            if (restarted) drewFrame = true;
        }
    }
};

void BM_BareRender(benchmark::State &state) {
    double total = 0;
    for (auto _ : state) {
        BareRenderer bare;
        const QByteArray url = g_server->url(QStringLiteral("/api/v1/mv/mv-1/stream?mode=direct")).toEncoded();
        QElapsedTimer timer;
        timer.start();
        const char *argv[] = {"loadfile", url.constData(), "replace", nullptr};
        if (bare.api.command(bare.handle, argv) < 0) throw std::runtime_error("loadfile failed");
        waitFor([&] { return bare.drewFrame; }, 20000, "no frame within 20 s");
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_runs["bare"].first += total;
    g_runs["bare"].second += int(state.iterations());
}

std::unique_ptr<MoravineVideoPlayerController> makeController(QSize windowSize, std::unique_ptr<QQuickWindow> &window) {
    MoravineVideoPlayerController::Dependencies dependencies;
    const QString base = g_server->baseUrl().toString();
    dependencies.baseUrl = [base] { return std::optional<QString>(base); };
    dependencies.engineOptions = {{"ao", "null"}};
    auto controller = std::make_unique<MoravineVideoPlayerController>(benchVideo(QStringLiteral("mv-1")), dependencies);
    window = std::make_unique<QQuickWindow>();
    window->resize(windowSize);
    auto *item = new MvVideoSurfaceItem(window->contentItem());
    item->setSize(QSizeF(windowSize));
    item->setController(controller.get());
    window->show();
    return controller;
}

void BM_VideoPlayerController(benchmark::State &state) {
    double total = 0;
    for (auto _ : state) {
        std::unique_ptr<QQuickWindow> window;
        auto controller = makeController(QSize(320, 240), window);
        // The window's first frame (which makes the render context) is part
        // of opening a page, not of the player: wait for it untimed.
        waitFor([&] { return controller->videoSurface()->hasContext(); }, 20000, "no render context");
        QElapsedTimer timer;
        timer.start();
        controller->open(benchVideo(QStringLiteral("mv-1")), std::chrono::milliseconds(0));
        waitFor([&] { return controller->state().isReady; }, 20000, "not ready within 20 s");
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
        controller->release();
    }
    g_runs["controller"].first += total;
    g_runs["controller"].second += int(state.iterations());
}

void BM_Play720pFor30Seconds(benchmark::State &state) {
    for (auto _ : state) {
        g_videos->videoFilePath = g_hdVideo;
        g_videos->videoFileBytes.clear();
        std::unique_ptr<QQuickWindow> window;
        auto controller = makeController(QSize(1280, 720), window);
        controller->open(benchVideo(QStringLiteral("mv-1")), std::chrono::milliseconds(0));
        waitFor([&] { return controller->state().isReady; }, 20000, "not ready within 20 s");
        QElapsedTimer timer;
        timer.start();
        waitFor([&] { return controller->state().position.count() >= 29000 || timer.elapsed() > 60000; }, 70000,
                "did not play");
        const std::shared_ptr<MpvVideoCore> core = controller->videoSurface()->core();
        int64_t dropped = 0;
        int64_t delayed = 0;
        core->api().getProperty(core->handle(), "frame-drop-count", MPV_FORMAT_INT64, &dropped);
        core->api().getProperty(core->handle(), "vo-delayed-frame-count", MPV_FORMAT_INT64, &delayed);
        state.counters["dropped"] = double(dropped);
        state.counters["delayed"] = double(delayed);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        std::printf("720p for 30 s on %s: %lld frames dropped, %lld drawn late\n",
                    qPrintable(QGuiApplication::platformName()), static_cast<long long>(dropped),
                    static_cast<long long>(delayed));
        controller->release();
        g_videos->videoFilePath = g_smallVideo;
        g_videos->videoFileBytes.clear();
    }
}

BENCHMARK(BM_BareRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_VideoPlayerController)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
void BM_BareRenderAgain(benchmark::State &state) { BM_BareRender(state); }
BENCHMARK(BM_BareRenderAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Play720pFor30Seconds)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QGuiApplication app(argc, argv);
    MediaEngine::ensureInitialized();
    QTemporaryDir files;
    QString error;
    g_smallVideo = test::makeTestVideo(files.path(), 10, &error);
    g_hdVideo = g_smallVideo.isEmpty() ? QString() : test::makeTestVideo(files.path(), 32, &error, QSize(1280, 720));
    if (g_hdVideo.isEmpty()) {
        std::fprintf(stderr, "cannot make the test videos: %s\n", qPrintable(error));
        return 1;
    }
    g_server = std::make_unique<test::FakeMoravineServer>();
    if (!g_server->listen()) return 1;
    g_videos = test::registerVideoRoutes(*g_server);
    g_videos->videoFilePath = g_smallVideo;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_runs.count("bare") && g_runs.count("controller")) {
        const double bare = g_runs["bare"].first * 1000.0 / g_runs["bare"].second;
        const double controller = g_runs["controller"].first * 1000.0 / g_runs["controller"].second;
        std::printf("\nopen to first frame: bare libmpv %.1f ms, video player %.1f ms, ratio %.2f (goal <= 1.2)\n", bare,
                    controller, controller / bare);
    }
    g_server.reset();
    return 0;
}
