#pragma once
// What the shortcut settings card shows and does: one row per action with its
// binding and scope chip, the registration status line, and the capture of a
// new binding (the card's only state: which action waits for a key). While a
// row waits, the in-app shortcuts are off; they come back when the key is
// captured, Escape cancels, or the card goes away.

#include "features/shortcuts/application/global_shortcut_status_controller.h"
#include "features/shortcuts/application/shortcut_bindings_controller.h"
#include "features/shortcuts/application/shortcut_capture_active.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace moravine {

class ShortcutSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int capturing READ capturing NOTIFY changed)
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)

public:
    explicit ShortcutSettingsModel(QObject *parent = nullptr);
    ~ShortcutSettingsModel() override;

    bool loading() const;
    // Empty unless the bindings could not be loaded.
    QString loadError() const;
    // Per action, in enumeration order: {action, title, bound, bindingText,
    // chipText, chipTooltip, chipTone ("primary", "error" or "muted")}.
    QVariantList rows() const;
    // The action waiting for a key, or -1.
    int capturing() const { return _capturing ? int(*_capturing) : -1; }
    // "taken", "none" or "registered".
    QString statusKind() const;
    QString statusText() const;

    Q_INVOKABLE void beginCapture(int action);
    Q_INVOKABLE void cancelCapture();
    // A key event that reached the capture box (all of them are consumed).
    Q_INVOKABLE void handleCaptureKey(int qtKey, int qtModifiers, bool pressed, bool autoRepeat);
    Q_INVOKABLE void clearBinding(int action);
    Q_INVOKABLE void resetToDefaults();
    Q_INVOKABLE void clearAll();
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void changed();

private:
    void capture(ShortcutAction action, const ShortcutBinding &binding);
    void endCapture();
    template <typename Operation>
    void change(const char *what, Operation operation);

    std::shared_ptr<ShortcutBindingsController> _bindings;
    std::shared_ptr<GlobalShortcutStatusController> _status;
    std::shared_ptr<ShortcutCaptureActive> _captureActive;
    std::optional<ShortcutAction> _capturing;
};

}  // namespace moravine
