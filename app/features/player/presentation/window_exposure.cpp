#include "features/player/presentation/window_exposure.h"

#include <QEvent>

#include <vector>

namespace moravine {

// A window's event filter for the exposures that watch it: one per window,
// made with the first of them and kept with the window, so that each event
// the window gets (a frame's update request, every pointer move) passes one
// filter, not one per line of lyrics on screen.
class WindowExposure::Watch : public QObject {
public:
    static Watch *of(QQuickWindow *window) {
        for (QObject *child : window->children())
            if (auto *watch = dynamic_cast<Watch *>(child)) return watch;
        return new Watch(window);
    }
    void add(WindowExposure *exposure) { _exposures.emplace_back(exposure); }
    void remove(WindowExposure *exposure) {
        std::erase_if(_exposures, [exposure](const QPointer<WindowExposure> &e) { return !e || e == exposure; });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The window's exposed state is set before the event is delivered.
        if (event->type() == QEvent::Expose) {
            // Each may end others (a view hidden as its window is).
            const std::vector<QPointer<WindowExposure>> exposures = _exposures;
            for (const QPointer<WindowExposure> &exposure : exposures)
                if (exposure) exposure->update();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    explicit Watch(QQuickWindow *window) : QObject(window) { window->installEventFilter(this); }
    std::vector<QPointer<WindowExposure>> _exposures;
};

WindowExposure::WindowExposure(QObject *parent) : QObject(parent) {}

WindowExposure::~WindowExposure() {
    if (_watch) _watch->remove(this);
}

bool WindowExposure::isShown(const QWindow *window) {
    return window && window->isVisible() && window->isExposed() && window->visibility() != QWindow::Minimized;
}

void WindowExposure::setItem(QQuickItem *item) {
    if (item == _item) return;
    disconnect(_itemWindowConnection);
    _item = item;
    if (item) _itemWindowConnection = connect(item, &QQuickItem::windowChanged, this, &WindowExposure::watchWindow);
    watchWindow(item ? item->window() : nullptr);
    Q_EMIT itemChanged();
}

void WindowExposure::watchWindow(QQuickWindow *window) {
    if (window != _window) {
        if (_watch) _watch->remove(this);
        _watch = nullptr;
        disconnect(_visibilityConnection);
        _window = window;
        if (window) {
            // Exposure changes reach the window as expose events only.
            _watch = Watch::of(window);
            _watch->add(this);
            _visibilityConnection = connect(window, &QWindow::visibilityChanged, this, &WindowExposure::update);
        }
    }
    update();
}

void WindowExposure::update() {
    const bool shown = isShown(_window);
    if (shown == _shown) return;
    _shown = shown;
    Q_EMIT shownChanged();
}

}  // namespace moravine
