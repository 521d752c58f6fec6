#pragma once
// The app's end of the hot-key channel to the host program
// ("com.moravine.player/global_shortcuts"). apply() sends the whole binding
// set for registration as system-wide hot keys and reads the host's answer;
// the host's "trigger" calls come out as the triggered() signal.

#include "core/providers/provider.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "features/shortcuts/domain/global_shortcut_result.h"
#include "features/shortcuts/domain/shortcut_bindings.h"

#include <QCborMap>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace moravine {

class GlobalShortcutChannel : public QObject {
    Q_OBJECT
public:
    static const QString channelName;

    // `messenger` is the app's end of the embedding; null means there is no
    // host, which apply() treats like a host without the plug-in.
    explicit GlobalShortcutChannel(BinaryMessenger *messenger);
    ~GlobalShortcutChannel() override;

    // Registers `bindings` on the host. A host without the plug-in gives the
    // empty result; an error reply gives every bound action failed with the
    // error's code. A reply of the wrong shape throws
    // GlobalShortcutReplyError; other failures pass on.
    QCoro::Task<GlobalShortcutResult> apply(const ShortcutBindings &bindings) const;

    // {"bindings": [{"action", "key", "control", "alt", "shift", "meta"}...]}
    // in the set's map order.
    static QCborMap applyArguments(const ShortcutBindings &bindings);

Q_SIGNALS:
    // A registered hot key was pressed (delivered from the event loop).
    void triggered(moravine::ShortcutAction action);

private:
    void handleNativeCall(const MethodCall &call, const MethodResult &result);

    QPointer<BinaryMessenger> _messenger;
};

extern const Provider<GlobalShortcutChannel> globalShortcutChannelProvider;

}  // namespace moravine
