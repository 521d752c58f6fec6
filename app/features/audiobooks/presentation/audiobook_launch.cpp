#include "features/audiobooks/presentation/audiobook_launch.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "core/routing/router_provider.h"

#include <QQuickWindow>
#include <QTimer>

namespace moravine {

namespace {

QCoro::Task<void> runAction(std::function<QCoro::Task<void>()> action) {
    try {
        auto running = action();
        co_await std::move(running);
    } catch (...) {
        DiagLog::warn(QStringLiteral("audiobooks"), QStringLiteral("launch_action_failed"), {},
                      DiagError(std::current_exception()));
    }
}

}  // namespace

void launchAudiobookPlayer(QPointer<QObject> context, QQuickItem *view, std::function<QCoro::Task<void>()> action) {
    if (!context) return;
    // A page taken off the screen may still exist until it is deleted: it is
    // no longer mounted once it has left its window.
    if (view && !view->window()) return;
    ProviderContainer::instance().read(routerProvider)->push(kAudiobookPlayerRoute);
    if (!action) return;
    QQuickWindow *window = view ? view->window() : nullptr;
    if (!window) {
        QTimer::singleShot(0, [action]() { runAction(action); });
        return;
    }
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [action]() { runAction(action); }, Qt::SingleShotConnection);
    window->update();
}

}  // namespace moravine
