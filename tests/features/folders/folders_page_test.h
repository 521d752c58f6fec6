#pragma once
// The folder page's test scene: a library with one mount, the shell signed
// in on the fake server, and the clicks down its levels.

#include "core/providers/provider_container.h"
#include "features/collections/application/collections_controller.h"
#include "core/routing/folders_back_requests.h"
#include "features/folders/presentation/folders_page_controller.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/shortcuts/presentation/shortcut_host.h"
#include "l10n/app_localizations.h"
#include "library/presentation/library_presentation.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/demo_server.h"
#include "support/fake_feature_demo_routes.h"
#include "support/fake_folder_routes.h"
#include "support/fake_library_admin_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"
#include <QFont>
#include <QJsonArray>
#include <QQmlProperty>
#include <QScopeGuard>

#include <QtTest>

namespace moravine::test {

inline FoldersPageController *controllerOf(QQuickItem *page) {
    return qobject_cast<FoldersPageController *>(QQmlProperty::read(page, "controller").value<QObject *>());
}

// Library 1 holds one mount, 7 "Music", whose first level has the folders
// Jazz and Rock; Jazz holds the folders Live and Studio and the library's
// first `jazzTracks` tracks, Rock the tracks 40 to 42.
inline void scriptMusicMount(FakeFoldersBackend &folders, int jazzTracks) {
    folders.levels.insert(FakeFoldersBackend::key("1", std::nullopt, ""),
                          QJsonObject{{"level", "mounts"},
                                      {"mounts", QJsonArray{QJsonObject{{"id", 7}, {"name", "Music"}, {"path", "/srv/music"}}}}});
    folders.levels.insert(FakeFoldersBackend::key("1", 7, ""),
                          QJsonObject{{"path", ""},
                                      {"mount_id", 7},
                                      {"directories", QJsonArray{"Jazz", "Rock"}},
                                      {"breadcrumb", QJsonArray{QJsonObject{{"label", "Music"}, {"path", ""}, {"mount_id", 7}}}}});
    QJsonArray ids;
    for (int i = 0; i < jazzTracks; ++i) ids.append(DemoLibrary::trackId(i));
    folders.levels.insert(
        FakeFoldersBackend::key("1", 7, "Jazz"),
        QJsonObject{{"path", "Jazz"},
                    {"mount_id", 7},
                    {"directories", QJsonArray{"Live", "Studio"}},
                    {"track_ids", ids},
                    {"breadcrumb", QJsonArray{QJsonObject{{"label", "Music"}, {"path", ""}, {"mount_id", 7}},
                                              QJsonObject{{"label", "Jazz"}, {"path", "Jazz"}, {"mount_id", 7}}}}});
    folders.levels.insert(
        FakeFoldersBackend::key("1", 7, "Rock"),
        QJsonObject{{"path", "Rock"},
                    {"mount_id", 7},
                    {"directories", QJsonArray{}},
                    {"track_ids", QJsonArray{DemoLibrary::trackId(40), DemoLibrary::trackId(41), DemoLibrary::trackId(42)}},
                    {"breadcrumb", QJsonArray{QJsonObject{{"label", "Music"}, {"path", ""}, {"mount_id", 7}},
                                              QJsonObject{{"label", "Rock"}, {"path", "Rock"}, {"mount_id", 7}}}}});
}

// Signs in, shows the window (active, for tests that press keys) and
// opens the folder page until its first library shows.
inline void openFoldersPage(RouterScene &scene, bool active = false) {
    QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
    scene.setFoldersBrowseEnabled(true);
    QVERIFY(scene.show(1100, 760));
    if (active) {
        scene.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window()));
    }
    scene.router().go(QStringLiteral("/folders"));
    QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-library-1")), 20000);
}

// From the library list, clicks down to the folder Jazz of the mount
// "Music" and waits until the card of the library's track `shownTrack`
// shows there.
inline void openJazz(RouterScene &scene, int shownTrack) {
    clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-library-1")));
    QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-mount-7")), 20000);
    clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-mount-7")));
    QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-folder-Jazz")), 20000);
    clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-folder-Jazz")));
    QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("track-card-") + DemoLibrary::trackId(shownTrack)), 20000);
    scene.settle(300);
}

}  // namespace moravine::test
