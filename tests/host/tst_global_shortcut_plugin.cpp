// The host's hot-key plug-in on a real X display (the virtual display the
// test script starts): what "apply" answers per binding, argument errors,
// and a combination pressed with xdotool reaching the app as "trigger".

#include "core/providers/app_messenger_provider.h"
#include "core/providers/provider_container.h"
#include "features/shortcuts/data/global_shortcut_channel.h"
#include "features/shortcuts/domain/shortcut_keys.h"
#include "global_shortcut_plugin.h"
#include "l10n/app_localizations.h"
#include "host_window.h"
#include "support/await_task.h"
#include "l10n/app_localizations.h"
#include "support/test_env.h"

#include <QCborArray>
#include <QCborMap>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <cstdlib>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

using namespace moravine;

// Tests the hot-key plug-in inside one process by playing the app's part at the other end of a
// messenger pair. Requests go out as channel calls and the answers come back through the event
// loop. Real key presses from xdotool pass through the X server and return as "trigger" calls,
// which are collected in a list. A second X client takes combinations to provoke refusals and to
// show that released ones are free. The last test swaps the hand-made pair for the real host
// window and the app's own channel.
Q_DECLARE_METATYPE(moravine::ShortcutAction)

namespace {

// Text that does not parse gives a null document, so a mistyped literal turns into an empty array
// here, not an error.
QCborValue json(const char *text) {
    const auto doc = QJsonDocument::fromJson(text);
    return doc.isObject() ? QCborValue::fromJsonValue(doc.object()) : QCborValue::fromJsonValue(doc.array());
}

// The app's side of a messenger pair whose host side carries the plug-in.
struct PluginUnderTest {
    // The handler keeps this, so the object must stay where it was built. Both ends are stored
    // before the plug-in is made because it takes a raw pointer to the host end.
    PluginUnderTest() {
        auto [app, host] = BinaryMessenger::createPair();
        appEnd = std::move(app);
        hostEnd = std::move(host);
        plugin = std::make_unique<GlobalShortcutPlugin>(hostEnd.get());
        MethodChannel(GlobalShortcutPlugin::channelName, appEnd.get())
            .setMethodCallHandler([this](const MethodCall &call, MethodResult result) {
                if (call.method == QLatin1String("trigger")) triggers.append(call.arguments.toString());
                result.success();
            });
    }
    // Turns the asynchronous call into a blocking one by running events until the reply callback
    // has filled response. If none comes in time, the test is marked failed and a default response
    // is returned.
    MethodResponse call(const QString &method, const QCborValue &arguments = {}) {
        std::optional<MethodResponse> response;
        MethodChannel(GlobalShortcutPlugin::channelName, appEnd.get())
            .invokeMethod(method, arguments, [&](const MethodResponse &r) { response = r; });
        // On failure QTRY_VERIFY does a bare return, which a function with a result cannot
        // contain. The lambda gives it a void function to leave.
        [&] { QTRY_VERIFY(response.has_value()); }();
        return response.value_or(MethodResponse{});
    }
    std::unique_ptr<BinaryMessenger> appEnd;
    std::unique_ptr<BinaryMessenger> hostEnd;
    // Declared after hostEnd and so destroyed before it: the messenger outlives the plug-in that
    // points to it.
    std::unique_ptr<GlobalShortcutPlugin> plugin;
    QStringList triggers;
};

// Blocks until xdotool has exited and runs no events meanwhile. A trigger can therefore show up
// only once the caller runs the event loop, with QTRY_COMPARE or qWait.
bool pressKeys(const QString &combination) {
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), combination}) == 0;
}

// Another X client that holds a combination, as another program would.
class OtherClient {
public:
    // A connection of its own makes this a separate client to the X server, so its grabs conflict
    // with the plug-in's. Disconnecting releases them.
    OtherClient() { _connection = xcb_connect(nullptr, nullptr); }
    ~OtherClient() { xcb_disconnect(_connection); }
    bool grab(xcb_keysym_t keySym, uint16_t modifiers) {
        // xcb_connect returns an object even when it fails, so the failure is noticed here.
        if (xcb_connection_has_error(_connection)) return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(_connection);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keySym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        // Zero means that no key on this layout gives the symbol. It must not reach the grab
        // request, where keycode 0 stands for any key.
        if (!code) return false;
        // The checked request waits for the server's verdict. On a true result the grab is already
        // in place, and a combination held by another client comes back as an error.
        xcb_generic_error_t *error = xcb_request_check(
            _connection, xcb_grab_key_checked(_connection, 0, root, modifiers, code, XCB_GRAB_MODE_ASYNC,
                                              XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }

private:
    xcb_connection_t *_connection;
};

}  // namespace

class GlobalShortcutPluginTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Skipping in initTestCase skips every test of the class.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display (scripts/test runs the tests on one)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is missing");
        qRegisterMetaType<ShortcutAction>();
    }

    void answersEachBindingInOrder() {
        OtherClient other;
        // Taken before the plug-in asks for the same keys, so that seekBackward on Ctrl+Alt+K is
        // refused below.
        QVERIFY(other.grab('k', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
        PluginUnderTest host;
        QVERIFY(host.plugin->isSupported());
        QCOMPARE(host.call(QStringLiteral("isSupported")).value, QCborValue(true));

        const auto reply = host.call(QStringLiteral("apply"), json(R"({"bindings": [
            {"action": "playPause", "key": "Space", "control": false, "alt": false, "shift": false, "meta": false},
            {"action": "previous", "key": "ArrowLeft"},
            {"action": "mute", "key": "Insert"},
            {"action": "next", "key": "Space", "shift": true},
            {"action": "", "key": "KeyA", "control": true},
            {"action": "volumeUp", "key": "", "control": true},
            {"action": "volumeDown", "key": "KeyB", "control": "yes"},
            {"action": "seekForward", "key": "key45", "control": true},
            {"action": "seekBackward", "key": "KeyK", "control": true, "alt": true},
            {"action": "toggleFavorite", "key": "KeyJ", "control": true, "alt": true, "shift": true},
            {"action": "volumeUp", "key": "F5", "meta": true},
            {"action": "next", "key": "KeyJ", "control": true, "alt": true, "shift": true}
        ]})"));
        // The call succeeds as a whole even when single bindings fail.
        QCOMPARE(reply.kind, MethodResponse::Kind::success);
        // Of twelve bindings two register, eight fail, and the two with an empty action or key
        // appear in neither list. Insert without a modifier reports the key, not the modifier.
        // Shift alone does not count as a modifier, Meta alone does, and "yes" is not read as
        // true. The second "next" repeats toggleFavorite's combination, so the earlier binding
        // keeps it.
        QCOMPARE(reply.value.toMap().toJsonObject(), json(R"({
            "registered": ["toggleFavorite", "volumeUp"],
            "failures": [
                {"action": "playPause", "reason": "global_requires_modifier"},
                {"action": "previous", "reason": "global_requires_modifier"},
                {"action": "mute", "reason": "unsupported_key"},
                {"action": "next", "reason": "global_requires_modifier"},
                {"action": "volumeDown", "reason": "global_requires_modifier"},
                {"action": "seekForward", "reason": "unsupported_key"},
                {"action": "seekBackward", "reason": "already_registered"},
                {"action": "next", "reason": "already_registered"}
            ]})").toMap().toJsonObject());
    }

    void pressedCombinationIsSentAsTriggerOnce() {
        PluginUnderTest host;
        const auto reply = host.call(QStringLiteral("apply"), json(R"({"bindings": [
            {"action": "seekForward", "key": "KeyJ", "control": true, "alt": true, "shift": false, "meta": false}]})"));
        QCOMPARE(reply.value.toMap().value(QStringLiteral("registered")).toArray(), json(R"(["seekForward"])").toArray());
        QVERIFY(pressKeys(QStringLiteral("ctrl+alt+j")));
        QTRY_COMPARE(host.triggers, QStringList{QStringLiteral("seekForward")});
        // Other modifiers are another combination.
        QVERIFY(pressKeys(QStringLiteral("ctrl+alt+shift+j")));
        QVERIFY(pressKeys(QStringLiteral("ctrl+j")));
        // A trigger that must not come cannot be waited for, so events run for a fixed time before
        // the count is checked.
        QTest::qWait(200);
        QCOMPARE(host.triggers.size(), 1);

        // Bad arguments change nothing: the hot key still works.
        for (const QCborValue &bad : {QCborValue(QStringLiteral("x")), json(R"({"other": []})"),
                                      json(R"({"bindings": {}})"), json(R"({"bindings": [1]})")}) {
            // In turn: no map at all, no "bindings" entry, a map in place of the list, and a list
            // holding a number.
            const auto error = host.call(QStringLiteral("apply"), bad);
            QCOMPARE(error.kind, MethodResponse::Kind::error);
            QCOMPARE(error.code, QStringLiteral("invalid_arguments"));
            QCOMPARE(error.message, AppLocalizations::of().text(QStringLiteral("shortcuts.bindingsNotList")));
        }
        QVERIFY(pressKeys(QStringLiteral("ctrl+alt+j")));
        // One trigger from the first press and one from this.
        QTRY_COMPARE(host.triggers.size(), 2);

        // An empty set removes every hot key.
        QCOMPARE(host.call(QStringLiteral("apply"), json(R"({"bindings": []})")).value.toMap().toJsonObject(),
                 json(R"({"registered": [], "failures": []})").toMap().toJsonObject());
        QVERIFY(pressKeys(QStringLiteral("ctrl+alt+j")));
        QTest::qWait(200);
        QCOMPARE(host.triggers.size(), 2);
        // And the combination is free for others again.
        OtherClient other;
        // The plug-in is still alive here, so the grab succeeds because the empty set released the
        // keys, not because its connection closed.
        QVERIFY(other.grab('j', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    }

    void clearRemovesHotKeys() {
        PluginUnderTest host;
        host.call(QStringLiteral("apply"), json(R"({"bindings": [{"action": "mute", "key": "F7", "alt": true}]})"));
        QCOMPARE(host.call(QStringLiteral("clear")).kind, MethodResponse::Kind::success);
        QVERIFY(pressKeys(QStringLiteral("alt+F7")));
        QTest::qWait(200);
        QVERIFY(host.triggers.isEmpty());
        QCOMPARE(host.call(QStringLiteral("unknownMethod")).kind, MethodResponse::Kind::notImplemented);
    }

    // The whole road: the host window registers the plug-in, the app's
    // channel registers a binding, xdotool presses it, the app hears it.
    void hostWindowCarriesHotKeysToTheApp() {
        // Declared first so that it outlives the scope and the channel, which are handed a pointer
        // to its messenger.
        MainHostWindow window;
        ProviderScope scope;
        // The entry bound the window's messenger in the process container;
        // this scope is newer, so it is handed over the same way here.
        scope.container().overrideWithValue(appMessengerProvider,
                                            std::make_shared<AppMessenger>(AppMessenger{&window.appMessenger()}));
        auto channel = scope.container().read(globalShortcutChannelProvider);
        QSignalSpy triggered(channel.get(), &GlobalShortcutChannel::triggered);
        const auto bindings = ShortcutBindings::defaults().withBinding(
            ShortcutAction::mute, ShortcutBinding{*shortcut_keys::idForName(QStringLiteral("KeyM")), true, true});
        const auto result = test::awaitTask(channel->apply(bindings));
        // The default bindings are sent along too, but only the changed one becomes global.
        // playPause, for one, is refused for want of a modifier.
        QCOMPARE(result.registered(), QList<ShortcutAction>{ShortcutAction::mute});
        QCOMPARE(result.failureOf(ShortcutAction::playPause), QStringLiteral("global_requires_modifier"));
        QCOMPARE(result.scopeOf(ShortcutAction::mute), GlobalShortcutScope::global);

        QVERIFY(pressKeys(QStringLiteral("ctrl+alt+m")));
        QTRY_COMPARE(triggered.size(), 1);
        // First emission, first argument.
        QCOMPARE(triggered.at(0).at(0).value<ShortcutAction>(), ShortcutAction::mute);
    }
};

int main(int argc, char *argv[]) {
    moravine::test::prepareIsolatedEnvironment();
    // This test needs the X11 platform itself, whatever the suite's default.
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    GlobalShortcutPluginTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_global_shortcut_plugin.moc"
