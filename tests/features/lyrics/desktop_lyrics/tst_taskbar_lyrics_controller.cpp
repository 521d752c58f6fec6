// The tray lyric's app side against a scripted host on the other end of a
// real messenger pair: whether it switches on (the host tells whether a tray
// can show it), the line, word timings and position it sends for each
// player state, the fallback of title and artist, and the host's commands.

#include "embedding/method_channel.h"
#include "features/lyrics/desktop_lyrics/taskbar_lyrics_controller.h"

#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QCborArray>
#include <QCborMap>
#include <QSignalSpy>
#include <QtTest>

using namespace moravine;
using namespace std::chrono_literals;

// Registers the enum with QVariant, since hostCommandsComeOutOfTheClient reads it back out of the
// spy's argument list with value<TaskbarLyricsCommand>().
Q_DECLARE_METATYPE(moravine::TaskbarLyricsCommand)

namespace {

struct Call {
    QString method;
    QCborMap arguments;
};

// Plays the host on hostEnd, while the code under test gets appEnd. The handler captures this, so
// the object must stay where it was built for as long as messages can arrive.
struct FakeTrayHost {
    explicit FakeTrayHost(bool available) {
        auto [app, host] = BinaryMessenger::createPair();
        appEnd = std::move(app);
        hostEnd = std::move(host);
        // The channel object is a temporary, so the handler has to live on in the messenger;
        // hostEnd must therefore outlast the exchange.
        MethodChannel(NativeTaskbarLyricsOverlay::channelName, hostEnd.get())
            .setMethodCallHandler([this, available](const MethodCall &call, MethodResult result) {
                // Recorded before the reply goes out, so a caller that has its answer can rely on
                // the call being in the list.
                calls.append({call.method, call.arguments.toMap()});
                // The reply is the same for every method and holds one key. That is why the
                // support() check further down expects true for the tray and false for the label.
                result.success(QCborMap{{QStringLiteral("available"), available}});
            });
    }
    // Keeps the order of arrival: last() on the result is the newest call, and its size tells how
    // often the method was sent.
    QList<Call> of(const QString &method) const {
        QList<Call> found;
        for (const auto &c : calls)
            if (c.method == method) found.append(c);
        return found;
    }
    void sendCommand(const QCborValue &arguments) {
        MethodChannel(NativeTaskbarLyricsOverlay::channelName, hostEnd.get())
            .invokeMethod(QStringLiteral("taskbarCommand"), arguments);
    }
    std::unique_ptr<BinaryMessenger> appEnd;
    std::unique_ptr<BinaryMessenger> hostEnd;
    QList<Call> calls;
};

// The id picks the lyrics from Rig::lyrics, and an id missing there leads to the fallback text.
// The title is "Song" in every case, which the fallback test counts on.
PlaybackState playing(const QString &id, std::chrono::milliseconds position,
                      PlaybackStatus status = PlaybackStatus::playing, const QString &artist = QStringLiteral("Artist")) {
    PlaybackState s;
    Track t(id, QStringLiteral("Song"));
    t.artist = artist;
    s.currentTrack = t;
    s.status = status;
    s.position = position;
    s.duration = 100s;
    return s;
}

// Wires a controller to the scripted host. The loader reads the lyrics table when it is called,
// not when the rig is built, so a test may insert lyrics after construction as long as it does so
// before the track is first played.
struct Rig {
    explicit Rig(bool available = true, TaskbarLyricsController::Settings settings = {}) : host(available) {
        overlay = std::make_shared<NativeTaskbarLyricsOverlay>(host.appEnd.get());
        controller = TaskbarLyricsController::create(
            overlay,
            [this](QString id) -> QCoro::Task<Lyrics> {
                // An unknown track yields lyrics with empty content rather than an error, which is
                // the case of a song without lyrics.
                if (!lyrics.contains(id)) co_return Lyrics{id, QString()};
                co_return Lyrics{id, lyrics.value(id)};
            },
            settings);
    }
    // Runs before the members go, so the controller is shut down while the messenger and the
    // lyrics table its loader reaches through this still exist.
    ~Rig() { controller->dispose(); }
    void run(QCoro::Task<void> task) { test::awaitTask(std::move(task)); }
    // Gives an empty map when the method was never sent. Its values then read as false, zero or
    // empty text, so a check for such a value means something only once an earlier check has shown
    // that the method was called.
    QCborMap last(const QString &method) const { return host.of(method).isEmpty() ? QCborMap() : host.of(method).last().arguments; }

    // Must stay the first member: the overlay takes a raw pointer to host.appEnd, so the host has
    // to be built before it and destroyed after it.
    FakeTrayHost host;
    std::shared_ptr<NativeTaskbarLyricsOverlay> overlay;
    std::shared_ptr<TaskbarLyricsController> controller;
    QHash<QString, QString> lyrics;
};

}  // namespace

class TaskbarLyricsControllerTest : public QObject {
    Q_OBJECT
private slots:
    void switchesOnOnlyWhereATrayCanShow() {
        {
            Rig rig(true);
            rig.run(rig.controller->initialize(true));
            QVERIFY(rig.controller->state().isAvailable);
            QVERIFY(rig.controller->state().isEnabled);
            // The question about the tray comes before all else, as its answer decides whether
            // style, texts and the enable call are sent.
            QCOMPARE(rig.host.calls.first().method, QStringLiteral("getStatus"));
            QVERIFY(!rig.host.of(QStringLiteral("setTaskbarStyle")).isEmpty());
            QCOMPARE(rig.last(QStringLiteral("setTaskbarLyricsEnabled")).value(QStringLiteral("enabled")).toBool(), true);
        }
        {
            Rig rig(false);
            rig.run(rig.controller->initialize(true));
            QVERIFY(!rig.controller->state().isAvailable);
            QVERIFY(!rig.controller->state().isEnabled);
            // The single call is getStatus; after a "no" the host must not be bothered with style,
            // texts or enabling.
            QCOMPARE(rig.host.calls.size(), 1);  // only the question
            // A later request by the user does not get round the host's answer either: the state
            // stays off.
            rig.run(rig.controller->setEnabled(true));
            QVERIFY(!rig.controller->state().isEnabled);
        }
        // No host at all: not available.
        auto lonely = TaskbarLyricsController::create(std::make_shared<NativeTaskbarLyricsOverlay>(nullptr),
                                                      [](QString id) -> QCoro::Task<Lyrics> { co_return Lyrics{id, {}}; },
                                                      {});
        // With a null messenger nobody can reply, so initialize has to finish by itself instead of
        // waiting for an answer.
        test::awaitTask(lonely->initialize(true));
        QVERIFY(!lonely->state().isAvailable);
    }

    // Switching on gives the host its menu's texts first, in the UI
    // language, and again whenever the language changes; the host's status
    // tells whether it answered, whether a tray runs and whether it shows a
    // label.
    void theHostGetsItsMenuTextsAndTellsWhatItCan() {
        // The active locale is shared by the whole process, so it is set before the rig is built
        // and put back to English at the end, or later tests would see Chinese texts.
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        Rig rig(true);
        rig.run(rig.controller->initialize(true));
        const QList<Call> texts = rig.host.of(QStringLiteral("setMenuTexts"));
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first().arguments,
                 (QCborMap{{QStringLiteral("previous"), QStringLiteral("Previous")}, {QStringLiteral("play"), QStringLiteral("Play")},
                           {QStringLiteral("pause"), QStringLiteral("Pause")}, {QStringLiteral("next"), QStringLiteral("Next")},
                           {QStringLiteral("close"), QStringLiteral("Turn off tray lyrics")}}));
        // Both hold the index of the first such call, with -1 for none; the "< 0" guards keep
        // later repeats from overwriting it. If enabling was never sent, enableAt stays -1 and the
        // comparison below fails as well.
        qsizetype textsAt = -1, enableAt = -1;
        for (qsizetype i = 0; i < rig.host.calls.size(); ++i) {
            if (rig.host.calls[i].method == QLatin1String("setMenuTexts") && textsAt < 0) textsAt = i;
            if (rig.host.calls[i].method == QLatin1String("setTaskbarLyricsEnabled") && enableAt < 0) enableAt = i;
        }
        QVERIFY(textsAt >= 0 && textsAt < enableAt);
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        // Nothing here awaits the resend, so the check polls. Two means one set from initialize
        // and one from the language change.
        QTRY_COMPARE(rig.host.of(QStringLiteral("setMenuTexts")).size(), 2);
        QCOMPARE(rig.last(QStringLiteral("setMenuTexts")).value(QStringLiteral("close")).toString(), QStringLiteral("关闭任务栏歌词"));
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));

        const TaskbarLyricsSupport support = test::awaitTask(rig.overlay->support());
        QCOMPARE(support, (TaskbarLyricsSupport{true, true, false}));
        NativeTaskbarLyricsOverlay lonely(nullptr);
        // Without a host the answer equals the default-constructed value.
        QCOMPARE(test::awaitTask(lonely.support()), TaskbarLyricsSupport{});
    }

    void sendsTheLineTimingsAndPosition() {
        Rig rig;
        rig.lyrics.insert(QStringLiteral("t1"), QStringLiteral("[00:01.00]one two\n[00:03.00]three four"));
        rig.run(rig.controller->initialize(true));
        // 1500 ms lies between the stamps at 1000 and 3000, so the first line is current.
        rig.run(rig.controller->updatePlayback(playing(QStringLiteral("t1"), 1500ms)));
        QCOMPARE(rig.last(QStringLiteral("updateLyricLine")).value(QStringLiteral("text")).toString(),
                 QStringLiteral("one two"));
        const QCborArray syllables = rig.last(QStringLiteral("updateLyricLine")).value(QStringLiteral("syllables")).toArray();
        // The lyrics carry line stamps only, so these timings were made up for the line. They have
        // to end by 3000, where the next line begins.
        QVERIFY(syllables.size() >= 2);
        QVERIFY(syllables.last().toMap().value(QStringLiteral("endMs")).toInteger() <= 3000);
        QCOMPARE(rig.last(QStringLiteral("updatePlaybackProgress")).value(QStringLiteral("positionMs")).toInteger(), 1500);
        QVERIFY(rig.controller->isResyncRunning());

        // The same line again: only the progress goes out.
        const int lines = rig.host.of(QStringLiteral("updateLyricLine")).size();
        rig.run(rig.controller->updatePlayback(playing(QStringLiteral("t1"), 2000ms)));
        QCOMPARE(rig.host.of(QStringLiteral("updateLyricLine")).size(), lines);
        QCOMPARE(rig.last(QStringLiteral("updatePlaybackProgress")).value(QStringLiteral("positionMs")).toInteger(), 2000);

        // An offset of +500 ms moves both the line choice and the position.
        rig.run(rig.controller->setLyricsOffset(LyricDuration(500ms)));
        // 2600 + 500 = 3100, which is past the second stamp at 3000; without the offset the first
        // line would still be current. The host gets the shifted 3100, on the same time scale as
        // the syllables.
        rig.run(rig.controller->updatePlayback(playing(QStringLiteral("t1"), 2600ms)));
        QCOMPARE(rig.last(QStringLiteral("updateLyricLine")).value(QStringLiteral("text")).toString(),
                 QStringLiteral("three four"));
        QCOMPARE(rig.last(QStringLiteral("updatePlaybackProgress")).value(QStringLiteral("positionMs")).toInteger(), 3100);

        // Word timings off: an empty list.
        rig.run(rig.controller->setWordByWordEnabled(false));
        QCOMPARE(rig.last(QStringLiteral("updateLyricLine")).value(QStringLiteral("syllables")).toArray().size(), 0);

        // Paused: the progress says so and the resync stops; stopped: an empty line.
        rig.run(rig.controller->updatePlayback(playing(QStringLiteral("t1"), 2700ms, PlaybackStatus::paused)));
        QCOMPARE(rig.last(QStringLiteral("updatePlaybackProgress")).value(QStringLiteral("isPlaying")).toBool(), false);
        QVERIFY(!rig.controller->isResyncRunning());
        // The position still falls inside a line, so the empty text comes from the stopped status
        // alone.
        rig.run(rig.controller->updatePlayback(playing(QStringLiteral("t1"), 2700ms, PlaybackStatus::stopped)));
        QCOMPARE(rig.last(QStringLiteral("updateLyricLine")).value(QStringLiteral("text")).toString(), QString());
    }

    void withoutLyricsTheTitleAndArtistShow_data() {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("shown");
        // The artist is trimmed before it is joined to the title; one that is blank after trimming
        // drops the separator too, giving "Song" and not "Song - ".
        QTest::newRow("artist") << " Band " << "Song - Band";
        QTest::newRow("blank artist") << "   " << "Song";
    }

    void withoutLyricsTheTitleAndArtistShow() {
        QFETCH(QString, artist);
        QFETCH(QString, shown);
        Rig rig;
        rig.run(rig.controller->initialize(true));
        // The rig has no entry for "none", so the loader returns empty content and the controller
        // falls back to the title.
        rig.run(rig.controller->updatePlayback(playing(QStringLiteral("none"), 1000ms, PlaybackStatus::playing, artist)));
        QCOMPARE(rig.last(QStringLiteral("updateLyricLine")).value(QStringLiteral("text")).toString(), shown);
        QVERIFY(!rig.controller->state().hasLyrics);
    }

    void hostCommandsComeOutOfTheClient() {
        FakeTrayHost host(true);
        // Declared after the host because it holds a raw pointer to the host's appEnd.
        NativeTaskbarLyricsOverlay overlay(host.appEnd.get());
        QSignalSpy commands(&overlay, &TaskbarLyricsOverlay::command);
        // The unknown command and the null argument go out before the valid one. Had either
        // produced a signal, it would come first in the spy and the check on entry 0 would fail.
        host.sendCommand(QCborMap{{QStringLiteral("command"), QStringLiteral("bogus")}});
        host.sendCommand(QCborValue());
        host.sendCommand(QCborMap{{QStringLiteral("command"), QStringLiteral("next")}});
        QTRY_COMPARE(commands.size(), 1);
        QCOMPARE(commands.at(0).at(0).value<TaskbarLyricsCommand>(), TaskbarLyricsCommand::next);
        overlay.dispose();
        // dispose() sends a last message, which the host receives later, hence the polling.
        // Checking for a non-empty list first keeps last() from being called on an empty one.
        QTRY_VERIFY(!host.calls.isEmpty() && host.calls.last().method == QLatin1String("dispose"));
    }
};

MORAVINE_TEST_MAIN(TaskbarLyricsControllerTest)

#include "tst_taskbar_lyrics_controller.moc"
