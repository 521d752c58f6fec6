// A playlist's own page in the signed-in shell against the fake server,
// rendered offscreen: "Play now" in a row's menu plays that one track, and
// the delete button asks first; Cancel keeps the playlist, Delete removes it
// on the server and leaves the page.

#include "core/providers/provider_container.h"
#include "features/collections/application/collections_controller.h"
#include "features/player/application/player_controller.h"
#include "l10n/app_localizations.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QQmlProperty>

using namespace moravine;
using namespace moravine::test;

namespace {

constexpr int kWait = 20000;

bool serverHas(FakeCollectionsBackend &backend, const QString &id) {
    for (const FakePlaylist &playlist : backend.of().playlists)
        if (playlist.id == id) return true;
    return false;
}

}  // namespace

class PlaylistDetailPageTest : public QObject {
    Q_OBJECT

    std::shared_ptr<PlayerController> _player;
    std::shared_ptr<FakeCollectionsBackend> _collections;

    bool openRoad(RouterScene &scene) {
        registerDemoLibraryRoutes(scene.server(), 40);
        _collections = registerCollectionRoutes(scene.server());
        _collections->of().playlists.append(FakePlaylist{
            QStringLiteral("road"),
            QStringLiteral("Road trip"),
            {DemoLibrary::trackId(3), DemoLibrary::trackId(5), DemoLibrary::trackId(7)}});
        _collections->of().revision = 1;
        _player = bindScriptedPlayer(scene);
        if (!scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"))) return false;
        if (!scene.show(1100, 760)) return false;
        scene.router().go(QStringLiteral("/collections"));
        scene.router().push(QStringLiteral("/collections/road"));
        return true;
    }

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _collections.reset();
    }

    void playNowFromARowMenuPlaysThatTrack() {
        RouterScene scene;
        QVERIFY(openRoad(scene));
        const QString middle = DemoLibrary::trackId(5);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-button-") + middle), kWait);
        scene.settle(300);
        click(scene, shown(scene, QStringLiteral("track-menu-button-") + middle));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-playNow")), kWait);
        click(scene, shown(scene, QStringLiteral("track-menu-item-playNow")));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().currentTrack ? _player->state().currentTrack->id : QString(), middle,
                                  kWait);
        QCOMPARE(_player->state().queueTrackIds, QStringList{middle});
    }

    void deletingAsksFirst_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("cancel") << "playlist-delete-cancel" << true;
        QTest::newRow("delete") << "playlist-delete-confirm" << false;
    }
    void deletingAsksFirst() {
        QFETCH(QString, answer);
        QFETCH(bool, kept);
        RouterScene scene;
        QVERIFY(openRoad(scene));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("playlist-delete")), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-button-") + DemoLibrary::trackId(3)), kWait);
        scene.settle(300);
        click(scene, shown(scene, QStringLiteral("playlist-delete")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, answer), kWait);
        scene.settle(300);
        click(scene, shown(scene, answer));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, answer), kWait);
        if (kept) {
            scene.settle(500);
            QVERIFY(serverHas(*_collections, QStringLiteral("road")));
            QCOMPARE(scene.router().location(), QStringLiteral("/collections/road"));
            QVERIFY(shown(scene, QStringLiteral("playlist-detail-page")));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!serverHas(*_collections, QStringLiteral("road")), kWait);
            QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/collections"), kWait);
        }
    }
};

MORAVINE_TEST_MAIN(PlaylistDetailPageTest)
#include "tst_playlist_detail_page.moc"
