/*
 * Helper steps for tests that drive whole pages in a RouterScene. A test registers its fake
 * routes, calls openSignedIn to reach an address, then finds items by object name and reads their
 * properties or saves a picture of the window. The JSON builders give the fake server's answers
 * one shape. The functions are inline or templates, so several test sources can include them, and
 * the using directives at the end let those sources call them unqualified.
 */
#pragma once
// The plug-in centre's pages under test: the signed-in shell against the
// fake server, the pages' controllers, their snack bar and list entries,
// and screenshots kept as test artifacts.

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "core/routing/app_router.h"
#include "features/auth/data/auth_session_store.h"
#include "features/plugins/application/plugin_center_summary.h"
#include "features/plugins/application/sidecar_snapshot_controller.h"
#include "features/plugins/presentation/deduplication_page_controller.h"
#include "features/plugins/presentation/encrypted_cleaner_page_controller.h"
#include "features/plugins/presentation/music_download_page_controller.h"
#include "features/plugins/presentation/official_sidecar_section_model.h"
#include "features/plugins/presentation/plugin_page_texts.h"
#include "l10n/app_localizations.h"
#include "features/casting/application/cast_controller.h"
#include "support/await_task.h"
#include "support/fake_cast_routes.h"
#include "support/fake_plugin_tool_routes.h"
#include "support/fake_remote_output_routes.h"
#include "support/fake_sidecar_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QJsonArray>
#include <QQmlProperty>
#include <QScopeGuard>

namespace moravine::test {

// Milliseconds. The QTRY macros return as soon as their condition holds, so the long limit is
// spent only by a failing check.
constexpr int kWait = 20000;

// Null when the page is not found, the property holds no object, or that object is not a T.
template <typename T>
inline T *controllerOf(RouterScene &scene, const QString &page, const char *property = "controller") {
    QQuickItem *item = scene.find(page);
    return item ? qobject_cast<T *>(QQmlProperty::read(item, property).value<QObject *>()) : nullptr;
}

// The default size is 30 * 1024 * 1024 bytes; id "a" gives the path "/music/a.flac".
inline QJsonObject track(const QString &id, const QString &title, qint64 size = 31457280) {
    return QJsonObject{{"id", id}, {"title", title}, {"artist", "Singer"}, {"format", "flac"},
                       {"sample_rate", 44100}, {"size_bytes", size}, {"duration", 245}, {"path", "/music/" + id + ".flac"}};
}

inline QJsonObject group(const QString &title, const QJsonObject &keep, const QJsonArray &duplicates) {
    return QJsonObject{{"title", title}, {"artist", "Singer"}, {"keep_track", keep}, {"duplicate_tracks", duplicates}};
}

// True means that navigation was requested, not that the page is ready; callers wait for an item
// of the page.
inline bool openSignedIn(RouterScene &scene, int width, const QString &path, int height = 900) {
    if (!scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"))) return false;
    scene.setMusicDownloadSearchEnabled(true);
    if (!scene.show(width, height)) return false;
    scene.router().go(path);
    return true;
}

// Without such an item the property is invalid and reads as an empty string, like a snack bar with
// no text.
inline QString snack(RouterScene &scene, const QString &page) {
    return QQmlProperty::read(scene.find(page + QStringLiteral("-snack")), "text").toString();
}

// The shown entry of an open drop-down's list that reads `text`.
inline QQuickItem *listEntry(QQuickItem *root, const QString &text) {
    // Cuts off a hidden branch at its root, so entries of a closed drop-down do not match.
    if (!root || !root->isVisible()) return nullptr;
    if (root->inherits("QQuickItemDelegate") && root->property("text").toString() == text) return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = listEntry(child, text)) return found;
    return nullptr;
}

// QVERIFY returns only from this function: a failed save marks the test as failed, but the caller
// runs on.
inline void shoot(RouterScene &scene, const QString &name) {
    QVERIFY(scene.grab().save(artifactsDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
}

}  // namespace moravine::test

using namespace moravine;
using namespace moravine::test;
