#pragma once
// System-wide hot keys on X11: passive key grabs on the root window through
// Qt's own xcb connection, and a native event filter that turns presses of
// grabbed combinations into pressed(id). Only available when the application
// runs on the xcb platform; create() gives null anywhere else (offscreen,
// Wayland).

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

struct xcb_connection_t;

namespace moravine {

class X11HotKeys : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    struct Modifiers {
        bool control = false;
        bool alt = false;
        bool shift = false;
        bool meta = false;
    };

    enum class Outcome {
        registered,
        refused,   // another client holds the combination
        noHandle,  // the key has no key code in the current keymap
    };

    // Null when the application does not run on an X11 display.
    static std::unique_ptr<X11HotKeys> create();
    ~X11HotKeys() override;

    // The X key symbol of a key name of the hot-key vocabulary (arrows,
    // Space, Enter, Escape, Tab, Backspace, Delete, Home, End, PageUp,
    // PageDown, F1-F12, Digit0-9, KeyA-Z); nothing for any other name.
    static std::optional<quint32> keySymForName(const QString &name);

    // Grabs the combination under `id` (ids are the caller's and unique).
    Outcome grab(quint32 id, quint32 keySym, Modifiers modifiers);
    void ungrab(quint32 id);
    void ungrabAll();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    // A grabbed combination was pressed (key auto-repeat excluded).
    void pressed(quint32 id);

private:
    X11HotKeys(xcb_connection_t *connection, quint32 root);

    struct Grab {
        quint8 keyCode;
        quint16 modifiers;
    };
    void releaseGrab(const Grab &grab);

    xcb_connection_t *_connection;
    quint32 _root;
    QHash<quint32, Grab> _grabs;
    // Time of the last release per key code: auto-repeat sends a release and
    // a press with the same time stamp.
    QHash<quint8, quint32> _lastRelease;
};

}  // namespace moravine
