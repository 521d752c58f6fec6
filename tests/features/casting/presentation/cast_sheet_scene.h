#pragma once
// A window for the cast screens under test: QML written to a file, shown in
// a QQuickView, items found by object name (popups included), clicks at an
// item's centre, and screenshots kept in the artifacts folder.

#include "core/artwork/artwork_image_provider.h"
#include "support/test_env.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace moravine::test {

class CastScene {
public:
    // `body` inside a page-coloured root of `width` × `height`.
    bool show(const QString &folder, const QString &body, int width, int height) {
        const QString file = folder + QStringLiteral("/scene.qml");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        out.write(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Moravine\n"
                                 "Rectangle { id: root; width: %1; height: %2; color: Theme.pageBackground\n%3\n}\n")
                      .arg(width)
                      .arg(height)
                      .arg(body)
                      .toUtf8());
        out.close();
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->engine()->addImageProvider(QLatin1String(ArtworkImageProvider::providerName), new ArtworkImageProvider);
        view->setResizeMode(QQuickView::SizeViewToRootObject);
        view->setSource(QUrl::fromLocalFile(file));
        if (view->status() != QQuickView::Ready) {
            for (const QQmlError &e : view->errors()) qWarning() << e.toString();
            return false;
        }
        view->show();
        return QTest::qWaitForWindowExposed(view.get());
    }

    static QQuickItem *find(QQuickItem *from, const QString &name) {
        if (from->objectName() == name) return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *hit = find(child, name)) return hit;
        return nullptr;
    }
    QQuickItem *item(const QString &name) const { return find(view->contentItem(), name); }
    QObject *object(const QString &name) const { return view->rootObject()->findChild<QObject *>(name); }

    // Visible, on screen, all the way up.
    static bool shown(QQuickItem *item) { return item && item->isVisible() && item->width() > 0; }

    bool click(QQuickItem *target) const {
        if (!target || !target->isVisible() || !target->isEnabled()) return false;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
        return true;
    }

    // After a whole frame that began after this call: every layout is done
    // and positions are final. A frame already being rendered when this is
    // called (the render thread can be a frame behind on a busy machine) has
    // polished the items as they were before, so one swap is not enough: the
    // first swap may be that frame's, the second is of a frame polished after
    // the call.
    // The render thread tells the swap: it is queued to this thread, never
    // written into a waiter it may outlive.
    bool settle() const {
        for (int frame = 0; frame < 2; ++frame) {
            QObject waiter;
            bool swapped = false;
            QObject::connect(view.get(), &QQuickWindow::frameSwapped, &waiter, [&swapped] { swapped = true; },
                             Qt::QueuedConnection);
            view->update();
            if (!QTest::qWaitFor([&swapped] { return swapped; }, 20000)) return false;
        }
        return true;
    }

    bool save(const QString &name) const {
        const QImage shot = view->grabWindow();
        return shot.save(artifactsDir() + QLatin1Char('/') + name);
    }

    std::unique_ptr<QQuickView> view;
};

}  // namespace moravine::test
