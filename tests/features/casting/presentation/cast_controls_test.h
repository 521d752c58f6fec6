#pragma once
// The cast screens' controls under test: a signed-in world whose fake server
// runs the AirPlay proxy, the local output and the XiaoAi bridge (one
// speaker, one receiver), DLNA discovery sent to a silent loopback socket
// (nothing leaves the host), the screens shown in a window of their own,
// and the drags, scrolls and players their cases use.

#include "cast_sheet_scene.h"

#include "core/providers/provider_container.h"
#include "core/routing/app_router.h"
#include "core/routing/router_provider.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/casting/application/cast_controller.h"
#include "features/casting/application/local_output_coordinator.h"
#include "features/casting/application/output_settings.h"
#include "features/casting/application/xiaoai_state.h"
#include "features/casting/presentation/cast_sheet_model.h"
#include "core/network/media_access_token.h"
#include "features/player/application/cast_session.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "support/await_task.h"
#include "support/fake_cast_routes.h"
#include "support/fake_remote_output_routes.h"
#include "support/loopback_renderer.h"
#include "support/raw_http_responder.h"
#include "support/scripted_audio_backend.h"
#include "support/sign_in_world.h"
#include "l10n/app_localizations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUdpSocket>

#include <algorithm>
#include <functional>
#include <memory>

namespace moravine::test {

// The local output service online, playing through a USB card.
inline QJsonObject localOutputOnline() {
    return {{"service_online", true},
            {"sound_card", QJsonObject{{"card", "USB Audio"}}},
            {"playback", QJsonObject{{"state", "playing"}, {"title", "Evening"}, {"volume", 35}}}};
}

// The audiobook player with a book loaded in the background.
class LoadedBookPlayer : public AudiobookPlayerController {
public:
    LoadedBookPlayer() {
        AudiobookDetail detail;
        AudiobookChapter chapter;
        chapter.index = 1;
        chapter.title = QStringLiteral("Chapter 1");
        chapter.trackId = QStringLiteral("book-t1");
        detail.chapters.append(chapter);
        _state.bookId = QStringLiteral("book-1");
        _state.chapterCount = 1;
        _state.detail = detail;
    }
    const AudiobookPlaybackState &state() const override { return _state; }

private:
    AudiobookPlaybackState _state;
};

class CastControlsFixture : public QObject {
protected:
    QUdpSocket _silentSsdp;
    std::unique_ptr<SignInWorld> _world;
    std::unique_ptr<FakeAirPlayProxy> _airPlay;
    std::unique_ptr<FakeLocalOutput> _local;
    std::unique_ptr<FakeXiaoAiBridge> _bridge;
    CastScene _scene;

    ProviderContainer &container() { return _world->container(); }
    FakeMoravineServer &server() { return *_world->server; }

    // The requests to `path` whose body matches `filter` (all when empty).
    int sent(const QString &path, const QString &action = {}) const {
        int count = 0;
        for (const RecordedRequest &r : _world->server->requestsTo(QByteArray("POST"), path))
            if (action.isEmpty() || r.jsonObject().value("action").toString() == action) ++count;
        return count;
    }

    bool showBody(const QString &body, int width = 1000, int height = 1000) {
        if (!_scene.show(_world->dir.path(), body, width, height)) return false;
        _scene.view->requestActivate();
        return QTest::qWaitForWindowActive(_scene.view.get()) && _scene.settle();
    }

    // The sheet opened in the window, once its opening refreshes came back.
    CastSheetModel *openSheet(const QString &properties = {}) {
        if (!showBody(QStringLiteral("CastDeviceSheet { id: sheet; objectName: \"sheet\"; %1 }").arg(properties), 1200,
                      900))
            return nullptr;
        QObject *sheet = _scene.object(QStringLiteral("sheet"));
        if (!sheet || !QMetaObject::invokeMethod(sheet, "open")) return nullptr;
        if (!QTest::qWaitFor([sheet] { return sheet->property("opened").toBool(); }, 5000)) return nullptr;
        auto *model = qvariant_cast<CastSheetModel *>(sheet->property("model"));
        const auto local = container().read(localOutputStatusProvider);
        const auto cast = container().read(castControllerProvider);
        const bool settled = QTest::qWaitFor(
            [&] {
                return local->value().has_value() && !local->isLoading() && !cast->state().isDiscovering &&
                       !server().requestsTo(QStringLiteral("/api/v1/airplay/devices")).isEmpty();
            },
            20000);
        return settled && _scene.settle() ? model : nullptr;
    }

    // Presses the slider near its start, drags it in steps to 80 % and lets
    // go; `during` is how many requests went out before the release.
    bool drag(QQuickItem *slider, const std::function<int()> &count, int *during) {
        if (!slider || !slider->isVisible() || !slider->isEnabled() || slider->height() < 8) return false;
        const auto at = [slider](qreal fraction) {
            return slider->mapToScene(QPointF(slider->width() * fraction, slider->height() / 2)).toPoint();
        };
        QTest::mousePress(_scene.view.get(), Qt::LeftButton, {}, at(0.1));
        for (int step = 1; step <= 6; ++step) {
            QTest::mouseMove(_scene.view.get(), at(0.1 + step * 0.7 / 6));
            QTest::qWait(60);
        }
        QTest::qWait(300);
        *during = count();
        QTest::mouseRelease(_scene.view.get(), Qt::LeftButton, {}, at(0.8));
        return true;
    }

    // Scrolls the sheet's list until `item` stands inside it.
    bool scrollIntoView(QQuickItem *item) {
        QQuickItem *list = _scene.item(QStringLiteral("cast-sheet-list"));
        if (!list || !item) return false;
        const qreal top = item->mapToItem(list, QPointF(0, 0)).y();
        const qreal most = std::max(0.0, list->property("contentHeight").toReal() - list->height());
        list->setProperty("contentY", std::clamp(list->property("contentY").toReal() + top - 24, 0.0, most));
        if (!_scene.settle()) return false;
        const qreal now = item->mapToItem(list, QPointF(0, 0)).y();
        return now >= 0 && now + item->height() <= list->height();
    }

    // A receiver cast to, so the remote panel shows it.
    void castToReceiver() {
        const auto cast = container().read(castControllerProvider);
        QTRY_VERIFY(!cast->state().airPlayDevices.isEmpty());
        Track track(QStringLiteral("trk-1"), QStringLiteral("First"));
        track.durationSeconds = 200;
        awaitTask(cast->castTrack(track, CastDevice::fromAirPlay(cast->state().airPlayDevices.first())));
        QTRY_VERIFY(cast->state().remote().durationMs > 0);
    }

    // A music player on a scripted engine, bound to the app's cast session
    // as the app's own player is, playing `queue` from its first track.
    std::shared_ptr<PlayerController> playerWithQueue(const QList<Track> &queue,
                                                      std::shared_ptr<ScriptedAudioBackend> engine) {
        PlayerControllerDependencies deps;
        const QString base = _world->serverUrl();
        deps.readServerBaseUrl = [base]() { return base; };
        ProviderContainer *c = &container();
        deps.castSession = [c]() { return c->read(castSessionProvider); };
        auto player = std::make_shared<PlayerController>(engine, std::move(deps));
        QObject::connect(c->read(castSessionProvider).get(), &CastSession::changed, player.get(),
                         &PlayerController::notifyCastSessionChanged);
        container().overrideWithValue(playerControllerProvider, player);
        awaitTask(player->playNow(queue.first(), queue));
        return player;
    }
    static QList<Track> threeSongs() {
        QList<Track> out;
        for (const char *id : {"song-a", "song-b", "song-c"}) {
            Track t(QString::fromLatin1(id), QStringLiteral("Song ") + QChar(QLatin1Char(id[5])).toUpper());
            t.durationSeconds = 180;
            out << t;
        }
        return out;
    }


    // For initTestCase.
    void bindSilentSsdp() { QVERIFY(_silentSsdp.bind(QHostAddress(QHostAddress::LocalHost), 0)); }

    // For init: the world signed in as alice. Its outputs answer (the local
    // output playing, one speaker, one receiver), or with `answering` false
    // stay quiet: the local output offline, no speaker and no receiver.
    void startWorld(bool answering = true) {
        _world = std::make_unique<SignInWorld>();
        QVERIFY(_world->listening());
        _airPlay = std::make_unique<FakeAirPlayProxy>(*_world->server);
        _local = std::make_unique<FakeLocalOutput>(*_world->server);
        _bridge = std::make_unique<FakeXiaoAiBridge>(*_world->server, FakeXiaoAiBridge::Mode::proxy);
        if (answering) {
            _local->state().status = localOutputOnline();
            _bridge->state().devices = QJsonObject{{"devices", QJsonArray{QJsonObject{
                                                       {"device_id", "spk-1"}, {"name", "Study"}, {"is_user_device", true}}}}};
            _bridge->state().status = QJsonObject{{"is_active", false}, {"device_name", "Study"}};
            _bridge->state().volume = QJsonObject{{"volume", 40}};
            _airPlay->addReceiver(QStringLiteral("kitchen"), QStringLiteral("Kitchen"));
        } else {
            _local->state().status = QJsonObject{{"online", false}};
            _bridge->state().devices = QJsonObject{{"devices", QJsonArray()}};
            _bridge->state().status = QJsonObject{{"is_active", false}};
        }
        DlnaClientOptions dlna;
        dlna.discovery.group = QHostAddress(QHostAddress::LocalHost);
        dlna.discovery.port = _silentSsdp.localPort();
        dlna.discovery.bindAddress = QHostAddress(QHostAddress::LocalHost);
        dlna.discovery.listenTime = std::chrono::milliseconds(100);
        container().overrideWithValue(dlnaClientProvider, std::make_shared<DlnaClient>(dlna));
        _world->accounts->addUser({QStringLiteral("u1"), QStringLiteral("alice"), QStringLiteral("secret")});
        _world->configure(_world->serverUrl());
        _world->signIn(QStringLiteral("alice"), QStringLiteral("secret"));
        QTRY_VERIFY(container().read(xiaoAiConfigProvider)->isLoaded());
    }

    // For cleanup.
    void stopWorld() {
        _scene.view.reset();
        container().read(castControllerProvider)->dispose();
        _bridge.reset();
        _local.reset();
        _airPlay.reset();
        _world.reset();
    }
};

}  // namespace moravine::test
