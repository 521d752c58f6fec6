// The music player controller's handling of engine events, errors and seeks,
// played as exact event sequences on a scripted engine with a hand-driven
// clock: backend pauses (confirmation and suppression windows), completion
// and the automatic advance per mode with its watchdog and skips, the
// start-up stall guard, the position rule, reconnecting after network
// errors, skipping unplayable tracks, reloading the remote source and
// server-side seeks.

#include "core/diagnostics/diag_log.h"
#include "l10n/app_localizations.h"
#include "features/offline/application/offline_playback_services.h"
#include "features/player/application/listening_playback_tracker.h"
#include "features/player/application/player_controller.h"
#include "features/player/data/playback_resume_repository.h"
#include "support/await_task.h"
#include "support/manual_player_clock.h"
#include "support/player_recorders.h"
#include "support/scripted_audio_backend.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

// QVariant can hold these enums only once they are declared as metatypes, and QTest::addColumn and
// QFETCH need that for the mode and status columns. The macro has to stand at global scope and
// ahead of its first use in a data function.
Q_DECLARE_METATYPE(PlaybackMode)
Q_DECLARE_METATYPE(PlaybackStatus)

namespace {

// Every track plays from a local file.
class LocalFiles : public OfflinePlaybackSourceResolver {
public:
    // Answers for whatever id it is given and never with nullopt, so a test that installs it
    // leaves no track to the remote stream. The file name ends in .flac whatever the track's own
    // extension says: t0 with extension strm still becomes /music/t0.flac.
    QCoro::Task<std::optional<QUrl>> resolve(QString trackId) override {
        co_return QUrl::fromLocalFile(QStringLiteral("/music/") + trackId + QStringLiteral(".flac"));
    }
};

// The index goes into both id and title, so the checks can name a track as "t1" or "Song 0". The
// default of 200 s is what the positions in the tests are worked out from: 300 ms before the end
// is 199700 ms. A duration of 0 stands for a track of unknown length.
Track makeTrack(int index, int durationSeconds = 200, const QString &extension = QStringLiteral("flac")) {
    return Track::fromJson(QJsonObject{{"id", QStringLiteral("t%1").arg(index)},
                                       {"title", QStringLiteral("Song %1").arg(index)},
                                       {"duration", durationSeconds},
                                       {"extension", extension},
                                       {"size_bytes", 4000000}});
}

// The number in the id equals the position in the queue, so currentIndex 1 and track t1 mean the
// same thing in the checks.
QList<Track> makeTracks(int count) {
    QList<Track> tracks;
    for (int i = 0; i < count; ++i) tracks << makeTrack(i);
    return tracks;
}

// Gives an empty string both for a missing key and for an empty value. Checks that a key is absent
// therefore use hasQueryItem instead.
QString query(const QUrl &uri, const QString &key) { return QUrlQuery(uri).queryItemValue(key); }

}  // namespace

// Fixture for all the cases. init() builds fresh recorders before a case, the case may then fill
// _deps, _transcoding and the answers, and start() or make() creates the controller from them.
// From there a case drives two separate kinds of time: _clock->advance() moves the controller's
// timers, while the QTRY macros and qWait run the real event loop so that pending tasks can go on.
// Signals emitted on _backend play the engine's part.
class PlayerEventsTest : public QObject {
    Q_OBJECT

    std::shared_ptr<ScriptedAudioBackend> _backend;
    // Stands still unless a case advances it, so a limit can be checked from both sides, such as
    // nothing after 11900 ms and a reopen after 100 ms more.
    std::shared_ptr<ManualPlayerClock> _clock;
    std::shared_ptr<RecordingTracker> _tracker;
    std::shared_ptr<RecordingResumeRepository> _resume;
    // Hooks a case wants in place must be set here before the first start() or make(), because the
    // controller receives a copy. The fields that make() fills in itself override whatever is set
    // here.
    PlayerControllerDependencies _deps;
    std::shared_ptr<PlayerController> _player;
    // Read through a hook at the moment the controller asks, so a case can change it while a track
    // plays and have the next source built from the new value.
    PlaybackTranscodingSettings _transcoding;
    bool _offline = false;
    QList<QUrl> _probed;
    // Stands in for the server's answer about where a reopened stream really starts, in
    // milliseconds. Left null, the probe answers nullopt.
    std::function<std::optional<qint64>(QUrl)> _probeAnswer;
    QStringList _reported;

    // Completes a copy of _deps with the recorders and hands it to a new controller. The copy
    // keeps _deps usable after the move at the end. The plain value hooks capture `this`, so they
    // see later changes to the fixture's fields; the fixture therefore has to outlive the
    // controller, which cleanup() ensures.
    std::shared_ptr<PlayerController> make() {
        PlayerControllerDependencies d = _deps;
        d.clock = _clock;
        // The hook holds its own shared pointer, not `this`, so the controller keeps the recorder
        // it was built with even after init() has put a new one into the fixture. The resume
        // repository is handled the same way.
        auto tracker = _tracker;
        d.listeningTracker = [tracker]() -> std::shared_ptr<ListeningPlaybackTracker> { return tracker; };
        auto resume = _resume;
        d.resumeRepository = [resume]() -> std::shared_ptr<PlaybackResumeRepository> { return resume; };
        d.readServerBaseUrl = []() { return QStringLiteral("http://127.0.0.1:28080"); };
        d.readTranscodingSettings = [this]() { return _transcoding; };
        d.readOfflineAuthenticated = [this]() { return _offline; };
        // Notes the address before answering, so _probed also counts probes that got no answer.
        // The body never suspends, and the result is ready as soon as the hook returns.
        d.probeStreamOrigin = [this](QUrl uri) -> QCoro::Task<std::optional<qint64>> {
            _probed << uri;
            co_return _probeAnswer ? _probeAnswer(uri) : std::nullopt;
        };
        d.reportPlaybackFailure = [this](Track track, QString message) -> QCoro::Task<void> {
            // Kept as "id:message" with the message as the controller passed it, which lets a case
            // compare the track and the raw engine text in one string, such as "t0:Playback
            // failed: ...".
            _reported << track.id + QLatin1Char(':') + message;
            co_return;
        };
        _player = std::make_shared<PlayerController>(_backend, std::move(d));
        return _player;
    }

    // Starts `tracks` at `index` in `mode` and waits until it plays.
    void start(const QList<Track> &tracks, int index, PlaybackMode mode = PlaybackMode::repeatAll) {
        // A case that called make() itself keeps that controller; building another here would drop
        // what it had set up. The mode is set before the queue so that it already holds when the
        // first track opens.
        if (!_player) make();
        _player->setPlaybackMode(mode);
        awaitTask(_player->setQueue(tracks, index));
        // setQueue finishing is not taken as proof of playback: the status is polled while the
        // event loop runs.
        QTRY_COMPARE(_player->state().status, PlaybackStatus::playing);
        QCOMPARE(_player->state().currentIndex, index);
    }

    const PlaybackState &state() const { return _player->state(); }
    // Counts the sources handed to the engine since init(), the first one included. After start()
    // it is 1, so 2 means one reopen or one track change, while a seek inside the open source
    // leaves it alone.
    int opens() const { return int(_backend->opened.size()); }

    // Plays the engine reporting the track at `position`.
    void at(std::chrono::milliseconds position) {
        // The duration goes first because a position is only shown against a known duration, as
        // positionRules checks. It repeats the state's own value and so changes nothing else. The
        // position is engine time: in a stream reopened by a server-side seek it counts from the
        // stream's start, not the track's.
        emit _backend->durationChanged(state().duration);
        emit _backend->positionChanged(position);
    }

private slots:
    void initTestCase() {
        // Its messages are checked in the Chinese catalogue.
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        // Registers the types at run time as well, which lets them travel as signal arguments and
        // be looked up by the meta-object system.
        qRegisterMetaType<PlaybackMode>();
        qRegisterMetaType<PlaybackStatus>();
    }

    // QtTest calls this before every test function and again before every data row, so rows share
    // no queue, clock or recorded call. Clearing _deps matters as much as the recorders: a hook
    // left over from another case would change which source is opened.
    void init() {
        _backend = std::make_shared<ScriptedAudioBackend>();
        _clock = std::make_shared<ManualPlayerClock>();
        _tracker = std::make_shared<RecordingTracker>();
        _resume = std::make_shared<RecordingResumeRepository>();
        _deps = {};
        _transcoding = {};
        _offline = false;
        _probed.clear();
        _probeAnswer = nullptr;
        _reported.clear();
        _player.reset();
    }

    // Runs after failed cases too, hence the null check. Disposing first ends waits and timers
    // while the recorders still exist. A case may have disposed the controller already, so
    // dispose() has to bear a second call.
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
    }

    // ---- backend pauses ----

    void backendPauseIsConfirmedIgnoredOrEndsTheTrack_data() {
        // afterOpenMs is the time between the track's opening and the engine's pause, beforeEndMs
        // how much of the track is left then, and playingAgain whether the engine takes the pause
        // back before it is confirmed.
        QTest::addColumn<int>("afterOpenMs");
        QTest::addColumn<int>("beforeEndMs");
        QTest::addColumn<bool>("playingAgain");
        QTest::addColumn<PlaybackStatus>("status");
        QTest::addColumn<int>("index");
        QTest::newRow("mid-track, after the window") << 700 << 100000 << false << PlaybackStatus::paused << 1;
        // Together with the next row this brackets the limit for taking a pause as the track's
        // end: 198000 of 200000 ms is still a pause, 199200 ms is the end.
        QTest::newRow("2 s before the end") << 700 << 2000 << false << PlaybackStatus::paused << 1;
        QTest::newRow("0.8 s before the end: the next track") << 700 << 800 << false << PlaybackStatus::playing << 2;
        // Differs from the first row only in the 500 ms, so it is the window after opening, not
        // the position, that makes the controller ignore the pause.
        QTest::newRow("inside the 600 ms window") << 500 << 100000 << false << PlaybackStatus::playing << 1;
        QTest::newRow("playing again within 250 ms") << 700 << 100000 << true << PlaybackStatus::playing << 1;
    }

    void backendPauseIsConfirmedIgnoredOrEndsTheTrack() {
        QFETCH(int, afterOpenMs);
        QFETCH(int, beforeEndMs);
        QFETCH(bool, playingAgain);
        QFETCH(PlaybackStatus, status);
        QFETCH(int, index);
        start(makeTracks(4), 0);
        // A different track opened to play: its window starts with this open.
        awaitTask(_player->next());
        QTRY_COMPARE(state().status, PlaybackStatus::playing);
        QCOMPARE(state().currentIndex, 1);
        emit _backend->playingChanged(true);
        at(state().duration - std::chrono::milliseconds(beforeEndMs));
        // The clock has not moved since next() opened the track, so this advance alone sets the
        // age of the opening when the pause arrives.
        _clock->advance(std::chrono::milliseconds(afterOpenMs));
        emit _backend->playingChanged(false);
        QCOMPARE(state().status, PlaybackStatus::playing);  // never at once
        // 100 ms here and 150 ms below add up to the 250 ms after which a pause is confirmed. The
        // engine's change of mind falls between them, while the confirmation is still pending.
        _clock->advance(100ms);
        if (playingAgain) emit _backend->playingChanged(true);
        _clock->advance(150ms);
        // The index is polled before the status because the status reads playing both before and
        // after an advance; on its own it could match the old track. Rows that stay on track 1
        // pass here at once.
        QTRY_COMPARE(state().currentIndex, index);
        QTRY_COMPARE(state().status, status);
        if (status == PlaybackStatus::paused) QCOMPARE(_tracker->calls.last(), QStringLiteral("paused"));
    }

    // ---- completion and the automatic advance ----

    void completionCountsOncePerOpen() {
        // Index 1 is the last of two tracks and sequential mode does not wrap, so completion has
        // nowhere to advance to and the state stays completed.
        start(makeTracks(2), 1, PlaybackMode::sequential);
        at(state().duration - 300ms);
        const int pendingBefore = _clock->pendingTimers();
        emit _backend->completedChanged(true);
        QCOMPARE(state().status, PlaybackStatus::completed);
        // The last report was 199700 ms; completion moves the shown position to the full 200000 ms
        // instead of leaving it just short.
        QCOMPARE(state().position, state().duration);
        QCOMPARE(_tracker->calls.count(QStringLiteral("completed")), 1);
        QCOMPARE(_clock->pendingTimers(), pendingBefore);  // no watchdog at the end of the queue
        // The engine reports playing again without a new open: a second
        // completed event of the same open changes nothing.
        emit _backend->playingChanged(true);
        QCOMPARE(state().status, PlaybackStatus::playing);
        emit _backend->completedChanged(false);
        emit _backend->completedChanged(true);
        QCOMPARE(state().status, PlaybackStatus::playing);
        QCOMPARE(_tracker->calls.count(QStringLiteral("completed")), 1);
        // Still the single open from start(): neither the completion nor the repeated event
        // touched the source.
        QCOMPARE(opens(), 1);
    }

    void automaticAdvanceFollowsTheMode_data() {
        QTest::addColumn<PlaybackMode>("mode");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("expectedIndex");
        // True where the same track plays again from its open source, false where another track
        // has to be opened.
        QTest::addColumn<bool>("restarted");
        QTest::newRow("repeatOne restarts") << PlaybackMode::repeatOne << 3 << 1 << 1 << true;
        QTest::newRow("repeatAll, one track, restarts") << PlaybackMode::repeatAll << 1 << 0 << 0 << true;
        QTest::newRow("shuffle, one track, restarts") << PlaybackMode::shuffle << 1 << 0 << 0 << true;
        QTest::newRow("repeatAll wraps") << PlaybackMode::repeatAll << 3 << 2 << 0 << false;
        QTest::newRow("sequential goes on") << PlaybackMode::sequential << 3 << 1 << 2 << false;
    }

    void automaticAdvanceFollowsTheMode() {
        QFETCH(PlaybackMode, mode);
        QFETCH(int, length);
        QFETCH(int, index);
        QFETCH(int, expectedIndex);
        QFETCH(bool, restarted);
        start(makeTracks(length), index, mode);
        at(state().duration - 300ms);
        // Remembers where the command log stood, so that mid() below yields only what the
        // completion caused and not the commands of the first start.
        const int commandsBefore = int(_backend->commands.size());
        emit _backend->completedChanged(true);
        QTRY_COMPARE(state().status, PlaybackStatus::playing);
        QCOMPARE(state().currentIndex, expectedIndex);
        QCOMPARE(state().position, 0ms);
        const QStringList after = _backend->commands.mid(commandsBefore);
        if (restarted) {
            // The whole list is compared: the seek must come before play, and nothing may be
            // opened, for a direct source that merely starts over.
            QCOMPARE(after, QStringList({"seek:0", "play"}));
        } else {
            QVERIFY2(after.contains(QStringLiteral("open:play")), qPrintable(after.join(',')));
        }
        // A watchdog left armed here would fire later, in the middle of the new track.
        QCOMPARE(_clock->pendingTimers(), 0);  // the watchdog is disarmed
    }

    // Next pressed in the last moment of a track, as the track ends: one
    // advance (the press is merged with the automatic one); a press after
    // that moment moves on again.
    void pressAtTheEndAdvancesOnce() {
        start(makeTracks(4), 0, PlaybackMode::sequential);
        at(state().duration - 100ms);
        emit _backend->completedChanged(true);
        // Called right after the signal with no event loop turn in between and the clock standing
        // still, so the press falls into the same moment as the automatic advance. Index 1 below
        // shows the merge; two separate advances would end at 2.
        auto press = _player->next();
        awaitTask(std::move(press));
        QTRY_COMPARE(state().status, PlaybackStatus::playing);
        QCOMPARE(state().currentIndex, 1);
        QCOMPARE(state().currentTrack->id, QStringLiteral("t1"));
        QCOMPARE(opens(), 2);

        // Taken from the controller's own constant, so the case still lands just past the window
        // if its length is changed.
        _clock->advance(PlayerController::automaticAdvancePressWindow + 100ms);
        awaitTask(_player->next());
        QTRY_COMPARE(state().status, PlaybackStatus::playing);
        QCOMPARE(state().currentIndex, 2);
        QCOMPARE(opens(), 3);
    }

    void watchdogSettlesAStuckAdvance() {
        // Shared by value with the hook because the controller and _deps keep the hook until after
        // this function has returned; a reference to a local would dangle by then.
        const auto hang = std::make_shared<bool>(false);
        Completer<void> never;
        // Answers with an empty list until *hang is set, so the set-up completes while t1 stays
        // unknown. Afterwards it waits on a future that nothing here completes, which leaves the
        // advance stuck in loading.
        _deps.loadTracksByIds = [hang, never](QStringList) -> QCoro::Task<QList<Track>> {
            if (*hang) {
                auto wait = never.future();
                co_await wait;
            }
            co_return QList<Track>{};
        };
        make();
        // Only the first track is known: the next one has to be loaded.
        const Track first = makeTrack(0);
        _player->setPlaybackMode(PlaybackMode::sequential);
        awaitTask(_player->setQueueTrackIds({"t0", "t1"}, "t0", {first}));
        QTRY_COMPARE(state().status, PlaybackStatus::playing);
        *hang = true;
        // The hang is switched on only once t0 plays; earlier, it could have blocked
        // setQueueTrackIds itself.
        at(state().duration - 300ms);
        emit _backend->completedChanged(true);
        QCOMPARE(state().status, PlaybackStatus::loading);
        // 7900 ms is still within the watchdog's time and the 200 ms below carry it to 8100 ms, so
        // the limit is fixed to lie between the two.
        _clock->advance(7900ms);
        QCOMPARE(state().status, PlaybackStatus::loading);
        _clock->advance(200ms);
        QCOMPARE(state().status, PlaybackStatus::completed);
        QCOMPARE(state().position, state().duration);
        // Giving up falls back to the finished track: still t0, shown as completed at its end, not
        // the t1 that never loaded.
        QCOMPARE(state().currentIndex, 0);
    }

    void failedSuccessorsAreSkippedAtMostThreeTimes() {
        start(makeTracks(7), 0, PlaybackMode::sequential);
        // Set after start(), so the first track opens normally and only the later opens fail. With
        // the successor t1 and the skips t2, t3 and t4 that makes 1 + 4 = 5 opens, ending at index
        // 4. Seven tracks leave t5 and t6 untried, so it is the limit that stops the skipping and
        // not the end of the queue.
        _backend->failing << QStringLiteral("open");
        at(state().duration - 300ms);
        emit _backend->completedChanged(true);
        // The successor and three skips, then the advance gives up.
        QTRY_COMPARE(opens(), 5);
        QTRY_COMPARE(state().currentIndex, 4);
        QCOMPARE(state().status, PlaybackStatus::error);
        // A count that is right now could still grow. The real wait lets pending work run, so a
        // sixth open would show up in the check below.
        QTest::qWait(50);
        QCOMPARE(opens(), 5);
    }

    // ---- the start-up stall guard ----

    void startupStallReconnectsAtMostTwice() {
        start(makeTracks(2), 0);
        emit _backend->bufferingChanged(true);
        // 11900 ms passes without effect and the next 100 ms complete the 12 s at which the stall
        // counts. The first reconnect then needs no further advance of the clock.
        _clock->advance(11900ms);
        QCOMPARE(opens(), 1);
        _clock->advance(100ms);
        QTRY_COMPARE(opens(), 2);
        QCOMPARE(_player->recoveryAttempts(), 1);
        QTRY_COMPARE(state().status, PlaybackStatus::playing);

        // The reopened stream stalls too: attempt 2, after its 2 s wait.
        emit _backend->bufferingChanged(true);
        _clock->advance(12000ms);
        // The attempt is counted when the stall is recognised, before its 2 s wait is over;
        // meanwhile the state shows loading and no source has been opened. The case reports no
        // position anywhere, because progress would set the count back to 0.
        QCOMPARE(_player->recoveryAttempts(), 2);
        QCOMPARE(state().status, PlaybackStatus::loading);
        _clock->advance(2000ms);
        QTRY_COMPARE(opens(), 3);
        QTRY_COMPARE(state().status, PlaybackStatus::playing);

        // A third stall is only logged.
        emit _backend->bufferingChanged(true);
        // 15 s is well past the 12 s limit, so the unchanged number of opens is due to the spent
        // attempts and not to a stall that was not yet recognised.
        _clock->advance(15000ms);
        QTest::qWait(50);
        QCOMPARE(opens(), 3);
    }

    void stallEndsWhenTheStreamMoves() {
        start(makeTracks(2), 0);
        emit _backend->bufferingChanged(true);
        _clock->advance(5000ms);
        emit _backend->bufferingChanged(false);
        // Had the guard gone on counting from the first buffering report, 5 s + 20 s would be far
        // beyond 12 s and would reopen the stream.
        _clock->advance(20000ms);
        QTest::qWait(50);
        QCOMPARE(opens(), 1);
        QCOMPARE(_player->recoveryAttempts(), 0);
    }

    // ---- the position rule ----

    void pendingSeekTargetFiltersPositions_data() {
        // The target is 90 s throughout. Up to 10 s past it is taken as the new stream having
        // started, 16 s past it is not, and 60 s before it is the old stream still talking.
        QTest::addColumn<int>("positionMs");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("old stream at 30 s") << 30000 << false;
        QTest::newRow("90.5 s") << 90500 << true;
        QTest::newRow("100 s, past the target") << 100000 << true;
        QTest::newRow("106 s") << 106000 << false;
    }

    void pendingSeekTargetFiltersPositions() {
        QFETCH(int, positionMs);
        QFETCH(bool, accepted);
        // Transcoding makes this a server-side seek, which waits before it reopens. That wait is
        // the span in which the target is pending and positions are filtered.
        _transcoding.enabled = true;
        start(makeTracks(2), 0);
        emit _backend->playingChanged(true);
        auto seek = _player->seek(90s);  // waits for its 150 ms; the clock stands still
        QCOMPARE(state().position, 90s);
        QCOMPARE(_player->pendingSeekTarget(), std::optional<std::chrono::milliseconds>(90s));
        emit _backend->positionChanged(std::chrono::milliseconds(positionMs));
        QCOMPARE(state().position, accepted ? std::chrono::milliseconds(positionMs) : 90000ms);
        // An accepted position also settles the seek's target, so later reports are no longer
        // measured against it; a rejected one leaves it in place.
        QCOMPARE(_player->pendingSeekTarget().has_value(), !accepted);
        // The seek is still waiting on a clock that nobody will advance. Disposing ends that wait;
        // awaiting the task first would never return.
        _player->dispose();
        awaitTask(std::move(seek));
    }

    void positionRules() {
        // The second track has a duration of 0, for the check further down that a position needs a
        // duration.
        start({makeTrack(0), makeTrack(1, 0)}, 0);
        at(42s);
        awaitTask(_player->pause());
        QCOMPARE(state().status, PlaybackStatus::paused);
        emit _backend->positionChanged(0ms);
        QCOMPARE(state().position, 42s);  // a paused track keeps its position

        // Without a duration nothing but zero can be shown.
        awaitTask(_player->next());
        QTRY_COMPARE(state().status, PlaybackStatus::playing);
        QCOMPARE(state().duration, 0ms);
        // Sent without at(), so that no duration report accompanies it: 12 s against a duration of
        // 0 is shown as 0.
        emit _backend->positionChanged(12s);
        QCOMPARE(state().position, 0ms);
    }

    void resumeSnapshotOncePerFiveSeconds() {
        start(makeTracks(2), 0);
        // The save made at the start arrives on its own time. Counting before it is in would add
        // it to the three expected below.
        QTRY_VERIFY(!_resume->saved.isEmpty());
        const int before = int(_resume->saved.size());
        // One report per second up to 16 s crosses the marks at 5, 10 and 15 s, hence three saves.
        // The clock does not move, so the spacing comes from the reported positions and not from
        // elapsed time.
        for (int second = 1; second <= 16; ++second) emit _backend->positionChanged(std::chrono::seconds(second));
        // The save at the start covers the first five seconds.
        QTRY_COMPARE(int(_resume->saved.size()), before + 3);
        QList<std::chrono::milliseconds> positions;
        for (int i = before; i < _resume->saved.size(); ++i) positions << _resume->saved[i].position;
        QCOMPARE(positions, QList<std::chrono::milliseconds>({5s, 10s, 15s}));
    }

    // A track change saves (and so uploads) the resume point once: the save
    // at the new track's start, not again at the engine's first reports.
    void oneResumeSaveAtATrackChange_data() {
        // Both ways of leaving a track must give the same single save, although one goes through
        // next() and the other through the automatic advance.
        QTest::addColumn<bool>("ended");
        QTest::newRow("next pressed") << false;
        QTest::newRow("track ended") << true;
    }
    void oneResumeSaveAtATrackChange() {
        QFETCH(bool, ended);
        start(makeTracks(3), 0, PlaybackMode::sequential);
        at(32s);
        QTRY_VERIFY(!_resume->saved.isEmpty());
        const int before = int(_resume->saved.size());
        if (ended) {
            at(state().duration - 300ms);
            emit _backend->completedChanged(true);
        } else {
            awaitTask(_player->next());
        }
        QTRY_COMPARE(state().currentIndex, 1);
        QTRY_COMPARE(state().status, PlaybackStatus::playing);
        // These two reports and the positions that follow imitate an engine settling into the new
        // source. They are the events that must not cause a second save.
        emit _backend->completedChanged(false);
        emit _backend->playingChanged(true);
        // Twenty reports from 0 to 4750 ms: all belong to the new track's first five seconds,
        // which the save at 0 already covers.
        for (int ms = 0; ms < 5000; ms += 250) emit _backend->positionChanged(std::chrono::milliseconds(ms));
        QTRY_VERIFY(_resume->saved.size() > before);
        QTest::qWait(50);
        QStringList saves;
        for (int i = before; i < _resume->saved.size(); ++i)
            saves << _resume->saved[i].trackId + QLatin1Char('@') + QString::number(_resume->saved[i].position.count());
        // Track and position are compared together, so a late save for t0 would fail the case just
        // as a second one for t1 would.
        QCOMPARE(saves, QStringList({QStringLiteral("t1@0")}));
    }

    // ---- errors ----

    void blankErrorChangesNothing() {
        start(makeTracks(2), 0);
        // Only white space, so there is nothing to classify or show: playback goes on and the
        // event is found in the diagnostic log alone.
        emit _backend->errorReported(QStringLiteral("   "));
        QCOMPARE(state().status, PlaybackStatus::playing);
        QVERIFY(!state().errorMessage);
        QVERIFY(DiagLog::exportText().contains(QLatin1String("action=backend_error")));
    }

    void errorNearTheEndIsTheTracksEnd() {
        start(makeTracks(3), 0);
        // At 198 s of 200 a broken connection counts as the end, where a mere engine pause at the
        // same distance stays a pause. The error text is of the kind that leads to a reconnect
        // mid-track, so the position decides here.
        at(state().duration - 2s);
        emit _backend->errorReported(QStringLiteral("Playback failed: connection reset by peer"));
        QTRY_COMPARE(state().currentIndex, 1);
        QTRY_COMPARE(state().status, PlaybackStatus::playing);
        QCOMPARE(opens(), 2);
        QVERIFY(!state().errorMessage);
    }

    void networkErrorsReconnectTwiceThenShow() {
        start(makeTracks(3), 0);
        at(30s);
        const QString failure = QStringLiteral("Playback failed: HTTP error 503 Service Unavailable");
        emit _backend->errorReported(failure);
        QTRY_COMPARE(opens(), 2);
        QTRY_COMPARE(state().status, PlaybackStatus::playing);
        // A direct stream is reopened from its beginning and then sought in the engine. A
        // transcoded one gets its position in the address instead, as
        // transcodedRecoveryResumesOnTheServer shows.
        QCOMPARE(_backend->commands.last(), QStringLiteral("seek:30000"));  // back where it was
        QCOMPARE(state().position, 30s);

        // No progress since: the second attempt waits 2 s.
        emit _backend->errorReported(failure);
        QTest::qWait(50);
        QCOMPARE(opens(), 2);
        // The manual clock has stood still since the second error, so the two opens checked above
        // show the attempt waiting, and exactly these 2 s release it.
        _clock->advance(2s);
        QTRY_COMPARE(opens(), 3);
        QTRY_COMPARE(state().status, PlaybackStatus::playing);

        emit _backend->errorReported(failure);
        // Compared without polling: with both attempts used up, the third error is shown within
        // the signal itself.
        QCOMPARE(state().status, PlaybackStatus::error);
        QCOMPARE(state().errorMessage, QStringLiteral("这首歌无法播放：服务器没有发送它。"));
        QCOMPARE(state().currentIndex, 0);
    }

    // The engine's English with the stream's address is logged; the
    // listener reads the kind of failure in their language.
    void engineErrorsAreToldInTheListenersWords_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        QTest::newRow("en") << "en" << "This track could not be played: the server did not send it.";
        QTest::newRow("zh") << "zh" << QStringLiteral("这首歌无法播放：服务器没有发送它。");
    }
    void engineErrorsAreToldInTheListenersWords() {
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        // Has to be set before the error arrives, because the text is made in the language that is
        // active at that moment and then kept in the state.
        AppLocalizations::setActiveLocaleName(locale);
        start(makeTracks(3), 0);
        at(30s);
        const QString failure = QStringLiteral(
            "Playback failed: loading failed (stream: Failed to open http://127.0.0.1:43210/api/v1/tracks/t0/stream?access_token=secret)");
        // Reconnected twice, as any stream failure; the third is shown.
        emit _backend->errorReported(failure);
        QTRY_COMPARE(opens(), 2);
        QTRY_COMPARE(state().status, PlaybackStatus::playing);
        // No position is reported between the errors, since progress would return the attempts and
        // the third error would reconnect again instead of being shown.
        emit _backend->errorReported(failure);
        _clock->advance(2s);
        QTRY_COMPARE(opens(), 3);
        QTRY_COMPARE(state().status, PlaybackStatus::playing);
        emit _backend->errorReported(failure);
        QCOMPARE(state().status, PlaybackStatus::error);
        // The catalogue is global and initTestCase() sets it only once, so it is put back here for
        // the cases that follow and compare Chinese texts. The message below was stored earlier
        // and keeps the row's language.
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        QCOMPARE(state().errorMessage, shown);
        // Looks for pieces of the address and not for the whole of it, so that a shortened or
        // partly masked address in the message is noticed too.
        for (const char *part : {"http", "://", "127.0.0.1", "secret"})
            QVERIFY2(!state().errorMessage->contains(QLatin1String(part)), qPrintable(*state().errorMessage));
    }

    void progressGivesReconnectsBack() {
        start(makeTracks(3), 0);
        at(30s);
        emit _backend->errorReported(QStringLiteral("tcp: connection refused"));
        QTRY_COMPARE(opens(), 2);
        QCOMPARE(_player->recoveryAttempts(), 1);
        // One second beyond the 30 s where the stream broke is enough to count as progress, and
        // the next failure starts again with two attempts.
        emit _backend->positionChanged(31s);
        QCOMPARE(_player->recoveryAttempts(), 0);
    }

    void undecodableRemoteTrackIsShownThenSkipped() {
        start(makeTracks(3), 0);
        at(30s);
        const QString failure = QStringLiteral("Playback failed: Invalid data found when processing input");
        emit _backend->errorReported(failure);
        QCOMPARE(state().status, PlaybackStatus::error);
        QCOMPARE(state().errorMessage, QStringLiteral("这首歌无法播放：不支持它的格式。"));
        QVERIFY(_reported.isEmpty());
        // For a remote track the first such error is shown and leaves the listener on it; the same
        // error once more reports the track and moves on. Local files skip at the first error, as
        // the next case shows.
        emit _backend->errorReported(failure);
        QTRY_COMPARE(state().currentIndex, 1);
        QTRY_COMPARE(state().status, PlaybackStatus::playing);
        // The report carries the engine's own text and not the translated message, and there is
        // one report for the two errors.
        QCOMPARE(_reported, QStringList({"t0:" + failure}));
    }

    void undecodableLocalFilesAreSkippedUntilTheStreak() {
        _deps.offlineSourceResolver = std::make_shared<LocalFiles>();
        start(makeTracks(8), 0);
        const QString failure = QStringLiteral("Playback failed: no audio stream");
        // Errors one to five move the index from 0 to 5 and raise the streak in step. The loop
        // sends no playingChanged(true), because that would set the streak back. Eight tracks keep
        // the end of the queue out of reach.
        for (int skipped = 1; skipped <= 5; ++skipped) {
            emit _backend->errorReported(failure);
            QTRY_COMPARE(state().currentIndex, skipped);
            QTRY_COMPARE(_player->unplayableStreak(), skipped);
        }
        emit _backend->errorReported(failure);
        // The sixth error stops the skipping: the index stays at 5 and the message names the five
        // tracks passed over.
        QTRY_COMPARE(state().status, PlaybackStatus::error);
        QCOMPARE(state().errorMessage, QStringLiteral("连续 5 首无法播放，已停止自动跳过"));
        QCOMPARE(state().currentIndex, 5);
        // The track that stopped the run is reported as well: five skipped and one kept make six.
        QCOMPARE(_reported.size(), 6);
        // A track that starts playing ends the streak.
        emit _backend->playingChanged(true);
        QCOMPARE(_player->unplayableStreak(), 0);
    }

    void unplayableWithNowhereToGo_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::newRow("alone in the queue") << 1 << 0 << QStringLiteral("这首歌无法播放");
        QTest::newRow("end of a sequential queue") << 3 << 2 << QStringLiteral("已经到队列末尾，没有可跳过的下一首");
    }

    void unplayableWithNowhereToGo() {
        QFETCH(int, length);
        QFETCH(int, index);
        QFETCH(QString, text);
        // With local files an undecodable track is handled at its first error, so one event is
        // enough to reach the question of where to go next.
        _deps.offlineSourceResolver = std::make_shared<LocalFiles>();
        start(makeTracks(length), index, PlaybackMode::sequential);
        emit _backend->errorReported(QStringLiteral("Playback failed: moov atom not found"));
        QTRY_COMPARE(state().status, PlaybackStatus::error);
        QCOMPARE(state().errorMessage, text);
        QCOMPARE(state().currentIndex, index);
    }

    void offlineSessionNamesTheTrack() {
        start(makeTracks(2), 0);
        at(30s);
        // Switched only once the track is playing. The hook is read when the error is handled, so
        // the session counts as offline from here on without a new controller.
        _offline = true;
        emit _backend->errorReported(QStringLiteral("Playback failed: something odd"));
        QCOMPARE(state().status, PlaybackStatus::error);
        QCOMPARE(state().errorMessage,
                 QStringLiteral("当前处于离线状态，且“Song 0”没有可用的本地下载。请先联网下载后再播放。"));
    }

    void errorTextsCarryNoToken() {
        start(makeTracks(2), 0);
        at(30s);
        emit _backend->errorReported(
            QStringLiteral("Playback failed: bad thing at http://h/api/v1/tracks/t0/stream?access_token=s3cr3t"));
        // This text is shown at the first error instead of being retried, which makes it a direct
        // way to see what a message quotes.
        QCOMPARE(state().status, PlaybackStatus::error);
        QVERIFY(!state().errorMessage->contains(QLatin1String("s3cr3t")));
    }

    // ---- sources ----

    void samePlaybackSource_data() {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("same");
        // The rows vary one thing each on top of this address. Token and seek nonce change from
        // one address to the next without changing what is played; bitrate, transcoding, start
        // position and server do change it.
        const QString base = QStringLiteral("http://10.0.0.2:8080/api/v1/tracks/t1/stream");
        QTest::newRow("only the token differs")
            << base + "?transcode=mp3&bitrate=192k&access_token=a" << base + "?transcode=mp3&bitrate=192k&access_token=b"
            << true;
        QTest::newRow("only the seek nonce differs")
            << base + "?transcode=mp3&start_ms=5000&seek_nonce=1" << base + "?transcode=mp3&start_ms=5000&seek_nonce=2"
            << true;
        QTest::newRow("bitrate") << base + "?transcode=mp3&bitrate=192k" << base + "?transcode=mp3&bitrate=320k"
                                 << false;
        QTest::newRow("transcoding off") << base + "?transcode=mp3" << base << false;
        QTest::newRow("start_ms") << base + "?start_ms=5000" << base << false;
        QTest::newRow("another server address")
            << base + "?access_token=a" << QStringLiteral("https://music.example.net/api/v1/tracks/t1/stream?access_token=a")
            << false;
    }

    void samePlaybackSource() {
        QFETCH(QString, old);
        QFETCH(QString, next);
        QFETCH(bool, same);
        // Called on the class itself, so no row needs a controller, a queue or a playing track.
        QCOMPARE(PlayerController::_isSamePlaybackSource(QUrl(old), QUrl(next)), same);
        // With no previous source there is nothing to keep, so even a well-formed new address
        // counts as different.
        QVERIFY(!PlayerController::_isSamePlaybackSource(std::nullopt, QUrl(next)));
    }

    void reloadKeepsAnUnchangedSourceAndResumesAChangedOne() {
        _transcoding.enabled = true;
        // Answers 10 ms less than was asked for, as a stream does that can only start at a nearby
        // point. Asked for 40000 it says 39990, which makes it visible whether the controller uses
        // the request or the real origin.
        _probeAnswer = [](QUrl uri) { return QUrlQuery(uri).queryItemValue("start_ms").toLongLong() - 10; };
        start(makeTracks(2), 0);
        at(40s);
        // Nothing in the settings has changed, so the rebuilt address is the same source and the
        // playing stream is left alone.
        awaitTask(_player->reloadCurrentRemoteSource());
        QCOMPARE(opens(), 1);

        _transcoding.bitrate = QStringLiteral("320k");
        awaitTask(_player->reloadCurrentRemoteSource());
        QTRY_COMPARE(opens(), 2);
        QTRY_COMPARE(state().status, PlaybackStatus::playing);
        const QUrl reopened = _backend->opened.last();
        QCOMPARE(query(reopened, "bitrate"), QStringLiteral("320k"));
        QCOMPARE(query(reopened, "start_ms"), QStringLiteral("40000"));
        QCOMPARE(state().position, 39990ms);
        QCOMPARE(_player->streamOriginOffsetMs(), 39990);
        // The engine counts from the start of the new stream: 39990 ms of origin plus 1000 ms of
        // playing give 40990 ms in the track.
        emit _backend->positionChanged(1000ms);
        QCOMPARE(state().position, 40990ms);
    }

    // ---- seeking ----

    void directSeekIsClampedAndSavedAtOnce_data() {
        // The limits come from the default track of 200 s: 999000 is cut to 200000 and -5000
        // raised to 0.
        QTest::addColumn<int>("requestMs");
        QTest::addColumn<int>("expectedMs");
        QTest::newRow("inside") << 73000 << 73000;
        QTest::newRow("beyond the end") << 999000 << 200000;
        QTest::newRow("negative") << -5000 << 0;
    }

    void directSeekIsClampedAndSavedAtOnce() {
        QFETCH(int, requestMs);
        QFETCH(int, expectedMs);
        start(makeTracks(2), 0);
        at(10s);
        // Waits until the report at 10 s has been saved, so that a later entry can only stem from
        // the seek.
        QTRY_COMPARE(_resume->saved.last().position, 10s);
        awaitTask(_player->seek(std::chrono::milliseconds(requestMs)));
        // The engine gets the clamped value and not the requested one. With transcoding off the
        // seek stays inside the open source, so no second open follows.
        QCOMPARE(_backend->commands.last(), QStringLiteral("seek:%1").arg(expectedMs));
        QCOMPARE(state().position, std::chrono::milliseconds(expectedMs));
        QCOMPARE(opens(), 1);
        // Saved at once, not at the next 5-second boundary (a position at
        // the very end is never saved).
        if (expectedMs < 197000) QTRY_COMPARE(_resume->saved.last().position, std::chrono::milliseconds(expectedMs));
    }

    void downloadedStrmTrackSeeksDirectly() {
        _deps.offlineSourceResolver = std::make_shared<LocalFiles>();
        // The extension alone must not send the seek to the server: once a local file is playing,
        // the engine seeks in it, with no reopen and no probe.
        start({makeTrack(0, 200, QStringLiteral("strm")), makeTrack(1)}, 0);
        awaitTask(_player->seek(10s));
        QCOMPARE(_backend->commands.last(), QStringLiteral("seek:10000"));
        QCOMPARE(opens(), 1);
        QVERIFY(_probed.isEmpty());
    }

    void burstOfServerSideSeeksReopensOnce() {
        _transcoding.enabled = true;
        // The fixture keeps the hook past this function (dispose cancels once
        // more): the count lives as long as the hook.
        const auto cancels = std::make_shared<int>(0);
        _deps.cancelStreamOriginRequests = [cancels]() { ++*cancels; };
        // Half a second before the 62 s that are asked for last, so the checks can tell the
        // stream's real origin from the seek target.
        _probeAnswer = [](QUrl) { return 61500; };
        start(makeTracks(2), 0);
        emit _backend->playingChanged(true);
        at(5s);
        bool firstDone = false, secondDone = false;
        // Wraps a seek so that its end can be watched without blocking on it. It captures nothing;
        // task and flag are parameters and live in the coroutine itself, so the wrapper does not
        // depend on the lambda object.
        auto observe = [](QCoro::Task<void> task, bool *flag) -> QCoro::Task<void> {
            co_await std::move(task);
            *flag = true;
        };
        auto first = observe(_player->seek(20s), &firstDone);
        _clock->advance(50ms);
        auto second = observe(_player->seek(40s), &secondDone);
        _clock->advance(50ms);
        // The first seek ends although its 150 ms were never completed, only 100 ms having passed:
        // the newer seek replaced it, and its caller must not be left waiting.
        QTRY_VERIFY(firstDone);
        auto third = _player->seek(62s);
        QTRY_VERIFY(secondDone);
        // The newest target is shown at once, with buffering set, while the old stream is still
        // the one that is open.
        QCOMPARE(state().position, 62s);
        QVERIFY(state().isBuffering);
        QCOMPARE(opens(), 1);
        // The wait counts from the last seek: 149 ms do nothing and 1 ms more reopens. Counted
        // from the first seek, made 100 ms earlier, the reopen would already have come.
        _clock->advance(149ms);
        QCOMPARE(opens(), 1);
        _clock->advance(1ms);
        awaitTask(std::move(third));
        QCOMPARE(opens(), 2);
        QCOMPARE(_probed.size(), 1);
        const QUrl reopened = _backend->opened.last();
        // The probe must ask about the very address that was opened, nonce included; another
        // address could describe a different stream.
        QCOMPARE(_probed.first(), reopened);
        QCOMPARE(query(reopened, "start_ms"), QStringLiteral("62000"));
        QVERIFY(!query(reopened, "seek_nonce").isEmpty());
        // At least as many cancellations as seeks, so that a probe still running for an older
        // target cannot answer for a newer one.
        QVERIFY(*cancels >= 3);
        // The shown position moves from the requested 62000 ms to the 61500 ms where the stream
        // really begins.
        QCOMPARE(state().position, 61500ms);
        QCOMPARE(state().status, PlaybackStatus::playing);
        QVERIFY(!state().isBuffering);
        // Later engine positions count from the stream's origin.
        emit _backend->positionChanged(1000ms);
        QCOMPARE(state().position, 62500ms);
        // Both wrappers write to flags on this function's stack, so they are finished off before
        // the flags go away.
        awaitTask(std::move(first));
        awaitTask(std::move(second));
    }

    void stopCancelsAWaitingServerSideSeek() {
        _transcoding.enabled = true;
        start(makeTracks(2), 0);
        at(5s);
        auto seek = _player->seek(50s);
        // The clock has not moved since the seek, so it is still waiting here. stop() has to end
        // it, otherwise the await below would hang.
        awaitTask(_player->stop());
        awaitTask(std::move(seek));
        // Far beyond the 150 ms wait: a timer that had survived stop() would now reopen the stream
        // and run a probe.
        _clock->advance(1s);
        QTest::qWait(50);
        QCOMPARE(opens(), 1);
        QVERIFY(!_player->pendingSeekTarget());
        QVERIFY(_probed.isEmpty());
        QCOMPARE(state().status, PlaybackStatus::stopped);
    }

    // ---- transcoded streams start again by reopening ----

    void transcodedRepeatOneReopensAtTheStart() {
        _transcoding.enabled = true;
        start(makeTracks(2), 0, PlaybackMode::repeatOne);
        // After a server-side seek the stream starts in the middle.
        auto seek = _player->seek(60s);
        _clock->advance(150ms);
        awaitTask(std::move(seek));
        QCOMPARE(query(_backend->opened.last(), "start_ms"), QStringLiteral("60000"));
        // 137 s in the engine, on a stream that begins at 60 s, is 197 s in the track and so close
        // to its end.
        at(197s - 60s);  // engine time inside the stream
        emit _backend->completedChanged(true);
        // The first start, the seek and now the restart. A direct source would only get seek:0,
        // but this stream begins at 60 s and has nothing earlier to seek to.
        QTRY_COMPARE(opens(), 3);
        QTRY_COMPARE(state().status, PlaybackStatus::playing);
        // Uses hasQueryItem because the parameter must be absent altogether. With it gone the
        // origin offset has to return to 0 too, or the new start would be shown at 60 s.
        QVERIFY(!QUrlQuery(_backend->opened.last()).hasQueryItem("start_ms"));
        QCOMPARE(state().position, 0ms);
        QCOMPARE(_player->streamOriginOffsetMs(), 0);
        QCOMPARE(state().currentIndex, 0);
    }

    void playAfterATranscodedQueueEndedReopens() {
        _transcoding.enabled = true;
        start(makeTracks(1), 0, PlaybackMode::sequential);
        at(state().duration - 300ms);
        emit _backend->completedChanged(true);
        QCOMPARE(state().status, PlaybackStatus::completed);
        // The queue has ended and only one track is in it, so play means starting that track over.
        // For a transcoded stream this takes a second open, without a start position.
        awaitTask(_player->play());
        QTRY_COMPARE(state().status, PlaybackStatus::playing);
        QCOMPARE(opens(), 2);
        QVERIFY(!QUrlQuery(_backend->opened.last()).hasQueryItem("start_ms"));
        QCOMPARE(state().position, 0ms);
    }

    void transcodedRecoveryResumesOnTheServer() {
        _transcoding.enabled = true;
        // Confirms exactly the requested start, so both position and offset come out at 40000 ms
        // with no correction between them.
        _probeAnswer = [](QUrl uri) { return QUrlQuery(uri).queryItemValue("start_ms").toLongLong(); };
        start(makeTracks(2), 0);
        at(40s);
        emit _backend->errorReported(QStringLiteral("Playback failed: connection reset"));
        QTRY_COMPARE(opens(), 2);
        QTRY_COMPARE(state().status, PlaybackStatus::playing);
        // The recovery position travels in the address, so the server starts the stream at 40 s
        // and the reopened stream is not begun from the track's start.
        QCOMPARE(query(_backend->opened.last(), "start_ms"), QStringLiteral("40000"));
        QCOMPARE(state().position, 40s);
        QCOMPARE(_player->streamOriginOffsetMs(), 40000);
    }
};

// Runs the cases under a QCoreApplication: the event loop that polling and tasks need is there,
// without a display. The moc file has to be included below because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(PlayerEventsTest)
#include "tst_player_events.moc"
