// From `open` with play of a loopback WAV stream to the first reported
// position: MpvAudioPlayerBackend against a bare libmpv handle with the same
// options (both created before the clock starts), measured alternately in
// one run against the fake server on 127.0.0.1. Both handles are pumped the
// same way (wakeup callback -> queued drain on the Qt loop, which also
// serves the stream). Prints both means and the ratio.
//
// Run: cmake --preset release && cmake --build build/release --target bench_audio_backend
//      build/release/bench/bench_audio_backend

#include "bare_mpv_handle.h"
#include "core/media/media_engine.h"
#include "features/player/data/mpv_audio_player_backend.h"

#include "support/fake_moravine_server.h"
#include "support/fake_stream_routes.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

using namespace moravine;

namespace {

// Sum of seconds and number of runs per kind.
std::map<std::string, std::pair<double, int>> g_runs;
std::unique_ptr<test::FakeMoravineServer> g_server;
int g_serial = 0;

QByteArray nextStreamUrl() {
    // A new track each time: nothing is served from an engine cache.
    return g_server->url(QStringLiteral("/api/v1/tracks/bench-%1/stream?access_token=bench").arg(++g_serial)).toEncoded();
}

void BM_BareLibmpv(benchmark::State &state) {
    double total = 0;
    for (auto _ : state) {
        const double seconds = bench::timeBareLoad(nextStreamUrl());
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_runs["bare"].first += total;
    g_runs["bare"].second += int(state.iterations());
}

void BM_MpvAudioPlayerBackend(benchmark::State &state) {
    double total = 0;
    for (auto _ : state) {
        MpvAudioPlayerBackend backend(MpvAudioPlayerBackend::Options{{{"ao", "null"}}});
        const QUrl url = QUrl::fromEncoded(nextStreamUrl());
        QEventLoop loop;
        bool gotPosition = false;
        QObject::connect(&backend, &AudioPlayerBackend::positionChanged, &loop, [&] {
            gotPosition = true;
            loop.quit();
        });
        QElapsedTimer timer;
        timer.start();
        // The operation completes synchronously (it only queues the load).
        auto task = backend.open(url, true);
        bench::waitUntil(loop, [&] { return gotPosition; });
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_runs["backend"].first += total;
    g_runs["backend"].second += int(state.iterations());
}

BENCHMARK(BM_BareLibmpv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MpvAudioPlayerBackend)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
// The bare handle again after the backend, so drift in either direction shows.
void BM_BareLibmpvAgain(benchmark::State &state) { BM_BareLibmpv(state); }
BENCHMARK(BM_BareLibmpvAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    MediaEngine::ensureInitialized();
    g_server = std::make_unique<test::FakeMoravineServer>();
    if (!g_server->listen()) return 1;
    auto streams = test::registerStreamRoutes(*g_server);
    streams->toneDurationMs = 10000;
    streams->sampleRate = 44100;

    // One untimed load first: the first one in a process also pays for
    // opening libmpv and its decoders.
    bench::timeBareLoad(nextStreamUrl());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_runs.count("bare") && g_runs.count("backend")) {
        const double bare = g_runs["bare"].first * 1000.0 / g_runs["bare"].second;
        const double backend = g_runs["backend"].first * 1000.0 / g_runs["backend"].second;
        std::printf("\nopen to first position: bare libmpv %.1f ms, MpvAudioPlayerBackend %.1f ms, ratio %.2f\n", bare,
                    backend, backend / bare);
    }
    g_server.reset();
    return 0;
}
