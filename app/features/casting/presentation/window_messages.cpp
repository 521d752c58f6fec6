#include "features/casting/presentation/window_messages.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QDebug>

namespace moravine {

namespace {

// The window's overlay when `host` is in one, else the window's content.
QQuickItem *layerOf(QQuickItem *host) {
    if (!host || !host->window()) return nullptr;
    QQuickItem *content = host->window()->contentItem();
    for (QQuickItem *child : content->childItems())
        if (child->inherits("QQuickOverlay")) return child;
    return content;
}

}  // namespace

WindowMessages::WindowMessages(QObject *parent) : QObject(parent) {}

QQuickItem *WindowMessages::bar(QQuickItem *host) const {
    QQuickItem *layer = layerOf(host);
    if (!layer) return nullptr;
    for (QQuickItem *child : layer->childItems())
        if (child->objectName() == QLatin1String(barName)) return child;
    return nullptr;
}

void WindowMessages::show(QQuickItem *host, const QString &text) {
    if (text.isEmpty()) return;
    QQuickItem *layer = layerOf(host);
    if (!layer) return;
    QQuickItem *shown = bar(host);
    if (!shown) {
        // The overlay is made by the window, not by QML: the engine is this
        // singleton's, else the asking item's.
        QQmlEngine *engine = qmlEngine(this);
        if (!engine) engine = qmlEngine(host);
        if (!engine) return;
        // Made in the engine's root context: it lives on when the view
        // that asked for it is gone.
        QQmlComponent component(engine);
        component.setData("import Moravine\nMessageBar { textObjectName: \"window-message\" }", QUrl());
        QObject *made = component.create(engine->rootContext());
        shown = qobject_cast<QQuickItem *>(made);
        if (!shown) {
            qWarning().noquote() << "window message bar not made:" << component.errorString();
            delete made;
            return;
        }
        shown->setObjectName(QLatin1String(barName));
        QQmlEngine::setObjectOwnership(shown, QQmlEngine::CppOwnership);
        shown->setParent(layer);
        shown->setParentItem(layer);
    }
    QMetaObject::invokeMethod(shown, "show", Q_ARG(QVariant, text), Q_ARG(QVariant, QVariant()));
}

QObject *WindowMessages::askPluginCentre(QQuickItem *host, const QString &location) {
    QQuickItem *layer = layerOf(host);
    QQmlEngine *engine = qmlEngine(this);
    if (!engine) engine = qmlEngine(host);
    if (!layer || !engine) return nullptr;
    QQmlComponent component(engine);
    component.setData("import Moravine\nPluginCentreGate {}", QUrl());
    QObject *made = component.createWithInitialProperties(
        {{QStringLiteral("location"), location}, {QStringLiteral("parent"), QVariant::fromValue(layer)}},
        engine->rootContext());
    if (!made) {
        qWarning().noquote() << "plug-in centre prompt not made:" << component.errorString();
        return nullptr;
    }
    // It destroys itself once answered.
    QQmlEngine::setObjectOwnership(made, QQmlEngine::JavaScriptOwnership);
    made->setParent(layer);
    QMetaObject::invokeMethod(made, "open");
    return made;
}

}  // namespace moravine
