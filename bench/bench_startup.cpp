// Launch of `moravine` against a bare Qt Quick window, both started as fresh
// processes in the same run (with empty home folders: nobody signed in),
// cold (empty cache folders, as on the first start after an install) and
// warm (the shader caches filled by an earlier launch, as on every later
// start).
// Measured for `moravine`: launch to its first frame and launch to its first
// complete view (the first frame showing a finished page: the login form or
// the shell, not an empty window or a waiting page); for the bare window,
// launch to its first frame (which is complete). Prints, cold and warm, the
// medians, the ratio complete view ÷ bare first frame (goal: at most 1.10)
// and how many of the runs had a complete view in their very first frame.
// Fails when `moravine` reports libmpv or libcrypto loaded at its first
// frame (libmpv is opened by the first player, libcrypto by the first
// sign-in or pairing: never on the start path).
// Both programs get a session bus of the benchmark's own, as on a desktop.
// Without one, Qt's accessibility bridge runs the bus's launcher (a process)
// at every start, and that costs the two programs very differently: the
// bare window waits for it, `moravine` does not.
//
// Run: cmake --preset release && cmake --build build/release --target bench_startup
//      QT_QPA_PLATFORM=offscreen build/release/bench/bench_startup
// (or under a real or virtual X display with QT_QPA_PLATFORM=xcb).
// BENCH_RUNS (default 9): launches of each program per kind.
// BENCH_DROP_CACHES=1 (as root): each cold launch also starts with the page
// cache dropped (sync, then 3 into /proc/sys/vm/drop_caches), so that the
// programs' libraries and Qt's are read from disk, as on the first start
// after a boot; it slows everything else on the machine for a moment.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace {

int runCount() {
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS");
    return runs > 0 ? runs : 9;
}

// Drops the page cache (BENCH_DROP_CACHES=1 only); false when that was asked
// and failed (not root).
bool dropPageCache() {
    if (!qEnvironmentVariableIntValue("BENCH_DROP_CACHES")) return true;
    ::sync();
    QFile control(QStringLiteral("/proc/sys/vm/drop_caches"));
    return control.open(QIODevice::WriteOnly) && control.write("3\n") == 2;
}

struct Launch {
    double firstFrame = 0;     // seconds
    double completeView = 0;   // seconds
    bool firstFrameComplete = false;
};

std::map<std::string, std::vector<Launch>> g_launches;
// The address of the benchmark's session bus (empty: none could be started).
QString g_sessionBusAddress;

// Starts the program and reads its "first-frame" line and, for `moravine`,
// its "first-complete-view" line (the bare window's first frame is its
// complete view).
Launch launchOnce(const QString &program, const QString &home, const QString &cache, bool waitForCompleteView) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MORAVINE_BENCH_FIRST_FRAME"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    // The maker's update service and the casting search on a closed loopback
    // port: a run talks to nothing but this machine.
    env.insert(QStringLiteral("MORAVINE_UPDATE_SERVICE_URL"), QStringLiteral("https://127.0.0.1:9"));
    env.insert(QStringLiteral("MORAVINE_SSDP_TARGET"), QStringLiteral("127.0.0.1:9"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!g_sessionBusAddress.isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), g_sessionBusAddress);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    Launch launch;
    bool framed = false;
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        if (process.canReadLine()) {
            const QByteArray line = process.readLine();
            const double seconds = timer.nsecsElapsed() / 1e9;
            if (line.startsWith("first-frame") && !framed) {
                framed = true;
                if (line.contains("libmpv-loaded"))
                    throw std::runtime_error(program.toStdString() + " loaded libmpv before its first frame");
                if (line.contains("libcrypto-loaded"))
                    throw std::runtime_error(program.toStdString() + " loaded libcrypto before its first frame");
                launch.firstFrame = seconds;
                launch.firstFrameComplete = line.contains(" complete") || !waitForCompleteView;
                if (!waitForCompleteView) {
                    launch.completeView = seconds;
                    break;
                }
            } else if (line.startsWith("first-complete-view")) {
                launch.completeView = seconds;
                break;
            }
            continue;
        }
        if (!process.waitForReadyRead(20000)) break;
    }
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    if (!framed || launch.completeView == 0)
        throw std::runtime_error("no first (complete) frame from " + program.toStdString());
    return launch;
}

// A fresh home for every launch (no preferences, no session). A cold launch
// also has an empty cache folder, as on the very first start after an
// install: the graphics driver and Qt compile every shader. A warm launch
// shares one cache folder (one per program) with an unmeasured launch
// before it, as on every later start: compiled shaders come from the caches.
// Each iteration launches the bare window and then `moravine`, so a change
// in the machine's load during the run falls on both alike.
void runLaunches(benchmark::State &state, const std::string &kind, bool warm) {
    QTemporaryDir bareCache;
    QTemporaryDir moravineCache;
    if (warm) {
        QTemporaryDir bareHome;
        QTemporaryDir moravineHome;
        launchOnce(QString::fromUtf8(BARE_EXE), bareHome.path(), bareCache.path(), false);
        launchOnce(QString::fromUtf8(MORAVINE_EXE), moravineHome.path(), moravineCache.path(), true);
    }
    for (auto _ : state) {
        QTemporaryDir bareHome;
        QTemporaryDir bareFreshCache;
        if (!warm && !dropPageCache()) throw std::runtime_error("the page cache could not be dropped (root only)");
        g_launches["bare " + kind].push_back(launchOnce(QString::fromUtf8(BARE_EXE), bareHome.path(),
                                                        warm ? bareCache.path() : bareFreshCache.path(), false));
        QTemporaryDir moravineHome;
        QTemporaryDir moravineFreshCache;
        if (!warm && !dropPageCache()) throw std::runtime_error("the page cache could not be dropped (root only)");
        const Launch launch = launchOnce(QString::fromUtf8(MORAVINE_EXE), moravineHome.path(),
                                         warm ? moravineCache.path() : moravineFreshCache.path(), true);
        state.SetIterationTime(launch.completeView);
        g_launches["moravine " + kind].push_back(launch);
    }
}

void BM_ColdLaunches(benchmark::State &state) { runLaunches(state, "cold", false); }
void BM_WarmLaunches(benchmark::State &state) { runLaunches(state, "warm", true); }


double medianMs(const std::vector<Launch> &launches, double Launch::*field) {
    std::vector<double> values;
    for (const Launch &launch : launches) values.push_back(launch.*field * 1000.0);
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QProcess sessionBus;
    sessionBus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--print-address=1")});
    if (sessionBus.waitForStarted(5000) && sessionBus.waitForReadyRead(5000))
        g_sessionBusAddress = QString::fromUtf8(sessionBus.readLine().trimmed());
    std::printf("session bus: %s\n", g_sessionBusAddress.isEmpty() ? "none (dbus-daemon did not start)"
                                                                   : "the benchmark's own");
    // The time reported per iteration is `moravine`'s launch to its complete view.
    benchmark::RegisterBenchmark("BM_ColdLaunches", BM_ColdLaunches)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runCount());
    benchmark::RegisterBenchmark("BM_WarmLaunches", BM_WarmLaunches)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runCount());
    std::printf("page cache before cold launches: %s\n",
                qEnvironmentVariableIntValue("BENCH_DROP_CACHES") ? "dropped" : "as it is");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char *kind : {"cold", "warm"}) {
        const std::string bareName = std::string("bare ") + kind;
        const std::string moravineName = std::string("moravine ") + kind;
        if (!g_launches.count(bareName) || !g_launches.count(moravineName)) continue;
        const auto &bare = g_launches[bareName];
        const auto &moravine = g_launches[moravineName];
        const double bareMs = medianMs(bare, &Launch::firstFrame);
        const double firstMs = medianMs(moravine, &Launch::firstFrame);
        const double completeMs = medianMs(moravine, &Launch::completeView);
        const long completeFirst = std::count_if(moravine.begin(), moravine.end(),
                                                 [](const Launch &l) { return l.firstFrameComplete; });
        std::printf("\n%s launches (%s), medians of %zu each\n", kind,
                    std::string(kind) == "cold" ? "empty caches" : "caches filled by an earlier launch",
                    moravine.size());
        std::printf("bare Qt Quick first frame:     %7.1f ms\n", bareMs);
        std::printf("moravine first frame:          %7.1f ms (ratio %.2f)\n", firstMs, firstMs / bareMs);
        std::printf("moravine first complete view:  %7.1f ms (ratio %.2f, goal <= 1.10) %s\n", completeMs,
                    completeMs / bareMs, completeMs / bareMs <= 1.10 ? "OK" : "OVER GOAL");
        std::printf("first frame already complete:  %ld of %zu launches\n", completeFirst, moravine.size());
        // Launches run in pairs (bare, then moravine): the ratio within each
        // pair is not moved by a change in the machine's load between pairs.
        std::vector<double> pairRatios;
        for (size_t i = 0; i < std::min(bare.size(), moravine.size()); ++i)
            pairRatios.push_back(moravine[i].completeView / bare[i].firstFrame);
        std::sort(pairRatios.begin(), pairRatios.end());
        const size_t n = pairRatios.size();
        const double pairMedian = n % 2 ? pairRatios[n / 2] : (pairRatios[n / 2 - 1] + pairRatios[n / 2]) / 2;
        std::printf("median ratio within pairs:     %.2f\n", pairMedian);
    }
    sessionBus.terminate();
    sessionBus.waitForFinished(5000);
    return 0;
}
