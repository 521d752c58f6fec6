// Opening an audiobook chapter, from `open` to the first position the
// player accepts: AudiobookPlayer (engine already made by an earlier open of
// the book, so the rules are held as when a listener moves on) against a
// bare libmpv handle loading the same kind of URL with the same options,
// measured alternately in one run against the fake server on 127.0.0.1.
// Goal: the player within 1.2 x the bare open. Prints both means and the
// ratio.
//
// Run: cmake --preset release && cmake --build build/release --target bench_audiobook_open
//      build/release/bench/bench_audiobook_open

#include "bare_mpv_handle.h"
#include "core/media/media_engine.h"
#include "core/network/http_client.h"
#include "features/audiobooks/application/audiobook_player.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "features/player/data/mpv_audio_player_backend.h"

#include "support/await_task.h"
#include "support/fake_audiobook_routes.h"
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

constexpr int kChapters = 40;

std::map<std::string, std::pair<double, int>> g_runs;
std::unique_ptr<test::FakeMoravineServer> g_server;
std::shared_ptr<AudiobookApi> g_api;
int g_chapter = 0;

// The URL form the player asks for: a chapter's track stream with a nonce.
QByteArray bareStreamUrl() {
    static int nonce = 100000;
    const int chapter = (g_chapter++ % kChapters) + 1;
    return g_server->url(QStringLiteral("/api/v1/tracks/ab-bench-t%1/stream?seek_nonce=%2").arg(chapter).arg(++nonce))
        .toEncoded();
}

std::shared_ptr<AudiobookPlayer> makePlayer() {
    AudiobookPlayerDependencies d;
    d.api = []() { return g_api; };
    d.createBackend = []() -> std::shared_ptr<AudioPlayerBackend> {
        return std::make_shared<MpvAudioPlayerBackend>(MpvAudioPlayerBackend::Options{{{"ao", "null"}}});
    };
    const QString base = g_server->baseUrl().toString();
    d.readServerBaseUrl = [base]() { return base; };
    return AudiobookPlayer::create(std::move(d));
}

void BM_BareLibmpv(benchmark::State &state) {
    double total = 0;
    for (auto _ : state) {
        const double seconds = bench::timeBareLoad(bareStreamUrl());
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_runs["bare"].first += total;
    g_runs["bare"].second += int(state.iterations());
}

void BM_AudiobookPlayerOpen(benchmark::State &state) {
    const AudiobookDetail book = test::awaitTask(g_api->book(QStringLiteral("ab-bench")));
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto player = makePlayer();
        // Untimed: the engine is made and the book's rules fetched.
        test::awaitTask(player->open(book, 0, std::nullopt, false));
        const int chapter = (g_chapter++ % (kChapters - 1)) + 1;
        QEventLoop loop;
        QObject::connect(player.get(), &AudiobookPlayerController::stateChanged, &loop, [&] {
            const auto &s = player->state();
            if (s.chapterIndex == chapter && !s.isSeeking && !s.isLoading) loop.quit();
        });
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        auto opening = player->open(book, chapter);
        bench::waitUntil(loop, [&] {
            const auto &s = player->state();
            return s.chapterIndex == chapter && !s.isSeeking && !s.isLoading;
        });
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
        test::awaitTask(std::move(opening));
        state.PauseTiming();
        // The release (last progress save, engine end) is not part of the next open.
        player->dispose();
        const std::weak_ptr<AudiobookPlayer> gone = player;
        player.reset();
        QElapsedTimer release;
        release.start();
        while (!gone.expired() && release.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        state.ResumeTiming();
    }
    g_runs["player"].first += total;
    g_runs["player"].second += int(state.iterations());
}

BENCHMARK(BM_BareLibmpv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AudiobookPlayerOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
void BM_BareLibmpvAgain(benchmark::State &state) { BM_BareLibmpv(state); }
BENCHMARK(BM_BareLibmpvAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    MediaEngine::ensureInitialized();
    g_server = std::make_unique<test::FakeMoravineServer>();
    if (!g_server->listen()) return 1;
    auto books = test::registerAudiobookRoutes(*g_server);
    books->addBook(QStringLiteral("ab-bench"), QStringLiteral("基准"), kChapters, 10000);
    auto streams = test::registerStreamRoutes(*g_server);
    streams->toneDurationMs = 10000;
    streams->sampleRate = 44100;
    HttpClientOptions options;
    options.baseUrl = g_server->baseUrl().toString();
    g_api = std::make_shared<HttpAudiobookApi>(std::make_shared<HttpClient>(options));

    // One untimed load first: the first one in a process also pays for
    // opening libmpv and its decoders.
    bench::timeBareLoad(bareStreamUrl());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_runs.count("bare") && g_runs.count("player")) {
        const double bare = g_runs["bare"].first * 1000.0 / g_runs["bare"].second;
        const double player = g_runs["player"].first * 1000.0 / g_runs["player"].second;
        std::printf("\nchapter open to first position: bare libmpv %.1f ms, AudiobookPlayer %.1f ms, ratio %.2f "
                    "(goal 1.2)\n",
                    bare, player, player / bare);
    }
    g_api.reset();
    g_server.reset();
    return 0;
}
