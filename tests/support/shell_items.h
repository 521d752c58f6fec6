#pragma once
// Finding, reading and pressing items in a RouterScene's window, and the
// scripted player most signed-in page tests play through. Menus and sheets
// open in the window's overlay, outside the routed views, so the finders
// search the whole window rather than the router's root.
//
//   _player = bindScriptedPlayer(scene);
//   QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
//   click(scene, shown(scene, QStringLiteral("library-sort-button")));

#include "features/player/application/player_controller.h"
#include "support/router_scene.h"

#include <QPoint>
#include <QQuickItem>
#include <QString>

#include <QStringList>

#include <memory>

namespace moravine::test {

// The first effectively visible item named `name` inside `within` (itself
// included), or null.
QQuickItem *findShown(QQuickItem *within, const QString &name);
// The first effectively visible item named `name` anywhere in the window.
QQuickItem *shown(RouterScene &scene, const QString &name);

// The item's `text` property; empty for a missing item.
QString textOf(QQuickItem *item);
// The text of the shown item named `name`; empty when none is shown.
QString textOf(RouterScene &scene, const QString &name);

QPoint centerOf(QQuickItem *item);
// The item's centre once it has stopped moving (a page or list transition
// can still carry it when it first shows, and a row laid out anew moves its
// items on the next frame); a null point for a missing item or one that went.
QPoint stillCenterOf(QQuickItem *item);
// Clicks the item's centre once it has stopped moving (a page or list
// transition can still carry it when it first shows).
void clickWhenStill(RouterScene &scene, QQuickItem *item);
// A left click at the item's centre; fails the test for a missing item.
void click(RouterScene &scene, QQuickItem *item);
// Types `text` into the window's focused item as one burst: every press and
// release is delivered before any timer can run, however slow the machine,
// as when a user types faster than a debounce.
void typeInOneBurst(RouterScene &scene, const QString &text);

enum class QueueLoading { StreamsOnly, TracksByIds };

// A player controller on a scripted engine, bound into the scene's container:
// stream addresses point at the fake server, and with TracksByIds the tracks
// it knows only by id are loaded through the scene's tracks API.
std::shared_ptr<PlayerController> bindScriptedPlayer(RouterScene &scene,
                                                     QueueLoading loading = QueueLoading::TracksByIds);

// The stock controls shown under `item` (Qt Quick Controls' buttons, and
// switches, tick boxes and drop-downs that are not the themed ones), by
// object name or type: the platform's light style draws them, so a screen
// uses the themed ones.
QStringList stockControls(QQuickItem *item);

}  // namespace moravine::test
