// The desktop lyric panel's app side against a scripted host on the other
// end of a real messenger pair: how the channel client reads and judges the
// host's replies, and how the panel controller switches the panel on, what
// it sends for each player state (and what it leaves unsent), the hidden
// states, word frames and the sweep along a clock the test moves by hand.

#include "core/network/api_error.h"
#include "core/providers/provider_container.h"
#include "embedding/method_channel.h"
#include "features/lyrics/application/desktop_lyrics_controller.h"
#include "features/player/application/desktop_lyrics_switch.h"
#include "features/lyrics/desktop_lyrics/desktop_lyrics_overlay.h"
#include "features/lyrics/domain/word_by_word_effects.h"
#include "features/lyrics/domain/word_timing_synthesizer.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QCborMap>
#include <QtTest>

using namespace moravine;
using namespace std::chrono_literals;

namespace {

// One recorded call. Arguments that are not a map, such as those of a call sent without arguments,
// are kept as an empty map, so a missing key and missing arguments look the same here.
struct Call {
    QString method;
    QCborMap arguments;
};

// Builds a complete, healthy reply, with drawing allowed and the panel unlocked. Tests start from
// it and spoil one or two entries, so a verdict can be traced to the entry that was changed.
QCborMap statusMap(const QString &state, bool visible, const QString &message = QStringLiteral("ok")) {
    QCborMap map;
    map.insert(QStringLiteral("platform"), QStringLiteral("macos"));
    map.insert(QStringLiteral("state"), state);
    map.insert(QStringLiteral("canDrawOverlays"), true);
    map.insert(QStringLiteral("isVisible"), visible);
    map.insert(QStringLiteral("isLocked"), false);
    map.insert(QStringLiteral("message"), message);
    return map;
}

// The host end of the channel: records every call and answers like a panel
// that can always draw, unless a test scripts another reply.
struct FakePanelHost {
    // The handler keeps this pointer, so a host must stay where it was built; moving it would
    // leave the handler writing into the old object.
    FakePanelHost() {
        auto [app, host] = BinaryMessenger::createPair();
        appEnd = std::move(app);
        hostEnd = std::move(host);
        // The channel object is a temporary. Calls still arrive after it is gone because the
        // handler is registered with the messenger, so hostEnd has to stay alive for as long as
        // replies are expected.
        MethodChannel(MacosLyricsOverlay::channelName, hostEnd.get())
            .setMethodCallHandler([this](const MethodCall &call, MethodResult result) {
                // Recorded before any reply is chosen, so scripted and failing replies show up in
                // the call list as well.
                calls.append({call.method, call.arguments.toMap()});
                // A script replaces the default answer completely: visible and state are then left
                // as they were, and the script itself has to answer through result.
                if (script) {
                    script(call, result);
                    return;
                }
                result.success(defaultReply(call.method));
            });
    }
    // Keeps a small panel state between calls. After show, an update answers "updated" with
    // visible still true; after hide, the answer is "hidden" and false. A method without a branch,
    // such as getStatus, repeats whatever the last call left.
    QCborValue defaultReply(const QString &method) {
        // The comma joins both assignments into one statement, so both depend on the condition
        // although there are no braces.
        if (method == QLatin1String("show")) visible = true, state = QStringLiteral("visible");
        else if (method == QLatin1String("update") || method == QLatin1String("updateWordByWord") ||
                 method == QLatin1String("configure"))
            state = QStringLiteral("updated");
        else if (method == QLatin1String("hide")) visible = false, state = QStringLiteral("hidden");
        return statusMap(state, visible);
    }
    QStringList methods() const {
        QStringList names;
        for (const auto &c : calls) names.append(c.method);
        return names;
    }
    // Keeps the order of arrival, so last() on the result is the newest call of that method.
    // Without a match the list is empty, and last() must not be used on it.
    QList<Call> callsOf(const QString &method) const {
        QList<Call> found;
        for (const auto &c : calls)
            if (c.method == method) found.append(c);
        return found;
    }

    std::unique_ptr<BinaryMessenger> appEnd;
    std::unique_ptr<BinaryMessenger> hostEnd;
    QList<Call> calls;
    // Left empty, the default reply is used. It can be exchanged in the middle of a test and
    // applies from the next call on.
    std::function<void(const MethodCall &, MethodResult)> script;
    bool visible = false;
    // With visible false, this is what getStatus reports before the first show: drawing is
    // permitted but no panel is up.
    QString state = QStringLiteral("permissionGranted");
};

Track track(const QString &id) {
    Track t(id, QStringLiteral("Title ") + id);
    t.artist = QStringLiteral("Artist");
    return t;
}

// The 200 s duration lies far beyond the lyric lines used here, so the end of the track plays no
// part unless a test shortens it.
PlaybackState playing(const QString &id, std::chrono::milliseconds position,
                      PlaybackStatus status = PlaybackStatus::playing) {
    PlaybackState s;
    s.currentTrack = track(id);
    s.status = status;
    s.position = position;
    s.duration = 200s;
    return s;
}

// A controller on the fake host, with lyrics per track id and a clock the
// test moves.
struct Rig {
    // The closures handed to the controller hold a plain pointer to this rig, so a rig must not be
    // moved or copied once built. They read its fields at call time, which lets a test change
    // lyrics, fontSize or now afterwards.
    Rig() {
        overlay = std::make_shared<MacosLyricsOverlay>(host.appEnd.get());
        auto *self = this;
        controller = DesktopLyricsController::create(
            overlay,
            [self](bool reset) {
                // Only the font size varies between tests; the other style values are fixed and
                // within range. The reset flag is passed through, so the host's record shows what
                // the controller asked for.
                return self->overlay->configure(reset, LyricsTextAlignment::center, 0xFFFFFFFF, 0.35,
                                                self->fontSize);
            },
            [self](QString id) -> QCoro::Task<Lyrics> {
                // Counted before the lookup, so loads that end in an error count too. The test for
                // repeated loading depends on that.
                ++self->loads;
                const auto it = self->lyrics.constFind(id);
                // Two kinds of failure: an id without an entry gives a 404, an entry starting with
                // "!fail" gives a 500. The controller is expected to treat the first as a track
                // without lyrics and the second as an error to show.
                if (it == self->lyrics.constEnd()) throw ApiError(QStringLiteral("Not Found"), 404);
                if (it->startsWith(QLatin1String("!fail"))) throw ApiError(QStringLiteral("Server exploded"), 500);
                // The co_return makes the whole lambda a coroutine, so the exceptions above travel
                // inside the task and surface where it is awaited, not at the call.
                co_return Lyrics{id, *it};
            },
            [self] { return self->now; });
    }
    // Disposes the controller while the fields its closures point to still exist; members are
    // destroyed only after this body has run.
    ~Rig() { controller->dispose(); }

    void run(QCoro::Task<void> task) { test::awaitTask(std::move(task)); }
    // Lets queued host replies and detached steps settle.
    void settle() {
        // Several rounds, because handling one event may queue the next. Each round returns early
        // when nothing is pending, so 20 ms is an upper limit and not a fixed wait.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // Declared first and therefore destroyed last: the overlay holds a raw pointer to the host's
    // appEnd, which must outlive it.
    FakePanelHost host;
    std::shared_ptr<MacosLyricsOverlay> overlay;
    std::shared_ptr<DesktopLyricsController> controller;
    QHash<QString, QString> lyrics;
    // Within the accepted range of 14 to 36, so enabling works unless a test changes it.
    double fontSize = 22;
    int loads = 0;
    // Stands still until a test adds to it, so the time that passes for the controller is exactly
    // what the test states, however slowly the test itself runs.
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
};

// Holds three timed lines despite its name. Position 1500 ms falls in the first, 3100 ms in the
// second, and 7500 ms in "Last", which has no line after it.
const QString kTwoLines = QStringLiteral("[00:01.00]First line\n[00:03.00]Second line\n[00:07.00]Last");

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name, which then runs once per row.
class DesktopLyricsControllerTest : public QObject {
    Q_OBJECT

private slots:
    // ---- channel client ------------------------------------------------------------------------------------------

    void clientReadsAndJudgesReplies_data() {
        // Column names and types must match the QFETCH lines of the test below, or the fetch fails
        // at run time.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QCborMap>("reply");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");

        // Without a state the reply cannot count as a success, and without a message the client
        // has to supply its own wording.
        QCborMap noState = statusMap(QStringLiteral("visible"), true);
        noState.remove(QStringLiteral("state"));
        noState.remove(QStringLiteral("message"));
        QTest::newRow("no state, no message") << "getStatus" << noState << false
                                              << "Unknown desktop lyrics overlay status.";

        // The state itself is fine here; the platform entry alone makes the client refuse the
        // reply, and its message names both the method and the platform it was given.
        QCborMap windows = statusMap(QStringLiteral("hidden"), false);
        windows.insert(QStringLiteral("platform"), QStringLiteral("windows"));
        QTest::newRow("other platform") << "hide" << windows << false
                                        << "macOS desktop lyrics hide returned a windows status.";

        // The state claims "visible" while drawing is denied: the denial decides, and the host's
        // own message is passed on.
        QCborMap cannotDraw = statusMap(QStringLiteral("visible"), true, QStringLiteral("No display here."));
        cannotDraw.insert(QStringLiteral("canDrawOverlays"), false);
        QTest::newRow("show cannot draw") << "show" << cannotDraw << false << "No display here.";
        // A message of blanks counts as no message, so the client's own text takes its place.
        QCborMap cannotDrawBlank = cannotDraw;
        cannotDrawBlank.insert(QStringLiteral("message"), QStringLiteral("  "));
        QTest::newRow("show cannot draw, blank message")
            << "show" << cannotDrawBlank << false << "macOS desktop lyrics overlay is unavailable.";
        // The very reply that fails for show passes for a word frame, so a denied canDrawOverlays
        // does not turn that call into a failure.
        QTest::newRow("word frame is not judged") << "updateWordByWord" << cannotDraw << true << "No display here.";

        // The flag has to be a real boolean. The text "true" is read as not allowed, without a
        // type error, so the host's "ok" remains the message of a failed status.
        QCborMap textTrue = statusMap(QStringLiteral("visible"), true);
        textTrue.insert(QStringLiteral("canDrawOverlays"), QStringLiteral("true"));
        QTest::newRow("canDrawOverlays as text") << "update" << textTrue << false << "ok";
        QCborMap intOne = statusMap(QStringLiteral("visible"), true);
        intOne.insert(QStringLiteral("canDrawOverlays"), 1);
        QTest::newRow("canDrawOverlays as 1") << "getStatus" << intOne << false << "ok";

        // Unlike a missing state, one of the wrong type is reported as an unexpected failure that
        // names the entry. The call still ends in a status and not in an exception.
        QCborMap badType = statusMap(QStringLiteral("visible"), true);
        badType.insert(QStringLiteral("state"), 3);
        QTest::newRow("state of the wrong type")
            << "hide" << badType << false
            << "macOS desktop lyrics hide failed unexpectedly: the status entry \"state\" is not text";
    }

    void clientReadsAndJudgesReplies() {
        QFETCH(QString, method);
        QFETCH(QCborMap, reply);
        QFETCH(bool, success);
        QFETCH(QString, message);
        FakePanelHost host;
        host.script = [&](const MethodCall &, MethodResult result) { result.success(reply); };
        MacosLyricsOverlay overlay(host.appEnd.get());
        std::optional<LyricsOverlayStatus> status;
        // Any method name without a branch of its own ends in updateWordByWord, so a row for a new
        // method needs a branch here as well.
        if (method == QLatin1String("getStatus")) status = test::awaitTask(overlay.getStatus());
        else if (method == QLatin1String("hide")) status = test::awaitTask(overlay.hide());
        else if (method == QLatin1String("show")) status = test::awaitTask(overlay.show(QStringLiteral("x")));
        else if (method == QLatin1String("update")) status = test::awaitTask(overlay.update(QStringLiteral("x")));
        else status = test::awaitTask(overlay.updateWordByWord(DesktopLyricsWordFrame{}));
        QCOMPARE(status->isSuccess(), success);
        QCOMPARE(status->message, message);
        // Exactly one message per client call: a bad reply leads to no retry and no follow-up
        // question.
        QCOMPARE(host.methods(), QStringList{method});
    }

    void clientTurnsChannelFailuresIntoStatuses() {
        // No host at all on the channel.
        {
            // The other end exists but has no handler, so the failure comes from the channel
            // itself. It must arrive as an error status with the channel's text appended.
            auto [app, host] = BinaryMessenger::createPair();
            MacosLyricsOverlay overlay(app.get());
            const auto status = test::awaitTask(overlay.getStatus());
            QCOMPARE(status.state, LyricsOverlayState::error);
            QCOMPARE(status.message, QStringLiteral("macOS desktop lyrics getStatus is unavailable: No implementation "
                                                    "found for method getStatus on channel "
                                                    "com.moravine.player/desktop_lyrics"));
            // A null messenger is accepted and each call is answered locally. The capability query
            // has no message to carry, so it falls back to the unavailable value.
            MacosLyricsOverlay detached(nullptr);
            QCOMPARE(test::awaitTask(detached.hide()).message,
                     QStringLiteral("macOS desktop lyrics hide is unavailable: the native channel is not registered."));
            QCOMPARE(test::awaitTask(detached.getCapability()), LyricsOverlayCapability::unavailable());
        }
        FakePanelHost host;
        MacosLyricsOverlay overlay(host.appEnd.get());
        // The host gives an error code but a null message; the client keeps the code in brackets
        // and fills in the missing text.
        host.script = [](const MethodCall &, MethodResult result) { result.error(QStringLiteral("boom"), QString()); };
        QCOMPARE(test::awaitTask(overlay.show(QStringLiteral("x"))).message,
                 QStringLiteral("macOS desktop lyrics show failed (boom): no native error message was provided."));
        // A successful reply that is not a map is still a failure for the client, because there is
        // no status to read from it.
        host.script = [](const MethodCall &, MethodResult result) { result.success(QStringLiteral("yes")); };
        QCOMPARE(test::awaitTask(overlay.hide()).message,
                 QStringLiteral("macOS desktop lyrics hide returned an invalid status."));

        // Capability: read from "macos" replies only; "notes" must be text.
        QCborMap capability;
        // supportsSystemOverlay is left out on purpose of the check below: an absent flag reads as
        // false and does not spoil the other entries.
        capability.insert(QStringLiteral("platform"), QStringLiteral("macos"));
        capability.insert(QStringLiteral("supportsTransparentWindow"), true);
        capability.insert(QStringLiteral("supportsClickThrough"), true);
        capability.insert(QStringLiteral("notes"), QStringLiteral("fine"));
        host.script = [&](const MethodCall &call, MethodResult result) {
            QVERIFY(call.arguments.isUndefined() || call.arguments.isNull());
            result.success(capability);
        };
        const auto read = test::awaitTask(overlay.getCapability());
        QVERIFY(read.supportsTransparentWindow && read.supportsClickThrough && !read.supportsSystemOverlay);
        // The script captured this map by reference, so the next query sees the change without a
        // new script. One entry of the wrong type discards the whole capability, including the
        // flags that were valid.
        capability.insert(QStringLiteral("notes"), 5);
        QCOMPARE(test::awaitTask(overlay.getCapability()), LyricsOverlayCapability::unavailable());
    }

    void clientChecksStyleBeforeSending_data() {
        QTest::addColumn<double>("opacity");
        // A 64-bit column keeps -1 and 0xFFFFFFFF apart; in 32 bits they would share the same bit
        // pattern and the range check could not tell them from each other.
        QTest::addColumn<qint64>("color");
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("message");
        // Upper limits are inclusive: 1.0, 0xFFFFFFFF and 36 all pass. The empty message marks the
        // row as one that must be sent.
        QTest::newRow("limits pass") << 1.0 << qint64(0xFFFFFFFF) << 36.0 << QString();
        QTest::newRow("opacity 1.01") << 1.01 << qint64(0) << 20.0 << "backgroundOpacity must be between 0 and 1.";
        QTest::newRow("colour -1") << 0.5 << qint64(-1) << 20.0
                                   << "textColor must be an ARGB value between 0x00000000 and 0xFFFFFFFF.";
        QTest::newRow("size 13.9") << 0.5 << qint64(0) << 13.9 << "fontSize must be between 14 and 36.";
        // NaN makes every ordered comparison false, so a check for "below 14 or above 36" would
        // let it through. The range test has to be one that NaN fails.
        QTest::newRow("size NaN") << 0.5 << qint64(0) << qQNaN() << "fontSize must be between 14 and 36.";
    }

    void clientChecksStyleBeforeSending() {
        QFETCH(double, opacity);
        QFETCH(qint64, color);
        QFETCH(double, size);
        QFETCH(QString, message);
        FakePanelHost host;
        MacosLyricsOverlay overlay(host.appEnd.get());
        const auto status = test::awaitTask(overlay.configure(true, LyricsTextAlignment::split, color, opacity, size));
        if (message.isEmpty()) {
            QCOMPARE(host.methods(), QStringList{QStringLiteral("configure")});
            const QCborMap sent = host.calls.first().arguments;
            QCOMPARE(sent.value(QStringLiteral("textAlignment")).toString(), QStringLiteral("split"));
            QCOMPARE(sent.value(QStringLiteral("resetPosition")).toBool(), true);
            QCOMPARE(sent.value(QStringLiteral("textColor")).toInteger(), color);
            QVERIFY(status.isSuccess());
        } else {
            // A refused style never reaches the host; the status is made on the client's side and
            // carries the reason.
            QVERIFY(host.calls.isEmpty());
            QCOMPARE(status.message, message);
        }
    }

    // ---- controller -----------------------------------------------------------------------------------------------

    void enableConfiguresAsksAndShowsOnlyChanges() {
        Rig rig;
        rig.lyrics.insert(QStringLiteral("t1"), kTwoLines);
        // Sent before the panel is on, yet not lost: the controller remembers this state, and
        // enabling shows the line for 1500 ms from it.
        rig.run(rig.controller->updatePlayback(playing(QStringLiteral("t1"), 1500ms)));
        QVERIFY2(rig.host.calls.isEmpty(), "nothing is sent while the panel is off");

        rig.run(rig.controller->enable());
        QVERIFY(rig.controller->isEnabled());
        // The full order of switching on: style with a position reset, the question whether the
        // panel can draw, the style again, then the first line. The indexes used below rely on
        // this order.
        QCOMPARE(rig.host.methods(),
                 (QStringList{"configure", "getStatus", "configure", "show"}));
        QCOMPARE(rig.host.calls[0].arguments.value(QStringLiteral("resetPosition")).toBool(), true);
        // The second configure must not reset, so that the position is reset once per switch-on
        // and not again when the line is displayed.
        QCOMPARE(rig.host.calls[2].arguments.value(QStringLiteral("resetPosition")).toBool(), false);
        QCOMPARE(rig.host.calls[3].arguments.value(QStringLiteral("text")).toString(), QStringLiteral("First line"));
        QVERIFY(rig.controller->state().hasLyrics && rig.controller->state().hasTimedLyrics);

        // The same line again: nothing; the next line: an update.
        rig.run(rig.controller->updatePlayback(playing(QStringLiteral("t1"), 2000ms)));
        // 2000 ms still lies between 1 s and 3 s, so the line is unchanged and the count stays at
        // the four calls of switching on.
        QCOMPARE(rig.host.calls.size(), 4);
        rig.run(rig.controller->updatePlayback(playing(QStringLiteral("t1"), 3100ms)));
        // The panel is already up, so a new line goes out as update and not as a second show.
        QCOMPARE(rig.host.calls.last().method, QStringLiteral("update"));
        QCOMPARE(rig.host.calls.last().arguments.value(QStringLiteral("text")).toString(), QStringLiteral("Second line"));

        // Paused: the paused line stays.
        rig.run(rig.controller->updatePlayback(playing(QStringLiteral("t1"), 3200ms, PlaybackStatus::paused)));
        // Five calls are the four from switching on plus the one update. Pausing at 3200 ms,
        // within the same line, adds none and above all no hide.
        QCOMPARE(rig.host.calls.size(), 5);

        // Playing on: the last line.
        rig.run(rig.controller->updatePlayback(playing(QStringLiteral("t1"), 7500ms)));
        QCOMPARE(rig.host.calls.last().method, QStringLiteral("update"));
        QCOMPARE(rig.host.calls.last().arguments.value(QStringLiteral("text")).toString(), QStringLiteral("Last"));

        // Switching off hides by force and forgets the lyrics.
        rig.run(rig.controller->disable());
        QVERIFY(!rig.controller->isEnabled());
        QCOMPARE(rig.host.calls.last().method, QStringLiteral("hide"));
        QVERIFY(!rig.controller->state().hasLyrics);
    }

    // A screen that shows the panel's switch listens to the controller for
    // as long as it lives; once the last one is gone a switch-off is
    // dropped, and honoured again when a listener comes back.
    void switchOffNeedsSomeoneListening() {
        Rig rig;
        ProviderScope scope;
        // Has to come before the switch is read, so that the switch is built on this rig's
        // controller.
        scope.container().overrideWithValue(desktopLyricsControllerProvider, rig.controller);
        auto panelSwitch = scope.container().read(desktopLyricsSwitchProvider);
        rig.lyrics.insert(QStringLiteral("t1"), kTwoLines);
        rig.run(rig.controller->updatePlayback(playing(QStringLiteral("t1"), 1500ms)));
        auto page = std::make_unique<QObject>();
        int changes = 0;
        // The page is the connection's context object: its lifetime, and not an explicit
        // disconnect, decides how long the switch has a listener.
        panelSwitch->onStateChanged(page.get(), [&changes] { ++changes; });
        rig.run(panelSwitch->enable());
        QVERIFY(panelSwitch->isEnabled());
        QVERIFY(changes > 0);
        QVERIFY(rig.controller->hasListeners());

        page.reset();
        QVERIFY(!rig.controller->hasListeners());
        // Taken after the page is gone and before the attempt, so that the comparison below covers
        // the dropped switch-off alone.
        const auto sent = rig.host.calls.size();
        rig.run(panelSwitch->disable());
        QVERIFY(rig.controller->isEnabled());
        QCOMPARE(rig.host.calls.size(), sent);

        auto again = std::make_unique<QObject>();
        // The callback does nothing; being connected is what counts, and that is enough for the
        // switch-off to be honoured again.
        panelSwitch->onStateChanged(again.get(), [] {});
        rig.run(panelSwitch->disable());
        QVERIFY(!rig.controller->isEnabled());
        QCOMPARE(rig.host.calls.last().method, QStringLiteral("hide"));
    }

    void enableWithAStyleOutOfRangeStaysOff() {
        Rig rig;
        // Above the limit of 36, so the overlay refuses the first configure and enabling ends
        // there, before even getStatus is sent.
        rig.fontSize = 40;
        QSignalSpy changes(rig.controller.get(), &DesktopLyricsController::stateChanged);
        rig.run(rig.controller->enable());
        QVERIFY(!rig.controller->isEnabled());
        // A lower bound, so additional notifications along the way do not break the test.
        QVERIFY(changes.size() >= 2);
        QCOMPARE(rig.controller->state().overlayStatus->message, QStringLiteral("fontSize must be between 14 and 36."));
        QVERIFY(rig.host.calls.isEmpty());
    }

    void enableWhenThePanelCannotDrawStaysOffWithTheStatus() {
        Rig rig;
        // configure succeeds, so enabling gets past the style step; any other method reports
        // "unsupported". canDrawOverlays stays true in these replies, so the state alone has to
        // stop the panel.
        rig.host.script = [](const MethodCall &call, MethodResult result) {
            QCborMap status = statusMap(call.method == QLatin1String("configure") ? QStringLiteral("updated")
                                                                                  : QStringLiteral("unsupported"),
                                        false, QStringLiteral("This display offers no floating windows."));
            result.success(status);
        };
        rig.run(rig.controller->enable());
        QVERIFY(!rig.controller->isEnabled());
        QCOMPARE(rig.controller->state().overlayStatus->state, LyricsOverlayState::unsupported);
        QCOMPARE(rig.controller->state().overlayStatus->message,
                 QStringLiteral("This display offers no floating windows."));
    }

    void playerStatesThatHideThePanel_data() {
        // The enum travels as int and is cast back in the test, which spares registering it as a
        // type for test data.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("withTrack");
        QTest::newRow("idle") << int(PlaybackStatus::idle) << true;
        QTest::newRow("stopped") << int(PlaybackStatus::stopped) << true;
        QTest::newRow("error") << int(PlaybackStatus::error) << true;
        // The status is "playing" here, so the missing track on its own must be enough to hide the
        // panel.
        QTest::newRow("no track") << int(PlaybackStatus::playing) << false;
    }

    void playerStatesThatHideThePanel() {
        QFETCH(int, status);
        QFETCH(bool, withTrack);
        Rig rig;
        rig.lyrics.insert(QStringLiteral("t1"), kTwoLines);
        rig.run(rig.controller->updatePlayback(playing(QStringLiteral("t1"), 1500ms)));
        rig.run(rig.controller->enable());
        // Makes sure the panel is really up first; otherwise the hide expected below would prove
        // nothing.
        QCOMPARE(rig.host.calls.last().method, QStringLiteral("show"));
        auto state = playing(QStringLiteral("t1"), 1600ms, PlaybackStatus(status));
        if (!withTrack) state.currentTrack.reset();
        rig.run(rig.controller->updatePlayback(state));
        QCOMPARE(rig.host.calls.last().method, QStringLiteral("hide"));
        const int sent = rig.host.calls.size();
        rig.run(rig.controller->updatePlayback(state));
        QCOMPARE(rig.host.calls.size(), sent);  // hidden already: not again
    }

    void lyricLoadOutcomes() {
        Rig rig;
        rig.lyrics.insert(QStringLiteral("bad"), QStringLiteral("!fail"));
        rig.run(rig.controller->enable());
        // No entry exists for this id, so the loader throws a 404. That ends the loading state and
        // leaves no lyrics and no error message.
        rig.run(rig.controller->updatePlayback(playing(QStringLiteral("missing"), 1000ms)));
        QVERIFY(!rig.controller->state().hasLyrics);
        QVERIFY(!rig.controller->state().lyricsErrorMessage);
        QVERIFY(!rig.controller->state().isLoadingLyrics);

        rig.run(rig.controller->updatePlayback(playing(QStringLiteral("bad"), 1000ms)));
        // The message is the server's text with the status code in brackets behind it.
        QCOMPARE(rig.controller->state().lyricsErrorMessage, QStringLiteral("Server exploded (500)"));
        const int loads = rig.loads;
        // Same track at a later position: the failure is remembered, so playback progress does not
        // cause a new request each time.
        rig.run(rig.controller->updatePlayback(playing(QStringLiteral("bad"), 2000ms)));
        QCOMPARE(rig.loads, loads);  // not fetched again for the same track
    }

    void wordFramesCarryTheFillAndSweepAlongTheClock() {
        Rig rig;
        const QString text = QStringLiteral("one two three");
        // The second line matters for the first: its start at 5 s is the end that the words of the
        // first are spread towards.
        rig.lyrics.insert(QStringLiteral("t1"), QStringLiteral("[00:01.00]one two three\n[00:05.00]next"));
        rig.run(rig.controller->setWordByWordSettings(0xFFFFFFFF, true, WordByWordRenderMode::leftToRightFill, true,
                                                      0xFF4FC3F7));
        rig.run(rig.controller->enable());
        rig.run(rig.controller->updatePlayback(playing(QStringLiteral("t1"), 1200ms)));
        // The first two calls, configure and getStatus, came from enabling without a track. The
        // panel is opened with a plain show before the first word frame follows.
        QCOMPARE(rig.host.methods().mid(2), (QStringList{"configure", "show", "updateWordByWord"}));

        LyricLine line{text, LyricDuration(1s), std::nullopt};
        // The lyrics carry no word times, so the expected ones are made from the line's start at 1
        // s and the next line's at 5 s. That keeps hard-coded fill values out of the test.
        const auto words = *WordTimingSynthesizer::synthesize(line, LyricDuration(5s));
        // Formatting to three decimals lets the fill be compared as text, free of tiny differences
        // between doubles.
        const auto progressAt = [&](std::chrono::milliseconds at) {
            return QString::number(wordByWordFillState(LyricDuration(at), words, text).lineProgress, 'f', 3);
        };
        const auto lastFrame = [&] { return rig.host.callsOf(QStringLiteral("updateWordByWord")).last().arguments; };
        QCOMPARE(QString::number(lastFrame().value(QStringLiteral("progress")).toDouble(), 'f', 3), progressAt(1200ms));
        QCOMPARE(lastFrame().value(QStringLiteral("leftToRightFill")).toBool(), true);
        QCOMPARE(lastFrame().value(QStringLiteral("text")).toString(), text);
        QVERIFY(rig.controller->isWordSweepRunning());

        // The clock stands still: the sweep finds the same frame and sends nothing.
        const int frames = rig.host.callsOf(QStringLiteral("updateWordByWord")).size();
        // Real time passes here while rig.now does not, so the sweep gets its chances to run but
        // computes the same position.
        QTest::qWait(300);
        rig.settle();
        QCOMPARE(rig.host.callsOf(QStringLiteral("updateWordByWord")).size(), frames);

        // 900 ms of wall clock later the sweep shows the fill at 2.1 s
        // without a new player state.
        rig.now += 900ms;
        // The frame comes from the running sweep, so the check is repeated until it holds: 1200 ms
        // plus 900 ms gives 2100 ms. The 20 s are a limit for slow machines, not a wait.
        QTRY_COMPARE_WITH_TIMEOUT(
            QString::number(lastFrame().value(QStringLiteral("progress")).toDouble(), 'f', 3), progressAt(2100ms),
            20000);
        // Guards the check above: were both fills equal, the old frame would have passed as the
        // new one.
        QVERIFY(progressAt(2100ms) != progressAt(1200ms));

        // Never beyond the track's end.
        auto shortTrack = playing(QStringLiteral("t1"), 1200ms);
        // The new state starts again from 1200 ms. Five seconds on, the clock alone would give
        // 6200 ms, so the sweep must stop at the 1500 ms duration.
        shortTrack.duration = 1500ms;
        rig.run(rig.controller->updatePlayback(shortTrack));
        rig.now += 5s;
        QTRY_COMPARE_WITH_TIMEOUT(
            QString::number(lastFrame().value(QStringLiteral("progress")).toDouble(), 'f', 3), progressAt(1500ms),
            20000);

        // Paused: the sweep stops.
        rig.run(rig.controller->updatePlayback(playing(QStringLiteral("t1"), 1500ms, PlaybackStatus::paused)));
        QVERIFY(!rig.controller->isWordSweepRunning());

        // Word frames off: the next display goes through show again.
        rig.run(rig.controller->setWordByWordSettings(0xFFFFFFFF, false, WordByWordRenderMode::leftToRightFill, true,
                                                      0xFF4FC3F7));
        // The call itself redraws the current line, without waiting for a player state. The panel
        // is visible already, but leaving word frames uses show and not update.
        QCOMPARE(rig.host.calls.last().method, QStringLiteral("show"));
        QCOMPARE(rig.host.calls.last().arguments.value(QStringLiteral("text")).toString(), text);
    }

    void frameKeyNamesEveryField() {
        // The whole numbers all differ, so two swapped fields would change the key. Fractions keep
        // three decimals: 0.12345 becomes 0.123 and 0.5 becomes 0.500, so progress values that
        // agree when rounded share one key.
        DesktopLyricsWordFrame frame{QStringLiteral("a b"), QStringLiteral("c"), 1, 2, 0.12345, 3, 4, 5, 0.5, true};
        QCOMPARE(DesktopLyricsController::frameKey(frame), QStringLiteral("a b|c|1|2|0.123|3|4|5|0.500|true"));
    }
};

// The class with Q_OBJECT sits in a .cpp file, so its generated meta-object code has to be pulled
// in by the .moc include that follows; without it the test does not link.
MORAVINE_TEST_MAIN(DesktopLyricsControllerTest)

#include "tst_desktop_lyrics_controller.moc"
