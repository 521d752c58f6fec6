/*
 * Carries the root item's completeness flag to the frame that shows it. The flag is read when the
 * root or its property changes, copied when a frame is synchronised, and looked at when that frame
 * is swapped, so a change made after the synchronisation counts only for a later frame.
 */
#include "first_view_probe.h"

#include <QMetaMethod>
#include <QQuickItem>
#include <QMetaProperty>

namespace moravine {

namespace {
constexpr const char *kCompleteProperty = "viewComplete";
}  // namespace

FirstViewProbe::FirstViewProbe(QQuickView &view) : QObject(&view), _view(&view) {
    connect(&view, &QQuickView::statusChanged, this, &FirstViewProbe::_watchRoot);
    connect(&view, &QQuickWindow::beforeSynchronizing, this, &FirstViewProbe::_onSynchronizing,
            Qt::DirectConnection);
    connect(&view, &QQuickWindow::frameSwapped, this, &FirstViewProbe::_onSwapped, Qt::DirectConnection);
    // The view may already have a root, for which no further status change need come.
    _watchRoot();
}

void FirstViewProbe::_watchRoot() {
    QObject *root = _view ? _view->rootObject() : nullptr;
    if (root == _root) return;
    if (_root) disconnect(_root, nullptr, this, nullptr);
    _root = root;
    if (root) {
        const QMetaObject *meta = root->metaObject();
        const int index = meta->indexOfProperty(kCompleteProperty);
        // Without a notify signal the property is read only when the root changes.
        if (index >= 0 && meta->property(index).hasNotifySignal()) {
            connect(root, meta->property(index).notifySignal(), this,
                    metaObject()->method(metaObject()->indexOfSlot("_readRoot()")));
        }
    }
    _readRoot();
}

void FirstViewProbe::_readRoot() {
    _rootComplete.store(_root && _root->property(kCompleteProperty).toBool());
}

void FirstViewProbe::_onSynchronizing() { _syncedComplete.store(_rootComplete.load()); }

void FirstViewProbe::_onSwapped() {
    const bool complete = _syncedComplete.load();
    // fetch_add returns the old count, so only the first swap sees 0.
    if (_framesSeen.fetch_add(1) == 0) {
        _firstFrameComplete.store(complete);
        Q_EMIT firstFrame(complete);
    }
    // exchange lets this signal out once, however many complete frames follow.
    if (complete && !_completeFrameSeen.exchange(true)) Q_EMIT firstCompleteFrame();
}

}  // namespace moravine
