// The playback state record: the mode cycle and names, copyWith and its
// clear flags, the effective queue and the skip rules.

#include "features/player/domain/playback_state.h"

#include <QtTest>

using namespace moravine;
using namespace std::chrono_literals;

namespace {

// Ids and titles count from 0, so tracks(3) gives t0, t1 and t2. A count of 0 skips the loop and
// gives the empty list the "empty queue" row relies on.
QList<Track> tracks(int count) {
    QList<Track> list;
    for (int i = 0; i < count; ++i) list.append(Track(QStringLiteral("t%1").arg(i), QStringLiteral("Title %1").arg(i)));
    return list;
}

}  // namespace

// Qt Test calls each private slot as a test. A slot whose name ends in _data runs first and fills
// a table, and the slot without the suffix then runs once per row. Every test builds its own
// record, so their order does not matter.
class TestPlaybackState : public QObject {
    Q_OBJECT

private slots:
    // Repeat-all is the default mode, yet skipping is refused both ways, because a new record has
    // no track and its index of -1 points at no entry.
    void newStateIsIdleInRepeatAll() {
        const PlaybackState state;
        QCOMPARE(state.status, PlaybackStatus::idle);
        QCOMPARE(state.playbackMode, PlaybackMode::repeatAll);
        QCOMPARE(state.currentIndex, -1);
        QVERIFY(!state.currentTrack);
        QVERIFY(!state.canSkipNext());
        QVERIFY(!state.canSkipPrevious());
    }

    void modesCycleAndKeepTheirIndexAndNames() {
        // Pins the numbers as well as the names: reordering the enumerators or inserting one
        // between them fails here, even if the cycle below still works.
        QCOMPARE(int(PlaybackMode::sequential), 0);
        QCOMPARE(int(PlaybackMode::repeatOne), 1);
        QCOMPARE(int(PlaybackMode::shuffle), 2);
        QCOMPARE(int(PlaybackMode::repeatAll), 3);
        PlaybackMode mode = PlaybackMode::sequential;
        QStringList seen;
        // The name is noted after each step, so the list starts with the successor of sequential
        // and ends with sequential itself. Four steps thus show that the cycle visits each mode
        // once and closes. By number it runs 0, 3, 1, 2, 0, so adding one to the value would be
        // wrong.
        for (int i = 0; i < 4; ++i) {
            mode = nextPlaybackMode(mode);
            seen << playbackModeName(mode);
        }
        QCOMPARE(seen, (QStringList{"repeatAll", "repeatOne", "shuffle", "sequential"}));
        QCOMPARE(playbackModeText(PlaybackMode::shuffle), QStringLiteral("PlaybackMode.shuffle"));
        QCOMPARE(playbackStatusText(PlaybackStatus::completed), QStringLiteral("PlaybackStatus.completed"));
    }

    void effectiveQueueFallsBackToTheTracks() {
        PlaybackState state;
        state.queue = tracks(3);
        // A queue may hold the same id twice. The id list keeps both places, four entries in all,
        // while the cache is keyed by id, holds three and keeps the later title.
        state.queue.append(Track(QStringLiteral("t1"), QStringLiteral("Duplicate")));
        QCOMPARE(state.effectiveQueueTrackIds(), (QStringList{"t0", "t1", "t2", "t1"}));
        const QueueTrackCache cache = state.effectiveQueueTrackCache();
        QCOMPARE(cache.size(), 3);
        QCOMPARE(cache.find(QStringLiteral("t1"))->title, QStringLiteral("Duplicate"));

        // Once ids are given, they replace the fallback entirely and the four tracks in the queue
        // no longer count. Id b has no cached track, and the effective cache stays at one entry
        // instead of inventing one.
        state.queueTrackIds = {QStringLiteral("a"), QStringLiteral("b")};
        state.queueTrackCache.insert(QStringLiteral("a"), Track(QStringLiteral("a"), QStringLiteral("A")));
        QCOMPARE(state.effectiveQueueTrackIds(), (QStringList{"a", "b"}));
        QCOMPARE(state.effectiveQueueTrackCache().size(), 1);
    }

    void skipRules_data() {
        QTest::addColumn<PlaybackMode>("mode");
        QTest::addColumn<int>("queueSize");
        // True leaves queueTrackIds empty, so the skip rules must find the queue length through
        // the fallback to the tracks.
        QTest::addColumn<bool>("idsOnly");  // the queue given as tracks only (no ids)
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("positionMs");
        QTest::addColumn<bool>("hasTrack");
        QTest::addColumn<bool>("next");
        QTest::addColumn<bool>("previous");

        // Index 2 is the last of three, so next is refused, while previous needs no elapsed time
        // because an earlier entry exists.
        QTest::newRow("sequential at the last of three tracks without ids")
            << PlaybackMode::sequential << 3 << true << 2 << 0 << true << false << true;
        QTest::newRow("sequential in the middle") << PlaybackMode::sequential << 3 << false << 1 << 0 << true << true << true;
        QTest::newRow("repeatOne at 0, position zero") << PlaybackMode::repeatOne << 3 << false << 0 << 0 << true << true << false;
        // Differs from the row above by 1 ms only: at index 0, any position past zero is enough to
        // allow previous.
        QTest::newRow("repeatOne at 0, position 1 ms") << PlaybackMode::repeatOne << 3 << false << 0 << 1 << true << true << true;
        QTest::newRow("shuffle with one track") << PlaybackMode::shuffle << 1 << false << 0 << 0 << true << false << false;
        // Shuffle goes by the queue size. Two tracks allow both directions even at index 0 and
        // position zero, where repeatOne refuses previous.
        QTest::newRow("shuffle with two tracks") << PlaybackMode::shuffle << 2 << false << 0 << 0 << true << true << true;
        QTest::newRow("repeatAll at the end wraps") << PlaybackMode::repeatAll << 3 << false << 2 << 0 << true << true << true;
        // Index 1 of 3 and 500 ms would allow both directions; the missing track alone refuses
        // them.
        QTest::newRow("no current track") << PlaybackMode::repeatAll << 3 << false << 1 << 500 << false << false << false;
        QTest::newRow("empty queue") << PlaybackMode::sequential << 0 << false << -1 << 500 << true << false << false;
        // The index after -1 is 0, which exists in this queue, so a plain "index + 1 < size" test
        // would wrongly allow next. A negative index has to be refused on its own.
        QTest::newRow("sequential, not in the queue") << PlaybackMode::sequential << 3 << false << -1 << 0 << true << false << false;
    }

    void skipRules() {
        QFETCH(PlaybackMode, mode);
        QFETCH(int, queueSize);
        QFETCH(bool, idsOnly);
        QFETCH(int, index);
        QFETCH(int, positionMs);
        QFETCH(bool, hasTrack);
        QFETCH(bool, next);
        QFETCH(bool, previous);

        PlaybackState state;
        state.playbackMode = mode;
        state.queue = tracks(queueSize);
        if (!idsOnly)
            for (const Track &t : state.queue) state.queueTrackIds << t.id;
        state.currentIndex = index;
        state.position = std::chrono::milliseconds(positionMs);
        // The track is t0 whatever the index says. The row at index 2 still refuses next, so the
        // rules go by the index and not by looking up the track's id.
        if (hasTrack) state.currentTrack = Track(QStringLiteral("t0"), QStringLiteral("Title"));
        QCOMPARE(state.canSkipNext(), next);
        QCOMPARE(state.canSkipPrevious(), previous);
    }

    void copyWithKeepsWhatIsNotGiven() {
        PlaybackState state;
        state.currentTrack = Track(QStringLiteral("t0"), QStringLiteral("A"));
        state.audioFormat = QStringLiteral("flac");
        state.sampleRateHz = 44100;
        state.bitrateKbps = 900.0;
        state.errorMessage = QStringLiteral("broken");

        // Designated initialisers must follow the order in which the fields are declared. Fields
        // left out count as "not given", so copyWith takes them from the old record.
        const PlaybackState next = state.copyWith({.status = PlaybackStatus::playing, .position = 1500ms});
        QCOMPARE(next.status, PlaybackStatus::playing);
        QCOMPARE(next.position, 1500ms);
        QCOMPARE(next.currentTrack->id, QStringLiteral("t0"));
        QCOMPARE(next.audioFormat, std::optional<QString>(QStringLiteral("flac")));
        QCOMPARE(next.sampleRateHz, std::optional<int>(44100));
        QCOMPARE(next.errorMessage, std::optional<QString>(QStringLiteral("broken")));
        // The original record is unchanged.
        QCOMPARE(state.status, PlaybackStatus::idle);
    }

    void copyWithClearFlags() {
        PlaybackState state;
        state.currentTrack = Track(QStringLiteral("t0"), QStringLiteral("A"));
        state.audioFormat = QStringLiteral("flac");
        state.sampleRateHz = 44100;
        state.bitrateKbps = 900.0;
        state.errorMessage = QStringLiteral("broken");

        // The clear flag drops the old metadata before the given values are applied: the format
        // becomes aac, and the 44100 Hz and 900 kbps of the flac file do not stick to it.
        const PlaybackState audio = state.copyWith({.audioFormat = QStringLiteral("aac"), .clearAudioMetadata = true});
        QCOMPARE(audio.audioFormat, std::optional<QString>(QStringLiteral("aac")));
        QVERIFY(!audio.sampleRateHz);
        QVERIFY(!audio.bitrateKbps);

        // Here the flag beats the value given with it, unlike clearAudioMetadata above: the new
        // message is dropped too.
        const PlaybackState error = state.copyWith({.errorMessage = QStringLiteral("new"), .clearError = true});
        QVERIFY(!error.errorMessage);

        // clearTrack wins in the same way, so t9 is not taken over.
        const PlaybackState noTrack =
            state.copyWith({.currentTrack = Track(QStringLiteral("t9"), QStringLiteral("B")), .clearTrack = true});
        QVERIFY(!noTrack.currentTrack);
    }
};

// The record is plain data, so no application object or event loop is needed. The .moc file has to
// be included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestPlaybackState)
#include "tst_playback_state.moc"
