#include "core/routing/open_popups.h"

#include <QQuickWindow>

#include <algorithm>

namespace moravine {
namespace {

// QQuickPopup::CloseOnEscape
constexpr int kCloseOnEscape = 0x10;

// A flags property as a number (a flags type is not always converted by
// QVariant::toInt).
int flagsOf(const QObject *object, const char *name) {
    const QVariant value = object->property(name);
    bool ok = false;
    const int number = value.toInt(&ok);
    if (ok) return number;
    if (value.metaType().sizeOf() == int(sizeof(int))) return *static_cast<const int *>(value.constData());
    return 0;
}

bool isOpenPopup(const QObject *object) {
    return object->inherits("QQuickPopup") && object->property("opened").toBool();
}

// Popups are objects owned by the item that declares them; they are found by
// walking the scene's items (the popup's own item lies in the overlay).
void collect(const QQuickItem *item, QList<QObject *> &found) {
    for (QObject *child : item->children())
        if (isOpenPopup(child) && !found.contains(child)) found.append(child);
    for (const QQuickItem *child : item->childItems()) collect(child, found);
}

// Where the popup's item lies in the overlay: higher is drawn later.
std::pair<qreal, qsizetype> stackingOf(const QObject *popup) {
    const auto *content = popup->property("contentItem").value<QQuickItem *>();
    const QQuickItem *popupItem = content ? content->parentItem() : nullptr;
    if (!popupItem || !popupItem->parentItem()) return {popup->property("z").toReal(), -1};
    return {popupItem->z(), popupItem->parentItem()->childItems().indexOf(popupItem)};
}

}  // namespace

QList<QObject *> OpenPopups::openIn(const QQuickItem *item) {
    QList<QObject *> found;
    if (!item || !item->window()) return found;
    collect(item->window()->contentItem(), found);
    std::stable_sort(found.begin(), found.end(),
                     [](const QObject *a, const QObject *b) { return stackingOf(a) < stackingOf(b); });
    return found;
}

bool OpenPopups::closeTopmostIn(QQuickItem *item) {
    const QList<QObject *> open = openIn(item);
    if (open.isEmpty()) return false;
    QObject *top = open.last();
    if (closesOnEscape(top)) QMetaObject::invokeMethod(top, "close");
    return true;
}

bool OpenPopups::closesOnEscape(const QObject *popup) { return flagsOf(popup, "closePolicy") & kCloseOnEscape; }

}  // namespace moravine
