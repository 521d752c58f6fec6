// The app's end of the hot-key channel and the registration status, against
// a host end on a real messenger pair whose answers each test scripts.

#include "l10n/app_localizations.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store_provider.h"
#include "features/shortcuts/application/global_shortcut_status_controller.h"
#include "features/shortcuts/data/global_shortcut_channel.h"
#include "features/shortcuts/domain/shortcut_keys.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QCborArray>
#include <QCborMap>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace moravine;

// Lets a QVariant carry the action, which the signal spy relies on to keep the argument and hand
// it back as a typed value.
Q_DECLARE_METATYPE(moravine::ShortcutAction)

namespace {

// The name must be one that idForName knows, because its result is dereferenced without a check.
// Shift and meta keep their defaults; a test that needs them builds the binding itself.
ShortcutBinding bind(const char *name, bool control = false, bool alt = false) {
    return ShortcutBinding{*shortcut_keys::idForName(QLatin1String(name)), control, alt};
}

// Takes JSON text whose top level is an object or a list. Anything else comes out as an empty
// list, so a plain text or null value has to be built as a QCborValue directly, as the tests of
// bad and empty replies do.
QCborValue cbor(const char *json) { return QCborValue::fromJsonValue(QJsonDocument::fromJson(json).isObject()
        ? QJsonValue(QJsonDocument::fromJson(json).object()) : QJsonValue(QJsonDocument::fromJson(json).array())); }

// The host's end of the pair: records "apply" calls and answers them by the
// test's script (at once, or later through the kept responder).
struct FakeHostEnd {
    // Creates two connected messengers and owns both. Tests pass the app's end to the channel as a
    // plain pointer, which is valid only while this object lives.
    FakeHostEnd() {
        auto [app, host] = BinaryMessenger::createPair();
        appEnd = std::move(app);
        hostEnd = std::move(host);
    }
    // The MethodChannel is a temporary, so the handler stays attached to the host messenger under
    // the channel's name after this returns. A test that skips this call has a host that does not
    // know the channel.
    void answerWith(std::function<void(const MethodCall &, MethodResult)> handler) {
        MethodChannel(GlobalShortcutChannel::channelName, hostEnd.get()).setMethodCallHandler(std::move(handler));
    }
    // Calls in the other direction, from host to app. The reply comes through the event loop, so
    // this spins it until the callback has filled in the response; if none comes in time, a
    // default response is returned and the caller's checks have to catch it.
    MethodResponse callApp(const QString &method, const QCborValue &argument) {
        std::optional<MethodResponse> response;
        MethodChannel(GlobalShortcutChannel::channelName, hostEnd.get())
            .invokeMethod(method, argument, [&](const MethodResponse &r) { response = r; });
        if (!QTest::qWaitFor([&] { return response.has_value(); })) return {};
        return *response;
    }
    std::unique_ptr<BinaryMessenger> appEnd;
    std::unique_ptr<BinaryMessenger> hostEnd;
};

}  // namespace

class GlobalShortcutChannelTest : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private slots:
    void initTestCase() {
        qRegisterMetaType<ShortcutAction>();
        // The labels are checked in the Chinese catalogue.
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
    }

    void applySendsEveryBindingInMapOrder() {
        // The second binding uses a bare key id along with shift and meta, so both ways of writing
        // a key are covered: KeyP goes out by its name and 45 as "key45".
        const auto set = ShortcutBindings()
                             .withBinding(ShortcutAction::playPause, bind("KeyP", true, true))
                             .withBinding(ShortcutAction::mute, ShortcutBinding{45, false, false, true, true});
        const QCborMap args = GlobalShortcutChannel::applyArguments(set);
        // Compared as JSON objects, so the order of fields within a binding does not count, while
        // the order of the bindings in the list does.
        QCOMPARE(args.toJsonObject(), cbor(R"({"bindings": [
            {"action": "playPause", "key": "KeyP", "control": true, "alt": true, "shift": false, "meta": false},
            {"action": "mute", "key": "key45", "control": false, "alt": false, "shift": true, "meta": true}]})").toMap().toJsonObject());
    }

    void replyIsReadLeniently() {
        FakeHostEnd host;
        QCborValue received;
        host.answerWith([&](const MethodCall &call, MethodResult result) {
            received = call.arguments;
            QCOMPARE(call.method, QStringLiteral("apply"));
            // Unknown or null names are skipped, and a missing or null reason is read as
            // "unknown". Of the four failures here "nope" is dropped and the two for mute become
            // one, which leaves mute and previous, hence the size of 2 below.
            result.success(cbor(R"({"registered": ["next", "shuffle", null],
                "failures": [{"action": "mute"}, {"action": "nope", "reason": "x"},
                             {"action": "previous", "reason": "unsupported_key"},
                             {"action": "mute", "reason": null}]})"));
        });
        GlobalShortcutChannel channel(host.appEnd.get());
        const auto result = test::awaitTask(channel.apply(ShortcutBindings::defaults()));
        QCOMPARE(received.toMap(), GlobalShortcutChannel::applyArguments(ShortcutBindings::defaults()));
        QCOMPARE(result.registered(), QList<ShortcutAction>{ShortcutAction::next});
        QCOMPARE(result.failures().size(), 2);
        QCOMPARE(result.failureOf(ShortcutAction::mute), QStringLiteral("unknown"));
        QCOMPARE(result.failureOf(ShortcutAction::previous), QStringLiteral("unsupported_key"));
    }

    // Leniency covers unknown names and nulls, not wrong types. A null in the registered list is
    // skipped, but a number there throws; an empty map is a valid reply, but an empty list is not.
    void badReplyShapesFail_data() {
        QTest::addColumn<QCborValue>("reply");
        QTest::newRow("text") << QCborValue(QStringLiteral("ok"));
        QTest::newRow("list") << cbor("[]");
        QTest::newRow("registered not a list") << cbor(R"({"registered": "next"})");
        QTest::newRow("registered item a number") << cbor(R"({"registered": [1]})");
        QTest::newRow("failures not a list") << cbor(R"({"failures": {}})");
        QTest::newRow("failure not a map") << cbor(R"({"failures": ["mute"]})");
        QTest::newRow("reason a number") << cbor(R"({"failures": [{"action": "mute", "reason": 3}]})");
    }
    void badReplyShapesFail() {
        QFETCH(QCborValue, reply);
        QVERIFY_THROWS_EXCEPTION(GlobalShortcutReplyError, GlobalShortcutResult::fromRaw(reply));
    }

    void nullOrEmptyReplyIsEmptyResult() {
        QCOMPARE(GlobalShortcutResult::fromRaw(QCborValue()), GlobalShortcutResult::empty());
        QCOMPARE(GlobalShortcutResult::fromRaw(cbor("{}")), GlobalShortcutResult::empty());
    }

    void missingPluginGivesEmptyResult() {
        FakeHostEnd host;  // nothing handles the channel on the host
        GlobalShortcutChannel channel(host.appEnd.get());
        // A host that does not handle the channel counts as one that registered nothing: the task
        // completes with an empty result and reports no failures. The same must hold below, where
        // there is no messenger at all.
        QCOMPARE(test::awaitTask(channel.apply(ShortcutBindings::defaults())), GlobalShortcutResult::empty());
        GlobalShortcutChannel noHost(nullptr);
        QCOMPARE(test::awaitTask(noHost.apply(ShortcutBindings::defaults())), GlobalShortcutResult::empty());
    }

    void errorReplyFailsEveryBoundAction() {
        FakeHostEnd host;
        host.answerWith([](const MethodCall &, MethodResult result) {
            // The error code, not the message, becomes the reason of every action that was sent,
            // so two bindings give two failures with "invalid_arguments". The task itself still
            // completes normally.
            result.error(QStringLiteral("invalid_arguments"), QStringLiteral("bindings must be a list"));
        });
        GlobalShortcutChannel channel(host.appEnd.get());
        const auto set = ShortcutBindings().withBinding(ShortcutAction::seekForward, bind("KeyF", true))
                             .withBinding(ShortcutAction::next, bind("KeyN", true));
        const auto result = test::awaitTask(channel.apply(set));
        QVERIFY(result.registered().isEmpty());
        QCOMPARE(result.failures(), (QList<GlobalShortcutResult::Failure>{
                                        {ShortcutAction::seekForward, QStringLiteral("invalid_arguments")},
                                        {ShortcutAction::next, QStringLiteral("invalid_arguments")}}));
        // A reason without a chip of its own falls back to the in-app scope, so an error from the
        // host does not claim that the keys are taken.
        QCOMPARE(result.scopeOf(ShortcutAction::next), GlobalShortcutScope::appOnly);
    }

    void triggerCallsBecomeActions() {
        FakeHostEnd host;
        GlobalShortcutChannel channel(host.appEnd.get());
        QSignalSpy spy(&channel, &GlobalShortcutChannel::triggered);

        auto reply = host.callApp(QStringLiteral("trigger"), QStringLiteral("seekForward"));
        QCOMPARE(reply.kind, MethodResponse::Kind::success);
        // The host gets a plain success with no value; the action itself is reported through the
        // signal.
        QVERIFY(reply.value.isNull());
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).value<ShortcutAction>(), ShortcutAction::seekForward);

        // Names are matched with their case, so "SeekForward" is no action, and null is none
        // either. Both are ignored yet answered with success, so the host sees no error for them.
        for (const QCborValue &argument : {QCborValue(QStringLiteral("SeekForward")), QCborValue()}) {
            reply = host.callApp(QStringLiteral("trigger"), argument);
            QCOMPARE(reply.kind, MethodResponse::Kind::success);
        }
        // The argument would be a valid action, but an unknown method is answered with success and
        // must not trigger it.
        reply = host.callApp(QStringLiteral("somethingElse"), QStringLiteral("next"));
        QCOMPARE(reply.kind, MethodResponse::Kind::success);
        // An argument that is not text fails the call.
        reply = host.callApp(QStringLiteral("trigger"), QCborValue(7));
        QCOMPARE(reply.kind, MethodResponse::Kind::error);
        // Leaves time for a late signal to arrive. The count must still be the one from the first
        // call, which shows that none of the four later calls fired.
        QTest::qWait(20);
        QCOMPARE(spy.size(), 1);
    }

    // Here "registered" and the empty text are the test's own marks, for an action that succeeded
    // and for one with no entry. Other outcomes are failure reasons handed on as they are. A
    // missing modifier and a missing entry must both read as in-app only.
    void scopeChipPerOutcome_data() {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("registered") << "registered" << "全局" << "已注册为系统级热键，岚舟在后台也能用";
        QTest::newRow("unsupported") << "unsupported_key" << "该键不支持全局"
                                     << "这个键原生侧不支持注册为全局热键，请换一个（方向键 / 空格 / F1-F12 / 字母 / 数字）";
        QTest::newRow("taken") << "already_registered" << "组合被占用" << "这个组合已被其他程序占用，请换一个";
        QTest::newRow("needs modifier") << "global_requires_modifier" << "仅应用内"
                                        << "只在岚舟窗口聚焦时生效。加上 Ctrl / Alt / Win 可全局生效";
        QTest::newRow("no entry") << "" << "仅应用内" << "只在岚舟窗口聚焦时生效。加上 Ctrl / Alt / Win 可全局生效";
    }
    void scopeChipPerOutcome() {
        QFETCH(QString, outcome);
        QFETCH(QString, text);
        QFETCH(QString, tooltip);
        GlobalShortcutResult result;
        if (outcome == QLatin1String("registered"))
            result = GlobalShortcutResult({ShortcutAction::mute}, {});
        else if (!outcome.isEmpty())
            result = GlobalShortcutResult({}, {{ShortcutAction::mute, outcome}});
        const auto scope = result.scopeOf(ShortcutAction::mute);
        QCOMPARE(globalShortcutScopeText(scope), text);
        QCOMPARE(globalShortcutScopeTooltip(scope), tooltip);
    }

    void statusFollowsBindingsAndKeepsLatestAnswer() {
        ProviderScope scope;
        const QString file = _dir.filePath(QStringLiteral("status.json"));
        // The store uses a file in a temporary directory that does not exist yet, so the bindings
        // load as the defaults and no real preferences are touched.
        scope.container().overrideProvider(preferenceStoreProvider,
                                           [file](ProviderRef &) { return std::make_shared<PreferenceStore>(file); });
        FakeHostEnd host;
        // Each "apply" is held; the test answers them in an order of its own.
        QList<std::pair<QCborValue, MethodResult>> pending;
        // Each request is kept with its responder, so the test can answer out of order; a handler
        // that replied at once could not produce a late answer.
        host.answerWith([&](const MethodCall &call, MethodResult result) { pending.append({call.arguments, result}); });
        // Builds the reply from the request itself: every action that was sent comes back as
        // registered. The result therefore tells which request an answer belonged to.
        const auto answerRegisteringAll = [](const std::pair<QCborValue, MethodResult> &request) {
            QCborArray names;
            for (const QCborValue &item : request.first.toMap().value(QStringLiteral("bindings")).toArray())
                names.append(item.toMap().value(QStringLiteral("action")));
            QCborMap reply;
            reply.insert(QStringLiteral("registered"), names);
            request.second.success(reply);
        };
        scope.container().overrideWithValue(globalShortcutChannelProvider,
                                            std::make_shared<GlobalShortcutChannel>(host.appEnd.get()));

        auto status = scope.container().read(globalShortcutStatusProvider);
        // Until the first answer arrives the state is the empty result, so nothing is shown as
        // registered while the request is held.
        QCOMPARE(status->state(), GlobalShortcutResult::empty());
        // Creating the status registers the loaded bindings.
        QTRY_COMPARE(pending.size(), 1);
        QCOMPARE(pending[0].first.toMap(), GlobalShortcutChannel::applyArguments(ShortcutBindings::defaults()));

        // Two changes: each sends the whole set again.
        auto bindings = scope.container().read(shortcutBindingsProvider);
        // These two calls produce two requests: pending[1] carries no bindings and pending[2] only
        // mute, while pending[0] still holds the defaults.
        bindings->clearAll();
        bindings->assign(ShortcutAction::mute, bind("KeyM", true));
        QTRY_COMPARE(pending.size(), 3);

        // The newest answer arrives first; the older ones after it are dropped.
        answerRegisteringAll(pending[2]);
        QTRY_COMPARE(status->state().registered(), QList<ShortcutAction>{ShortcutAction::mute});
        // If either late answer were accepted, the state would change visibly: pending[1] would
        // empty the list and pending[0] would put the defaults in it.
        answerRegisteringAll(pending[1]);
        answerRegisteringAll(pending[0]);
        // The state already has the expected value, so polling would pass at once. A fixed wait
        // gives a wrongly accepted answer time to show itself.
        QTest::qWait(30);
        QCOMPARE(status->state().registered(), QList<ShortcutAction>{ShortcutAction::mute});

        // Retry sends the current set again and shows its answer.
        auto retried = status->retry();
        // The retry's task is awaited only after the answer below is sent. Awaiting it here would
        // block, because the host holds each request until the test replies.
        QTRY_COMPARE(pending.size(), 4);
        QCborMap taken;
        taken.insert(QStringLiteral("failures"),
                     cbor(R"([{"action": "mute", "reason": "already_registered"}])").toArray());
        pending[3].second.success(taken);
        test::awaitTask(retried);
        // The new answer replaces the old result, so mute moves from registered to taken although
        // its binding did not change.
        QCOMPARE(status->state().alreadyTaken(), QList<ShortcutAction>{ShortcutAction::mute});
        QCOMPARE(status->state().scopeOf(ShortcutAction::mute), GlobalShortcutScope::taken);
    }
};

MORAVINE_TEST_CORE_MAIN(GlobalShortcutChannelTest)
#include "tst_global_shortcut_channel.moc"
