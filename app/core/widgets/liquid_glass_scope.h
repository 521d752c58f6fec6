#pragma once
// The glass switch, inherited down the item tree. The root view sets
//
//     LiquidGlassScope.enabled: <the glass preference>
//
// and any item below reads LiquidGlassScope.enabled: the value of the
// nearest item at or above it that sets one, or false when none does. The
// same holds for `dark` (the theme's brightness the surfaces pick their
// optics by) and `backdrop` (the item glass surfaces blur and refract; it
// must lie beneath them, not contain them). Readers are told only when the
// value they see changes.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <unordered_map>
#include <vector>

namespace moravine {

class LiquidGlassScope : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("LiquidGlassScope is only available as an attached property")
    QML_ATTACHED(LiquidGlassScope)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled RESET resetEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark RESET resetDark NOTIFY darkChanged)
    Q_PROPERTY(QQuickItem *backdrop READ backdrop WRITE setBackdrop RESET resetBackdrop NOTIFY backdropChanged)
    // Whether an item at or above this one sets the glass flag.
    Q_PROPERTY(bool present READ present NOTIFY presentChanged)

public:
    explicit LiquidGlassScope(QObject *owner);
    ~LiquidGlassScope() override;

    static LiquidGlassScope *qmlAttachedProperties(QObject *object);

    // The glass flag seen by `item`; false without a scope above it.
    static bool of(const QQuickItem *item);

    bool enabled() const { return _effective.enabled; }
    void setEnabled(bool enabled);
    void resetEnabled();
    bool dark() const { return _effective.dark; }
    void setDark(bool dark);
    void resetDark();
    QQuickItem *backdrop() const { return _effective.backdrop; }
    void setBackdrop(QQuickItem *backdrop);
    void resetBackdrop();
    bool present() const { return _effective.present; }

Q_SIGNALS:
    void enabledChanged();
    void darkChanged();
    void backdropChanged();
    void presentChanged();

private:
    template <typename T>
    struct Own {
        bool set = false;
        T value{};
    };
    struct Effective {
        bool enabled = false;
        bool present = false;
        bool dark = false;
        QPointer<QQuickItem> backdrop;
    };

    static LiquidGlassScope *existingFor(const QQuickItem *item);
    static Effective resolveFor(const QQuickItem *item);
    static void refreshAll();
    void refresh();
    void watchAncestors();

    QPointer<QQuickItem> _item;
    Own<bool> _enabled;
    Own<bool> _dark;
    Own<QPointer<QQuickItem>> _backdrop;
    Effective _effective;
    std::vector<QMetaObject::Connection> _ancestorConnections;
    QMetaObject::Connection _backdropGone;

    // Every attached object, by the item it belongs to.
    static std::unordered_map<const QObject *, LiquidGlassScope *> s_all;
};

}  // namespace moravine
