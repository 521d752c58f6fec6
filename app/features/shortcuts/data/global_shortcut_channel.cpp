/*
 * Carries binding sets to the host and hot-key presses back over one method channel. apply()
 * encodes the set as a CBOR map and lets applyOn() make the call and turn the reply, or the
 * failures it knows, into a GlobalShortcutResult. In the other direction, the constructor installs
 * a handler that leads to handleNativeCall(), which queues triggered(). With a null messenger no
 * handler is installed and apply() answers without a call.
 */
#include "features/shortcuts/data/global_shortcut_channel.h"

#include "core/providers/app_messenger_provider.h"
#include "core/providers/provider_container.h"

#include <QCborArray>

namespace moravine {

const QString GlobalShortcutChannel::channelName = QStringLiteral("com.moravine.player/global_shortcuts");

namespace {

// A free coroutine with by-value parameters: its frame owns all it needs, so the
// GlobalShortcutChannel may be gone by the time the host replies.
QCoro::Task<GlobalShortcutResult> applyOn(MethodChannel channel, QCborMap arguments,
                                          QList<ShortcutAction> bound) {
    QCborValue reply;
    try {
        const QString method = QStringLiteral("apply");
        auto invoke = channel.invoke(method, arguments);
        reply = co_await std::move(invoke);

    } catch (const MissingPluginException &) {
        co_return GlobalShortcutResult::empty();
    } catch (const PlatformException &e) {
        QList<GlobalShortcutResult::Failure> failures;
        for (ShortcutAction action : bound) failures.append({action, e.code});
        co_return GlobalShortcutResult({}, failures);
    }
    co_return GlobalShortcutResult::fromRaw(reply);
}

}  // namespace

GlobalShortcutChannel::GlobalShortcutChannel(BinaryMessenger *messenger) : _messenger(messenger) {
    if (!_messenger) return;
    // The handler can outlive this object, so it holds a QPointer, which turns null on
    // destruction. The host then still gets a success reply instead of waiting for one.
    QPointer<GlobalShortcutChannel> self(this);
    MethodChannel(channelName, _messenger).setMethodCallHandler([self](const MethodCall &call, MethodResult result) {
        if (self)
            self->handleNativeCall(call, result);
        else
            result.success();
    });
}

GlobalShortcutChannel::~GlobalShortcutChannel() {
    // The QPointer is null if the messenger was destroyed first; then there is no handler left to
    // take off.
    if (_messenger) MethodChannel(channelName, _messenger).setMethodCallHandler({});
}

QCborMap GlobalShortcutChannel::applyArguments(const ShortcutBindings &bindings) {
    QCborArray list;
    for (const auto &[action, binding] : bindings.entries()) {
        QCborMap item;
        item.insert(QStringLiteral("action"), shortcutActionName(action));
        item.insert(QStringLiteral("key"), binding.keyName());
        item.insert(QStringLiteral("control"), binding.control);
        item.insert(QStringLiteral("alt"), binding.alt);
        item.insert(QStringLiteral("shift"), binding.shift);
        item.insert(QStringLiteral("meta"), binding.meta);
        list.append(item);
    }
    QCborMap arguments;
    arguments.insert(QStringLiteral("bindings"), list);
    return arguments;
}

QCoro::Task<GlobalShortcutResult> GlobalShortcutChannel::apply(const ShortcutBindings &bindings) const {
    if (!_messenger) {
        // apply() is no coroutine, so a small one is run in place to supply a finished task. It
        // captures nothing and so does not depend on the closure, which is gone after this
        // statement.
        return []() -> QCoro::Task<GlobalShortcutResult> { co_return GlobalShortcutResult::empty(); }();
    }
    QList<ShortcutAction> bound;
    // Kept beside the encoded arguments because the error path in applyOn() needs the actions
    // themselves, and the map holds only their names.
    for (const auto &entry : bindings.entries()) bound.append(entry.first);
    return applyOn(MethodChannel(channelName, _messenger), applyArguments(bindings), bound);
}

void GlobalShortcutChannel::handleNativeCall(const MethodCall &call, const MethodResult &result) {
    if (call.method == QLatin1String("trigger")) {
        const QCborValue &argument = call.arguments;
        // Null and undefined pass this check. They read as an empty text, which matches no action,
        // so they are answered with success and no signal, just like an unknown name.
        if (!argument.isString() && !argument.isNull() && !argument.isUndefined()) {
            result.error(QStringLiteral("invalid_arguments"), QStringLiteral("trigger expects an action name"));
            return;
        }
        if (const auto action = shortcutActionFromName(argument.toString())) {
            const ShortcutAction pressed = *action;
            // Queued so that slots run from the event loop and not inside the host's call. With
            // `this` as context, Qt drops the pending call if the channel is destroyed first.
            QMetaObject::invokeMethod(this, [this, pressed] { Q_EMIT triggered(pressed); }, Qt::QueuedConnection);
        }
    }
    result.success();
}

const Provider<GlobalShortcutChannel> globalShortcutChannelProvider(
    QStringLiteral("globalShortcutChannelProvider"),
    [](ProviderRef &ref) { return std::make_shared<GlobalShortcutChannel>(ref.watch(appMessengerProvider)->messenger.data()); },
    ProviderLifetime::keepAlive);

}  // namespace moravine
