// Memory of the all-tracks window while the initial-letter rail moves it
// across a 100,000-track library: the window is loaded at its first page,
// then jumped to every letter's anchor and back again, several rounds. The
// process's resident memory is printed after the first page and after the
// jumps, with their ratio, which must stay under 1.3: the client keeps the
// window and its page cache, never the pages it has passed. Also prints the
// mean time of one jump against the in-process fake server.
//
// Run: cmake -B build/bench -DMORAVINE_BUILD_BENCH=ON -DMORAVINE_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release
//      cmake --build build/bench --target bench_all_tracks_jumps -j2
//      build/bench/bench/bench_all_tracks_jumps

#include "core/network/http_client.h"
#include "library/application/paginated_tracks_controller.h"
#include "features/tracks/application/track_initial_anchors.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace moravine;
using namespace moravine::test;

namespace {

constexpr int kTracks = 100000;
constexpr int kRounds = 4;

// Resident set size of this process in KiB (Linux).
long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

}  // namespace

int main(int argc, char *argv[]) {
    prepareIsolatedEnvironment();
    QCoreApplication app(argc, argv);

    FakeMoravineServer server;
    if (!server.listen()) {
        std::fprintf(stderr, "the fake server cannot listen\n");
        return 2;
    }
    auto library = registerDemoLibraryRoutes(server, kTracks);
    HttpClientOptions options;
    options.baseUrl = server.baseUrl().toString();
    auto api = std::make_shared<TracksApi>(std::make_shared<HttpClient>(options));

    PaginatedTracksController controller(api, QStringLiteral("all"));
    controller.build();
    awaitTask(controller.settled());
    if (!controller.value() || controller.value()->tracks.size() != PaginatedTracksController::pageSize) {
        std::fprintf(stderr, "the first page did not load\n");
        return 2;
    }
    // Warm the server's sorted selection so that it is not counted as the
    // client's growth.
    auto initialsTask = api->fetchTrackInitials(QStringLiteral("all"), QStringLiteral("asc"), QString(),
                                                QStringLiteral("title"));
    const TrackInitialsResponse initials = awaitTask(std::move(initialsTask));
    const QList<TrackInitialCount> anchors = resolveTrackInitialAnchors(initials.initials, false);
    const long firstPageKiB = residentKiB();

    QList<TrackInitialCount> path = anchors;
    for (auto it = anchors.crbegin(); it != anchors.crend(); ++it) path.append(*it);
    QElapsedTimer timer;
    timer.start();
    int jumps = 0;
    int missed = 0;
    for (int round = 0; round < kRounds; ++round)
        for (const TrackInitialCount &anchor : std::as_const(path)) {
            auto jump = controller.loadAtInitialAnchor(anchor);
            const std::optional<QString> first = awaitTask(std::move(jump));
            ++jumps;
            if (!first || controller.value()->offset != anchor.offset.value_or(-1)) ++missed;
        }
    const double meanMs = double(timer.elapsed()) / std::max(1, jumps);
    const long afterKiB = residentKiB();
    const double ratio = double(afterKiB) / double(std::max(1L, firstPageKiB));

    std::printf("library: %d tracks, %lld rail letters, %d jumps (%d off their anchor)\n", kTracks,
                static_cast<long long>(anchors.size()), jumps, missed);
    std::printf("window after the jumps: %lld tracks, %d cached pages (cap %d)\n",
                static_cast<long long>(controller.value()->tracks.size()), controller.cachedPageCount(),
                PaginatedTracksController::pageCacheCapacity);
    std::printf("RSS after first page: %ld KiB\n", firstPageKiB);
    std::printf("RSS after the jumps:  %ld KiB\n", afterKiB);
    std::printf("growth: %ld KiB (the fake server's library lives in this process and is in both figures)\n",
                afterKiB - firstPageKiB);
    std::printf("ratio: %.3f (limit 1.3)\n", ratio);
    std::printf("mean jump: %.2f ms\n", meanMs);
    library.reset();
    return ratio < 1.3 && missed == 0 && controller.cachedPageCount() <= PaginatedTracksController::pageCacheCapacity
               ? 0
               : 1;
}
