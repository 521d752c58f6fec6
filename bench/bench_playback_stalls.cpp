// The GUI thread while music plays with a large local library and a long
// queue: the whole app's providers over the fake server on 127.0.0.1, 20,000
// local tracks stored the way older versions left them (in the preference
// file, moved out at start), a queue of 20,000 server tracks, 60 s of
// playback through libmpv (ao=null). A 4 ms timer measures its own lateness
// on the GUI thread the whole time; the longest lateness is the longest
// stall. It must stay under one frame (16 ms): resume saves, queue saves and
// position reports all happen in that window (a resume save every 5 s).
//
//   cmake -S . -B build/rel -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORAVINE_BUILD_TESTS=ON -DMORAVINE_BUILD_BENCH=ON
//   cmake --build build/rel --target bench_playback_stalls -j3
//   build/rel/bench/bench_playback_stalls [seconds]

#include "core/media/media_engine.h"
#include "core/providers/provider_container.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/local_music/application/local_music_controller.h"
#include "features/player/application/player_controller.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "main/app_bindings.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"
#include "support/fake_playback_routes.h"
#include "support/fake_stream_routes.h"
#include "support/server_address_prefs.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

constexpr int kLocalTracks = 20000;
constexpr int kQueueTracks = 20000;

QString localTracksJson() {
    QJsonArray list;
    for (int i = 0; i < kLocalTracks; ++i) {
        const QString path = QStringLiteral("/music/artist %1/album %2/track %3.flac").arg(i % 300).arg(i % 1500).arg(i);
        list.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("local:") + path},
                                {QStringLiteral("title"), QStringLiteral("Local track %1").arg(i)},
                                {QStringLiteral("artist"), QStringLiteral("Artist %1").arg(i % 300)},
                                {QStringLiteral("album"), QStringLiteral("Album %1").arg(i % 1500)},
                                {QStringLiteral("path"), path},
                                {QStringLiteral("durationSeconds"), 180 + i % 120},
                                {QStringLiteral("extension"), QStringLiteral("flac")}});
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

bool listenLow(FakeMoravineServer &server) {
    // High loopback ports count as tunnels and are dropped when the
    // configuration loads.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        if (server.listen(QHostAddress(QStringLiteral("127.0.0.1")), port)) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int seconds = argc > 1 ? std::max(5, QString::fromLocal8Bit(argv[1]).toInt()) : 60;
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit());
    MediaEngine::ensureInitialized();

    FakeMoravineServer server;
    if (!listenLow(server)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    auto auth = registerAuthRoutes(server);
    auth->addUser({QStringLiteral("u1"), QStringLiteral("listener"), QStringLiteral("listen-pw")});
    auto library = registerDemoLibraryRoutes(server, kQueueTracks);
    // The fake server answers on this (the GUI) thread: the tone is made
    // once, not per request, so that the server's own work is no stall.
    const QByteArray tone = generateToneWav(600000);
    server.route("*", QStringLiteral("/api/v1/tracks/:id/stream"),
                 [tone](const RecordedRequest &) { return HttpResponse::ranged(tone, "audio/wav"); });
    auto playback = registerPlaybackRoutes(server);

    ProviderScope scope;
    ProviderContainer &container = scope.container();
    const QString prefsPath = home.filePath(QStringLiteral("config/moravine/preferences.json"));
    {
        // An older version's preference file: the local library inside it.
        PreferenceStore old(prefsPath);
        old.set(LocalMusicController::cachedTracksKey, localTracksJson());
    }
    auto prefs = std::make_shared<PreferenceStore>(prefsPath);
    container.overrideWithValue(preferenceStoreProvider, prefs);
    container.overrideWithValue<SecureStore>(secureStoreProvider, std::make_shared<MemorySecureStore>());
    container.overrideWithValue(playerEngineOptionsProvider,
                                std::make_shared<MpvAudioPlayerBackend::Options>(
                                    MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));
    bindAppProviders(container);
    storeServerAddress(*prefs, server.baseUrl().toString());

    auto authController = container.read(authControllerProvider);
    awaitTask(authController->loadedState());
    awaitTask(authController->login(QStringLiteral("listener"), QStringLiteral("listen-pw")));
    auto local = container.read(localMusicControllerProvider);
    auto player = container.read(playerControllerProvider);
    QStringList queue;
    for (int i = 0; i < kQueueTracks; ++i) queue << DemoLibrary::trackId(i);
    awaitTask(player->setQueueTrackIds(queue, queue.at(kQueueTracks / 2)));
    QElapsedTimer settle;
    settle.start();
    while (player->state().status != PlaybackStatus::playing && settle.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (player->state().status != PlaybackStatus::playing) {
        std::fprintf(stderr, "playback did not start\n");
        return 1;
    }

    // The probe: a 4 ms timer, each firing's lateness against its schedule.
    std::vector<qint64> lateness;
    QElapsedTimer clock;
    clock.start();
    qint64 expected = 4;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(4);
    QObject::connect(&probe, &QTimer::timeout, [&]() {
        const qint64 now = clock.elapsed();
        lateness.push_back(std::max<qint64>(0, now - expected));
        expected = now + 4;
    });
    probe.start();
    while (clock.elapsed() < qint64(seconds) * 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    probe.stop();

    std::sort(lateness.begin(), lateness.end());
    const qint64 worst = lateness.empty() ? 0 : lateness.back();
    const qint64 p99 = lateness.empty() ? 0 : lateness[lateness.size() * 99 / 100];
    std::printf("playback %d s, %d local tracks, queue of %d: %zu probes, GUI-thread lateness p99 %lld ms, "
                "longest %lld ms (limit 16 ms) %s\n",
                seconds, int(local->state().tracks.size()), kQueueTracks, lateness.size(), static_cast<long long>(p99),
                static_cast<long long>(worst), worst < 16 ? "OK" : "OVER LIMIT");
    player->dispose();
    container.disposeAll();
    return 0;
}
