#pragma once
// The host's hot-key plug-in on "com.moravine.player/global_shortcuts".
// "apply" replaces every hot key it registered before with the app's binding
// set and answers {"registered": [action...], "failures": [{"action",
// "reason"}...]}; a press of a registered combination is sent back to the app
// as "trigger" with the action's name. Registration uses X11 key grabs; where
// the program does not run on X11 there is no hot-key facility: "isSupported"
// answers false and "apply" gets the not-implemented reply, which the app
// reads as "no system-wide hot keys".

#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "platform/x11_hot_keys.h"

#include <QCborArray>
#include <QCborMap>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>

namespace moravine {

class GlobalShortcutPlugin : public QObject {
    Q_OBJECT
public:
    static const QString channelName;

    explicit GlobalShortcutPlugin(BinaryMessenger *messenger);
    ~GlobalShortcutPlugin() override;

    bool isSupported() const { return _hotKeys != nullptr; }

private:
    void handle(const MethodCall &call, const MethodResult &result);
    QCborMap applyBindings(const QCborArray &bindings);
    void unregisterAll();
    void fireHotKey(quint32 id);

    QPointer<BinaryMessenger> _messenger;
    std::unique_ptr<X11HotKeys> _hotKeys;
    QHash<quint32, QString> _hotKeyIds;  // registration id -> action
    // Identifier of the next registration attempt; never reset.
    quint32 _nextId = 1;
};

}  // namespace moravine
