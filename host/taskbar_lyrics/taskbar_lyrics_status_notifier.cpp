// The tray lyric as a status notifier item of our own: finding the
// desktop's watcher, showing the item, and its label, tooltip and menu.

#include "taskbar_lyrics/taskbar_lyrics_plugin.h"

#include "taskbar_lyrics/status_notifier_item.h"
#include "taskbar_lyrics/taskbar_lyrics_drawing.h"

#include "main/app_entry.h"

#include <QDBusServiceWatcher>
#include <QFontMetricsF>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace moravine {

using namespace taskbar_lyrics;

// Finds out whether the desktop can take the lyric as a status notifier item, publishes that item
// and keeps its text and menu in step with the plug-in. The answer about the host is cached in
// _statusNotifierHost; the first question also sets up a watch on the same bus, and its signals
// clear the cache so that the next question asks again. The published item and the popup menu
// share the actions in _actions, and clicks on the item return here as signals.
QDBusConnection TaskbarLyricsPlugin::statusNotifierBus() const {
    return _trayHost.statusNotifierBus.value_or(QDBusConnection::sessionBus());
}

bool TaskbarLyricsPlugin::statusNotifierHost() const {
    if (!_statusNotifierHost) {
        // The watch comes before the question, so a host that registers just after the answer
        // still clears it.
        watchStatusNotifierWatcher();
        _statusNotifierHost = StatusNotifierItem::watcherWithHost(statusNotifierBus());
    }
    return *_statusNotifierHost;
}

// Asked again after the watcher comes, goes or gains a host; an item shown
// tells a watcher that came back (its panel restarted).
void TaskbarLyricsPlugin::watchStatusNotifierWatcher() const {
    if (_watcherWatch) return;
    QDBusConnection bus = statusNotifierBus();
    if (!bus.isConnected()) return;
    // This method is reached from a const query, but the watch needs a non-const parent and
    // receiver.
    auto *self = const_cast<TaskbarLyricsPlugin *>(this);
    _watcherWatch = new QDBusServiceWatcher(StatusNotifierItem::watcherService, bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, self);
    connect(_watcherWatch, &QDBusServiceWatcher::serviceOwnerChanged, self,
            [self](const QString &, const QString &, const QString &owner) {
                self->_statusNotifierHost.reset();
                // An empty owner means the watcher has left, so there is nobody to announce to.
                if (self->_statusNotifier && !owner.isEmpty()) self->_statusNotifier->announce();
            });
    bus.connect(StatusNotifierItem::watcherService, QStringLiteral("/StatusNotifierWatcher"),
                StatusNotifierItem::watcherService, QStringLiteral("StatusNotifierHostRegistered"), self,
                SLOT(forgetStatusNotifierHost()));
}

void TaskbarLyricsPlugin::forgetStatusNotifierHost() { _statusNotifierHost.reset(); }

bool TaskbarLyricsPlugin::showStatusNotifier() {
    auto item = std::make_unique<StatusNotifierItem>(statusNotifierBus(), QStringLiteral("moravine"),
                                                     appText(QStringLiteral("core.appTitle")), _actions);
    connect(item.get(), &StatusNotifierItem::activated, this, [this] { sendCommand(QStringLiteral("showWindow")); });
    connect(item.get(), &StatusNotifierItem::contextMenuRequested, this,
            [this](int x, int y) { popUpMenu(QPoint(x, y)); });
    // On failure the local item is destroyed with its connections and _statusNotifier stays as it
    // was.
    if (!item->publish()) return false;
    _statusNotifier = std::move(item);
    return true;
}

void TaskbarLyricsPlugin::popUpMenu(QPoint at) {
    if (!_menu) {
        _menu = std::make_unique<QMenu>();
        // addActions takes no ownership, so the menu only borrows the actions.
        _menu->addActions(_actions);
    }
    _menu->popup(at);
}

std::pair<QString, QString> TaskbarLyricsPlugin::statusLabel(const QString &text, double fontSize) {
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    const QFontMetricsF metrics(lineFont(fontSize), &probe);
    const QString label =
        text.isEmpty() ? QString() : metrics.elidedText(text, Qt::ElideRight, kLabelMaximumWidth - kLabelPadding);
    const qreal width = std::ceil(metrics.horizontalAdvance(label));
    // Room for the text without padding: a label 30 wide gives 44, raised to 60, so 46 remain;
    // with figure spaces 8 wide the guide gets two. No line gives 80 - 14 = 66.
    const qreal room = label.isEmpty() ? kEmptyItemWidth - kLabelPadding
                                       : std::clamp<qreal>(width + kLabelPadding, kLabelMinimumWidth, kLabelMaximumWidth) -
                                             kLabelPadding;
    // Figure spaces widen the guide to the room the item takes.
    QString guide = label;
    // At least 1, or a font without an advance for this character would keep the loop from ending.
    const qreal space = std::max<qreal>(1, metrics.horizontalAdvance(QChar(0x2007)));
    for (qreal guideWidth = width; guideWidth < room; guideWidth += space) guide.append(QChar(0x2007));
    return {label, guide};
}

QString TaskbarLyricsPlugin::markupToolTip(const QString &text) { return text.toHtmlEscaped(); }

void TaskbarLyricsPlugin::updateStatusNotifierText() {
    if (!_statusNotifier) return;
    _statusNotifier->setToolTip(appText(QStringLiteral("core.appTitle")), markupToolTip(_text));
    const auto [label, guide] = statusLabel(_text, _fontSize);
    _statusNotifier->setLabel(label, guide);
}

}  // namespace moravine
