// What playing costs with the player page on screen, side by side with a
// bare libmpv player (ao=null) of the same stream in the same run, and what
// a large library costs in memory and in bytes at start. Meant for the xcb
// platform on a virtual X display with Mesa's software OpenGL (the platform
// users have; bench/run_render_bench.sh sets it up and runs this program on
// xcb and then on offscreen as a second column).
//
// Each library size (1,000 and the large one) runs in a fresh process of its
// own (this program started again with --size), which prints one line of
// figures; the parent prints them side by side with the goals:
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
//                     none: no lyrics)
//                     goal: at most 2 x the bare player
//   Qt Quick floor    CPU and frames per window of a bare Qt Quick window
//                     of the same size (same platform and renderer) whose
//                     one word-sized box steps every 52 ms, as the sung
//                     word's effect does: what drawing at that rate costs
//                     in any Qt Quick window
//   covered           the same with a plain window of the same size on top
//                     goal: no more than minimised
//   minimised         the same with the window unmapped (what a window
//                     manager does to a minimised window; Xvfb runs none)
//   frames / 15 s     frames swapped in each of the three states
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
//   BENCH_DUMP_ITEMS=1   the items that draw, counted per named part of
//                        the page, on stderr, before the visible window
//   BENCH_TWEAK=...      property writes on named items before it (see
//                        applyTweaks), to try a change without a rebuild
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
#include "process_cpu.h"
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

namespace {

constexpr int kSettleMs = 10000;
constexpr int kWaitLimitMs = 300000;
constexpr int kToneMs = 900000;

long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop for `ms`, sleeping while there is nothing to do.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

qint64 waitFor(const std::function<bool()> &done, int limitMs = kWaitLimitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) return -1;
        runFor(5);
    }
    return clock.elapsed();
}

// The floor: a bare Qt Quick window of the app's size on the same platform
// and renderer, with a line of text and one box of a sung word's size whose
// width steps as often as the sung word's effect does (every 52 ms). What
// any Qt Quick window costs at that rate, whatever it shows: CPU and frames
// per window, while nothing else runs.
std::pair<double, double> quickWindowFloor(int windowMs) {
    QQuickView view;
    QQmlComponent component(view.engine());
    component.setData(R"(import QtQuick
Rectangle {
    color: "#15171f"
    Text { x: 420; y: 380; text: "Hold the fire through the night"; color: "#9098a8"; font.pixelSize: 30 }
    Rectangle { objectName: "word"; x: 420; y: 430; width: 8; height: 54; color: "white" }
})",
                      QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) return {-1, -1};
    view.setContent(QUrl(), &component, root);
    view.resize(1400, 900);
    view.show();
    QQuickItem *word = root->findChild<QQuickItem *>(QStringLiteral("word"));
    QTimer step;
    step.setTimerType(Qt::PreciseTimer);
    step.setInterval(52);
    QObject::connect(&step, &QTimer::timeout, word, [word] { word->setWidth(8 + std::fmod(word->width() + 5, 80.0)); });
    step.start();
    runFor(1500);
    std::atomic<int> frames{0};
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&frames] { ++frames; }, Qt::DirectConnection);
    const double before = processCpuSeconds();
    runFor(windowMs);
    return {processCpuSeconds() - before, frames * 15000.0 / windowMs};
}

TracksPageController *tracksController(RouterScene &scene) {
    QQuickItem *page = shown(scene, QStringLiteral("tracks-page"));
    if (!page) return nullptr;
    return qobject_cast<TracksPageController *>(QQmlProperty::read(page, "controller").value<QObject *>());
}

// Enhanced LRC: a line every 4 s, each word stamped, for the whole tone.
// BENCH_LYRICS=word (the default), line or none: the playing track's
// lyrics timed per word, per line only, or no lyrics at all.
QString benchLyrics() {
    const QString kind = qEnvironmentVariable("BENCH_LYRICS", QStringLiteral("word"));
    if (kind == QLatin1String("none")) return QString();
    const bool perWord = kind != QLatin1String("line");
    QStringList lines;
    const auto stamp = [](int ms) {
        return QStringLiteral("%1:%2.%3")
            .arg(ms / 60000, 2, 10, QLatin1Char('0'))
            .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
            .arg(ms / 10 % 100, 2, 10, QLatin1Char('0'));
    };
    for (int at = 0; at < kToneMs; at += 4000) {
        QString line = QStringLiteral("[%1]").arg(stamp(at));
        int word = 0;
        for (const char *text : {"Under", "the", "slow", "and", "silver", "rain", "we", "sing"})
            line += perWord ? QStringLiteral("<%1>%2 ").arg(stamp(at + 450 * word++), QString::fromLatin1(text))
                            : QString::fromLatin1(text) + QLatin1Char(' ');
        lines << line.trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

// The stream both players play: a compressed file (Opus in Ogg, stereo,
// 128 kbit/s) made by ffmpeg in a temporary directory, so that the bare
// player and the app decode the same thing as they would for a real
// library. Without ffmpeg: the fake server's 8 kHz WAV tone (the figures
// say which).
struct BenchStream {
    QByteArray bytes;
    QByteArray contentType;
    QString kind;
};

BenchStream benchStream() {
    QTemporaryDir dir;
    if (dir.isValid()) {
        const QString file = dir.filePath(QStringLiteral("tone.opus"));
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(kToneMs / 1000),
                      QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("libopus"),
                      QStringLiteral("-b:a"), QStringLiteral("128k"), QStringLiteral("-y"), file});
        if (ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0) {
            QFile opus(file);
            if (opus.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = opus.readAll();
                if (!bytes.isEmpty()) return {bytes, "audio/ogg", QStringLiteral("opus-128k")};
            }
        }
        std::fprintf(stderr, "ffmpeg could not make the Opus stream; playing the 8 kHz WAV tone\n");
    }
    return {generateToneWav(kToneMs, 8000), "audio/wav", QStringLiteral("wav-8k")};
}

// The mpv program playing the same stream from a file (audio to null, no
// window) for one window, once it has played for 2 s: the bare player as
// people know it, with its own threads. -1 without mpv.
double mpvProgramCpu(const BenchStream &stream, int windowMs) {
    QTemporaryDir dir;
    if (!dir.isValid()) return -1;
    const QString file = dir.filePath(stream.contentType == "audio/wav" ? QStringLiteral("tone.wav") : QStringLiteral("tone.opus"));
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

// The X window id of a window on xcb; 0 elsewhere.
WId nativeId(QWindow &window) {
    return QGuiApplication::platformName() == QLatin1String("xcb") ? window.winId() : 0;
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

// ---- the start's requests by route, and memory over a long run ----------

// What the long run does; set from the command line (the parent hands it to
// each child).
struct MemoryRunOptions {
    int longPlaySeconds = 0;
    int sampleEverySeconds = 30;
};
MemoryRunOptions memoryRun;

// Lives on the fake server's thread (read through FakeServerThread::call).
struct RouteLog {
    QString lastRoute;
    std::map<QString, std::pair<int, qint64>> json;  // route -> answers, bytes of JSON
    int wholeListAsks = 0;
};

QString routeKey(const RecordedRequest &request) {
    QStringList parts = request.path.split(QLatin1Char('/'));
    for (QString &part : parts) {
        const bool id = part.startsWith(QLatin1String("trk-")) ||
                        (!part.isEmpty() && std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c.isDigit(); }));
        if (id) part = QStringLiteral(":id");
    }
    QString key = QString::fromLatin1(request.method) + QLatin1Char(' ') + parts.join(QLatin1Char('/'));
    if (request.path == QLatin1String("/api/v1/tracks")) {
        if (request.query.hasQueryItem(QStringLiteral("ids"))) key += QStringLiteral(" (ids)");
        else if (request.query.hasQueryItem(QStringLiteral("limit"))) key += QStringLiteral(" (page)");
        else key += QStringLiteral(" (whole)");
    }
    return key;
}

// Runs on the server's thread, from the setup: each request's route, and the
// JSON its handler answered (the handler runs before the next request).
void followRoutes(FakeMoravineServer &server, const std::shared_ptr<RouteLog> &log) {
    QObject::connect(&server, &FakeMoravineServer::requestReceived, &server, [log](const RecordedRequest &request) {
        log->lastRoute = routeKey(request);
        if (log->lastRoute == QLatin1String("GET /api/v1/tracks (whole)")) ++log->wholeListAsks;
        ++log->json[log->lastRoute].first;
    });
    QObject::connect(&server, &FakeMoravineServer::jsonReplied, &server,
                     [log](const QByteArray &body) { log->json[log->lastRoute].second += body.size(); });
}

void reportRoutes(FakeServerThread &server, const std::shared_ptr<RouteLog> &log, int size,
                  const std::function<void(const char *, const QString &)> &put) {
    const RouteLog copy = server.call([log](FakeMoravineServer &) { return *log; });
    qint64 jsonBytes = 0;
    for (const auto &[route, tally] : copy.json) {
        jsonBytes += tally.second;
        if (route.contains(QLatin1String("/artwork"))) continue;
        std::fprintf(stderr, "size %d at start: %-48s %5d x %10.1f KiB JSON\n", size, qPrintable(route), tally.first,
                     double(tally.second) / 1024.0);
    }
    put("start_json_kib", QString::number(double(jsonBytes) / 1024.0, 'f', 1));
    put("start_whole_list_asks", QString::number(copy.wholeListAsks));
}

void clearRoutes(FakeServerThread &server, const std::shared_ptr<RouteLog> &log) {
    server.call([log](FakeMoravineServer &) { *log = RouteLog(); });
}

int countItems(const QQuickItem *item) {
    int count = 1;
    for (const QQuickItem *child : item->childItems()) count += countItems(child);
    return count;
}

struct MemorySample {
    double rssMiB = 0;
    double heapInUseMiB = 0;
    double heapFreeMiB = 0;
    double mappedMiB = 0;
    int items = 0;
    int objects = 0;
};

MemorySample sampleMemory(RouterScene &scene) {
    MemorySample sample;
    sample.rssMiB = double(residentKiB()) / 1024.0;
    if (QQmlEngine *engine = qmlEngine(scene.root())) engine->collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const struct mallinfo2 heap = mallinfo2();
    sample.heapInUseMiB = double(heap.uordblks) / 1048576.0;
    sample.heapFreeMiB = double(heap.fordblks) / 1048576.0;
    sample.mappedMiB = double(heap.hblkhd) / 1048576.0;
    sample.items = countItems(scene.window().contentItem());
    sample.objects = int(scene.root()->findChildren<QObject *>().size());
    return sample;
}

// Plays on with the player page visible, sampling as it goes.
// `serverRequests` counts what the fake server has recorded (its log grows
// in this process too, with every request the app sends while playing).
void playLong(RouterScene &scene, int size, const std::function<int()> &serverRequests,
              const std::function<void(const char *, const QString &)> &put) {
    if (memoryRun.longPlaySeconds <= 0) return;
    const int every = std::max(1, memoryRun.sampleEverySeconds);
    const auto line = [size, &serverRequests](int at, const MemorySample &m) {
        std::fprintf(stderr,
                     "SERIES size=%d t=%d rss_mib=%.1f heap_in_use_mib=%.1f heap_free_mib=%.1f mapped_mib=%.1f "
                     "items=%d objects=%d server_requests=%d\n",
                     size, at, m.rssMiB, m.heapInUseMiB, m.heapFreeMiB, m.mappedMiB, m.items, m.objects,
                     serverRequests());
    };
    const MemorySample first = sampleMemory(scene);
    line(0, first);
    MemorySample last = first;
    for (int at = every; at <= memoryRun.longPlaySeconds; at += every) {
        runFor(every * 1000);
        last = sampleMemory(scene);
        line(at, last);
    }
    malloc_trim(0);
    const auto mib = [](double v) { return QString::number(v, 'f', 1); };
    put("long_seconds", QString::number(memoryRun.longPlaySeconds));
    put("long_rss_first_mib", mib(first.rssMiB));
    put("long_rss_last_mib", mib(last.rssMiB));
    put("long_rss_trimmed_mib", mib(double(residentKiB()) / 1024.0));
    put("long_heap_first_mib", mib(first.heapInUseMiB));
    put("long_heap_last_mib", mib(last.heapInUseMiB));
    put("long_items_first", QString::number(first.items));
    put("long_items_last", QString::number(last.items));
    put("long_objects_first", QString::number(first.objects));
    put("long_objects_last", QString::number(last.objects));
}

// BENCH_GRAB_DIR=dir: a picture of the window as it is about to be
// measured, to compare the page's looks before and after a change (with
// QSG_VISUALIZE=overdraw or batches it shows the scene graph's view).
void saveGrab(QQuickWindow &window, int size) {
    const QString dir = qEnvironmentVariable("BENCH_GRAB_DIR");
    if (dir.isEmpty()) return;
    const QString renderer =
        window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? QStringLiteral("software")
                                                                                   : QStringLiteral("gl");
    const QString file = QStringLiteral("%1/player_page_%2_%3_%4_%5.png")
                             .arg(dir)
                             .arg(size)
                             .arg(renderer, qEnvironmentVariable("BENCH_LYRICS", QStringLiteral("word")),
                                  qEnvironmentVariable("BENCH_LOOK", QStringLiteral("default")));
    if (!window.grabWindow().save(file)) std::fprintf(stderr, "could not save %s\n", qPrintable(file));
    runFor(1000);
}

// BENCH_TWEAK="name:property=value;...": before the measuring, writes each
// property (grouped ones too, "layer.enabled") of the window's items with
// that object name, to try a change of the page without a rebuild.
void applyTweaks(QQuickWindow &window) {
    const QString tweaks = qEnvironmentVariable("BENCH_TWEAK");
    for (const QString &tweak : tweaks.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = tweak.indexOf(QLatin1Char(':'));
        const qsizetype equals = tweak.indexOf(QLatin1Char('='), colon);
        if (colon < 0 || equals < 0) continue;
        const QString name = tweak.left(colon);
        const QString property = tweak.mid(colon + 1, equals - colon - 1);
        const QString value = tweak.mid(equals + 1);
        int written = 0;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == name && QQmlProperty(item, property).write(value)) ++written;
            for (QQuickItem *child : item->childItems()) walk(child);
        };
        walk(window.contentItem());
        std::fprintf(stderr, "tweak %s: %d items\n", qPrintable(tweak), written);
    }
    if (!tweaks.isEmpty()) runFor(1500);
}

// BENCH_DUMP_ITEMS=1: the items of the window that draw something (shown,
// not transparent, with contents of their own), counted per named part of
// the page, on stderr: where the scene graph's drawn nodes come from.
void dumpDrawnItems(QQuickWindow &window) {
    if (!qEnvironmentVariableIntValue("BENCH_DUMP_ITEMS")) return;
    std::map<QString, int> perPart;
    int total = 0;
    std::function<void(QQuickItem *, const QString &)> walk = [&](QQuickItem *item, const QString &part) {
        if (!item->isVisible() || item->opacity() <= 0) return;
        const QString name = item->objectName();
        const QString here = name.isEmpty() ? part : part + QLatin1Char('/') + name;
        if (item->flags() & QQuickItem::ItemHasContents) {
            ++total;
            ++perPart[here + QLatin1Char(' ') + QString::fromLatin1(item->metaObject()->className())];
        }
        for (QQuickItem *child : item->childItems()) walk(child, here);
    };
    walk(window.contentItem(), QString());
    std::fprintf(stderr, "drawn items: %d\n", total);
    // Every item in the scene graph has a node the renderer walks in each
    // frame, drawn or not: the shown items, those kept in the graph while
    // fully transparent (with their subtrees), per top part, and the hidden
    // ones (a hidden item keeps its nodes in the graph too, and the software
    // renderer walks them).
    int shown = 0, transparent = 0, hidden = 0;
    std::map<QString, int> transparentPerPart, shownPerPart, hiddenPerPart;
    std::function<void(QQuickItem *, const QString &)> countHidden = [&](QQuickItem *item, const QString &part) {
        ++hidden;
        ++hiddenPerPart[part];
        for (QQuickItem *child : item->childItems()) countHidden(child, part);
    };
    std::function<void(QQuickItem *, bool, const QString &)> count = [&](QQuickItem *item, bool clear,
                                                                           const QString &part) {
        if (!item->isVisible()) {
            countHidden(item, item->objectName().isEmpty() ? part : item->objectName());
            return;
        }
        const bool nowClear = clear || item->opacity() <= 0;
        const QString here = item->objectName().isEmpty() ? part : item->objectName();
        ++(nowClear ? transparent : shown);
        if (!nowClear) ++shownPerPart[here];
        if (nowClear) ++transparentPerPart[here];
        for (QQuickItem *child : item->childItems()) count(child, nowClear, here);
    };
    count(window.contentItem(), false, QString());
    std::fprintf(stderr, "items in the graph: %d shown, %d transparent, %d hidden\n", shown, transparent, hidden);
    for (const auto &[part, n] : hiddenPerPart)
        if (n >= 20) std::fprintf(stderr, "%5d hidden under %s\n", n, qPrintable(part));
    // While the pointer rests on the window, every frame sends it a hover
    // event that visits each shown item taking hover events.
    int hover = 0;
    std::map<QString, int> hoverPerPart;
    std::function<void(QQuickItem *, const QString &)> hovering = [&](QQuickItem *item, const QString &part) {
        if (!item->isVisible() || item->opacity() <= 0) return;
        const QString here = item->objectName().isEmpty() ? part : item->objectName();
        if (item->acceptHoverEvents()) {
            ++hover;
            ++hoverPerPart[here];
        }
        for (QQuickItem *child : item->childItems()) hovering(child, here);
    };
    hovering(window.contentItem(), QString());
    std::fprintf(stderr, "items taking hover: %d\n", hover);
    if (qEnvironmentVariableIntValue("BENCH_DUMP_ITEMS") > 1)
        for (const auto &[part, n] : hoverPerPart) std::fprintf(stderr, "%5d hover under %s\n", n, qPrintable(part));
    if (qEnvironmentVariableIntValue("BENCH_DUMP_ITEMS") > 1)
        for (const auto &[part, n] : shownPerPart) std::fprintf(stderr, "%5d shown under %s\n", n, qPrintable(part));
    for (const auto &[part, n] : transparentPerPart)
        if (n >= 5) std::fprintf(stderr, "%5d transparent under %s\n", n, qPrintable(part));
    for (const auto &[part, count] : perPart) std::fprintf(stderr, "%4d %s\n", count, qPrintable(part));
}

int measure(int size, int windowMs) {
    MediaEngine::ensureInitialized();
    const BenchStream tone = benchStream();
    const QString lyrics = benchLyrics();
    auto routeLog = std::make_shared<RouteLog>();
    FakeServerThread server([size, tone, lyrics, routeLog](FakeMoravineServer &s) {
        followRoutes(s, routeLog);
        RouterScene::registerSignInRoutes(s);
        auto library = registerDemoLibraryRoutes(s, size);
        library->wholeListReply(QString());
        registerCollectionRoutes(s);
        registerDiscoveryDemoRoutes(s, library);
        registerPlaybackRoutes(s);
        auto lyricRoutes = registerLyricRoutes(s, size);
        // Every track: the page plays the tracks page's first row, whichever
        // track that is.
        const std::optional<QString> document = lyrics.isEmpty() ? std::nullopt : std::optional<QString>(lyrics);
        for (int i = 0; i < size; ++i) lyricRoutes->contents.insert(DemoLibrary::trackId(i), document);
        s.route("*", QStringLiteral("/api/v1/tracks/:id/stream"),
                [tone](const RecordedRequest &) { return HttpResponse::ranged(tone.bytes, tone.contentType); });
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
    const double bareBefore = barePlayer();
    if (bareBefore < 0) {
        std::fprintf(stderr, "the bare player did not start\n");
        return 1;
    }
    runFor(1000);
    put("mpv_program_cpu", number(mpvProgramCpu(tone, windowMs)));

    // The renderer the app's own window would choose (MORAVINE_RENDERER
    // decides instead when set), before the first Qt Quick window.
    const QString rendererAsked = qEnvironmentVariable(kRendererVariable);
    const QByteArray glRenderer =
        rendererOverride(rendererAsked) == RendererChoice::keepDefault ? probeGlRenderer() : QByteArray();
    applyRenderer(chooseRenderer(rendererAsked, glRenderer));
    {
        const auto [floorCpu, floorFrames] = quickWindowFloor(windowMs);
        put("quick_floor_cpu", number(floorCpu));
        put("quick_floor_frames", number(floorFrames, 0));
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
    runFor(kSettleMs);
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
    // BENCH_GRAB_ONLY=1: the picture alone, to compare looks.
    if (qEnvironmentVariableIntValue("BENCH_GRAB_ONLY")) {
        player->dispose();
        runFor(500);
        return 0;
    }
    std::atomic<int> frames{0};
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; }, Qt::DirectConnection);
    const auto measureState = [&](const char *cpuKey, const char *framesKey) {
        frames = 0;
        const double before = processCpuSeconds();
        runFor(windowMs);
        put(cpuKey, number(processCpuSeconds() - before));
        put(framesKey, number(frames * 15000.0 / windowMs, 0));
    };
    measureState("visible_cpu", "visible_frames");
    playLong(scene, size, requestCount, put);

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
        measureState("covered_cpu", "covered_frames");
        cover.hide();
    }
    runFor(1000);

    setMapped(window, false);
    runFor(1000);
    put("minimised_exposed", window.isExposed() ? QStringLiteral("yes") : QStringLiteral("no"));
    measureState("minimised_cpu", "minimised_frames");
    setMapped(window, true);
    runFor(1000);
    put("rss_playing_end_mib", number(double(residentKiB()) / 1024.0, 1));
    player->dispose();
    runFor(2000);

    const double bareAfter = barePlayer();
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

QStringList memoryRunArguments() {
    if (memoryRun.longPlaySeconds <= 0) return {};
    return {QStringLiteral("--long-play"), QString::number(memoryRun.longPlaySeconds), QStringLiteral("--sample-every"),
            QString::number(memoryRun.sampleEverySeconds)};
}

// Takes --long-play and --sample-every (with their values) out of `args`.
void takeMemoryRunOptions(QStringList &args) {
    const auto take = [&args](const QString &name, int &into) {
        const qsizetype at = args.indexOf(name);
        if (at < 0) return;
        if (at + 1 < args.size()) into = std::max(0, args.at(at + 1).toInt());
        args.remove(at, std::min<qsizetype>(2, args.size() - at));
    };
    take(QStringLiteral("--long-play"), memoryRun.longPlaySeconds);
    take(QStringLiteral("--sample-every"), memoryRun.sampleEverySeconds);
}

std::map<QString, QString> runChild(const QString &program, int size, int windowMs) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, QStringList{QStringLiteral("--size"), QString::number(size), QStringLiteral("--window-ms"),
                                     QString::number(windowMs)} +
                             memoryRunArguments());
    std::map<QString, QString> values;
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "the %d-track run failed\n", size);
        return values;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT ")) continue;
        for (const QByteArray &pair : line.mid(7).split(' ')) {
            const qsizetype eq = pair.indexOf('=');
            if (eq > 0) values[QString::fromUtf8(pair.left(eq))] = QString::fromUtf8(pair.mid(eq + 1));
        }
    }
    return values;
}

void printLongRun(const std::map<QString, QString> &small, const std::map<QString, QString> &big,
                  const std::function<void(const char *, const char *, const QString &)> &row) {
    if (small.find(QStringLiteral("long_seconds")) == small.end()) return;
    row("long play (s)", "long_seconds", QString());
    row("  RSS first sample (MiB)", "long_rss_first_mib", QString());
    row("  RSS last sample (MiB)", "long_rss_last_mib", QStringLiteral("flat"));
    row("  RSS after malloc_trim (MiB)", "long_rss_trimmed_mib", QString());
    row("  malloc heap in use, first (MiB)", "long_heap_first_mib", QString());
    row("  malloc heap in use, last (MiB)", "long_heap_last_mib", QString());
    row("  items in the window, first", "long_items_first", QString());
    row("  items in the window, last", "long_items_last", QString());
    row("  objects under the root, first", "long_objects_first", QString());
    row("  objects under the root, last", "long_objects_last", QString());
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
    const QString self = QCoreApplication::applicationFilePath();
    const auto small = runChild(self, 1000, seconds * 1000);
    const auto big = runChild(self, large, seconds * 1000);
    if (small.empty() || big.empty()) return 1;

    const auto value = [](const std::map<QString, QString> &m, const char *key) {
        const auto it = m.find(QString::fromLatin1(key));
        return it == m.end() ? QString() : it->second;
    };
    const auto num = [&](const std::map<QString, QString> &m, const char *key) { return value(m, key).toDouble(); };
    const auto verdict = [](bool ok) { return ok ? "OK" : "OVER"; };
    std::printf("platform %s, window %d s          %12s %12s   goal\n", qPrintable(value(small, "platform")), seconds,
                "1,000", qPrintable(QString::number(large)));
    const auto row = [&](const char *label, const char *key, const QString &goal) {
        std::printf("%-34s %12s %12s   %s\n", label, qPrintable(value(small, key)), qPrintable(value(big, key)),
                    qPrintable(goal));
    };
    row("stream both play", "stream", QString());
    row("bare libmpv CPU (s)", "bare_cpu", QString());
    row("the mpv program, same stream (s)", "mpv_program_cpu", QStringLiteral("(-1: no mpv)"));
    row("playing, page visible CPU (s)", "visible_cpu",
        QStringLiteral("<= 2 x bare: %1 (%2 x)")
            .arg(verdict(num(big, "visible_cpu") <= 2 * num(big, "bare_cpu")))
            .arg(num(big, "visible_cpu") / std::max(1e-3, num(big, "bare_cpu")), 0, 'f', 2));
    if (num(big, "mpv_program_cpu") > 0)
        row("  against the mpv program", "visible_cpu",
            QStringLiteral("<= 2 x mpv: %1 (%2 x)")
                .arg(verdict(num(big, "visible_cpu") <= 2 * num(big, "mpv_program_cpu")))
                .arg(num(big, "visible_cpu") / num(big, "mpv_program_cpu"), 0, 'f', 2));
    row("bare Qt Quick window, a box stepping", "quick_floor_cpu", QStringLiteral("(the floor at the word's rate)"));
    row("  its frames per 15 s", "quick_floor_frames", QString());
    row("playing, covered CPU (s)", "covered_cpu",
        QStringLiteral("<= minimised: %1").arg(verdict(num(big, "covered_cpu") <= 1.1 * num(big, "minimised_cpu") + 0.05)));
    row("  still exposed when covered", "covered_exposed", QString());
    row("  seen as fully covered", "covered_occluded", QString());
    row("playing, minimised CPU (s)", "minimised_cpu", QString());
    row("  still exposed when minimised", "minimised_exposed", QString());
    row("frames per 15 s, visible", "visible_frames", QStringLiteral("only what changes"));
    row("frames per 15 s, covered", "covered_frames", QString());
    row("frames per 15 s, minimised", "minimised_frames", QString());
    row("route while playing", "route", QString());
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
