/*
 * Lets page tests act on a RouterScene the way a user does: an item is looked up by object name
 * from the window's content item, its centre is mapped to scene coordinates, and mouse or key
 * events go to the window itself. A scripted player can be bound into the scene's container, and a
 * subtree can be checked for unthemed controls.
 */
#include "support/shell_items.h"

#include "core/providers/provider_container.h"
#include "library/data/tracks_api.h"
#include "support/scripted_audio_backend.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlProperty>
#include <QTest>

namespace moravine::test {

// Depth first, an item before its children and children in childItems() order, so with a repeated
// name the first in that order wins. A child is searched even when its parent fails the test.
QQuickItem *findShown(QQuickItem *within, const QString &name) {
    if (!within) return nullptr;
    if (within->objectName() == name && RouterScene::effectivelyVisible(within)) return within;
    for (QQuickItem *child : within->childItems())
        if (QQuickItem *found = findShown(child, name)) return found;
    return nullptr;
}

QQuickItem *shown(RouterScene &scene, const QString &name) { return findShown(scene.window().contentItem(), name); }

QString textOf(QQuickItem *item) { return item ? QQmlProperty::read(item, "text").toString() : QString(); }

QString textOf(RouterScene &scene, const QString &name) { return textOf(shown(scene, name)); }

QPoint centerOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Samples the centre every 50 ms and stops after three readings in a row equal to the one before:
// an item that comes to rest by the first reading returns after about 200 ms. After 100 readings,
// about 5 s, it gives up and returns the latest centre, moving or not.
QPoint stillCenterOf(QQuickItem *item) {
    if (!item) return {};
    QPointer<QQuickItem> guard(item);
    QPoint last = centerOf(item);
    int still = 0;
    for (int i = 0; i < 100 && still < 3 && guard; ++i) {
        QTest::qWait(50);
        // The wait runs the event loop, which can delete the item, so the guard is checked before
        // the raw pointer is used again.
        if (!guard) break;
        const QPoint now = centerOf(item);
        still = now == last ? still + 1 : 0;
        last = now;
    }
    return guard ? last : QPoint();
}

// QVERIFY returns from this helper alone; the calling test function runs on after a failure.
void clickWhenStill(RouterScene &scene, QQuickItem *item) {
    QVERIFY(item);
    QPointer<QQuickItem> guard(item);
    const QPoint at = stillCenterOf(item);
    QVERIFY(guard);
    QTest::mouseClick(&scene.window(), Qt::LeftButton, Qt::NoModifier, at);
}

void click(RouterScene &scene, QQuickItem *item) {
    QVERIFY(item);
    QTest::mouseClick(&scene.window(), Qt::LeftButton, Qt::NoModifier, centerOf(item));
}

void typeInOneBurst(RouterScene &scene, const QString &text) {
    for (const QChar c : text) {
        // Latin letters, digits and the space have their upper-case code as
        // their key.
        const int key = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&scene.window(), &press);
        QCoreApplication::sendEvent(&scene.window(), &release);
    }
}

std::shared_ptr<PlayerController> bindScriptedPlayer(RouterScene &scene, QueueLoading loading) {
    PlayerControllerDependencies deps;
    // The address is read once, here, so the server must already be listening.
    const QString base = scene.server().baseUrl().toString();
    deps.readServerBaseUrl = [base]() { return base; };
    if (loading == QueueLoading::TracksByIds) {
        // The loader keeps a plain pointer, so the player must not load tracks after the scene's
        // container is gone.
        ProviderContainer *container = &scene.container();
        deps.loadTracksByIds = [container](QStringList ids) {
            return container->read(tracksApiProvider)->fetchAllTracksByIds(ids);
        };
    }
    auto player = std::make_shared<PlayerController>(std::make_shared<ScriptedAudioBackend>(), std::move(deps));
    scene.container().overrideWithValue(playerControllerProvider, player);
    return player;
}

// The stock controls (Qt Quick Controls' buttons, and their switches, tick
// boxes and drop-downs that are not the themed ones) shown under `item`, by
// object name or type: the platform's light style draws them (a disabled
// one as a white box), so a screen uses the themed ones.
QStringList stockControls(QQuickItem *item) {
    QStringList found;
    if (!item || !item->isVisible()) return found;
    const QString type = QString::fromLatin1(item->metaObject()->className());
    bool themed = false;
    // A control declared in QML has a class of its own above the stock one, so the whole chain of
    // base classes is searched for the themed name.
    for (const QMetaObject *meta = item->metaObject(); meta && !themed; meta = meta->superClass())
        themed = QByteArray(meta->className()).contains("Themed");
    if (item->inherits("QQuickButton") ||
        ((item->inherits("QQuickSwitch") || item->inherits("QQuickCheckBox") || item->inherits("QQuickComboBox")) && !themed))
        found << (item->objectName().isEmpty() ? type : item->objectName());
    for (QQuickItem *child : item->childItems()) found << stockControls(child);
    return found;
}

}  // namespace moravine::test
