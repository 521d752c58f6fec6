// The libmpv backend with ao=null against the fake server's WAV streams:
// duration, advancing position, pause, seeks over HTTP ranges (a paused one
// told where it lands), the end of the file, a 404 as an error, headers as
// whole entries (and the refused ones), the kept gapless and ReplayGain
// settings, the open log entries, and no token in anything logged.

#include "core/diagnostics/diag_log.h"
#include "core/media/media_engine.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "l10n/app_localizations.h"

#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/fake_stream_routes.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::FakeStreamBackend;
using namespace std::chrono_literals;

namespace {

// Part of every stream URL the cases build, and distinctive enough that finding it in a log means
// the URL was written there.
const QString kToken = QStringLiteral("T0KEN-5ecret");
// Upper bound in milliseconds for waits on the engine. A wait ends as soon as its condition holds,
// so only a failing run takes this long.
constexpr int kLimit = 30000;

// Every line the process writes through Qt's message handler.
QMutex g_capturedLock;
// Guarded by g_capturedLock, because Qt calls the message handler on whichever thread logs.
QStringList g_captured;
QtMessageHandler g_previousHandler = nullptr;

// The lock is released before the previous handler is called, so that handler may be slow, or log
// something itself, without blocking on a mutex that is not recursive.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    {
        QMutexLocker lock(&g_capturedLock);
        g_captured << message;
    }
    if (g_previousHandler) g_previousHandler(type, context, message);
}

// What a backend published, in order.
struct Events {
    // Each list grows by one entry per signal, so a case can check the order and the number of
    // reports as well as the latest value.
    QList<bool> playing;
    QList<bool> completed;
    QList<qint64> positions;
    QList<qint64> durations;
    QList<bool> buffering;
    QStringList errors;
    // An entry without a value means that no sample rate was known at that moment.
    QList<std::optional<int>> sampleRates;

    // Built before open, so that the first reports are caught. The connections have no context
    // object, so each handler runs directly in the emitting thread. Times are kept as plain
    // millisecond counts, to be sorted and subtracted.
    explicit Events(AudioPlayerBackend &backend) {
        QObject::connect(&backend, &AudioPlayerBackend::playingChanged, [this](bool v) { playing << v; });
        QObject::connect(&backend, &AudioPlayerBackend::completedChanged, [this](bool v) { completed << v; });
        QObject::connect(&backend, &AudioPlayerBackend::positionChanged,
                         [this](std::chrono::milliseconds v) { positions << v.count(); });
        QObject::connect(&backend, &AudioPlayerBackend::durationChanged,
                         [this](std::chrono::milliseconds v) { durations << v.count(); });
        QObject::connect(&backend, &AudioPlayerBackend::bufferingChanged, [this](bool v) { buffering << v; });
        QObject::connect(&backend, &AudioPlayerBackend::errorReported, [this](const QString &v) { errors << v; });
        QObject::connect(&backend, &AudioPlayerBackend::audioSampleRateChanged,
                         [this](std::optional<int> v) { sampleRates << v; });
    }
    // Gives -1 before the first report, so a wait such as position() > 300 stays false until
    // something was told.
    qint64 position() const { return positions.isEmpty() ? -1 : positions.last(); }
};

// The null output makes no sound but keeps time like a device, so positions advance at the pace of
// real playback.
MpvAudioPlayerBackend::Options nullOutput() { return {{{"ao", "null"}}}; }

// Matches by substring over the whole exported log. Nothing here empties the log between cases, so
// a case that counts lines either compares with a count taken before or depends on what ran
// earlier.
QStringList logLines(const QString &action) {
    return DiagLog::exportText().split(u'\n').filter(QStringLiteral("action=") + action);
}

// No value repeats its predecessor.
template <typename T>
bool noRepeats(const QList<T> &values) {
    // Starts at the second value; an empty list or a single value has no repeats.
    for (qsizetype i = 1; i < values.size(); ++i)
        if (values[i] == values[i - 1]) return false;
    return true;
}

}  // namespace

// One server with its stream routes serves all cases, while each case makes a backend of its own.
// The tone length is shared state: a case that needs another length sets it before opening and
// puts 3000 back afterwards.
class TestMpvAudioPlayerBackend : public QObject {
    Q_OBJECT

    FakeMoravineServer _server;
    std::shared_ptr<FakeStreamBackend> _streams;

    // extraQuery lands directly in front of the token, so it has to end with its own ampersand:
    // "start_ms=2000&" gives ?start_ms=2000&access_token=... An empty one leaves the token alone
    // in the query.
    QUrl streamUrl(const QString &trackId, const QString &extraQuery = QString()) const {
        return _server.url(QStringLiteral("/api/v1/tracks/%1/stream?%2access_token=%3").arg(trackId, extraQuery, kToken));
    }

private slots:
    // The handler goes in first, so that what the engine writes while starting is captured as
    // well. The server must be listening before a case asks it for a URL.
    void initTestCase() {
        g_previousHandler = qInstallMessageHandler(capture);
        MediaEngine::ensureInitialized();
        QVERIFY(_server.listen());
        _streams = moravine::test::registerStreamRoutes(_server);
        // Short enough to be played to its end in real time. The length and the rate below are the
        // values playsToTheEnd expects to be told.
        _streams->toneDurationMs = 3000;
        _streams->sampleRate = 22050;
    }

    // Runs after the last case, so the search covers what all of them wrote.
    void cleanupTestCase() {
        // Nothing the backend logged, nor anything else the process wrote,
        // carries the token of the stream URLs.
        QVERIFY(!DiagLog::exportText().contains(kToken));
        // Other threads may still log while the list is read.
        QMutexLocker lock(&g_capturedLock);
        for (const QString &line : std::as_const(g_captured)) QVERIFY2(!line.contains(kToken), qPrintable(line));
        qInstallMessageHandler(g_previousHandler);
    }

    // Runs before each case and each data row. It empties both records, the routes' and the
    // server's, so that first() and lastRequest() speak of the current case alone.
    void init() {
        _streams->requests.clear();
        _server.clearRequests();
    }

    // Follows one track from load to end. The waits come in the order in which things become
    // known: the duration, a moving position, the sample rate and then the completion.
    void playsToTheEnd() {
        MpvAudioPlayerBackend backend(nullOutput());
        QVERIFY(backend.isReady());
        Events events(backend);
        awaitTask(backend.open(streamUrl(QStringLiteral("t-end")), true));

        QTRY_VERIFY_WITH_TIMEOUT(!events.durations.isEmpty(), kLimit);
        QCOMPARE(events.durations.last(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(events.position() > 500, kLimit);
        QVERIFY(!events.playing.isEmpty() && events.playing.last());
        // The rate may come later than the first positions. Until it does, the expression gives 0
        // and the wait goes on.
        QTRY_COMPARE_WITH_TIMEOUT(events.sampleRates.isEmpty() ? 0 : events.sampleRates.last().value_or(0), 22050, kLimit);

        QTRY_VERIFY_WITH_TIMEOUT(!events.completed.isEmpty() && events.completed.last(), kLimit);
        // The last report may fall well short of 3000: with half a second drained at once and a
        // report up to 200 ms old, it can be near 2300.
        QVERIFY(events.position() >= 2000);
        QVERIFY(events.errors.isEmpty());
        // Positions only move forward and no stream repeats itself.
        QVERIFY(std::is_sorted(events.positions.begin(), events.positions.end()));
        // The backend reports changes, so two equal neighbours would mean that a value was told
        // twice.
        QVERIFY(noRepeats(events.positions));
        QVERIFY(noRepeats(events.completed));
        QVERIFY(noRepeats(events.buffering));
        QVERIFY(noRepeats(events.playing));
        // The buffering stream started with the load and ended.
        QVERIFY(!events.buffering.isEmpty() && events.buffering.first());
        QCOMPARE(events.buffering.last(), false);
    }

    // Checks a pause from both sides, the published events and the engine's own property, and then
    // that playback picks up where it was held.
    void pauseHoldsThePosition() {
        MpvAudioPlayerBackend backend(nullOutput());
        Events events(backend);
        awaitTask(backend.open(streamUrl(QStringLiteral("t-pause")), true));
        // Playback has to be under way first, or the pause would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(events.position() > 300, kLimit);
        awaitTask(backend.pause());
        QTRY_VERIFY_WITH_TIMEOUT(!events.playing.isEmpty() && !events.playing.last(), kLimit);
        QCOMPARE(backend.propertyText("pause"), std::optional<QString>("yes"));
        const qint64 held = events.position();
        // Had playback gone on, 600 ms would bring about three more steps of 200 ms. The 100 ms
        // allowed below leave room for the exact place told late at the pause.
        QTest::qWait(600);
        QVERIFY(events.position() - held < 100);
        QVERIFY(events.completed.isEmpty() || !events.completed.last());

        awaitTask(backend.play());
        QTRY_VERIFY_WITH_TIMEOUT(events.playing.last(), kLimit);
        // More than 200 beyond the held place takes a report made after playback resumed; the one
        // forced by the pause cannot satisfy it.
        QTRY_VERIFY_WITH_TIMEOUT(events.position() > held + 200, kLimit);
        awaitTask(backend.stop());
    }

    // The engine's frequent reports reach the player at most one per 200 ms
    // of playback; a pause and a seek, however short, tell the exact place
    // at once.
    void positionReportsComeInSteps() {
        MpvAudioPlayerBackend backend(nullOutput());
        Events events(backend);
        awaitTask(backend.open(streamUrl(QStringLiteral("t-steps")), true));
        QTRY_VERIFY_WITH_TIMEOUT(events.position() > 1200, kLimit);
        awaitTask(backend.pause());
        QTRY_VERIFY_WITH_TIMEOUT(!events.playing.isEmpty() && !events.playing.last(), kLimit);
        // Gives the exact place told at the pause time to arrive before it is compared with the
        // engine's.
        QTest::qWait(100);
        // The engine gives time-pos as text in seconds: "1.2346" becomes 1235. Without a value the
        // result is 0.
        const auto engineMs = [&backend] {
            return qRound64(backend.propertyText("time-pos").value_or(QString()).toDouble() * 1000.0);
        };
        QVERIFY2(std::abs(events.position() - engineMs()) <= 100,
                 qPrintable(QStringLiteral("%1 vs %2").arg(events.position()).arg(engineMs())));
        // Copied before the seek, so it holds playback reports only, the one forced by the pause
        // being last. With 0, 210, 420, 480 the loop checks both steps of 210 and leaves out the
        // last one of 60.
        const QList<qint64> playing = events.positions;
        // Every step but the one the pause forced is at least 200 ms.
        for (qsizetype i = 1; i + 1 < playing.size(); ++i)
            QVERIFY2(playing[i] - playing[i - 1] >= 200, qPrintable(QStringLiteral("%1 -> %2").arg(playing[i - 1]).arg(playing[i])));

        const qint64 before = events.position();
        // 80 ms is less than a step, so the 200 ms rule alone would swallow this move: from 1300
        // the player has to be told about 1380.
        awaitTask(backend.seek(std::chrono::milliseconds(before + 80)));
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(events.position() - (before + 80)) <= 30,
                                  qPrintable(QStringLiteral("%1 from %2").arg(events.position()).arg(before)), 5000);

        awaitTask(backend.play());
        QTRY_VERIFY_WITH_TIMEOUT(!events.completed.isEmpty() && events.completed.last(), kLimit);
        // It played on from the seek. The last report lies short of the
        // end: the null output drains its last half second at once, and the
        // report before that can be a step older.
        QVERIFY2(events.position() > before + 500, qPrintable(QStringLiteral("%1 from %2").arg(events.position()).arg(before)));
    }

    // A seek while paused is told where the engine landed, and playback goes
    // on from there, whatever the stream's length and the seek's direction.
    void pausedSeekIsToldWhereItLands_data() {
        // The offset is relative to the place of the pause, negative for a seek back. Each row has
        // to keep its target inside the stream.
        QTest::addColumn<int>("toneMs");
        QTest::addColumn<int>("offsetMs");
        QTest::newRow("short stream, a step on") << 3000 << 80;
        QTest::newRow("longer stream, a step on") << 6000 << 80;
        QTest::newRow("longer stream, a step back") << 6000 << -80;
        QTest::newRow("longer stream, far back") << 6000 << -900;
        QTest::newRow("long stream, a step on") << 20000 << 80;
        QTest::newRow("long stream, far on") << 20000 << 9000;
    }

    // Pauses, seeks by the row's offset and checks three things: the landing place is told,
    // nothing else is told while paused, and playback continues from there.
    void pausedSeekIsToldWhereItLands() {
        QFETCH(int, toneMs);
        QFETCH(int, offsetMs);
        _streams->toneDurationMs = toneMs;
        // Restores the length on every way out, including the early return of a failed check.
        const auto restore = qScopeGuard([this] { _streams->toneDurationMs = 3000; });
        MpvAudioPlayerBackend backend(nullOutput());
        Events events(backend);
        // The length is part of the track's name, so streams of different lengths have different
        // URLs.
        awaitTask(backend.open(streamUrl(QStringLiteral("t-paused-seek-%1").arg(toneMs)), true));
        // Keeps the farthest seek back inside the stream: from beyond 1200, an offset of -900
        // still lands after 300.
        QTRY_VERIFY_WITH_TIMEOUT(events.position() > 1200, kLimit);
        awaitTask(backend.pause());
        QTRY_VERIFY_WITH_TIMEOUT(!events.playing.isEmpty() && !events.playing.last(), kLimit);
        const auto engineMs = [&backend] {
            return qRound64(backend.propertyText("time-pos").value_or(QString()).toDouble() * 1000.0);
        };

        const qint64 before = events.position();
        const qint64 target = before + offsetMs;
        // The number of reports so far marks the seek in the list; the entries from this index on
        // were told after it.
        const qsizetype seekedAt = events.positions.size();
        awaitTask(backend.seek(std::chrono::milliseconds(target)));
        // A lambda, so that each check describes the values of its own moment, the engine's place
        // among them.
        const auto told = [&] {
            return QStringLiteral("told %1 for %2 from %3, engine at %4")
                .arg(events.position()).arg(target).arg(before).arg(engineMs());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(events.position() - target) <= 30, qPrintable(told()), 5000);
        // Leaves time for a late report, such as the place before the seek, which the loop below
        // would catch.
        QTest::qWait(400);
        // Nothing told since the seek lies away from where it landed.
        for (qsizetype i = seekedAt; i < events.positions.size(); ++i)
            QVERIFY2(std::abs(events.positions[i] - target) <= 30, qPrintable(told()));

        const qsizetype playedAt = events.positions.size();
        awaitTask(backend.play());
        // Three new reports are needed before their order says anything.
        QTRY_VERIFY_WITH_TIMEOUT(events.positions.size() > playedAt + 2, kLimit);
        // Playback went on from the seek, forward only.
        const QList<qint64> played = events.positions.mid(playedAt);
        // The first place told after play may lie at most 30 ms before the target; an earlier one
        // would mean playback went on from somewhere else.
        QVERIFY2(played.first() >= target - 30, qPrintable(told()));
        QVERIFY(std::is_sorted(played.begin(), played.end()));
        awaitTask(backend.stop());
    }

    // A seek to the end while paused (the controller turns a seek past the
    // end into one to the duration) ends the track: it is told complete,
    // at once or when playback goes on, never a place past the end, and no
    // error.
    void pausedSeekToTheEndCompletesTheTrack() {
        _streams->toneDurationMs = 3000;
        MpvAudioPlayerBackend backend(nullOutput());
        Events events(backend);
        awaitTask(backend.open(streamUrl(QStringLiteral("t-paused-seek-end")), true));
        QTRY_VERIFY_WITH_TIMEOUT(events.position() > 800, kLimit);
        awaitTask(backend.pause());
        QTRY_VERIFY_WITH_TIMEOUT(!events.playing.isEmpty() && !events.playing.last(), kLimit);
        const qsizetype seekedAt = events.positions.size();
        // Exactly the tone's length, the farthest place the controller asks for.
        awaitTask(backend.seek(std::chrono::milliseconds(3000)));
        // The engine may complete the track while still paused. Only if it has not done so within
        // this time is playback resumed to reach the end.
        QTest::qWait(600);
        if (events.completed.isEmpty() || !events.completed.last()) awaitTask(backend.play());
        QTRY_VERIFY_WITH_TIMEOUT(!events.completed.isEmpty() && events.completed.last(), 5000);
        // Allows 30 ms beyond the length for rounding; a report past that would put the player
        // after the track's end.
        for (qsizetype i = seekedAt; i < events.positions.size(); ++i)
            QVERIFY2(events.positions[i] <= 3030, qPrintable(QString::number(events.positions[i])));
        QVERIFY2(events.errors.isEmpty(), qPrintable(events.errors.join(QLatin1Char('\n'))));
        awaitTask(backend.stop());
    }

    // Playing, the position comes in steps still, and a seek is told from
    // the place it landed on, not at the next step.
    void seekWhilePlayingIsToldAtOnce() {
        // Leaves three seconds after the seek to 5000, enough to see playback go on without
        // reaching the end.
        _streams->toneDurationMs = 8000;
        MpvAudioPlayerBackend backend(nullOutput());
        Events events(backend);
        awaitTask(backend.open(streamUrl(QStringLiteral("t-seek-playing")), true));
        QTRY_VERIFY_WITH_TIMEOUT(events.position() > 600, kLimit);
        const qsizetype before = events.positions.size();
        // Two reports by now show that the steps were running before the seek.
        QVERIFY2(before >= 2, qPrintable(QString::number(before)));
        awaitTask(backend.seek(std::chrono::milliseconds(5000)));
        QTRY_VERIFY_WITH_TIMEOUT(events.positions.size() > before && events.position() >= 4900, 5000);
        // Reports from before the landing may still follow the seek; they are skipped, and the
        // first one near the target is judged. The wait above guarantees that there is one.
        const qint64 landed = *std::find_if(events.positions.begin() + before, events.positions.end(),
                                            [](qint64 ms) { return ms >= 4900; });
        // A seek told only at the next step would show about 5200, outside this range.
        QVERIFY2(landed >= 4950 && landed <= 5080, qPrintable(QString::number(landed)));
        QTRY_VERIFY_WITH_TIMEOUT(events.position() > 5600, kLimit);
        QVERIFY(!events.playing.isEmpty() && events.playing.last());
        awaitTask(backend.stop());
        _streams->toneDurationMs = 3000;
    }

    // Opens without playing, seeks far ahead, and only then plays. The routes' record afterwards
    // tells whether the engine asked for parts of the file.
    void openPausedAndSeekOverRanges() {
        _streams->toneDurationMs = 60000;
        MpvAudioPlayerBackend backend(nullOutput());
        Events events(backend);
        awaitTask(backend.open(streamUrl(QStringLiteral("t-seek")), false));
        QTRY_VERIFY_WITH_TIMEOUT(!events.durations.isEmpty(), kLimit);
        QCOMPARE(events.durations.last(), 60000);
        // The duration arrives although nothing plays; the engine must still be paused at this
        // point.
        QCOMPARE(backend.propertyText("pause"), std::optional<QString>("yes"));
        // Only changes are told, so a backend that never played may have reported nothing at all.
        QVERIFY(events.playing.isEmpty() || !events.playing.last());

        awaitTask(backend.seek(45000ms));
        QTRY_VERIFY_WITH_TIMEOUT(events.position() >= 44900 && events.position() <= 45100, kLimit);
        awaitTask(backend.play());
        QTRY_VERIFY_WITH_TIMEOUT(events.position() > 45300, kLimit);
        awaitTask(backend.stop());
        _streams->toneDurationMs = 3000;

        // The server was asked for byte ranges, and answered them.
        bool ranged = false;
        // One request with a byte range among all of them is enough.
        for (const auto &request : _streams->requests) ranged = ranged || request.range.startsWith("bytes=");
        QVERIFY(ranged);
    }

    // The third argument is the start position. The track stays paused, so a report near 2000 can
    // only come from starting there, not from playing up to it.
    void openAtAStartPosition() {
        MpvAudioPlayerBackend backend(nullOutput());
        Events events(backend);
        awaitTask(backend.open(streamUrl(QStringLiteral("t-start")), false, 2000ms));
        QTRY_VERIFY_WITH_TIMEOUT(events.position() >= 1950 && events.position() <= 2050, kLimit);
    }

    // Here the server cuts the stream, unlike a start position given to open. The engine sees a
    // file with only the rest in it, so it reports 3000 - 2000 = 1000 as the duration.
    void serverSideStartPlaysTheRest() {
        MpvAudioPlayerBackend backend(nullOutput());
        Events events(backend);
        awaitTask(backend.open(streamUrl(QStringLiteral("t-origin"), QStringLiteral("start_ms=2000&")), false));
        QTRY_VERIFY_WITH_TIMEOUT(!events.durations.isEmpty(), kLimit);
        QCOMPARE(events.durations.last(), 1000);
        QCOMPARE(_streams->requests.first().startMs, QStringLiteral("2000"));
    }

    void missingStreamIsAnError() {
        // The route answers 404 for the tracks in this set, as the status checked at the end
        // confirms.
        _streams->missing.insert(QStringLiteral("t-missing"));
        MpvAudioPlayerBackend backend(nullOutput());
        Events events(backend);
        awaitTask(backend.open(streamUrl(QStringLiteral("t-missing")), true));
        QTRY_COMPARE_WITH_TIMEOUT(events.errors.size(), 1, kLimit);
        QVERIFY(!events.errors.first().contains(kToken));
        // The engine's own detail is kept, with the URL's token redacted.
        QVERIFY2(events.errors.first().contains(QStringLiteral("access_token=<redacted>")), qPrintable(events.errors.first()));
        QVERIFY(events.errors.first().startsWith(QStringLiteral("Playback failed")));
        QVERIFY(events.completed.isEmpty() || !events.completed.last());
        // Time for a second report of the same failure, which must not come.
        QTest::qWait(300);
        QCOMPARE(events.errors.size(), 1);
        QCOMPARE(_streams->requests.first().status, 404);
        // Counts over the whole log, so it relies on the order of cases: the earlier ones log no
        // playback error, and the case with no audio output, which logs one, runs later.
        QCOMPARE(logLines(QStringLiteral("backend_playback_error")).size(), 1);
    }

    void missingAudioOutputIsSaidPlainly() {
        // An ALSA set-up without a single device: the output cannot open.
        QTemporaryDir dir;
        // The file is created by opening and closing it, and stays empty.
        const QString emptyConfig = dir.filePath(QStringLiteral("asound.conf"));
        QFile config(emptyConfig);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.close();
        // Set before the backend exists and kept until the error has come, because the output is
        // opened only while the track loads.
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(emptyConfig));
        MpvAudioPlayerBackend backend(MpvAudioPlayerBackend::Options{{{"ao", "alsa"}}});
        Events events(backend);
        awaitTask(backend.open(streamUrl(QStringLiteral("t-no-output")), true));
        QTRY_COMPARE_WITH_TIMEOUT(events.errors.size(), 1, kLimit);
        qunsetenv("ALSA_CONFIG_PATH");
        // The player is shown the app's own localized sentence; the check after it pins the
        // English wording.
        QCOMPARE(events.errors.first(), AppLocalizations::of().text(QStringLiteral("playerBar.noAudioOutput")));
        QVERIFY(events.errors.first().startsWith(QStringLiteral("No audio output could be opened")));
        // The engine's own words stay in the diagnostic log.
        const QStringList logged = logLines(QStringLiteral("backend_playback_error"));
        // Other cases log playback errors too, so the last line is the one that belongs here.
        QVERIFY(!logged.isEmpty());
        QVERIFY2(logged.last().contains(QStringLiteral("audio output initialization failed")), qPrintable(logged.last()));
    }

    // Follows the headers from the setter through the backend's field list to what the server
    // received, and then checks that an empty map clears them.
    void headersReachTheServerWhole() {
        MpvAudioPlayerBackend backend(nullOutput());
        // The comma is the point of this value: mpv separates list entries by commas when a list
        // is given as one string, and would make two headers of it.
        awaitTask(backend.setHttpHeaders({{QStringLiteral("X-Probe"), QStringLiteral("a, b")},
                                          {QStringLiteral("Cookie"), QStringLiteral("mode=relay; token=abc")}}));
        // The fields come in the order of their names, not the order given above.
        QCOMPARE(backend.httpHeaderFields(),
                 (QStringList{"Cookie: mode=relay; token=abc", "X-Probe: a, b"}));
        awaitTask(backend.open(streamUrl(QStringLiteral("t-headers")), false));
        QTRY_VERIFY_WITH_TIMEOUT(!_streams->requests.isEmpty(), kLimit);
        const auto request = _server.lastRequest(QStringLiteral("/api/v1/tracks/t-headers/stream"));
        // One value holding the comma, not two values.
        QCOMPARE(request.headerValues("X-Probe"), QList<QByteArray>{"a, b"});
        QCOMPARE(request.header("Cookie"), QByteArray("mode=relay; token=abc"));

        // No header value ever reaches the log.
        QVERIFY(!DiagLog::exportText().contains(QStringLiteral("token=abc")));

        // An empty map: nothing kept, nothing sent.
        awaitTask(backend.setHttpHeaders({}));
        QVERIFY(!backend.headers());
        QCOMPARE(backend.httpHeaderFields(), QStringList());
        // With the record emptied and a new track name, the request examined below is the one sent
        // after the headers were cleared.
        _server.clearRequests();
        awaitTask(backend.open(streamUrl(QStringLiteral("t-headers2")), false));
        QTRY_VERIFY_WITH_TIMEOUT(_server.requestCount(QStringLiteral("/api/v1/tracks/t-headers2/stream")) > 0, kLimit);
        QVERIFY(!_server.lastRequest(QStringLiteral("/api/v1/tracks/t-headers2/stream")).hasHeader("X-Probe"));
    }

    // Three headers are refused for a line break in the value or a space in the name. Refusal is
    // per header, so the good one is kept and sent.
    void unsafeHeadersAreRefused() {
        MpvAudioPlayerBackend backend(nullOutput());
        awaitTask(backend.setHttpHeaders({{QStringLiteral("X-Split"), QStringLiteral("v\r\nX-Injected: 1")},
                                          {QStringLiteral("X-Line"), QStringLiteral("v\nX-Other: 2")},
                                          {QStringLiteral("Bad Name"), QStringLiteral("x")},
                                          {QStringLiteral("X-Good"), QStringLiteral("1")}}));
        QCOMPARE(backend.httpHeaderFields(), QStringList{"X-Good: 1"});
        const QStringList refused = logLines(QStringLiteral("http_header_refused"));
        QVERIFY(refused.size() >= 3);
        // The log names the refused header but not its value: X-Injected stands only in the value
        // of X-Split.
        QVERIFY(refused.join('\n').contains(QStringLiteral("X-Split")));
        QVERIFY(!refused.join('\n').contains(QStringLiteral("X-Injected")));

        awaitTask(backend.open(streamUrl(QStringLiteral("t-refused")), false));
        QTRY_VERIFY_WITH_TIMEOUT(_server.requestCount(QStringLiteral("/api/v1/tracks/t-refused/stream")) > 0, kLimit);
        const auto request = _server.lastRequest(QStringLiteral("/api/v1/tracks/t-refused/stream"));
        QCOMPARE(request.header("X-Good"), QByteArray("1"));
        // Had a line break gone through, the rest of the value would have arrived as a header of
        // its own.
        QVERIFY(!request.hasHeader("X-Injected"));
        QVERIFY(!request.hasHeader("X-Other"));
        QVERIFY(!request.hasHeader("X-Split"));
    }

    void keptSettingsAreAppliedAfterEveryOpen() {
        MpvAudioPlayerBackend backend(nullOutput());
        // Modes are matched by exact case. "Track" is remembered as given, but the engine gets
        // "no".
        awaitTask(backend.setReplayGain(QStringLiteral("Track")));
        QCOMPARE(backend.replayGain(), QStringLiteral("Track"));
        QCOMPARE(backend.propertyText("replaygain"), std::optional<QString>("no"));

        awaitTask(backend.setReplayGain(QStringLiteral("album")));
        awaitTask(backend.setGaplessPlayback(true));
        QCOMPARE(backend.propertyText("replaygain"), std::optional<QString>("album"));
        QCOMPARE(backend.propertyText("gapless-audio"), std::optional<QString>("yes"));
        // Taken after the setters have logged theirs, so the difference counts only what open
        // applies: exactly one line more.
        const int applied = logLines(QStringLiteral("replaygain_applied")).size();
        awaitTask(backend.open(streamUrl(QStringLiteral("t-kept")), false));
        QCOMPARE(logLines(QStringLiteral("replaygain_applied")).size(), applied + 1);
        QVERIFY(logLines(QStringLiteral("replaygain_applied")).last().contains(QStringLiteral("mode: album")));
        QCOMPARE(backend.propertyText("replaygain"), std::optional<QString>("album"));
        QCOMPARE(backend.propertyText("gapless-audio"), std::optional<QString>("yes"));

        // These two calls need only finish; awaitTask throws when the task fails.
        awaitTask(backend.setStreamSeekable(true));
        awaitTask(backend.setStreamSeekable(false));
        awaitTask(backend.setVolume(40));
        // The engine prints the volume as a decimal number with six places.
        QCOMPARE(backend.propertyText("volume"), std::optional<QString>("40.000000"));
    }

    // Opens a local file and then a stream, so both kinds of log entry are seen: the scheme and
    // two flags, never the address.
    void openLogsItsTimingsWithoutTheUri() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tone.wav"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(moravine::test::generateToneWav(1000));
        file.close();

        MpvAudioPlayerBackend backend(nullOutput());
        Events events(backend);
        // The log is written by open itself, so its lines can be checked right after the await;
        // the duration has to be waited for.
        awaitTask(backend.open(QUrl::fromLocalFile(path), false));
        QVERIFY(logLines(QStringLiteral("backend_open_start")).last().contains(
            QStringLiteral("scheme: file, network: false, has_query: false")));
        QVERIFY(logLines(QStringLiteral("backend_open_complete")).last().contains(QStringLiteral("elapsed_ms: ")));
        QTRY_VERIFY_WITH_TIMEOUT(!events.durations.isEmpty(), kLimit);
        QCOMPARE(events.durations.last(), 1000);

        awaitTask(backend.open(streamUrl(QStringLiteral("t-log")), false));
        QVERIFY(logLines(QStringLiteral("backend_open_start")).last().contains(
            QStringLiteral("scheme: http, network: true, has_query: true")));
        // The track's name is part of the path, so finding it would mean the address was logged.
        // No other case may use a name containing it.
        QVERIFY(!DiagLog::exportText().contains(QStringLiteral("t-log")));
    }

    // The engine's own scripts (its on-screen console, statistics page,
    // profile switcher) have nothing to do in the app; each would keep an
    // interpreter thread busy in every player, from the start.
    void theEngineRunsNoScripts() {
        MpvAudioPlayerBackend backend(nullOutput());
        QVERIFY(backend.isReady());
        Events events(backend);
        awaitTask(backend.open(streamUrl(QStringLiteral("t-scripts")), true));
        // Playback must be running before the threads are listed, so that those started with the
        // engine or the track are there.
        QTRY_VERIFY_WITH_TIMEOUT(events.position() > 200, kLimit);
        QStringList threads;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        // Linux keeps one directory per thread here, with the thread's name in its comm file.
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
            // A thread may end between the listing and this read; it is then left out.
            if (comm.open(QIODevice::ReadOnly)) threads << QString::fromUtf8(comm.readAll()).trimmed();
        }
        // Proves that the names are readable and that the engine's core is among them. Without
        // this, an empty list would pass the next check. Either form of the core's name will do.
        QVERIFY2(threads.contains(QStringLiteral("mpv/mpv core")) || threads.contains(QStringLiteral("mpv/core")),
                 qPrintable(threads.join(u", ")));
        QVERIFY2(threads.filter(QStringLiteral("lua")).isEmpty(), qPrintable(threads.join(u", ")));
    }

    // Without an engine, open throws and logs its failure a single time, play throws as well, and
    // a setter still keeps its value.
    void openAfterDisposeFailsOnce() {
        MpvAudioPlayerBackend backend(nullOutput());
        awaitTask(backend.dispose());
        QVERIFY(!backend.isReady());
        const int before = logLines(QStringLiteral("backend_open_failed")).size();
        // Written out, not left to QVERIFY_THROWS_EXCEPTION, because the error's code is checked
        // too.
        try {
            awaitTask(backend.open(streamUrl(QStringLiteral("t-disposed")), true));
            QFAIL("open succeeded after dispose");
        } catch (const MpvError &error) {
            QCOMPARE(error.code(), int(MPV_ERROR_UNINITIALIZED));
        }
        const QStringList failed = logLines(QStringLiteral("backend_open_failed"));
        QCOMPARE(failed.size(), before + 1);
        QVERIFY(failed.last().contains(QStringLiteral("error_type: MpvError")));
        // Setters still remember their values without an engine.
        awaitTask(backend.setGaplessPlayback(true));
        QVERIFY(backend.gapless());
        // Play has nothing to remember for later, so without an engine it fails, unlike the setter
        // above.
        QVERIFY_THROWS_EXCEPTION(MpvError, awaitTask(backend.play()));
    }
};

MORAVINE_TEST_CORE_MAIN(TestMpvAudioPlayerBackend)
#include "tst_mpv_audio_player_backend.moc"
