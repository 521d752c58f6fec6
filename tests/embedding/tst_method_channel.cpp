// Method channels between the app and the host over a connected messenger
// pair: replies, error replies, missing handlers and methods, handlers that
// throw, single replies, queued (never re-entrant) delivery, gone peers, and
// plug-ins reached through the registry.

#include "embedding/method_channel.h"
#include "embedding/plugin_registry.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QCborArray>
#include <QCborMap>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <memory>

using namespace moravine;

// Needed for the details columns below, which hold QCborValue cells.
Q_DECLARE_METATYPE(QCborValue)

namespace {

// Both ends must use the same name, because a call reaches only the handler registered under the
// name it was sent to. One case below registers another name to show this.
const QString kChannel = QStringLiteral("com.moravine.player/desktop_lyrics");

// What an awaited call ended with.
struct Outcome {
    // Starts as otherError, so an outcome that was not filled in cannot pass for a successful
    // call.
    enum Kind { value, platformError, missingPlugin, codecError, otherError } kind = otherError;
    // Filled only for Kind::value. The code and details belong to platformError, while the message
    // is set for each of the failure kinds.
    QCborValue result;
    QString code;
    QString message;
    QCborValue details;
};

// Turns the ways an awaited call can end into one comparable value, so tests can check the kind
// first and then the fields. The default argument is an undefined QCborValue, which the codec
// sends as null. A call that gets no answer within ten seconds ends as otherError instead of
// blocking the run.
Outcome await(const MethodChannel &channel, const QString &method, const QCborValue &arguments = {}) {
    Outcome outcome;
    try {
        outcome.result = test::awaitTask(channel.invoke(method, arguments), std::chrono::seconds(10));
        // Set after awaitTask has returned, so an exception on the line above cannot leave the
        // kind at value. The handlers below are tried in order, which is why the one for
        // std::exception has to stay last.
        outcome.kind = Outcome::value;
    } catch (const PlatformException &e) {
        outcome.kind = Outcome::platformError;
        outcome.code = e.code;
        outcome.message = e.message;
        outcome.details = e.details;
    } catch (const MissingPluginException &e) {
        outcome.kind = Outcome::missingPlugin;
        outcome.message = QString::fromUtf8(e.what());
    } catch (const CodecError &e) {
        outcome.kind = Outcome::codecError;
        outcome.message = QString::fromUtf8(e.what());
    } catch (const std::exception &e) {  // also: no answer in time
        outcome.kind = Outcome::otherError;
        outcome.message = QString::fromUtf8(e.what());
    }
    return outcome;
}

// Records every response a callback-form call receives.
struct Responses {
    QList<MethodResponse> received;
    // The returned function keeps a plain pointer to this object, so a Responses must stay in
    // place until no reply can arrive any more. The tests declare it as a local and wait for the
    // replies before they return.
    MethodChannel::ResponseCallback callback() {
        return [this](const MethodResponse &r) { received.append(r); };
    }
};

}  // namespace

// A call goes from a MethodChannel through one messenger of the pair to the handler on the other,
// and the answer travels back through MethodResult to become an Outcome or a MethodResponse. Both
// trips are queued on the event loop, so a test has to await or use QTRY before it looks at
// results. Raw messages are used where a MethodChannel would not produce the bytes that are
// needed.
class TestMethodChannel : public QObject {
    Q_OBJECT

    std::unique_ptr<BinaryMessenger> _app;
    // The two ends are owned separately, so a test can destroy one of them to play a peer that has
    // gone away.
    std::unique_ptr<BinaryMessenger> _host;

private Q_SLOTS:
    // QtTest calls this before each test slot and each data row, so handlers and queued messages
    // of one case cannot reach the next.
    void init() {
        auto pair = BinaryMessenger::createPair();
        _app = std::move(pair.first);
        _host = std::move(pair.second);
    }
    // Resetting an empty pointer does nothing, so this also works after tests that have already
    // destroyed one end. Channels made by a test are locals and are gone by now.
    void cleanup() {
        _app.reset();
        _host.reset();
    }

    // Follows a value both ways: the handler echoes an argument, which shows that non-ASCII text
    // survives the call and the reply, and keeps a copy of the call to compare method and
    // arguments as received.
    void successReplyCarriesTheHandlersValue() {
        MethodChannel hostSide(kChannel, _host.get());
        MethodCall seen;
        // Capturing seen by reference works because await returns only after the handler has
        // answered, and seen is assigned before that.
        hostSide.setMethodCallHandler([&seen](const MethodCall &call, MethodResult result) {
            seen = call;
            QCborMap reply{{QStringLiteral("status"), QStringLiteral("ok")},
                           {QStringLiteral("echo"), call.argument(QStringLiteral("text"))}};
            result.success(reply);
        });
        MethodChannel appSide(kChannel, _app.get());
        const QCborMap arguments{{QStringLiteral("text"), QString::fromUtf8("\xE6\x98\x9F")},
                                 {QStringLiteral("positionMs"), 1200}};
        const Outcome outcome = await(appSide, QStringLiteral("updateLyric"), arguments);
        QCOMPARE(outcome.kind, Outcome::value);
        QCOMPARE(outcome.result.toMap().value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
        QCOMPARE(outcome.result.toMap().value(QStringLiteral("echo")).toString(), QString::fromUtf8("\xE6\x98\x9F"));
        QCOMPARE(seen.method, QStringLiteral("updateLyric"));
        QCOMPARE(seen.arguments, QCborValue(arguments));
    }

    void successWithoutValueIsNull() {
        MethodChannel hostSide(kChannel, _host.get());
        hostSide.setMethodCallHandler([](const MethodCall &, MethodResult result) { result.success(); });
        // The temporary channel lives until the end of the full expression, so it exists for as
        // long as await is waiting.
        const Outcome outcome = await(MethodChannel(kChannel, _app.get()), QStringLiteral("hide"));
        QCOMPARE(outcome.kind, Outcome::value);
        QVERIFY(outcome.result.isNull());
    }

    // The same channel name with the roles swapped: the handler sits on the app's messenger and
    // the host makes the call. Neither end of the pair is special.
    void callsWorkInBothDirections() {
        MethodChannel appSide(kChannel, _app.get());
        appSide.setMethodCallHandler([](const MethodCall &call, MethodResult result) {
            result.success(QStringLiteral("app got ") + call.method);
        });
        const Outcome outcome = await(MethodChannel(kChannel, _host.get()), QStringLiteral("menuCommand"));
        QCOMPARE(outcome.kind, Outcome::value);
        QCOMPARE(outcome.result.toString(), QStringLiteral("app got menuCommand"));
    }

    void errorReplyBecomesPlatformException_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QCborValue>("details");
        QTest::newRow("with map details") << "bad_args" << "Missing id"
                                          << QCborValue(QCborMap{{QStringLiteral("field"), QStringLiteral("id")}});
        QTest::newRow("with list details") << "unsupported" << "No X11"
                                           << QCborValue(QCborArray{1, QStringLiteral("two")});
        QTest::newRow("without details") << "failed" << "It broke" << QCborValue(QCborValue::Null);
        // An empty message must arrive as an empty message, without a text being put in its place.
        QTest::newRow("without message") << "failed" << "" << QCborValue(QCborValue::Null);
    }
    void errorReplyBecomesPlatformException() {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QCborValue, details);
        MethodChannel hostSide(kChannel, _host.get());
        // Captures copies of the row's values; what the caller sees in its PlatformException must
        // equal them field by field.
        hostSide.setMethodCallHandler([=](const MethodCall &, MethodResult result) {
            result.error(code, message, details);
        });
        const Outcome outcome = await(MethodChannel(kChannel, _app.get()), QStringLiteral("show"));
        QCOMPARE(outcome.kind, Outcome::platformError);
        QCOMPARE(outcome.code, code);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.details, details);
    }

    // The five situations look different on the host but must look the same to the caller, who is
    // told that nobody handles the method and is not left waiting.
    void unansweredCallsAreNotImplemented_data() {
        QTest::addColumn<int>("setup");  // 0 no handler, 1 notImplemented(), 2 result dropped,
                                         // 3 other channel only, 4 handler removed
        QTest::newRow("no handler on the channel") << 0;
        QTest::newRow("handler does not know the method") << 1;
        QTest::newRow("handler drops the result") << 2;
        QTest::newRow("handler only on another channel") << 3;
        QTest::newRow("handler removed") << 4;
    }
    void unansweredCallsAreNotImplemented() {
        QFETCH(int, setup);
        MethodChannel hostSide(kChannel, _host.get());
        // Registered on the same messenger as hostSide, so in case 3 the channel name alone
        // decides that the call finds no handler.
        MethodChannel otherChannel(QStringLiteral("com.moravine.player/taskbar_lyrics"), _host.get());
        const auto answerOk = [](const MethodCall &, MethodResult result) { result.success(1); };
        switch (setup) {
        case 1:
            hostSide.setMethodCallHandler([](const MethodCall &call, MethodResult result) {
                if (call.method == u"known")
                    result.success(true);
                else
                    result.notImplemented();
            });
            break;
        case 2:
            // The handler returns without answering and keeps no copy of the result. Losing the
            // last copy has to count as not implemented, otherwise the caller would wait until its
            // timeout.
            hostSide.setMethodCallHandler([](const MethodCall &, MethodResult) {});
            break;
        case 3:
            otherChannel.setMethodCallHandler(answerOk);
            break;
        case 4:
            hostSide.setMethodCallHandler(answerOk);
            // An empty handler removes the one set just before, so the channel behaves as if it
            // never had one.
            hostSide.setMethodCallHandler({});
            break;
        default:
            break;
        }
        const Outcome outcome = await(MethodChannel(kChannel, _app.get()), QStringLiteral("unknown"));
        QCOMPARE(outcome.kind, Outcome::missingPlugin);
        // The exception text must name both the method and the channel, as that is what a
        // developer needs to find the missing handler.
        QVERIFY2(outcome.message.contains(QStringLiteral("unknown")), qPrintable(outcome.message));
        QVERIFY2(outcome.message.contains(kChannel), qPrintable(outcome.message));

        Responses responses;
        // Repeats the case in callback form, where the result is a response kind and not an
        // exception. The temporary channel is destroyed as soon as this statement ends, before the
        // reply arrives, so delivering the reply must not depend on the channel object.
        MethodChannel(kChannel, _app.get()).invokeMethod(QStringLiteral("unknown"), {}, responses.callback());
        QTRY_COMPARE(responses.received.size(), 1);
        QCOMPARE(responses.received.front().kind, MethodResponse::Kind::notImplemented);
    }

    // A PlatformException keeps its own code, message and details. The other two use the code
    // "error" with null details; a standard exception supplies its what() text, and anything else
    // gets a fixed message.
    void throwingHandlerGivesErrorReply_data() {
        QTest::addColumn<int>("what");  // 0 std exception, 1 PlatformException, 2 anything else
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QCborValue>("details");
        QTest::newRow("standard exception") << 0 << "error" << "disk on fire" << QCborValue(QCborValue::Null);
        QTest::newRow("platform exception") << 1 << "no_panel" << "Panel closed"
                                            << QCborValue(QCborMap{{QStringLiteral("x"), 1}});
        QTest::newRow("non-standard throw") << 2 << "error" << "unknown failure" << QCborValue(QCborValue::Null);
    }
    void throwingHandlerGivesErrorReply() {
        QFETCH(int, what);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QCborValue, details);
        MethodChannel hostSide(kChannel, _host.get());
        // The result is also dropped unanswered here, which alone would mean not implemented. The
        // error made from the exception has to win over that.
        hostSide.setMethodCallHandler([what](const MethodCall &, MethodResult) {
            if (what == 0) throw std::runtime_error("disk on fire");
            if (what == 1)
                throw PlatformException(QStringLiteral("no_panel"), QStringLiteral("Panel closed"),
                                        QCborMap{{QStringLiteral("x"), 1}});
            throw 42;
        });
        const Outcome outcome = await(MethodChannel(kChannel, _app.get()), QStringLiteral("show"));
        QCOMPARE(outcome.kind, Outcome::platformError);
        QCOMPARE(outcome.code, code);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.details, details);
    }

    void handlerThatAnswersThenThrowsKeepsItsAnswer() {
        MethodChannel hostSide(kChannel, _host.get());
        // The answer has already been given when the exception is thrown. The first answer stands,
        // so the caller gets "done" and no error reply follows.
        hostSide.setMethodCallHandler([](const MethodCall &, MethodResult result) {
            result.success(QStringLiteral("done"));
            throw std::runtime_error("late failure");
        });
        const Outcome outcome = await(MethodChannel(kChannel, _app.get()), QStringLiteral("show"));
        QCOMPARE(outcome.kind, Outcome::value);
        QCOMPARE(outcome.result.toString(), QStringLiteral("done"));
    }

    void aCallIsAnsweredOnceOnly() {
        MethodChannel hostSide(kChannel, _host.get());
        QList<bool> answeredFlags;
        // Answering through the copy must also mark the original, so the flags read false before
        // copy.success(1) and true after it. The three later answers, through either object, have
        // to be ignored without throwing, and the caller sees the value 1 once.
        hostSide.setMethodCallHandler([&answeredFlags](const MethodCall &, MethodResult result) {
            answeredFlags.append(result.answered());
            const MethodResult copy = result;  // copies share the one answer
            copy.success(1);
            answeredFlags.append(result.answered());
            result.error(QStringLiteral("second"));
            result.success(2);
            copy.notImplemented();
        });
        Responses responses;
        MethodChannel(kChannel, _app.get()).invokeMethod(QStringLiteral("m"), {}, responses.callback());
        QTRY_COMPARE(responses.received.size(), 1);
        // Let any further (wrong) replies arrive.
        QTest::qWait(50);
        QCOMPARE(responses.received.size(), 1);
        QCOMPARE(responses.received.front().kind, MethodResponse::Kind::success);
        QCOMPARE(responses.received.front().value, QCborValue(1));
        QCOMPARE(answeredFlags, (QList<bool>{false, true}));
    }

    // Checks the order in steps: after invokeMethod nothing has run, after one pass of the event
    // loop the handler has run, and the callback comes later still. Callers can rely on their
    // callback not running inside invokeMethod.
    void deliveryAndRepliesAreQueuedNotReentrant() {
        MethodChannel hostSide(kChannel, _host.get());
        bool handlerRan = false;
        hostSide.setMethodCallHandler([&handlerRan](const MethodCall &, MethodResult result) {
            handlerRan = true;
            result.success(QStringLiteral("sync answer"));  // answered inside the handler
        });
        Responses responses;
        MethodChannel(kChannel, _app.get()).invokeMethod(QStringLiteral("m"), {}, responses.callback());
        // Nothing has run yet: the call is delivered on a later turn of the loop.
        QVERIFY(!handlerRan);
        QVERIFY(responses.received.isEmpty());
        // One single pass on purpose. Waiting with QTRY here could let the reply through as well
        // and hide whether it was queued separately.
        QCoreApplication::processEvents();
        QVERIFY(handlerRan);
        // The reply, sent from inside the handler, still waits for its own turn.
        QVERIFY(responses.received.isEmpty());
        QTRY_COMPARE(responses.received.size(), 1);
        QCOMPARE(responses.received.front().value.toString(), QStringLiteral("sync answer"));
    }

    void repliesMayComeLater() {
        MethodChannel hostSide(kChannel, _host.get());
        hostSide.setMethodCallHandler([](const MethodCall &call, MethodResult result) {
            const qint64 delay = call.argument(QStringLiteral("delayMs")).toInteger();
            // The lambda holds a copy of the result after the handler has returned. That copy
            // keeps the call open; without it the call would end as not implemented.
            QTimer::singleShot(int(delay), [result, delay] { result.success(delay); });
        });
        MethodChannel appSide(kChannel, _app.get());
        const Outcome outcome =
            await(appSide, QStringLiteral("slow"), QCborMap{{QStringLiteral("delayMs"), 30}});
        QCOMPARE(outcome.kind, Outcome::value);
        QCOMPARE(outcome.result, QCborValue(30));
    }

    // The three calls are queued before the event loop gets a turn, so the order recorded by the
    // handler is the order of delivery: one, two, three.
    void callsAreDeliveredInOrder() {
        MethodChannel hostSide(kChannel, _host.get());
        QStringList order;
        hostSide.setMethodCallHandler([&order](const MethodCall &call, MethodResult result) {
            order.append(call.method);
            result.success();
        });
        MethodChannel appSide(kChannel, _app.get());
        Responses responses;
        for (const char *m : {"one", "two", "three"})
            appSide.invokeMethod(QString::fromLatin1(m), {}, responses.callback());
        QTRY_COMPARE(responses.received.size(), 3);
        QCOMPARE(order, (QStringList{"one", "two", "three"}));
    }

    // A date-time is not an allowed type, so encoding fails on the calling side and the caller
    // gets a CodecError rather than a PlatformException.
    void unencodableArgumentsFailTheCall() {
        MethodChannel hostSide(kChannel, _host.get());
        bool handlerRan = false;
        hostSide.setMethodCallHandler([&handlerRan](const MethodCall &, MethodResult result) {
            handlerRan = true;
            result.success();
        });
        const QCborValue badArgument(QDateTime::currentDateTimeUtc());
        const Outcome outcome = await(MethodChannel(kChannel, _app.get()), QStringLiteral("m"), badArgument);
        QCOMPARE(outcome.kind, Outcome::codecError);
        // Gives a call that was sent by mistake the time to reach the handler before the flag is
        // checked.
        QTest::qWait(20);
        QVERIFY(!handlerRan);
    }

    // Here encoding fails on the host, after the call has been delivered. The caller still needs
    // an answer, so it gets an error reply with the code "codec_error", which arrives as a
    // PlatformException and not as a CodecError.
    void unencodableResultBecomesCodecError() {
        MethodChannel hostSide(kChannel, _host.get());
        hostSide.setMethodCallHandler([](const MethodCall &, MethodResult result) {
            result.success(QCborValue(QCborTag(1000), 1));
        });
        const Outcome outcome = await(MethodChannel(kChannel, _app.get()), QStringLiteral("m"));
        QCOMPARE(outcome.kind, Outcome::platformError);
        QCOMPARE(outcome.code, QStringLiteral("codec_error"));
    }

    // Unlike a bad result, bad details do not replace the reply: the handler's own code and
    // message still reach the caller, and details become null.
    void unencodableErrorDetailsAreDropped() {
        MethodChannel hostSide(kChannel, _host.get());
        hostSide.setMethodCallHandler([](const MethodCall &, MethodResult result) {
            result.error(QStringLiteral("failed"), QStringLiteral("why"), QCborValue(QCborTag(1000), 1));
        });
        const Outcome outcome = await(MethodChannel(kChannel, _app.get()), QStringLiteral("m"));
        QCOMPARE(outcome.kind, Outcome::platformError);
        QCOMPARE(outcome.code, QStringLiteral("failed"));
        QCOMPARE(outcome.message, QStringLiteral("why"));
        QVERIFY(outcome.details.isNull());
    }

    // The rows cover bytes that are not readable, a valid message that is no method call, and a
    // type that is not allowed. They must lead to the same error code.
    void malformedMessagesOnAChannelGetAnErrorReply_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("garbage bytes") << QByteArray::fromHex("ff00ff");
        QTest::newRow("not a method call") << StandardMessageCodec::encodeMessage(QCborArray{1, 2});
        QTest::newRow("tagged value") << QByteArray::fromHex("d903e805");
    }
    void malformedMessagesOnAChannelGetAnErrorReply() {
        QFETCH(QByteArray, message);
        MethodChannel hostSide(kChannel, _host.get());
        bool handlerRan = false;
        hostSide.setMethodCallHandler([&handlerRan](const MethodCall &, MethodResult result) {
            handlerRan = true;
            result.success();
        });
        std::optional<QByteArray> reply;
        // A flag of its own is needed because a reply without bytes also leaves the optional
        // empty; waiting for the optional alone could not tell that from no reply at all.
        bool replied = false;
        // Sends directly through the messenger, because a MethodChannel would encode a proper call
        // and could not produce these messages.
        _app->send(kChannel, message, [&](std::optional<QByteArray> bytes) {
            reply = std::move(bytes);
            replied = true;
        });
        QTRY_VERIFY(replied);
        QVERIFY(!handlerRan);
        // Must come before the optional is dereferenced below: a failed QVERIFY leaves the test,
        // so an empty reply is not read.
        QVERIFY(reply.has_value());
        const MethodResponse response = StandardMethodCodec::decodeEnvelope(*reply);
        QCOMPARE(response.kind, MethodResponse::Kind::error);
        QCOMPARE(response.code, QStringLiteral("codec_error"));
    }

    // The host answers through a raw handler to get broken bytes into the reply. In callback form
    // the caller receives this as an error response with the code "codec_error", so the callback
    // still runs once and no exception is needed.
    void malformedReplyGivesCodecError() {
        _host->setMessageHandler(kChannel, [](const QByteArray &, BinaryMessenger::Responder respond) {
            respond(QByteArray::fromHex("82"));  // a truncated list
        });
        Responses responses;
        MethodChannel(kChannel, _app.get()).invokeMethod(QStringLiteral("m"), {}, responses.callback());
        QTRY_COMPARE(responses.received.size(), 1);
        QCOMPARE(responses.received.front().kind, MethodResponse::Kind::error);
        QCOMPARE(responses.received.front().code, QStringLiteral("codec_error"));
    }

    // With the other end already gone, the call must still finish, and it ends the same way as a
    // call without a handler.
    void peerGoneBeforeTheCall() {
        _host.reset();
        const Outcome outcome = await(MethodChannel(kChannel, _app.get()), QStringLiteral("show"));
        QCOMPARE(outcome.kind, Outcome::missingPlugin);
    }

    // Here the peer goes away between sending and delivery. The queued call must not reach the
    // handler, although hostSide still exists, and the caller must get exactly one not-implemented
    // response instead of waiting.
    void peerGoneBeforeDelivery() {
        MethodChannel hostSide(kChannel, _host.get());
        bool handlerRan = false;
        hostSide.setMethodCallHandler([&handlerRan](const MethodCall &, MethodResult result) {
            handlerRan = true;
            result.success();
        });
        Responses responses;
        MethodChannel(kChannel, _app.get()).invokeMethod(QStringLiteral("show"), {}, responses.callback());
        _host.reset();  // the call is still queued
        QTRY_COMPARE(responses.received.size(), 1);
        QVERIFY(!handlerRan);
        QCOMPARE(responses.received.front().kind, MethodResponse::Kind::notImplemented);
    }

    // A MethodResult does not need the host's messenger to stay alive: a held copy can still
    // deliver its answer afterwards. The caller must see "late" and not a not-implemented reply
    // caused by the reset.
    void peerGoneWhileTheHandlerHoldsTheResult() {
        MethodChannel hostSide(kChannel, _host.get());
        std::optional<MethodResult> held;
        hostSide.setMethodCallHandler([&held](const MethodCall &, MethodResult result) { held = result; });
        Responses responses;
        MethodChannel(kChannel, _app.get()).invokeMethod(QStringLiteral("show"), {}, responses.callback());
        QTRY_VERIFY(held.has_value());
        _host.reset();
        held->success(QStringLiteral("late"));  // answering after the host side is gone still arrives
        QTRY_COMPARE(responses.received.size(), 1);
        QCOMPARE(responses.received.front().value.toString(), QStringLiteral("late"));
    }

    // The reverse case: the calling end is destroyed while the host holds the result. The callback
    // must not run, neither when the app side goes away nor when the answer is given.
    void callerGoneBeforeTheReply() {
        MethodChannel hostSide(kChannel, _host.get());
        std::optional<MethodResult> held;
        hostSide.setMethodCallHandler([&held](const MethodCall &, MethodResult result) { held = result; });
        Responses responses;
        MethodChannel(kChannel, _app.get()).invokeMethod(QStringLiteral("show"), {}, responses.callback());
        QTRY_VERIFY(held.has_value());
        _app.reset();
        held->success(1);  // nobody to receive it: dropped without a crash
        // Destroys the held copy too, so the wait below also covers a reply that might be
        // triggered by letting go of the result.
        held.reset();
        QTest::qWait(30);
        QVERIFY(responses.received.isEmpty());
    }

    // The registry gives one registrar per key: asking again for the same key returns the same
    // pointer, another key a different one. Registrars hand out the registry's own messenger, so a
    // channel built on it is reached from the app like one built on the host end directly.
    void pluginsReachTheAppThroughTheRegistry() {
        PluginRegistry registry(_host.get());
        PluginRegistrar *lyrics = registry.registrarForPlugin(QStringLiteral("DesktopLyricsPlugin"));
        PluginRegistrar *shortcuts = registry.registrarForPlugin(QStringLiteral("GlobalShortcutsPlugin"));
        QCOMPARE(registry.registrarForPlugin(QStringLiteral("DesktopLyricsPlugin")), lyrics);
        QVERIFY(lyrics != shortcuts);
        QCOMPARE(lyrics->key(), QStringLiteral("DesktopLyricsPlugin"));
        QCOMPARE(registry.keys(), (QStringList{"DesktopLyricsPlugin", "GlobalShortcutsPlugin"}));
        QVERIFY(registry.hasPlugin(QStringLiteral("GlobalShortcutsPlugin")));
        QVERIFY(!registry.hasPlugin(QStringLiteral("Other")));
        QCOMPARE(lyrics->messenger(), _host.get());

        MethodChannel pluginChannel(kChannel, lyrics->messenger());
        pluginChannel.setMethodCallHandler([](const MethodCall &call, MethodResult result) {
            result.success(QCborMap{{QStringLiteral("method"), call.method}});
        });
        const Outcome outcome = await(MethodChannel(kChannel, _app.get()), QStringLiteral("show"));
        QCOMPARE(outcome.kind, Outcome::value);
        QCOMPARE(outcome.result.toMap().value(QStringLiteral("method")).toString(), QStringLiteral("show"));
    }
};

MORAVINE_TEST_CORE_MAIN(TestMethodChannel)
#include "tst_method_channel.moc"
