#pragma once
// What the test programs of the tracks page share: the page in the
// signed-in shell against the fake server's 300-track library with a
// scripted player, the page's controller, and the finders and request
// counts its cases use.

#include "core/network/http_client_provider.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "core/routing/app_router.h"
#include "core/providers/provider_container.h"
#include "features/offline/application/offline_downloads_controller.h"
#include "features/player/application/player_controller.h"
#include "features/collections/application/collections_controller.h"
#include "library/application/current_library_controller.h"
#include "library/data/tracks_api.h"
#include "features/tracks/presentation/tracks_page_controller.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/fake_remote_output_routes.h"
#include "support/fake_video_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"
#include <QJsonObject>
#include <QPointer>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QWheelEvent>
#include <optional>
#include <utility>

#include <QObject>
#include <QString>

#include <memory>

namespace moravine::test {

class TracksPageTest : public QObject {
    Q_OBJECT

protected:
    // The first shown item under `within` whose object name starts with `prefix`.
    static QQuickItem *firstShownNamed(QQuickItem *within, const QString &prefix) {
        if (!within || !RouterScene::effectivelyVisible(within)) return nullptr;
        if (within->objectName().startsWith(prefix)) return within;
        for (QQuickItem *child : within->childItems())
            if (QQuickItem *found = firstShownNamed(child, prefix)) return found;
        return nullptr;
    }

    static QList<RecordedRequest> pageRequests(RouterScene &scene) {
        QList<RecordedRequest> list;
        for (const RecordedRequest &request : scene.server().requestsTo(QStringLiteral("/api/v1/tracks")))
            if (!request.queryValue(QStringLiteral("limit")).isEmpty()) list << request;
        return list;
    }

    static int requestsWithQuery(RouterScene &scene, const QString &query) {
        int count = 0;
        for (const RecordedRequest &request : pageRequests(scene))
            if (request.queryValue(QStringLiteral("query")) == query) ++count;
        return count;
    }

    std::shared_ptr<DemoLibrary> _library;
    std::shared_ptr<PlayerController> _player;

    // Signs in, serves a library of 300 tracks and plays on a scripted engine.
    bool prepare(RouterScene &scene) {
        _library = registerDemoLibraryRoutes(scene.server(), 300);
        _player = bindScriptedPlayer(scene);
        return scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"));
    }

    static TracksPageController *controllerOf(QQuickItem *page) {
        return qobject_cast<TracksPageController *>(QQmlProperty::read(page, "controller").value<QObject *>());
    }

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _library.reset();
    }
};

}  // namespace moravine::test
