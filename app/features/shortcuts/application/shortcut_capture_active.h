#pragma once
// Whether the settings card is waiting for a key to bind. While it is, the
// in-app shortcuts are off, so the key reaches the card instead of acting.

#include "core/providers/provider.h"

#include <QObject>

namespace moravine {

class ShortcutCaptureActive : public QObject {
    Q_OBJECT
public:
    bool value() const { return _value; }
    void setValue(bool value) {
        if (_value == value) return;
        _value = value;
        Q_EMIT valueChanged(value);
    }

Q_SIGNALS:
    void valueChanged(bool value);

private:
    bool _value = false;
};

// One flag for the process, false at start.
extern const Provider<ShortcutCaptureActive> shortcutCaptureActiveProvider;

}  // namespace moravine
