// Launch to first frame of `moravine` against a bare Qt Quick window, both
// started as fresh processes in the same run. Prints both and the ratio.
// Fails when `moravine` reports libmpv loaded at its first frame (libmpv is
// opened by the first player, never on the start path).
//
// Run: cmake --preset release && cmake --build build/release --target bench_startup
//      QT_QPA_PLATFORM=offscreen build/release/bench/bench_startup
// (or under a real or virtual X display with QT_QPA_PLATFORM=xcb).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <stdexcept>

namespace {

std::map<std::string, double> g_meanMs;

// Seconds from starting the program to its "first-frame" line.
double launchToFirstFrame(const QString &program, const QString &home) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MORAVINE_BENCH_FIRST_FRAME"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        if (process.canReadLine()) {
            const QByteArray line = process.readLine();
            if (line.startsWith("first-frame")) {
                const double seconds = timer.nsecsElapsed() / 1e9;
                if (line.contains("libmpv-loaded"))
                    throw std::runtime_error(program.toStdString() + " loaded libmpv before its first frame");
                process.waitForFinished(5000);
                return seconds;
            }
            continue;
        }
        if (!process.waitForReadyRead(10000)) break;
    }
    throw std::runtime_error("no first frame from " + program.toStdString());
}

void runLaunch(benchmark::State &state, const char *name, const char *program) {
    QTemporaryDir home;
    double total = 0;
    for (auto _ : state) {
        const double s = launchToFirstFrame(QString::fromUtf8(program), home.path());
        state.SetIterationTime(s);
        total += s;
    }
    g_meanMs[name] = total * 1000.0 / double(state.iterations());
}

void BM_BareQuickWindow(benchmark::State &state) { runLaunch(state, "bare", BARE_EXE); }
void BM_Moravine(benchmark::State &state) { runLaunch(state, "moravine", MORAVINE_EXE); }

BENCHMARK(BM_BareQuickWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_Moravine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_meanMs.count("bare") && g_meanMs.count("moravine")) {
        std::printf("\nlaunch to first frame: bare Qt Quick %.1f ms, moravine %.1f ms, ratio %.2f\n",
                    g_meanMs["bare"], g_meanMs["moravine"], g_meanMs["moravine"] / g_meanMs["bare"]);
    }
    return 0;
}
