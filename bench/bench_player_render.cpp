// What playing costs with the player page on screen, side by side with a
// bare libmpv player (ao=null) of the same stream in the same run, and what
// a large library costs in memory and in bytes at start. Meant for the xcb
// platform on a virtual X display with Mesa's software OpenGL (the platform
// users have; bench/run_render_bench.sh sets it up and runs this program on
// xcb and then on offscreen as a second column).
//
// Each library size (1,000 and the large one) runs in a fresh process of its
// own (this program started again with --size), which prints one line of
// figures. The parent runs --rounds rounds (default 5), both sizes in each
// round one after the other, and prints the median of each figure side by
// side with the goals. The case is a listener's (render_bench_case.h): a
// FLAC file with a cover, the cover and its blurred backdrop on the page,
// a word sung every 250 to 400 ms. Frames are counted twice: swapped (what
// the scene graph says it drew) and at the X server (bursts of damage on
// the window, seen from outside by bench_x_damage_count).
//
//   bare libmpv       CPU per window of a bare libmpv player of the stream;
//                     measured before the app signs in and again after it
//                     stopped, the mean of both is the baseline
//   mpv program       CPU per window of the mpv program (when on PATH)
//                     playing the same stream from a file, audio to null,
//                     after its first 2 s: a second baseline, with the
//                     program's own threads
//   visible           CPU per window while the app plays a track with
//                     word-timed lyrics and the player page shows
//                     (BENCH_LYRICS=line: lyrics timed per line only;
//                     none: no lyrics), and its shown items
//   lyrics page       the same with the full lyrics page shown
//   ratio             each page's CPU / (covered + Qt Quick floor)
//                     goal: at most 1.25
//   Qt Quick floor    CPU and frames per second of a bare Qt Quick window
//                     of the same size (same platform and renderer) whose
//                     one word-sized box moves at every frame: what
//                     drawing every frame costs in any Qt Quick window
//   covered           the same with a plain window of the same size on top
//                     goal: no more than minimised
//   minimised         the same with the window unmapped (what a window
//                     manager does to a minimised window; Xvfb runs none)
//   frames / s        frames swapped, and frames at the X server, in each
//                     state; and per line change of the lyrics, the frames
//                     swapped that put nothing on screen
//   RSS               on the tracks page 10 s after its first rows, and
//                     while playing at the start and at the end of the run;
//                     also net of the process before the sign-in (which
//                     holds the fake server's own copy of the library)
//                     goal: net at 100k at most 1.3 x the 1,000-track figure
//   bytes at start    bytes the fake server sent from the sign-in until
//                     10 s after the tracks page showed its first rows
//                     (covers included), and the requests
//                     goal: independent of the library's size
//
//   JSON at start     per route (ids folded into ":id"; the track list told
//                     apart as whole, page or ids), the requests and KiB of
//                     JSON each answered, printed on stderr; the whole
//                     list's asks also as a figure
//   --long-play S     plays S seconds more with the player page visible
//                     (after the visible window), sampling every
//                     --sample-every seconds (default 30): RSS, then after a
//                     QML garbage collection the malloc heap in use, free in
//                     the heap, the large blocks mapped on their own, the
//                     items in the window and the objects under its root;
//                     one "SERIES" line per sample on stderr, and the first
//                     and last sample as figures (RSS also once more after
//                     malloc_trim, to tell freed-but-kept memory from live)
//
//   BENCH_QUICK=1        only the floor, the two pages and covered (no
//                        bare players, no minimised window)
//   BENCH_UNSEEN=1       only the bare players, covered and minimised
//   BENCH_DUMP_ITEMS=1   the items that draw, counted per named part of
//                        the page, on stderr, before the visible window
//   BENCH_TWEAK=...      property writes on named items before it (see
//                        applyTweaks), to try a change without a rebuild
//   BENCH_WAKEUPS=covered  the events that wake the GUI thread in those
//                        states' windows, per kind and receiver, on stderr
//   BENCH_PERF_STATE=visible,lyrics  perf record -g of this process
//                        during those states' windows (visible, lyrics,
//                        covered, minimised), each into
//                        perf-<state>-<size>.data in BENCH_PERF_DIR
//                        (default: the working directory)
//
// The fake server runs in this process on a thread of its own; its CPU is
// part of the process's, but while playing it only streams the track.
//
//   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORAVINE_BUILD_TESTS=ON -DMORAVINE_BUILD_BENCH=ON
//   cmake --build build/rel --target bench_player_render -j4
//   bench/run_render_bench.sh build/rel [seconds per window, default 30] [large size, default 100000]
// or on a display of your own:
//   QT_QPA_PLATFORM=xcb build/rel/bench/bench_player_render [seconds] [large size]
//       [--long-play seconds] [--sample-every seconds]

#include "core/media/media_engine.h"
#include "core/providers/provider_container.h"
#include "features/player/application/player_controller.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "features/preferences/application/player_preferences_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/tracks/presentation/tracks_page_controller.h"
#include "main/renderer_choice.h"
#include "main/window_occlusion_watch.h"
#include "bench_library_routes.h"
#include "process_cpu.h"
#include "render_bench_case.h"
#include "render_bench_diagnostics.h"
#include "render_bench_perf.h"
#include "render_bench_runs.h"
#include "render_bench_wakeups.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/fake_discovery_routes.h"
#include "support/fake_lyric_routes.h"
#include "support/fake_moravine_server.h"
#include "support/fake_playback_routes.h"
#include "support/fake_server_thread.h"
#include "support/fake_stream_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <malloc.h>
#include <csignal>
#include <sys/resource.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;
using namespace render_bench;

namespace {

constexpr int kSettleMs = 10000;
constexpr int kWaitLimitMs = 300000;

qint64 waitFor(const std::function<bool()> &done, int limitMs = kWaitLimitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) return -1;
        runFor(5);
    }
    return clock.elapsed();
}

TracksPageController *tracksController(RouterScene &scene) {
    QQuickItem *page = shown(scene, QStringLiteral("tracks-page"));
    if (!page) return nullptr;
    return qobject_cast<TracksPageController *>(QQmlProperty::read(page, "controller").value<QObject *>());
}

// The mpv program playing the same stream from a file (audio to null, no
// window) for one window, once it has played for 2 s: the bare player as
// people know it, with its own threads. -1 without mpv.
double mpvProgramCpu(const BenchStream &stream, int windowMs) {
    QTemporaryDir dir;
    if (!dir.isValid()) return -1;
    const QString file = dir.filePath(stream.contentType == "audio/wav" ? QStringLiteral("tone.wav") : QStringLiteral("song.flac"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(stream.bytes) != stream.bytes.size()) return -1;
    }
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mpv.start(QStringLiteral("mpv"), {QStringLiteral("--no-config"), QStringLiteral("--ao=null"), QStringLiteral("--no-video"),
                                      QStringLiteral("--really-quiet"), QStringLiteral("--loop-file=inf"), file});
    if (!mpv.waitForStarted(5000)) return -1;
    runFor(2000);
    const double before = otherProcessCpuSeconds(mpv.processId());
    runFor(windowMs);
    const double after = otherProcessCpuSeconds(mpv.processId());
    mpv.terminate();
    if (!mpv.waitForFinished(5000)) mpv.kill();
    mpv.waitForFinished(2000);
    return before < 0 || after < 0 ? -1 : after - before;
}

// Maps or unmaps a window at the X level, as a window manager does when it
// minimises and restores one. Off xcb the window is hidden and shown.
void setMapped(QQuickWindow &window, bool mapped) {
    if (const WId id = nativeId(window)) {
        QProcess::execute(QStringLiteral("xdotool"),
                          {mapped ? QStringLiteral("windowmap") : QStringLiteral("windowunmap"), QString::number(id)});
        return;
    }
    if (mapped) window.show();
    else window.hide();
}

int measure(int size, int windowMs) {
    PerfRecord::benchSize = size;
    MediaEngine::ensureInitialized();
    const BenchStream tone = benchStream();
    const QString lyrics = benchLyrics();
    auto routeLog = std::make_shared<RouteLog>();
    FakeServerThread server([size, tone, lyrics, routeLog](FakeMoravineServer &s) {
        followRoutes(s, routeLog);
        registerBenchLibraryRoutes(s, size, tone.bytes, tone.contentType);
        auto lyricRoutes = registerLyricRoutes(s, size);
        // Every track: the page plays the tracks page's first row, whichever
        // track that is.
        const std::optional<QString> document = lyrics.isEmpty() ? std::nullopt : std::optional<QString>(lyrics);
        for (int i = 0; i < size; ++i) lyricRoutes->contents.insert(DemoLibrary::trackId(i), document);
        // Every track has the cover (the player page shows it and its
        // blurred backdrop).
        const QByteArray cover = benchCover();
        s.route("GET", QStringLiteral("/api/v1/tracks/:id/artwork"),
                [cover](const RecordedRequest &) { return HttpResponse::bytes(cover, "image/jpeg"); });
    });
    if (!server.isListening()) {
        std::fprintf(stderr, "the fake server did not start\n");
        return 1;
    }
    const auto bytesSent = [&server] { return server.call([](FakeMoravineServer &s) { return s.bytesSent(); }); };
    const auto requestCount = [&server] { return server.call([](FakeMoravineServer &s) { return s.requestCount(); }); };
    const auto clearRequests = [&server] { server.call([](FakeMoravineServer &s) { s.clearRequests(); }); };

    std::map<QString, QString> out;
    const auto put = [&out](const char *key, const QString &value) { out[QString::fromLatin1(key)] = value; };
    const auto number = [](double v, int decimals = 3) { return QString::number(v, 'f', decimals); };
    const QUrl stream = server.url(QStringLiteral("/api/v1/tracks/%1/stream").arg(DemoLibrary::trackId(0)));

    // The bare player: opens the stream, plays for the window, is disposed.
    const auto barePlayer = [&]() -> double {
        MpvAudioPlayerBackend bare(MpvAudioPlayerBackend::Options{{{"ao", "null"}}});
        qint64 position = 0;
        QObject::connect(&bare, &AudioPlayerBackend::positionChanged,
                         [&position](std::chrono::milliseconds v) { position = v.count(); });
        awaitTask(bare.open(stream, true));
        if (waitFor([&] { return position > 500; }, 30000) < 0) return -1;
        const double before = processCpuSeconds();
        runFor(windowMs);
        const double cpu = processCpuSeconds() - before;
        awaitTask(bare.dispose());
        return cpu;
    };
    // BENCH_QUICK=1: only what the pages' bound needs (the floor, the two
    // pages visible, covered): no bare players, no minimised window, a
    // shorter settling on the tracks page.
    const bool quick = qEnvironmentVariableIntValue("BENCH_QUICK") != 0;
    // BENCH_UNSEEN=1: only what the unseen window's bound needs (the bare
    // player, covered, minimised): no mpv program, floor or pages visible.
    const bool unseenOnly = !quick && qEnvironmentVariableIntValue("BENCH_UNSEEN") != 0;
    const double bareBefore = quick ? 0 : barePlayer();
    if (bareBefore < 0) {
        std::fprintf(stderr, "the bare player did not start\n");
        return 1;
    }
    runFor(1000);
    put("mpv_program_cpu", number(quick || unseenOnly ? -1 : mpvProgramCpu(tone, windowMs)));

    // The renderer the app's own window would choose (MORAVINE_RENDERER
    // decides instead when set), before the first Qt Quick window.
    const QString rendererAsked = qEnvironmentVariable(kRendererVariable);
    const QByteArray glRenderer =
        rendererOverride(rendererAsked) == RendererChoice::keepDefault ? probeGlRenderer() : QByteArray();
    applyRenderer(chooseRenderer(rendererAsked, glRenderer));
    if (!unseenOnly) {
        const WindowCost floor =
            quickWindowFloor(windowMs, [](const char *command) { perfControl(QStringLiteral("floor"), command); });
        put("quick_floor_cpu", number(floor.cpu));
        put("quick_floor_fps", number(floor.frames, 1));
        put("quick_floor_damage_fps", number(floor.damage, 1));
    }

    RouterScene scene(server.baseUrl());
    scene.container().overrideWithValue(
        playerEngineOptionsProvider,
        std::make_shared<MpvAudioPlayerBackend::Options>(MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));
    const long rssBefore = residentKiB();
    const qint64 bytesBefore = bytesSent();
    clearRequests();
    clearRoutes(server, routeLog);
    if (!scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"))) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    // BENCH_LOOK=light, dark or glass (light with the glass effect): the
    // look the page is measured and grabbed in; unset: the defaults.
    if (const QString look = qEnvironmentVariable("BENCH_LOOK"); !look.isEmpty()) {
        auto preferences = scene.container().read(playerPreferencesProvider);
        awaitTask(preferences->setThemeMode(look == QLatin1String("dark") ? ThemeMode::dark : ThemeMode::light));
        awaitTask(preferences->setLiquidGlassEnabled(look == QLatin1String("glass")));
    }
    scene.router().go(QStringLiteral("/tracks"));
    if (!scene.show(1400, 900)) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    // As the app's own window does (BENCH_NO_OCCLUSION_WATCH=1: without).
    if (!qEnvironmentVariableIntValue("BENCH_NO_OCCLUSION_WATCH")) WindowOcclusionWatch::install(scene.window());
    TracksPageController *controller = nullptr;
    if (waitFor([&] {
            controller = tracksController(scene);
            return controller && controller->allTracks()->count() > 0 && shown(scene, QStringLiteral("all-tracks-view"));
        }) < 0) {
        std::fprintf(stderr, "the tracks page showed no rows\n");
        return 1;
    }
    runFor(quick ? 3000 : kSettleMs);
    put("start_kib", number(double(bytesSent() - bytesBefore) / 1024.0, 1));
    put("start_requests", QString::number(requestCount()));
    reportRoutes(server, routeLog, size, put);
    if (qEnvironmentVariableIntValue("BENCH_VERBOSE"))
        for (const RecordedRequest &request : server.call([](FakeMoravineServer &s) { return s.requests(); }))
            if (!request.target.contains("/artwork"))
                std::fprintf(stderr, "size %d start request: %s %s\n", size, request.method.constData(),
                             request.target.constData());
    put("rss_tracks_mib", number(double(residentKiB()) / 1024.0, 1));
    put("rss_tracks_net_mib", number(double(residentKiB() - rssBefore) / 1024.0, 1));

    // Playing a track with word-timed lyrics, the player page on screen.
    auto player = scene.container().read(playerControllerProvider);
    controller->playRow(0);
    if (waitFor([&] { return player->state().status == PlaybackStatus::playing && player->state().position > 500ms; },
                60000) < 0) {
        std::fprintf(stderr, "playback did not start\n");
        return 1;
    }
    scene.router().go(QStringLiteral("/player"));
    runFor(3000);
    put("route", scene.router().location());
    put("rss_playing_start_mib", number(double(residentKiB()) / 1024.0, 1));
    put("rss_playing_net_mib", number(double(residentKiB() - rssBefore) / 1024.0, 1));

    QQuickWindow &window = scene.window();
    applyTweaks(window);
    saveGrab(window, size);
    dumpDrawnItems(window);
    const int playerPageNodes = reportNodes(window, "player page");
    // BENCH_GRAB_ONLY=1: the picture alone, to compare looks.
    if (qEnvironmentVariableIntValue("BENCH_GRAB_ONLY")) {
        player->dispose();
        runFor(500);
        return 0;
    }
    std::atomic<int> frames{0};
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; }, Qt::DirectConnection);
    // CPU, frames swapped per second and frames that reached the X server
    // per second (damage bursts), and the frames per line change that
    // reached it with nothing new on screen (swapped, no damage).
    const auto measureState = [&](const QString &state) {
        frames = 0;
        const qint64 lyricsFrom = player->state().position.count();
        DamageCount damage(window);
        PerfRecord perf(state);
        WakeupCensus wakeups(state);
        perfControl(state, "enable");
        const double before = processCpuSeconds();
        runFor(windowMs);
        const double cpu = processCpuSeconds() - before;
        perfControl(state, "disable");
        perf.finish();
        wakeups.finish();
        const int bursts = damage.finish();
        const int swapped = frames;
        const auto key = [&state](const char *what) { return (state + QLatin1Char('_') + QLatin1String(what)).toLatin1(); };
        put(key("cpu").constData(), number(cpu));
        put(key("fps").constData(), number(swapped * 1000.0 / windowMs, 1));
        put(key("damage_fps").constData(), number(bursts < 0 ? -1 : bursts * 1000.0 / windowMs, 1));
        const int lineChanges = benchLineCount(int(lyricsFrom), int(player->state().position.count()));
        if (bursts >= 0 && lineChanges > 0)
            put(key("empty_frames_per_line").constData(),
                number(std::max(0, swapped - bursts) / double(lineChanges), 2));
    };
    put("player_page_shown_items", QString::number(shownItemCount(window)));
    put("player_page_hidden_items", QString::number(hiddenItemCount(window)));
    put("player_page_nodes", QString::number(playerPageNodes));
    if (!unseenOnly) measureState(QStringLiteral("visible"));
    playLong(scene, size, requestCount, put);

    // The full lyrics page, the same track playing.
    if (!unseenOnly) {
        scene.router().go(QStringLiteral("/player/lyrics/") +
                          (player->state().currentTrack ? player->state().currentTrack->id : DemoLibrary::trackId(0)));
        runFor(3000);
        put("lyrics_route", scene.router().location());
        put("lyrics_page_shown_items", QString::number(shownItemCount(window)));
        put("lyrics_page_hidden_items", QString::number(hiddenItemCount(window)));
        dumpDrawnItems(window);
        put("lyrics_page_nodes", QString::number(reportNodes(window, "lyrics page")));
        measureState(QStringLiteral("lyrics"));
        scene.router().go(QStringLiteral("/player"));
        runFor(2000);
    }

    // Covered: a plain window of the same size on top (nothing drawn in it
    // after its first paint).
    {
        QWindow cover;
        cover.setSurfaceType(QSurface::RasterSurface);
        cover.setFlags(Qt::Window | Qt::FramelessWindowHint);
        cover.setGeometry(window.geometry());
        cover.show();
        cover.raise();
        runFor(1000);
        put("covered_exposed", window.isExposed() ? QStringLiteral("yes") : QStringLiteral("no"));
        put("covered_occluded", WindowOcclusionWatch::isOccluded(window) ? QStringLiteral("yes") : QStringLiteral("no"));
        measureState(QStringLiteral("covered"));
        cover.hide();
    }
    runFor(1000);

    if (!quick) {
        setMapped(window, false);
        runFor(1000);
        put("minimised_exposed", window.isExposed() ? QStringLiteral("yes") : QStringLiteral("no"));
        measureState(QStringLiteral("minimised"));
        setMapped(window, true);
        runFor(1000);
    }
    put("rss_playing_end_mib", number(double(residentKiB()) / 1024.0, 1));
    player->dispose();
    runFor(2000);

    const double bareAfter = quick ? -1 : barePlayer();
    put("bare_cpu", number(bareAfter < 0 ? bareBefore : (bareBefore + bareAfter) / 2));
    put("platform", QGuiApplication::platformName());
    put("renderer", window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? QStringLiteral("software")
                                                                                               : QStringLiteral("gl"));
    put("lyrics", qEnvironmentVariable("BENCH_LYRICS", QStringLiteral("word")));
    put("stream", tone.kind);

    QString line = QStringLiteral("RESULT size=%1").arg(size);
    for (const auto &[key, value] : out) line += QLatin1Char(' ') + key + QLatin1Char('=') + value;
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    std::setlocale(LC_NUMERIC, "C");
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    takeMemoryRunOptions(args);
    const qsizetype sizeAt = args.indexOf(QStringLiteral("--size"));
    if (sizeAt > 0 && sizeAt + 1 < args.size()) {
        prepareIsolatedEnvironment();
        QGuiApplication app(argc, argv);
        const qsizetype windowAt = args.indexOf(QStringLiteral("--window-ms"));
        const int windowMs = windowAt > 0 && windowAt + 1 < args.size() ? args.at(windowAt + 1).toInt() : 30000;
        return measure(args.at(sizeAt + 1).toInt(), windowMs);
    }

    QCoreApplication app(argc, argv);
    const int seconds = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 30;
    const int large = args.size() > 2 ? std::max(1000, args.at(2).toInt()) : 100000;
    const qsizetype roundsAt = args.indexOf(QStringLiteral("--rounds"));
    const int rounds = roundsAt > 0 && roundsAt + 1 < args.size() ? std::max(1, args.at(roundsAt + 1).toInt()) : 5;
    const QString self = QCoreApplication::applicationFilePath();
    // Each round runs both sizes, one after the other, so that the load of
    // the machine falls on both alike; each figure is the median of the
    // rounds.
    std::vector<std::map<QString, QString>> smallRuns, bigRuns;
    for (int round = 0; round < rounds; ++round) {
        smallRuns.push_back(runChild(self, 1000, seconds * 1000));
        bigRuns.push_back(runChild(self, large, seconds * 1000));
        if (smallRuns.back().empty() || bigRuns.back().empty()) return 1;
        std::fprintf(stderr, "round %d of %d done\n", round + 1, rounds);
    }
    const auto median = [](const std::vector<std::map<QString, QString>> &runs) {
        std::map<QString, QString> out = runs.front();
        for (auto &[key, value] : out) {
            bool numeric = false;
            value.toDouble(&numeric);
            if (!numeric) continue;
            std::vector<double> all;
            for (const auto &run : runs)
                if (const auto it = run.find(key); it != run.end()) all.push_back(it->second.toDouble());
            std::sort(all.begin(), all.end());
            const size_t n = all.size();
            const double m = n % 2 ? all[n / 2] : (all[n / 2 - 1] + all[n / 2]) / 2;
            value = QString::number(m, 'f', value.contains(QLatin1Char('.')) ? int(value.size() - value.indexOf(QLatin1Char('.')) - 1) : 0);
        }
        return out;
    };
    auto small = median(smallRuns);
    auto big = median(bigRuns);
    // The bound: a page visible costs at most 1.25 x the app covered and a
    // bare Qt Quick window moving a box at every frame.
    for (auto *m : {&small, &big})
        for (const char *page : {"visible", "lyrics"}) {
            const auto get = [m](const QString &key) { return (*m)[key].toDouble(); };
            const double floor = get(QStringLiteral("covered_cpu")) + get(QStringLiteral("quick_floor_cpu"));
            (*m)[QString::fromLatin1(page) + QStringLiteral("_ratio")] =
                QString::number(get(QString::fromLatin1(page) + QStringLiteral("_cpu")) / std::max(1e-3, floor), 'f', 2);
        }

    const auto value = [](const std::map<QString, QString> &m, const char *key) {
        const auto it = m.find(QString::fromLatin1(key));
        return it == m.end() ? QString() : it->second;
    };
    const auto num = [&](const std::map<QString, QString> &m, const char *key) { return value(m, key).toDouble(); };
    const auto verdict = [](bool ok) { return ok ? "OK" : "OVER"; };
    std::printf("platform %s, renderer %s, window %d s, median of %d rounds %8s %12s   goal\n",
                qPrintable(value(small, "platform")), qPrintable(value(small, "renderer")), seconds, rounds, "1,000",
                qPrintable(QString::number(large)));
    const auto row = [&](const char *label, const char *key, const QString &goal) {
        std::printf("%-46s %12s %12s   %s\n", label, qPrintable(value(small, key)), qPrintable(value(big, key)),
                    qPrintable(goal));
    };
    const auto ratioGoal = [&](const char *key) {
        return QStringLiteral("<= 1.25: %1 / %2").arg(verdict(num(small, key) <= 1.25), verdict(num(big, key) <= 1.25));
    };
    row("stream both play", "stream", QString());
    row("bare libmpv CPU (s)", "bare_cpu", QString());
    row("the mpv program, same file (s)", "mpv_program_cpu", QStringLiteral("(-1: no mpv)"));
    row("bare Qt Quick window, a box every frame (s)", "quick_floor_cpu", QStringLiteral("(the floor)"));
    row("  frames swapped / s", "quick_floor_fps", QString());
    row("  frames at the X server (damage) / s", "quick_floor_damage_fps", QString());
    row("playing, covered CPU (s)", "covered_cpu",
        QStringLiteral("<= minimised: %1").arg(verdict(num(big, "covered_cpu") <= 1.1 * num(big, "minimised_cpu") + 0.05)));
    row("  frames at the X server (damage) / s", "covered_damage_fps", QString());
    row("  still exposed when covered", "covered_exposed", QString());
    row("  seen as fully covered", "covered_occluded", QString());
    row("player page, word-timed lyrics, CPU (s)", "visible_cpu", QString());
    row("  / (covered + bare window)", "visible_ratio", ratioGoal("visible_ratio"));
    row("  frames swapped / s", "visible_fps", QString());
    row("  frames at the X server (damage) / s", "visible_damage_fps", QString());
    row("  empty frames per line change", "visible_empty_frames_per_line", QStringLiteral("0"));
    row("  shown items", "player_page_shown_items", QString());
    row("  hidden items in the window", "player_page_hidden_items", QString());
    row("  scene-graph nodes", "player_page_nodes", QString());
    row("full lyrics page CPU (s)", "lyrics_cpu", QString());
    row("  / (covered + bare window)", "lyrics_ratio", ratioGoal("lyrics_ratio"));
    row("  frames swapped / s", "lyrics_fps", QString());
    row("  frames at the X server (damage) / s", "lyrics_damage_fps", QString());
    row("  empty frames per line change", "lyrics_empty_frames_per_line", QStringLiteral("0"));
    row("  shown items", "lyrics_page_shown_items", QString());
    row("  hidden items in the window", "lyrics_page_hidden_items", QString());
    row("  scene-graph nodes", "lyrics_page_nodes", QString());
    row("playing, minimised CPU (s)", "minimised_cpu", QString());
    row("  still exposed when minimised", "minimised_exposed", QString());
    // Unseen, the app costs little more than the bare player.
    for (const char *state : {"covered", "minimised"}) {
        const auto ratio = [&](const std::map<QString, QString> &m) {
            return num(m, (QString::fromLatin1(state) + QStringLiteral("_cpu")).toLatin1().constData()) /
                   std::max(1e-3, num(m, "bare_cpu"));
        };
        std::printf("%-46s %12.2f %12.2f   <= 1.3: %s / %s\n", qPrintable(QStringLiteral("  %1 / bare libmpv").arg(QLatin1String(state))),
                    ratio(small), ratio(big), verdict(ratio(small) <= 1.3), verdict(ratio(big) <= 1.3));
    }
    row("against bare libmpv: player page", "visible_cpu",
        QStringLiteral("%1 x").arg(num(big, "visible_cpu") / std::max(1e-3, num(big, "bare_cpu")), 0, 'f', 2));
    row("route while playing", "route", QString());
    row("lyrics route", "lyrics_route", QString());
    // The process holds the fake server's copy of the library as well: the
    // goals are on the app's share (net of the process before the sign-in).
    row("RSS on the tracks page (MiB)", "rss_tracks_mib", QString());
    row("  net of the bench's own (MiB)", "rss_tracks_net_mib",
        QStringLiteral("<= 1.3 x: %1")
            .arg(verdict(num(big, "rss_tracks_net_mib") <= 1.3 * num(small, "rss_tracks_net_mib"))));
    row("RSS playing, start (MiB)", "rss_playing_start_mib", QString());
    row("  net of the bench's own (MiB)", "rss_playing_net_mib",
        QStringLiteral("<= 1.3 x: %1")
            .arg(verdict(num(big, "rss_playing_net_mib") <= 1.3 * num(small, "rss_playing_net_mib"))));
    row("RSS playing, end (MiB)", "rss_playing_end_mib", QStringLiteral("flat"));
    row("KiB fetched at start", "start_kib",
        QStringLiteral("independent of size: %1 x").arg(num(big, "start_kib") / std::max(1.0, num(small, "start_kib")), 0, 'f', 2));
    row("requests at start", "start_requests", QString());
    row("  KiB of JSON among them", "start_json_kib", QString());
    row("  whole track list asked", "start_whole_list_asks", QStringLiteral("0"));
    printLongRun(small, big, row);
    return 0;
}
