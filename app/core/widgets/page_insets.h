#pragma once
// Room that something floating over a page takes at its foot,
// inherited down the item tree. The navigation scaffold sets
//
//     PageInsets.bottom: <the floating capsule's height and margins>
//
// on the item that holds the pages, and any scrolling view below it reads
// PageInsets.bottom as extra room after its content (bottomMargin), so that
// its last row can be scrolled clear of what floats over it; bars and
// messages anchored to a page's foot rise by it. Below no item
// that sets a value, the inset is 0. Readers are told only when the value
// they see changes.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <unordered_map>
#include <vector>

namespace moravine {

class PageInsets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("PageInsets is only available as an attached property")
    QML_ATTACHED(PageInsets)
    Q_PROPERTY(qreal bottom READ bottom WRITE setBottom RESET resetBottom NOTIFY bottomChanged)

public:
    explicit PageInsets(QObject *owner);
    ~PageInsets() override;

    static PageInsets *qmlAttachedProperties(QObject *object);

    // The bottom inset seen by `item`: the value of the nearest item at or
    // above it that sets one, else 0.
    static qreal bottomOf(const QQuickItem *item);

    qreal bottom() const { return _effective; }
    void setBottom(qreal bottom);
    void resetBottom();

Q_SIGNALS:
    void bottomChanged();

private:
    static PageInsets *existingFor(const QQuickItem *item);
    static void refreshAll();
    void refresh();
    void watchAncestors();

    QPointer<QQuickItem> _item;
    bool _set = false;
    qreal _own = 0;
    qreal _effective = 0;
    std::vector<QMetaObject::Connection> _ancestorConnections;

    // Every attached object, by the object it belongs to.
    static std::unordered_map<const QObject *, PageInsets *> s_all;
};

}  // namespace moravine
