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
//
// 3. The music-video page against the mpv program (--page-vs-mpv FILE): the
//    same local video file played by `mpv --vo=gpu --gpu-sw=yes --ao=null`
//    (without --gpu-sw mpv refuses Mesa's software OpenGL) and by the
//    app's music-video page (the signed-in shell in a 1280x720 window, the
//    page opened over it the way a card opens it, the file served by the
//    fake server on 127.0.0.1), on the same display. Each player runs in a
//    process of its own, the runs interleaved (mpv, page, mpv, page, ...);
//    the medians are printed:
//      cpu / 30 s     CPU seconds of the process and its children while it
//                     plays, from its first frame on, scaled to 30 s
//      first frame    mpv: from its start to its first shown picture (the
//                     playback-restart event on its IPC socket); the page:
//                     from the open to the first window frame swapped after
//                     the picture was drawn
//      RSS            at the end of the measured window
//      frames         frames the page's window swapped in the window
//    BENCH_PAGE_RUNS (default 3) and BENCH_PAGE_SECONDS (default 25, the
//    length of the measured window; the file must be a few seconds longer).
//    The page's process inherits QT_QUICK_BACKEND (software: Qt Quick's
//    software renderer). bench/run_music_video_bench.sh makes the file and
//    the display and runs both renderers.

#include "core/media/media_engine.h"
#include "features/music_videos/application/moravine_video_player_controller.h"
#include "features/music_videos/application/mv_video_surface.h"
#include "features/music_videos/data/mpv_video_player.h"
#include "features/music_videos/presentation/mv_handoff.h"
#include "features/music_videos/presentation/mv_video_surface_item.h"

#include "process_cpu.h"
#include "support/demo_library.h"
#include "support/fake_moravine_server.h"
#include "support/fake_server_thread.h"
#include "support/fake_video_routes.h"
#include "support/router_scene.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <mpv/render.h>

#include <algorithm>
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

// ---- the music-video page against the mpv program -------------------------

using namespace moravine::test;

double secondsOf(const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// This process, all its threads, and its waited-for children.
double ownCpuSeconds() {
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return secondsOf(self.ru_utime) + secondsOf(self.ru_stime) + secondsOf(children.ru_utime) +
           secondsOf(children.ru_stime);
}

double residentMiB(qint64 pid) {
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

void runLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()> &done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) return false;
        runLoopFor(5);
    }
    return true;
}

struct PlayFigures {
    double cpuPer30s = -1;
    double firstFrameMs = -1;
    double rssMiB = -1;
    int frames = -1;
};

int pageSeconds() { return qEnvironmentVariableIntValue("BENCH_PAGE_SECONDS") > 0 ? qEnvironmentVariableIntValue("BENCH_PAGE_SECONDS") : 25; }

// One play of `file` by the mpv program on this display.
PlayFigures playWithMpv(const QString &file) {
    PlayFigures figures;
    QTemporaryDir dir;
    const QString socketPath = dir.filePath(QStringLiteral("mpv.sock"));
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mpv.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    mpv.start(QStringLiteral("mpv"), {QStringLiteral("--no-config"), QStringLiteral("--vo=gpu"), QStringLiteral("--gpu-sw=yes"),
                                      QStringLiteral("--ao=null"),
                                      QStringLiteral("--hwdec=auto-safe"), QStringLiteral("--geometry=1280x720+0+0"),
                                      QStringLiteral("--keep-open=yes"), QStringLiteral("--really-quiet"),
                                      QStringLiteral("--input-ipc-server=") + socketPath, file});
    if (!mpv.waitForStarted(10000)) {
        std::fprintf(stderr, "mpv did not start\n");
        return figures;
    }
    QLocalSocket ipc;
    if (!waitUntil([&] {
            if (ipc.state() != QLocalSocket::ConnectedState) ipc.connectToServer(socketPath);
            return ipc.state() == QLocalSocket::ConnectedState;
        }, 20000)) {
        std::fprintf(stderr, "no IPC socket from mpv\n");
        mpv.kill();
        mpv.waitForFinished();
        return figures;
    }
    bool restarted = false;
    QByteArray pending;
    QObject::connect(&ipc, &QLocalSocket::readyRead, [&] {
        pending += ipc.readAll();
        for (int end; (end = int(pending.indexOf('\n'))) >= 0; pending.remove(0, end + 1)) {
            const QJsonObject message = QJsonDocument::fromJson(pending.left(end)).object();
            if (!restarted && message.value(QStringLiteral("event")).toString() == QLatin1String("playback-restart")) {
                restarted = true;
                figures.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
            }
        }
    });
    if (!waitUntil([&] { return restarted; }, 30000)) {
        std::fprintf(stderr, "mpv showed no picture\n");
    } else {
        const double before = otherProcessCpuSeconds(mpv.processId());
        runLoopFor(pageSeconds() * 1000);
        const double after = otherProcessCpuSeconds(mpv.processId());
        figures.cpuPer30s = (after - before) * 30.0 / pageSeconds();
        figures.rssMiB = residentMiB(mpv.processId());
    }
    ipc.write("{\"command\":[\"quit\"]}\n");
    ipc.flush();
    if (!mpv.waitForFinished(5000)) {
        mpv.kill();
        mpv.waitForFinished();
    }
    return figures;
}

// The child: one play of `file` in the app's music-video page; prints one
// "PAGE" line of figures.
int playInPage(const QString &file) {
    MediaEngine::ensureInitialized();
    QFileInfo info(file);
    if (!info.isFile()) {
        std::fprintf(stderr, "no such file: %s\n", qPrintable(file));
        return 1;
    }
    FakeServerThread server([file](FakeMoravineServer &s) {
        RouterScene::registerSignInRoutes(s);
        registerDemoLibraryRoutes(s, 40);
        // The routes hold their backend weakly: it lives as long as the
        // process (on the server's thread).
        static std::shared_ptr<FakeVideoBackend> videos;
        videos = registerVideoRoutes(s);
        videos->videoFilePath = file;
        for (FakeVideo &entry : videos->videos) entry.video.insert(QStringLiteral("duration_ms"), 30000);
    });
    if (!server.isListening()) {
        std::fprintf(stderr, "the fake server did not start\n");
        return 1;
    }
    RouterScene scene(server.baseUrl());
    scene.container().overrideWithValue(mvEngineOptionsProvider,
                                        std::make_shared<MvEngineOptions>(MvEngineOptions{{{"ao", "null"}}}));
    if (!scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"))) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    scene.router().go(QStringLiteral("/tracks"));
    if (!scene.show(1280, 720)) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    QQuickWindow &window = scene.window();
    std::atomic<int> frames{0};
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; }, Qt::DirectConnection);
    runLoopFor(4000);

    // "mv-2": 1280x720, one audio stream, no subtitles.
    MusicVideo video;
    video.mvId = QStringLiteral("mv-2");
    video.title = QStringLiteral("Neon Rain");
    video.durationMs = 30000;
    video.width = 1280;
    video.height = 720;
    const auto controllerOf = [&]() -> MoravineVideoPlayerController * {
        QObject *page = window.contentItem()->findChild<QObject *>(QStringLiteral("mv-player-page"));
        QObject *model = page ? QQmlProperty::read(page, "model").value<QObject *>() : nullptr;
        return model ? QQmlProperty::read(model, "controller").value<MoravineVideoPlayerController *>() : nullptr;
    };
    PlayFigures figures;
    QElapsedTimer clock;
    clock.start();
    auto watching = openMusicVideoPlayer(QPointer<QQuickItem>(scene.root()), 0, {video}, std::chrono::milliseconds(0),
                                         std::nullopt);
    if (!waitUntil([&] { return controllerOf() && controllerOf()->isReady(); }, 30000)) {
        std::fprintf(stderr, "the page showed no picture\n");
        return 1;
    }
    const int swappedBefore = frames.load();
    waitUntil([&] { return frames.load() > swappedBefore; }, 5000);
    figures.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;

    if (const QString grab = qEnvironmentVariable("BENCH_GRAB_DIR"); !grab.isEmpty()) {
        runLoopFor(6000);
        window.grabWindow().save(QDir(grab).filePath(QStringLiteral("music_video_page.png")));
    }
    frames = 0;
    const double before = ownCpuSeconds();
    runLoopFor(pageSeconds() * 1000);
    figures.cpuPer30s = (ownCpuSeconds() - before) * 30.0 / pageSeconds();
    figures.frames = frames.load();
    figures.rssMiB = residentMiB(0);
    std::printf("PAGE %.3f %.1f %.1f %d %s\n", figures.cpuPer30s, figures.firstFrameMs, figures.rssMiB, figures.frames,
                qPrintable(window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                               ? QStringLiteral("software")
                               : QStringLiteral("opengl")));
    std::fflush(stdout);
    if (MoravineVideoPlayerController *controller = controllerOf()) controller->pause();
    // The process ends here: the page, its engine and the shell go with it.
    std::_Exit(0);
}

PlayFigures playInPageProcess(const QString &self, const QString &file, QString *renderer) {
    PlayFigures figures;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {QStringLiteral("--play-page"), file});
    if (!child.waitForFinished(180000)) {
        child.kill();
        child.waitForFinished();
        std::fprintf(stderr, "the page's process did not finish\n");
        return figures;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("PAGE ")) continue;
        const QList<QByteArray> parts = line.mid(5).split(' ');
        if (parts.size() < 5) continue;
        figures.cpuPer30s = parts.at(0).toDouble();
        figures.firstFrameMs = parts.at(1).toDouble();
        figures.rssMiB = parts.at(2).toDouble();
        figures.frames = parts.at(3).toInt();
        *renderer = QString::fromLatin1(parts.at(4));
    }
    return figures;
}

double median(std::vector<double> values) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }), values.end());
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int comparePageWithMpv(const QString &self, const QString &file) {
    const int runs = qEnvironmentVariableIntValue("BENCH_PAGE_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_PAGE_RUNS") : 3;
    std::vector<PlayFigures> mpvRuns;
    std::vector<PlayFigures> pageRuns;
    QString renderer = QStringLiteral("?");
    for (int i = 0; i < runs; ++i) {
        mpvRuns.push_back(playWithMpv(file));
        std::fprintf(stderr, "run %d mpv:  cpu/30s %.2f  first %.0f ms  rss %.0f MiB\n", i + 1, mpvRuns.back().cpuPer30s,
                     mpvRuns.back().firstFrameMs, mpvRuns.back().rssMiB);
        pageRuns.push_back(playInPageProcess(self, file, &renderer));
        std::fprintf(stderr, "run %d page: cpu/30s %.2f  first %.0f ms  rss %.0f MiB  frames %d\n", i + 1,
                     pageRuns.back().cpuPer30s, pageRuns.back().firstFrameMs, pageRuns.back().rssMiB,
                     pageRuns.back().frames);
    }
    const auto pick = [](const std::vector<PlayFigures> &all, double PlayFigures::*field) {
        std::vector<double> values;
        for (const PlayFigures &one : all) values.push_back(one.*field);
        return median(values);
    };
    std::vector<double> frameCounts;
    for (const PlayFigures &one : pageRuns) frameCounts.push_back(one.frames);
    const double mpvCpu = pick(mpvRuns, &PlayFigures::cpuPer30s);
    const double pageCpu = pick(pageRuns, &PlayFigures::cpuPer30s);
    const double mpvFirst = pick(mpvRuns, &PlayFigures::firstFrameMs);
    const double pageFirst = pick(pageRuns, &PlayFigures::firstFrameMs);
    std::printf("music-video page (%s) vs mpv --vo=gpu, medians of %d interleaved, %d s windows:\n", qPrintable(renderer),
                runs, pageSeconds());
    std::printf("  %-22s %10s %10s %8s %s\n", "", "mpv", "page", "ratio", "goal");
    std::printf("  %-22s %10.2f %10.2f %8.2f %s\n", "CPU s per 30 s", mpvCpu, pageCpu, pageCpu / mpvCpu, "<= 1.3");
    std::printf("  %-22s %10.0f %10.0f %8.2f %s\n", "first frame ms", mpvFirst, pageFirst, pageFirst / mpvFirst, "<= 1.1");
    std::printf("  %-22s %10.0f %10.0f\n", "RSS MiB", pick(mpvRuns, &PlayFigures::rssMiB), pick(pageRuns, &PlayFigures::rssMiB));
    std::printf("  %-22s %10s %10.0f\n", "frames swapped", "-", median(frameCounts));
    return 0;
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
    if (argc == 3 && (qstrcmp(argv[1], "--page-vs-mpv") == 0 || qstrcmp(argv[1], "--play-page") == 0)) {
        QGuiApplication app(argc, argv);
        const QString file = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
        if (qstrcmp(argv[1], "--play-page") == 0) return playInPage(file);
        return comparePageWithMpv(QCoreApplication::applicationFilePath(), file);
    }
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
