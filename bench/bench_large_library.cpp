// The signed-in app against the fake server with a large library, side by
// side with the same library of 1,000 tracks and with a bare libmpv player
// of the same stream. Each library size runs in a fresh process of its own
// (this program started again with --size), which prints one line of
// figures; the parent prints them side by side with the goals:
//
//   bare libmpv       CPU per window while a bare libmpv player (ao=null)
//                     plays the track's stream (before the app signs in)
//   playing           CPU per window while the app plays from the
//                     all-tracks list (a row played, its list as the queue)
//                     goal: at most 2 x the bare player
//   idle              CPU per window on the tracks page once the start has
//                     settled (10 s after its first rows)   goal: <= 0.05 s
//   requests          requests the fake server received from the window
//                     showing /tracks (the first page after the sign-in)
//                     until its first rows show (covers left out), and
//                     all requests in the 10 s after
//                     goal: the same count as with 1,000 tracks
//   RSS               resident memory 10 s after the tracks page showed,
//                     also net of the process before the sign-in
//                     goal: net at most 1.3 x the 1,000-track figure
//   albums            the Albums page opened -> its first cards shown,
//                     cold (the whole list not fetched yet)
//                     goal: at most 3 x the 1,000-track figure
//                     then Artists and Albums again, the list fetched:
//                     goal: at most 1.5 x the 1,000-track figure
//                     RSS just before Albums, at its cards and 5 s later
//                     goal: after at most 1.3 x before; what it is made
//                     of (anonymous, file-backed, the heap in use and free)
//                     (wall time: the fake server's whole-list reply is
//                     made before the run, so it takes in the transfer and
//                     the app reading and grouping it on workers;
//                     BENCH_PERF_CTL below profiles the step)
//   --long-play S     then plays S seconds more with the player page shown,
//                     sampling every --sample-every seconds (default 60):
//                     RSS and, after a QML garbage collection, the malloc
//                     heap in use and the objects under the window's root;
//                     one "SERIES" line per sample on stderr; the first and
//                     last sample, the trend (least squares, MiB a minute)
//                     and RSS after malloc_trim as figures
//                     goal: net at 100k at most 1.3 x the 1,000-track
//                     figure, and flat (no growth trend: a leak)
//
// The fake server runs in a process of its own (this program with
// --serve), for the bare player and the app alike, so that its library,
// building and sending its large replies and freeing them are neither the
// app's CPU nor its RSS: every CPU and RSS figure is the measured process's
// alone (the server's RSS is printed beside them).
// Rendering is offscreen (QT_QPA_PLATFORM=offscreen unless set).
//
//   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORAVINE_BUILD_TESTS=ON -DMORAVINE_BUILD_BENCH=ON
//   cmake --build build/rel --target bench_large_library -j4
//   build/rel/bench/bench_large_library [seconds per window, default 30] [large size, default 100000]
//       [--long-play seconds] [--sample-every seconds]

#include "bench_child_run.h"
#include "core/diagnostics/process_heap.h"
#include "core/media/media_engine.h"
#include "core/providers/provider_container.h"
#include "features/player/application/player_controller.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "features/tracks/presentation/tracks_page_controller.h"
#include "large_library_server.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/fake_discovery_routes.h"
#include "support/fake_moravine_server.h"
#include "support/fake_playback_routes.h"
#include "support/fake_stream_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTimer>
#include <QUrl>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;
using namespace large_library_bench;

namespace {

constexpr int kSettleMs = 10000;
constexpr int kWaitLimitMs = 300000;

// The long play, from the command line (the parent hands it to each child).
int longPlaySeconds = 0;
int sampleEverySeconds = 60;


// This process's.
long residentKiB() { return residentKiBOf(QStringLiteral("/proc/self/status")); }

// What this process's resident memory is made of, in MiB: anonymous and
// file-backed pages (smaps_rollup), and of the heap (every arena) what is
// in use, what is free but kept, and what is in chunks of their own
// mappings. "rss=..,anon=..,file=..,heap_used=..,heap_free=..,heap_mapped=..".
QString memoryBreakdown() {
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    long rss = 0, anon = 0;
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            const auto value = [&line] { return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLong(); };
            if (line.startsWith("Rss:")) rss = value();
            else if (line.startsWith("Anonymous:")) anon = value();
        }
    }
    const auto mib = [](double kib) { return QString::number(kib / 1024.0, 'f', 1); };
    QString out = QStringLiteral("rss=%1,anon=%2,file=%3").arg(mib(rss), mib(anon), mib(rss - anon));
#if defined(__GLIBC__)
    const struct mallinfo2 heap = mallinfo2();
    out += QStringLiteral(",heap_used=%1,heap_free=%2,heap_mapped=%3")
               .arg(mib(double(heap.uordblks) / 1024.0), mib(double(heap.fordblks) / 1024.0),
                    mib(double(heap.hblkhd) / 1024.0));
#endif
    return out;
}

// CPU time of the whole process so far, in seconds.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop for `ms`, sleeping while there is nothing to do (a
// loop of processEvents() would spin and be the CPU it measures).
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` (checked every 5 ms) or the limit; the
// time it took in ms, or -1 past the limit.
qint64 waitFor(const std::function<bool()> &done, int limitMs = kWaitLimitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) return -1;
        runFor(5);
    }
    return clock.elapsed();
}

// The CPU the process spends over `ms` of the event loop.
double cpuOver(int ms) {
    const double before = processCpuSeconds();
    runFor(ms);
    return processCpuSeconds() - before;
}

bool anyShownWithPrefix(QQuickItem *item, const QString &prefix) {
    if (!item) return false;
    if (item->objectName().startsWith(prefix) && RouterScene::effectivelyVisible(item)) return true;
    for (QQuickItem *child : item->childItems())
        if (anyShownWithPrefix(child, prefix)) return true;
    return false;
}

TracksPageController *tracksController(RouterScene &scene) {
    QQuickItem *page = shown(scene, QStringLiteral("tracks-page"));
    if (!page) return nullptr;
    return qobject_cast<TracksPageController *>(QQmlProperty::read(page, "controller").value<QObject *>());
}

// BENCH_PERF_CTL=<fifo>: "enable" / "disable" written to a perf control
// fifo around one step (BENCH_PERF_STEP: "albums", the default, or
// "playing"), to profile only that step:
//   mkfifo ctl ack; perf record -g -D -1 --control=fifo:ctl,ack -- \
//     env BENCH_PERF_CTL=ctl bench_large_library --size 100000 --window-ms 1000
void perfControl(const char *step, const char *command) {
    const QByteArray path = qgetenv("BENCH_PERF_CTL");
    if (path.isEmpty()) return;
    const QByteArray chosen = qEnvironmentVariableIsEmpty("BENCH_PERF_STEP") ? QByteArray("albums") : qgetenv("BENCH_PERF_STEP");
    if (chosen != step) return;
    QFile fifo(QString::fromLocal8Bit(path));
    if (fifo.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) fifo.write(QByteArray(command) + '\n');
}

// The fake server's routes and the library behind them.

struct MemorySample {
    double seconds = 0;
    double rssMiB = 0;
    double heapInUseMiB = 0;
    int objects = 0;
};

MemorySample sampleMemory(RouterScene &scene, double seconds) {
    MemorySample sample;
    sample.seconds = seconds;
    sample.rssMiB = double(residentKiB()) / 1024.0;
    if (QQmlEngine *engine = qmlEngine(scene.root())) engine->collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
#if defined(__GLIBC__)
    sample.heapInUseMiB = double(mallinfo2().uordblks) / 1048576.0;
#endif
    sample.objects = int(scene.root()->findChildren<QObject *>().size());
    return sample;
}

// The least-squares slope of `value` over the samples, per minute.
double trendPerMinute(const std::vector<MemorySample> &samples, double MemorySample::*value) {
    const double n = double(samples.size());
    if (n < 2) return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const MemorySample &m : samples) {
        const double x = m.seconds / 60.0, y = m.*value;
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

// --long-play: plays on with the player page shown, sampling as it goes.
void playLong(RouterScene &scene, int size, long rssBeforeKiB,
              const std::function<void(const char *, const QString &)> &put) {
    if (longPlaySeconds <= 0) return;
    scene.router().go(QStringLiteral("/player"));
    runFor(3000);
    const int every = std::max(1, sampleEverySeconds);
    std::vector<MemorySample> samples;
    QElapsedTimer clock;
    clock.start();
    for (int at = 0; at <= longPlaySeconds; at += every) {
        if (at > 0) runFor(int(std::max<qint64>(0, at * 1000LL - clock.elapsed())));
        samples.push_back(sampleMemory(scene, double(clock.elapsed()) / 1000.0));
        const MemorySample &m = samples.back();
        std::fprintf(stderr, "SERIES size=%d t=%.0f rss_mib=%.1f heap_in_use_mib=%.1f objects=%d\n", size, m.seconds,
                     m.rssMiB, m.heapInUseMiB, m.objects);
    }
    const auto mib = [](double v) { return QString::number(v, 'f', 1); };
    put("long_route", scene.router().location());
    put("long_seconds", QString::number(longPlaySeconds));
    put("long_rss_first_mib", mib(samples.front().rssMiB));
    put("long_rss_last_mib", mib(samples.back().rssMiB));
    put("long_rss_last_net_mib", mib(samples.back().rssMiB - double(rssBeforeKiB) / 1024.0));
    put("long_rss_trend_mib_per_min", QString::number(trendPerMinute(samples, &MemorySample::rssMiB), 'f', 2));
    put("long_heap_first_mib", mib(samples.front().heapInUseMiB));
    put("long_heap_last_mib", mib(samples.back().heapInUseMiB));
    put("long_heap_trend_mib_per_min", QString::number(trendPerMinute(samples, &MemorySample::heapInUseMiB), 'f', 2));
    put("long_objects_first", QString::number(samples.front().objects));
    put("long_objects_last", QString::number(samples.back().objects));
#if defined(__GLIBC__)
    malloc_trim(0);
    put("long_rss_trimmed_mib", mib(double(residentKiB()) / 1024.0));
#endif
}

// One library size in this process: prints "RESULT key=value ...".
int measure(int size, int windowMs) {
    MediaEngine::ensureInitialized();
    ServerProcess server(size);
    if (!server.isListening()) {
        std::fprintf(stderr, "the fake server did not start\n");
        return 1;
    }
    const auto requestCount = [&server] { return server.requestCount(); };
    // Library requests, leaving out the covers of the rows on screen: how
    // many of those were asked for when the first rows show is a matter of
    // timing, not of the library's size (they are in the 10 s count).
    const auto libraryRequestCount = [&server] {
        int count = 0;
        for (const QByteArray &target : server.targets())
            if (!target.contains("/artwork")) ++count;
        return count;
    };
    const auto clearRequests = [&server] { server.clearRequests(); };
    RouterScene scene(server.baseUrl());
    scene.container().overrideWithValue(
        playerEngineOptionsProvider,
        std::make_shared<MpvAudioPlayerBackend::Options>(MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));

    std::map<QString, QString> out;
    const auto put = [&out](const char *key, const QString &value) { out[QString::fromLatin1(key)] = value; };
    const auto number = [](double v, int decimals = 3) { return QString::number(v, 'f', decimals); };

    // The bare player, before anything of the app runs.
    {
        MpvAudioPlayerBackend bare(MpvAudioPlayerBackend::Options{{{"ao", "null"}}});
        qint64 position = 0;
        QObject::connect(&bare, &AudioPlayerBackend::positionChanged,
                         [&position](std::chrono::milliseconds v) { position = v.count(); });
        awaitTask(bare.open(server.url(QStringLiteral("/api/v1/tracks/%1/stream").arg(DemoLibrary::trackId(0))),
                            true));
        if (waitFor([&] { return position > 500; }, 30000) < 0) {
            std::fprintf(stderr, "the bare player did not start\n");
            return 1;
        }
        put("bare_cpu", number(cpuOver(windowMs)));
        awaitTask(bare.dispose());
    }
    runFor(1000);
    const long rssBefore = residentKiB();

    if (!scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"))) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }

    // The tracks page as the first page the window shows: the requests
    // until its first rows (the shell's own start included), then 10 s of
    // settling.
    clearRequests();
    scene.router().go(QStringLiteral("/tracks"));
    if (!scene.show(1280, 860)) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    TracksPageController *controller = nullptr;
    const qint64 tracksMs = waitFor([&] {
        controller = tracksController(scene);
        return controller && controller->allTracks()->count() > 0 && shown(scene, QStringLiteral("all-tracks-view"));
    });
    if (tracksMs < 0) {
        std::fprintf(stderr, "the tracks page showed no rows\n");
        return 1;
    }
    put("tracks_ms", QString::number(tracksMs));
    put("requests_to_complete", QString::number(libraryRequestCount()));
    runFor(kSettleMs);
    put("requests_after_10s", QString::number(requestCount()));
    // BENCH_VERBOSE=1: which requests those were (on stderr).
    if (qEnvironmentVariableIntValue("BENCH_VERBOSE"))
        for (const QByteArray &target : server.targets())
            std::fprintf(stderr, "size %d tracks page request: %s\n", size, target.constData());
    const long rssTracks = residentKiB();
    put("rss_mib", number(double(rssTracks) / 1024.0, 1));
    put("rss_net_mib", number(double(rssTracks - rssBefore) / 1024.0, 1));

    // Idle on the tracks page.
    clearRequests();
    put("idle_cpu", number(cpuOver(windowMs)));
    put("idle_requests", QString::number(requestCount()));

    // Albums: opened -> the first cards of its page, cold (the whole list
    // not yet fetched), then Artists and Albums again once it is; RSS just
    // before, with the cards shown and 5 s later.
    const auto openGroups = [&](const QString &route) {
        QElapsedTimer clock;
        clock.start();
        scene.router().go(route);
        const qint64 wait = waitFor([&] {
            QQuickItem *page = shown(scene, QStringLiteral("track-groups-page-title"));
            return scene.router().location() == route && page &&
                   anyShownWithPrefix(scene.window().contentItem(), QStringLiteral("track-group-card-"));
        });
        return wait < 0 ? qint64(-1) : clock.elapsed();
    };
    clearRequests();
    const long rssBeforeAlbums = residentKiB();
    put("memory_before_albums", memoryBreakdown());
    perfControl("albums", "enable");
    put("albums_ms", QString::number(openGroups(QStringLiteral("/albums"))));
    perfControl("albums", "disable");
    const long rssAlbums = residentKiB();
    put("memory_albums", memoryBreakdown());
    put("albums_requests", QString::number(requestCount()));
    runFor(5000);
    const long rssAlbumsLater = residentKiB();
    put("memory_albums_5s", memoryBreakdown());
#if defined(__GLIBC__)
    if (qEnvironmentVariableIntValue("BENCH_TRIM")) {
        malloc_trim(0);
        put("memory_albums_trimmed", memoryBreakdown());
    }
#endif
    put("rss_before_albums_mib", number(double(rssBeforeAlbums) / 1024.0, 1));
    put("rss_albums_mib", number(double(rssAlbums) / 1024.0, 1));
    put("rss_albums_5s_mib", number(double(rssAlbumsLater) / 1024.0, 1));
    put("server_rss_mib", number(double(server.residentKiB()) / 1024.0, 1));
    put("rss_albums_ratio", number(double(std::max(rssAlbums, rssAlbumsLater)) / double(rssBeforeAlbums), 2));
    scene.router().go(QStringLiteral("/tracks"));
    runFor(1000);
    clearRequests();
    put("artists_fetched_ms", QString::number(openGroups(QStringLiteral("/artists"))));
    runFor(1000);
    put("albums_fetched_ms", QString::number(openGroups(QStringLiteral("/albums"))));
    put("albums_fetched_requests", QString::number(libraryRequestCount()));
    runFor(2000);

    // Playing from the all-tracks list.
    clearRequests();
    scene.router().go(QStringLiteral("/tracks"));
    if (waitFor([&] {
            controller = tracksController(scene);
            return controller && controller->allTracks()->count() > 0;
        }) < 0) {
        std::fprintf(stderr, "the tracks page did not come back\n");
        return 1;
    }
    runFor(1000);
    auto player = scene.container().read(playerControllerProvider);
    controller->playRow(0);
    if (waitFor([&] { return player->state().status == PlaybackStatus::playing && player->state().position > 500ms; },
                60000) < 0) {
        std::fprintf(stderr, "playback did not start\n");
        return 1;
    }
    runFor(2000);
    put("queue", QString::number(player->state().effectiveQueueTrackIds().size()));
    put("route", scene.router().location());
    int publishes = 0;
    const auto counting = QObject::connect(player.get(), &PlayerController::stateChanged, [&publishes] { ++publishes; });
    perfControl("playing", "enable");
    put("playing_cpu", number(cpuOver(windowMs)));
    perfControl("playing", "disable");
    QObject::disconnect(counting);
    put("playing_state_changes", QString::number(publishes));
    put("playing_rss_mib", number(double(residentKiB()) / 1024.0, 1));
    // Back to the tracks page and on to the player: the whole library is
    // not asked for again.
    put("whole_list_requests_playing", QString::number([&server] {
        int count = 0;
        for (const QByteArray &t : server.targets()) {
            if (qEnvironmentVariableIntValue("BENCH_VERBOSE") && !t.contains("/artwork"))
                std::fprintf(stderr, "while playing: %s\n", t.constData());
            if ((t == "/api/v1/tracks" || t.startsWith("/api/v1/tracks?")) && !t.contains("limit=") && !t.contains("ids="))
                ++count;
        }
        return count;
    }()));
    playLong(scene, size, rssBefore, put);
    player->dispose();

    QString line = QStringLiteral("RESULT size=%1").arg(size);
    for (const auto &[key, value] : out) line += QLatin1Char(' ') + key + QLatin1Char('=') + value;
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
    return 0;
}

std::map<QString, QString> runChild(const QString &program, int size, int windowMs) {
    QStringList arguments{QStringLiteral("--size"), QString::number(size), QStringLiteral("--window-ms"),
                          QString::number(windowMs)};
    if (longPlaySeconds > 0)
        arguments << QStringLiteral("--long-play") << QString::number(longPlaySeconds) << QStringLiteral("--sample-every")
                  << QString::number(sampleEverySeconds);
    return runBenchChild(program, arguments, size);
}

}  // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setlocale(LC_NUMERIC, "C");
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    // --long-play and --sample-every (with their values) taken out of args.
    const auto take = [&args](const QString &name, int &into) {
        const qsizetype at = args.indexOf(name);
        if (at < 0) return;
        if (at + 1 < args.size()) into = std::max(0, args.at(at + 1).toInt());
        args.remove(at, std::min<qsizetype>(2, args.size() - at));
    };
    take(QStringLiteral("--long-play"), longPlaySeconds);
    take(QStringLiteral("--sample-every"), sampleEverySeconds);
    if (const qsizetype serveAt = args.indexOf(QStringLiteral("--serve")); serveAt > 0 && serveAt + 1 < args.size()) {
        QCoreApplication app(argc, argv);
        return serve(args.at(serveAt + 1).toInt());
    }
    const qsizetype sizeAt = args.indexOf(QStringLiteral("--size"));
    if (sizeAt > 0 && sizeAt + 1 < args.size()) {
        prepareIsolatedEnvironment();
        settleProcessHeap();  // as the app's main does
        QGuiApplication app(argc, argv);
        const qsizetype windowAt = args.indexOf(QStringLiteral("--window-ms"));
        const int windowMs = windowAt > 0 && windowAt + 1 < args.size() ? args.at(windowAt + 1).toInt() : 30000;
        return measure(args.at(sizeAt + 1).toInt(), windowMs);
    }

    QCoreApplication app(argc, argv);
    // [seconds per window] [large size], or the window as --window-ms;
    // any other option is a mistake (it would be read as a size).
    int windowOption = 0;
    take(QStringLiteral("--window-ms"), windowOption);
    for (qsizetype i = 1; i < args.size(); ++i)
        if (args.at(i).startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "unknown option %s\nusage: bench_large_library [seconds] [large size] [--window-ms ms] "
                                 "[--long-play s] [--sample-every s]\n",
                         qPrintable(args.at(i)));
            return 2;
        }
    const int seconds = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 30;
    const int large = args.size() > 2 ? std::max(1000, args.at(2).toInt()) : 100000;
    const int windowMs = windowOption > 0 ? windowOption : seconds * 1000;
    const QString self = QCoreApplication::applicationFilePath();
    const auto small = runChild(self, 1000, windowMs);
    const auto big = runChild(self, large, windowMs);
    if (small.empty() || big.empty()) return 1;

    const auto value = [](const std::map<QString, QString> &m, const char *key) {
        const auto it = m.find(QString::fromLatin1(key));
        return it == m.end() ? QString() : it->second;
    };
    const auto num = [&](const std::map<QString, QString> &m, const char *key) { return value(m, key).toDouble(); };
    std::printf("window %g s                       %12s %12s   goal\n", windowMs / 1000.0, "1,000", qPrintable(QString::number(large)));
    const auto row = [&](const char *label, const char *key, const QString &goal) {
        std::printf("%-34s %12s %12s   %s\n", label, qPrintable(value(small, key)), qPrintable(value(big, key)),
                    qPrintable(goal));
    };
    row("bare libmpv CPU (s)", "bare_cpu", QString());
    row("playing from all tracks CPU (s)", "playing_cpu",
        QStringLiteral("<= 2 x bare: %1").arg(num(big, "playing_cpu") <= 2 * num(big, "bare_cpu") ? "OK" : "OVER"));
    row("  queue length", "queue", QString());
    row("  route while playing", "route", QString());
    row("  RSS while playing (MiB)", "playing_rss_mib", QString());
    row("  whole-library requests", "whole_list_requests_playing", QStringLiteral("none: %1").arg(
        value(big, "whole_list_requests_playing") == QLatin1String("0") ? "OK" : "SOME"));
    row("idle on tracks page CPU (s)", "idle_cpu",
        QStringLiteral("<= 0.05 s: %1").arg(num(big, "idle_cpu") <= 0.05 ? "OK" : "OVER"));
    row("  requests while idle", "idle_requests", QString());
    row("tracks page first rows (ms)", "tracks_ms", QString());
    row("library requests until first rows", "requests_to_complete",
        QStringLiteral("same: %1").arg(value(big, "requests_to_complete") == value(small, "requests_to_complete") ? "OK" : "DIFFERENT"));
    row("requests until 10 s later", "requests_after_10s",
        QStringLiteral("same: %1").arg(value(big, "requests_after_10s") == value(small, "requests_after_10s") ? "OK" : "DIFFERENT"));
    row("RSS 10 s after tracks (MiB)", "rss_mib", QString());
    row("  net of the start (MiB)", "rss_net_mib",
        QStringLiteral("<= 1.3 x: %1").arg(num(big, "rss_net_mib") <= 1.3 * num(small, "rss_net_mib") ? "OK" : "OVER"));
    row("  requests for the Albums page", "albums_requests", QString());
    const double smallAlbums = std::max(1.0, num(small, "albums_ms"));
    row("Albums click -> cards, cold (ms)", "albums_ms",
        QStringLiteral("<= 3 x: %1").arg(num(big, "albums_ms") <= 3 * smallAlbums ? "OK" : "OVER"));
    row("Artists click -> cards, fetched (ms)", "artists_fetched_ms",
        QStringLiteral("<= 1.5 x: %1")
            .arg(num(big, "artists_fetched_ms") <= 1.5 * std::max(1.0, num(small, "artists_fetched_ms")) ? "OK" : "OVER"));
    row("Albums again -> cards, fetched (ms)", "albums_fetched_ms",
        QStringLiteral("<= 1.5 x: %1")
            .arg(num(big, "albums_fetched_ms") <= 1.5 * std::max(1.0, num(small, "albums_fetched_ms")) ? "OK" : "OVER"));
    row("  library requests, fetched", "albums_fetched_requests", QString());
    row("RSS before Albums (MiB)", "rss_before_albums_mib", QString());
    row("RSS at the cards (MiB)", "rss_albums_mib", QString());
    row("RSS 5 s after the cards (MiB)", "rss_albums_5s_mib", QString());
    row("  the fake server process (MiB)", "server_rss_mib", QString());
    row("  after / before", "rss_albums_ratio",
        QStringLiteral("<= 1.3: %1").arg(num(big, "rss_albums_ratio") <= 1.3 ? "OK" : "OVER"));
    if (longPlaySeconds > 0) {
        row("long play, player page (s)", "long_seconds", QString());
        row("  route", "long_route", QString());
        row("  RSS first sample (MiB)", "long_rss_first_mib", QString());
        row("  RSS last sample (MiB)", "long_rss_last_mib", QString());
        row("  net of the start (MiB)", "long_rss_last_net_mib",
            QStringLiteral("<= 1.3 x: %1")
                .arg(num(big, "long_rss_last_net_mib") <= 1.3 * num(small, "long_rss_last_net_mib") ? "OK" : "OVER"));
        // Flat: the trend over the run under 1 % of the RSS in all.
        const auto flat = [&](const std::map<QString, QString> &m) {
            return num(m, "long_rss_trend_mib_per_min") * longPlaySeconds / 60.0 <= 0.01 * num(m, "long_rss_last_mib");
        };
        row("  RSS trend (MiB / min)", "long_rss_trend_mib_per_min",
            QStringLiteral("flat: %1 / %2").arg(flat(small) ? "OK" : "GROWS", flat(big) ? "OK" : "GROWS"));
        row("  RSS after malloc_trim (MiB)", "long_rss_trimmed_mib", QString());
        row("  malloc heap in use, first (MiB)", "long_heap_first_mib", QString());
        row("  malloc heap in use, last (MiB)", "long_heap_last_mib", QString());
        row("  heap trend (MiB / min)", "long_heap_trend_mib_per_min", QString());
        row("  objects under the root, first", "long_objects_first", QString());
        row("  objects under the root, last", "long_objects_last", QString());
    }
    // What the memory is made of (MiB), per library size.
    for (const char *key : {"memory_before_albums", "memory_albums", "memory_albums_5s"})
        std::printf("%s\n  1,000: %s\n  %d: %s\n", key, qPrintable(value(small, key)), large, qPrintable(value(big, key)));
    return 0;
}
