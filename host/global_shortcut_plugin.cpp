/*
 * Turns the app's shortcut bindings into X11 key grabs and sends presses back as action names. A
 * method call arrives through the channel handler; "apply" checks the whole list, drops the old
 * grabs, then tries the bindings one by one and reports the outcome of each usable one. The map
 * from registration id to action links the two directions: applying fills it, a press looks it up,
 * and it is emptied together with the grabs.
 */
#include "global_shortcut_plugin.h"

#include "main/app_entry.h"

namespace moravine {

const QString GlobalShortcutPlugin::channelName = QStringLiteral("com.moravine.player/global_shortcuts");

namespace {

// A missing key or a value that is not a boolean counts as false.
bool flag(const QCborMap &binding, const char *key) {
    const QCborValue value = binding.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

// A list whose every element is a map with text keys.
bool isListOfMaps(const QCborValue &value) {
    // One bad element rejects the whole list. An empty list passes, so applying it just removes
    // the current hot keys.
    if (!value.isArray()) return false;
    for (const QCborValue &item : value.toArray()) {
        if (!item.isMap()) return false;
        const QCborMap map = item.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (!it.key().isString()) return false;
    }
    return true;
}

}  // namespace

GlobalShortcutPlugin::GlobalShortcutPlugin(BinaryMessenger *messenger)
    : _messenger(messenger), _hotKeys(X11HotKeys::create()) {
    if (_hotKeys) connect(_hotKeys.get(), &X11HotKeys::pressed, this, &GlobalShortcutPlugin::fireHotKey);
    // The handler is held by the channel's side and not by this object, so it captures a guarded
    // pointer and does nothing once the plug-in is gone.
    QPointer<GlobalShortcutPlugin> self(this);
    MethodChannel(channelName, messenger).setMethodCallHandler([self](const MethodCall &call, MethodResult result) {
        if (self) self->handle(call, result);
    });
}

GlobalShortcutPlugin::~GlobalShortcutPlugin() {
    unregisterAll();
    if (_messenger) MethodChannel(channelName, _messenger).setMethodCallHandler({});
}

void GlobalShortcutPlugin::handle(const MethodCall &call, const MethodResult &result) {
    if (call.method == QLatin1String("isSupported")) {
        result.success(isSupported());
    } else if (call.method == QLatin1String("clear")) {
        unregisterAll();
        result.success();
    } else if (call.method == QLatin1String("apply") && isSupported()) {
        // Arguments that are not a map give an undefined value, which fails the list check below.
        // That check comes before applyBindings, so a malformed call leaves the existing hot keys
        // in place.
        const QCborValue bindings = call.arguments.isMap()
                                        ? call.arguments.toMap().value(QStringLiteral("bindings"))
                                        : QCborValue(QCborValue::Undefined);
        if (!isListOfMaps(bindings)) {
            result.error(QStringLiteral("invalid_arguments"), appText(QStringLiteral("shortcuts.bindingsNotList")));
            return;
        }
        result.success(applyBindings(bindings.toArray()));
    } else {
        result.notImplemented();
    }
}

QCborMap GlobalShortcutPlugin::applyBindings(const QCborArray &bindings) {
    unregisterAll();
    QCborArray registered;
    QCborArray failures;
    const auto fail = [&failures](const QString &action, const char *reason) {
        QCborMap failure;
        failure.insert(QStringLiteral("action"), action);
        failure.insert(QStringLiteral("reason"), QString::fromLatin1(reason));
        failures.append(failure);
    };

    for (const QCborValue &item : bindings) {
        const QCborMap binding = item.toMap();
        const QCborValue actionValue = binding.value(QStringLiteral("action"));
        const QCborValue keyValue = binding.value(QStringLiteral("key"));
        // A binding without a usable action or key is passed over and appears in neither list of
        // the reply.
        if (!actionValue.isString() || !keyValue.isString()) continue;
        const QString action = actionValue.toString();
        const QString key = keyValue.toString();
        if (action.isEmpty() || key.isEmpty()) continue;

        const auto keySym = X11HotKeys::keySymForName(key);
        if (!keySym) {
            fail(action, "unsupported_key");
            continue;
        }
        const X11HotKeys::Modifiers modifiers{flag(binding, "control"), flag(binding, "alt"), flag(binding, "shift"),
                                              flag(binding, "meta")};
        // Shift alone is not enough: Shift+A is reported as a failure, while Ctrl+Shift+A goes on
        // to the grab.
        if (!modifiers.control && !modifiers.alt && !modifiers.meta) {
            fail(action, "global_requires_modifier");
            continue;
        }
        // A refused attempt uses up its id as well. If the first grab of a new plug-in is refused
        // and the second succeeds, the map holds only id 2 and the next attempt gets 3.
        const quint32 id = _nextId++;
        switch (_hotKeys->grab(id, *keySym, modifiers)) {
        case X11HotKeys::Outcome::refused:
            fail(action, "already_registered");
            break;
        case X11HotKeys::Outcome::noHandle:
            fail(action, "register_failed");
            break;
        case X11HotKeys::Outcome::registered:
            _hotKeyIds.insert(id, action);
            registered.append(action);
            break;
        }
    }

    QCborMap reply;
    reply.insert(QStringLiteral("registered"), registered);
    reply.insert(QStringLiteral("failures"), failures);
    return reply;
}

void GlobalShortcutPlugin::unregisterAll() {
    // Grabs and map are cleared together, so no action stays listed for a combination that is no
    // longer held.
    if (_hotKeys) _hotKeys->ungrabAll();
    _hotKeyIds.clear();
}

void GlobalShortcutPlugin::fireHotKey(quint32 id) {
    // Ids are not restarted for a new binding set, so a press carrying an id from an earlier set
    // finds no entry and is dropped instead of triggering a different action.
    const auto it = _hotKeyIds.constFind(id);
    if (it == _hotKeyIds.constEnd() || !_messenger) return;
    // Sent without waiting for the app's reply.
    MethodChannel(channelName, _messenger).invokeMethod(QStringLiteral("trigger"), *it);
}

}  // namespace moravine
