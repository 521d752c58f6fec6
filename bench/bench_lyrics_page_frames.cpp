// Frames rendered per second by the lyrics page (timed list, word-by-word
// active line) while the player is paused and while it plays, on the
// offscreen platform with the real shell: paused should render no frames at
// all; playing renders only what the active line and the position reports
// need. Prints both counts, then the same two for the ribbon visualizer
// panel (paused: no frames; playing: one per display frame).
//
//   cmake --preset release && cmake --build build/release --target bench_lyrics_page_frames -j2
//   QT_QPA_PLATFORM=offscreen build/release/bench/bench_lyrics_page_frames

#include "features/lyrics/data/lyrics_api.h"
#include "features/player/application/player_controller.h"
#include "core/network/http_client_provider.h"

#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_lyric_routes.h"
#include "support/fake_visualizer_routes.h"
#include "support/router_scene.h"
#include "support/scripted_audio_backend.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <cstdio>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

// Frames swapped during `seconds`, with `tick` run every 250 ms.
int countFrames(QQuickWindow &window, int seconds, const std::function<void()> &tick) {
    int frames = 0;
    auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&frames]() { ++frames; });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        if (tick) tick();
        QTest::qWait(250);
    }
    QObject::disconnect(connection);
    return frames;
}

}  // namespace

int main(int argc, char *argv[]) {
    prepareIsolatedEnvironment();
    QGuiApplication app(argc, argv);
    RouterScene scene;
    auto library = registerDemoLibraryRoutes(scene.server(), 20);
    registerVisualizerRoutes(scene.server(), library);
    auto lyrics = registerLyricRoutes(scene.server(), 20);
    QStringList lines;
    for (int i = 0; i < 120; ++i)
        lines << QStringLiteral("[%1:%2.00]A line of the song that is sung %3")
                     .arg(i * 2 / 60, 2, 10, QLatin1Char('0'))
                     .arg(i * 2 % 60, 2, 10, QLatin1Char('0'))
                     .arg(i);
    lyrics->contents.insert(DemoLibrary::trackId(0), lines.join(QLatin1Char('\n')));
    scene.container().overrideProvider(lyricsApiProvider, [](ProviderRef &ref) -> std::shared_ptr<LyricsApi> {
        return std::make_shared<LyricsNotFoundFallbackApi>(ref.watch(httpClientProvider));
    });
    PlayerControllerDependencies deps;
    const QString base = scene.server().baseUrl().toString();
    deps.readServerBaseUrl = [base]() { return base; };
    auto engine = std::make_shared<ScriptedAudioBackend>();
    auto player = std::make_shared<PlayerController>(engine, std::move(deps));
    scene.container().overrideWithValue(playerControllerProvider, player);
    if (!scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")) || !scene.show(1000, 720)) return 1;
    awaitTask(player->playNow(Track(DemoLibrary::trackId(0), QStringLiteral("Song"))));
    Q_EMIT engine->durationChanged(300000ms);
    Q_EMIT engine->playingChanged(false);
    Q_EMIT engine->positionChanged(10000ms);
    scene.router().push(QStringLiteral("/player/lyrics/") + DemoLibrary::trackId(0));
    scene.settle(1500);

    const int paused = countFrames(scene.window(), 5, {});
    Q_EMIT engine->playingChanged(true);
    auto position = std::make_shared<std::chrono::milliseconds>(10000ms);
    // The engine reports the position four times a second.
    const int playing = countFrames(scene.window(), 5, [&]() {
        *position += 250ms;
        Q_EMIT engine->positionChanged(*position);
    });
    std::printf("lyrics page frames per second: paused %.1f, playing %.1f\n", paused / 5.0, playing / 5.0);

    // The ribbon visualizer panel, alone over the tracks page.
    Q_EMIT engine->playingChanged(false);
    scene.router().go(QStringLiteral("/tracks"));
    QQmlComponent component(qmlEngine(scene.root()));
    component.setData("import QtQuick\nimport Moravine\n"
                      "LyricPositionVisualizer { width: 600; height: 240; trackId: Player.trackId }",
                      QUrl());
    std::unique_ptr<QObject> ribbon(component.create(qmlContext(scene.root())));
    if (auto *item = qobject_cast<QQuickItem *>(ribbon.get())) {
        item->setParentItem(scene.window().contentItem());
        item->setZ(100);
    }
    scene.settle(1500);
    const int ribbonPaused = countFrames(scene.window(), 5, {});
    Q_EMIT engine->playingChanged(true);
    const int ribbonPlaying = countFrames(scene.window(), 5, [&]() {
        *position += 250ms;
        Q_EMIT engine->positionChanged(*position);
    });
    std::printf("ribbon panel frames per second: paused %.1f, playing %.1f\n", ribbonPaused / 5.0, ribbonPlaying / 5.0);
    ribbon.reset();
    player->dispose();
    return 0;
}
