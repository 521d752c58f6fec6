// The audiobook player's watchdogs on a hand-driven clock: when each one
// reports, when a newer operation, a position report or the listener's
// intent keeps it quiet.

#include "features/audiobooks/application/audiobook_playback_watchdogs.h"

#include "support/manual_player_clock.h"
#include "support/test_env.h"

#include <QtTest>

using namespace moravine;
using namespace std::chrono_literals;
using Check = AudiobookPlaybackWatchdogs::PositionCheck;

// The data rows carry this enum as a QVariant, so addColumn and QFETCH with Check do not compile
// or work unless it is declared here, at global scope and ahead of the test class.
Q_DECLARE_METATYPE(AudiobookPlaybackWatchdogs::PositionCheck)

class AudiobookPlaybackWatchdogsTest : public QObject {
    Q_OBJECT

    // What the player would answer, and what the watchdogs told it.
    quint64 _generation = 1;
    // Tests raise this after arming to play the part of a newer operation. _generation stays at 1
    // throughout, so each "newer operation" case is told apart by the token alone.
    quint64 _token = 1;
    bool _playing = true;
    // The hooks read these members at the moment they are called, so a test can arm a watchdog,
    // change a value and then advance the clock to let the watchdog find the new value.
    qint64 _actualMs = 0;
    qint64 _reachedMs = 0;
    bool _mayEnd = true;
    // One entry per callback, in order of arrival. Tests compare the whole list, which also
    // catches a second report or one from the wrong watchdog.
    QStringList _reports;

    // Time moves only through advance(). The test keeps its own reference, so the clock outlives
    // _dogs and can still be advanced after the watchdogs are gone.
    std::shared_ptr<test::ManualPlayerClock> _clock;
    std::shared_ptr<AudiobookPlaybackWatchdogs> _dogs;

private slots:
    // QtTest calls this before each data row as well as before each plain test. A new clock and
    // new watchdogs mean that no timer armed by one row can fire in the next.
    void init() {
        _generation = 1;
        _token = 1;
        _playing = true;
        _actualMs = 0;
        _reachedMs = 0;
        _mayEnd = true;
        _reports.clear();
        _clock = std::make_shared<test::ManualPlayerClock>();
        AudiobookPlaybackWatchdogs::Hooks h;
        h.isCurrent = [this](quint64 g, quint64 t) { return g == _generation && t == _token; };
        h.isCurrentToken = [this](quint64 t) { return t == _token; };
        h.isPlaying = [this] { return _playing; };
        h.actualPositionMs = [this] { return _actualMs; };
        h.reachedMs = [this] { return _reachedMs; };
        h.mayHaveEnded = [this] { return _mayEnd; };
        h.positionTimedOut = [this] { _reports << "position timeout"; };
        h.startStalled = [this] { _reports << "start stalled"; };
        h.pauseLeaked = [this] { _reports << "pause leaked"; };
        h.endOfMedia = [this] { _reports << "end of media"; };
        h.errorConfirmed = [this](QString message) { _reports << "error " + message; };
        _dogs = AudiobookPlaybackWatchdogs::create(_clock, std::move(h));
    }

    // All rows guard the target 300000 under token 1. A report 1000 ms early confirms even when
    // paused. While playing, 14000 ms past the target still confirms and 16000 ms does not; when
    // paused, 12000 ms past is already stale.
    void positionReportsWhileASeekWaits_data() {
        QTest::addColumn<bool>("expectsPlaying");
        QTest::addColumn<qint64>("report");
        QTest::addColumn<quint64>("token");
        QTest::addColumn<Check>("check");
        QTest::newRow("near the target") << true << qint64(300900) << quint64(1) << Check::confirmed;
        QTest::newRow("just before the target") << false << qint64(299000) << quint64(1) << Check::confirmed;
        QTest::newRow("playing on from the target") << true << qint64(314000) << quint64(1) << Check::confirmed;
        QTest::newRow("paused: beyond the target") << false << qint64(312000) << quint64(1) << Check::stale;
        QTest::newRow("too far beyond") << true << qint64(316000) << quint64(1) << Check::stale;
        QTest::newRow("the old place") << true << qint64(10000) << quint64(1) << Check::stale;
        QTest::newRow("under a newer operation") << true << qint64(300000) << quint64(2) << Check::stale;
    }
    void positionReportsWhileASeekWaits() {
        QFETCH(bool, expectsPlaying);
        QFETCH(qint64, report);
        QFETCH(quint64, token);
        QFETCH(Check, check);
        // With no guard set, any position is free to be taken. The same report is judged
        // differently only after guardPosition.
        QCOMPARE(_dogs->checkPosition(report, 1), Check::free);
        _dogs->guardPosition(300000, 1, expectsPlaying);
        // The token changes after the guard was set, so in the last row the guard belongs to
        // operation 1 while the report arrives under operation 2.
        _token = token;
        QCOMPARE(_dogs->checkPosition(report, token), check);
        // A stale report leaves the guard in place, waiting for a better one; only a confirmed
        // report removes it.
        QCOMPARE(_dogs->waitsForPosition(), check != Check::confirmed);
        // Once confirmed the guard is gone: it never times out.
        _clock->advance(7s);
        // Seven seconds is past the guard's deadline. A stale report under token 1 therefore gives
        // one timeout, while under token 2 the guard is still waiting but stays silent.
        QCOMPARE(_reports, check == Check::confirmed || token != 1 ? QStringList() : QStringList{"position timeout"});
    }

    void anUnconfirmedSeekTimesOutOnlyForItsOperation_data() {
        QTest::addColumn<bool>("newerOperation");
        QTest::newRow("still current") << false;
        QTest::newRow("a newer operation") << true;
    }
    void anUnconfirmedSeekTimesOutOnlyForItsOperation() {
        QFETCH(bool, newerOperation);
        _dogs->guardPosition(5000, 1, true);
        _clock->advance(5900ms);
        QVERIFY(_reports.isEmpty());
        // The operation is replaced while the timer is already running. The deadline falls between
        // 5900 and 6100 ms, and what counts is the token at that time, not the one at arming.
        if (newerOperation) _token = 2;
        _clock->advance(200ms);
        QCOMPARE(_reports, newerOperation ? QStringList() : QStringList{"position timeout"});
    }

    // The start is armed at 10000. Reaching 10500 still counts as standing still and 10600 counts
    // as moving, so progress of 500 ms is not enough to clear the stall.
    void aStartThatDoesNotMoveStalls_data() {
        QTest::addColumn<qint64>("movedTo");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<quint64>("token");
        QTest::addColumn<bool>("stalled");
        QTest::newRow("stood still") << qint64(10000) << true << quint64(1) << true;
        QTest::newRow("moved by half a second") << qint64(10500) << true << quint64(1) << true;
        QTest::newRow("moved on") << qint64(10600) << true << quint64(1) << false;
        QTest::newRow("paused meanwhile") << qint64(10000) << false << quint64(1) << false;
        QTest::newRow("a newer operation") << qint64(10000) << true << quint64(2) << false;
    }
    void aStartThatDoesNotMoveStalls() {
        QFETCH(qint64, movedTo);
        QFETCH(bool, playing);
        QFETCH(quint64, token);
        QFETCH(bool, stalled);
        _actualMs = 10000;
        _dogs->armStart(1, 10000, 1);
        _clock->advance(9900ms);
        QVERIFY(_reports.isEmpty());
        // The state is changed only 100 ms before the deadline, so the verdict must come from what
        // the hooks answer at 10 s, not from what they said at arming.
        _actualMs = movedTo;
        _playing = playing;
        _token = token;
        _clock->advance(100ms);
        QCOMPARE(_reports, stalled ? QStringList{"start stalled"} : QStringList());
    }

    // The pause is confirmed at 20000 with a tolerance of 700 ms: 20700 passes, 20701 is a leak.
    // Playing again silences the check even after 5000 ms of movement.
    void aPauseTheEngineIgnoredIsNoticed_data() {
        QTest::addColumn<qint64>("movedTo");
        QTest::addColumn<bool>("playingAgain");
        QTest::addColumn<bool>("leaked");
        QTest::newRow("kept moving") << qint64(20701) << false << true;
        QTest::newRow("moved a little") << qint64(20700) << false << false;
        QTest::newRow("played again") << qint64(25000) << true << false;
    }
    void aPauseTheEngineIgnoredIsNoticed() {
        QFETCH(qint64, movedTo);
        QFETCH(bool, playingAgain);
        QFETCH(bool, leaked);
        _playing = false;
        _actualMs = 20000;
        _dogs->armPauseConfirmation(1, 1, 20000);
        _actualMs = movedTo;
        _playing = playingAgain;
        // Quiet at 1300 ms and decided by 1400 ms. The gap gives the engine time to settle before
        // movement is held against it.
        _clock->advance(1300ms);
        QVERIFY(_reports.isEmpty());
        _clock->advance(100ms);
        QCOMPARE(_reports, leaked ? QStringList{"pause leaked"} : QStringList());
    }

    // Growth of up to 250 ms in the reached position still counts as the end; 251 ms means that
    // playback goes on.
    void theEndOfMediaIsTakenWhenNothingMoves_data() {
        QTest::addColumn<bool>("mayEndAtArming");
        QTest::addColumn<qint64>("grewBy");
        QTest::addColumn<bool>("ended");
        QTest::newRow("stood still") << true << qint64(0) << true;
        QTest::newRow("crept on") << true << qint64(250) << true;
        QTest::newRow("moved on") << true << qint64(251) << false;
        QTest::newRow("not stopped by itself") << false << qint64(0) << false;
    }
    void theEndOfMediaIsTakenWhenNothingMoves() {
        QFETCH(bool, mayEndAtArming);
        QFETCH(qint64, grewBy);
        QFETCH(bool, ended);
        _reachedMs = 59000;
        _mayEnd = mayEndAtArming;
        _dogs->armEndOfMedia(1, 1);
        // Set to true again after arming, so the row "not stopped by itself" can be silent only
        // because the answer at arming was no.
        _mayEnd = true;
        _reachedMs += grewBy;
        _clock->advance(600ms);
        QVERIFY(_reports.isEmpty());
        _clock->advance(100ms);
        QCOMPARE(_reports, ended ? QStringList{"end of media"} : QStringList());
        // Cancelled, it never reports.
        _reports.clear();
        // Armed in a state that would report, since _mayEnd is true and nothing moves any more.
        // One second is longer than the 700 ms wait, so the silence is due to the cancel.
        _dogs->armEndOfMedia(1, 1);
        _dogs->cancelEndOfMedia();
        _clock->advance(1s);
        QVERIFY(_reports.isEmpty());
    }

    // An error raised while busy is held back for longer, 10000 ms against 1500 ms when idle,
    // which gives a load in progress the chance to recover.
    void engineErrorsAreConfirmedUnlessHealed_data() {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("reportAfter");
        QTest::addColumn<bool>("newerOperation");
        QTest::addColumn<int>("confirmAtMs");  // -1: never
        QTest::newRow("idle") << false << false << false << 1500;
        QTest::newRow("while loading") << true << false << false << 10000;
        QTest::newRow("healed by a report") << false << true << false << -1;
        QTest::newRow("a newer operation") << false << false << true << -1;
    }
    void engineErrorsAreConfirmedUnlessHealed() {
        QFETCH(bool, busy);
        QFETCH(bool, reportAfter);
        QFETCH(bool, newerOperation);
        QFETCH(int, confirmAtMs);
        _dogs->positionReported();  // a report before the error heals nothing
        _dogs->reportError("decoder failed", 1, 1, busy);
        if (reportAfter) _dogs->positionReported();
        if (newerOperation) _token = 2;
        if (confirmAtMs > 0) {
            // Checks the time just before confirmation: 1400 ms for the idle row, 9900 ms while
            // loading.
            _clock->advance(std::chrono::milliseconds(confirmAtMs - 100));
            QVERIFY(_reports.isEmpty());
        }
        // Long enough to pass either deadline. The single expected entry also shows that an error
        // is confirmed once and not repeated.
        _clock->advance(11s);
        QCOMPARE(_reports, confirmAtMs > 0 ? QStringList{"error decoder failed"} : QStringList());
    }

    void cancellingAllSilencesEveryWatchdog() {
        // Each watchdog is armed so that it would report if left alone: the seek is unconfirmed,
        // the start stands at 30000, and the end and the error are not contradicted.
        _actualMs = 30000;
        _dogs->guardPosition(1000, 1, true);
        _dogs->armStart(1, 30000, 1);
        _dogs->armEndOfMedia(1, 1);
        _dogs->reportError("x", 1, 1, false);
        _dogs->cancelAll();
        _playing = false;
        // Armed after cancelAll, with the position 30000 ms away from the pause at 0, which would
        // be a leak. Only the destruction of the watchdogs can keep this one quiet.
        _dogs->armPauseConfirmation(1, 1, 0);
        _dogs.reset();  // gone with timers pending
        _clock->advance(20s);
        QVERIFY2(_reports.isEmpty(), qPrintable(_reports.join(',')));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in this .cpp;
// QtTest finds the private slots through that meta-object code.
MORAVINE_TEST_CORE_MAIN(AudiobookPlaybackWatchdogsTest)
#include "tst_audiobook_playback_watchdogs.moc"
