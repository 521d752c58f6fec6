// State kept apart from the preferences: a background store shows a change
// at once, writes only its newest state off the calling thread, and has the
// last state on disk once flushed or destroyed; existing users' state moves
// out of the preference file on the first start without loss.

#include "core/providers/provider_container.h"
#include "core/storage/atomic_file.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/state_store_provider.h"
#include "features/player/data/queue_repository.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace moravine;
using namespace moravine::test;

class StateStoresTest : public QObject {
    Q_OBJECT

private slots:
    void backgroundWritesAreOffTheCallerAndCoalesced() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state/playback.json"));
        // Which threads wrote the file.
        QSet<QThread *> writers;
        int writes = 0;
        QMutex mutex;
        setAtomicWriteStepObserver(nullptr);
        {
            PreferenceStore store(path, PreferenceWriteMode::background);
            QCOMPARE(store.writeMode(), PreferenceWriteMode::background);
            static QMutex *observedMutex = nullptr;
            static QSet<QThread *> *observedWriters = nullptr;
            static int *observedWrites = nullptr;
            observedMutex = &mutex;
            observedWriters = &writers;
            observedWrites = &writes;
            setAtomicWriteStepObserver([](AtomicWriteStep step, const QString &) {
                if (step != AtomicWriteStep::Renamed) return;
                QMutexLocker lock(observedMutex);
                observedWriters->insert(QThread::currentThread());
                ++*observedWrites;
            });
            for (int i = 0; i < 500; ++i) {
                store.set(QStringLiteral("player.resume.position_ms.v1"), qint64(i));
                // Visible at once, before any write.
                QCOMPARE(store.getInt(QStringLiteral("player.resume.position_ms.v1")), std::optional<qint64>(i));
            }
            QVERIFY(store.flush());
            {
                QMutexLocker lock(&mutex);
                QVERIFY(!writers.contains(QThread::currentThread()));
                // Changes that came while a write ran went out together.
                QVERIFY2(writes < 500, qPrintable(QString::number(writes)));
                QVERIFY(writes >= 1);
            }
            QCOMPARE(PreferenceStore(path).getInt(QStringLiteral("player.resume.position_ms.v1")),
                     std::optional<qint64>(499));
            // The last change before the store goes is on disk afterwards.
            store.set(QStringLiteral("player.resume.track_id.v1"), QStringLiteral("last"));
        }
        setAtomicWriteStepObserver(nullptr);
        QCOMPARE(PreferenceStore(path).getString(QStringLiteral("player.resume.track_id.v1")),
                 std::optional<QString>(QStringLiteral("last")));
    }

    // A deferred text is made on the writer, once, and only the newest of
    // the values set in a row: the ones a later value replaced before the
    // writer got to them are never made. Reading it back makes nothing again.
    void aDeferredTextIsMadeOnTheWriterOnlyWhenItIsWritten() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state/playback.json"));
        struct Made {
            QMutex mutex;
            QList<int> versions;
            QSet<QThread *> threads;
        };
        const auto made = std::make_shared<Made>();
        const auto deferred = [made](int version) {
            return DeferredText([made, version]() {
                QMutexLocker lock(&made->mutex);
                made->versions << version;
                made->threads.insert(QThread::currentThread());
                return QStringLiteral("version %1").arg(version);
            });
        };
        const QString key = QStringLiteral("player.queue.v1");
        constexpr int versions = 300;
        {
            PreferenceStore store(path, PreferenceWriteMode::background);
            for (int i = 0; i < versions; ++i) store.set(key, deferred(i));
            QVERIFY(store.flush());
            {
                QMutexLocker lock(&made->mutex);
                QVERIFY(!made->threads.contains(QThread::currentThread()));
                QVERIFY2(made->versions.size() < versions, qPrintable(QString::number(made->versions.size())));
                QCOMPARE(made->versions.last(), versions - 1);
                QCOMPARE(made->versions.count(versions - 1), 1);
            }
            QCOMPARE(store.getString(key), std::optional<QString>(QStringLiteral("version %1").arg(versions - 1)));
            QMutexLocker lock(&made->mutex);
            QCOMPARE(made->versions.count(versions - 1), 1);
        }
        QCOMPARE(PreferenceStore(path).getString(key),
                 std::optional<QString>(QStringLiteral("version %1").arg(versions - 1)));

        // Equal only to its own copies (comparing makes nothing): another
        // deferred text of the same words is another value.
        const DeferredText one = deferred(1);
        QVERIFY(PreferenceValue(one) == PreferenceValue(one));
        QVERIFY(!(PreferenceValue(one) == PreferenceValue(deferred(1))));
        QVERIFY(!(PreferenceValue(one) == PreferenceValue(QStringLiteral("version 1"))));
        QCOMPARE(PreferenceValue(one).type(), PreferenceType::String);
    }

    void existingStateMovesOutOfThePreferences() {
        QTemporaryDir dir;
        const QString prefsPath = dir.filePath(QStringLiteral("moravine/preferences.json"));
        {
            // What an older version left in the one preference file.
            PreferenceStore old(prefsPath);
            old.set(QStringLiteral("player.queue.ids.v2.scope"), QStringLiteral("[\"t1\",\"t2\"]"));
            old.set(QStringLiteral("player.resume.v2.scope.position_ms.v1"), qint64(4200));
            old.set(QStringLiteral("listening_event_outbox.v2.abc"), QStringLiteral("[{\"track_id\":\"t1\"}]"));
            old.set(QStringLiteral("collections.cache.v2.abc"), QStringLiteral("{}"));
            old.set(QStringLiteral("local_music_cached_tracks_v1"), QStringLiteral("[]"));
            old.set(QStringLiteral("local_music_lyrics_v1"), QStringLiteral("{\"/a.mp3\":\"[00:01]hi\"}"));
            old.set(QStringLiteral("local_music_directories_v1"), QStringLiteral("[\"/music\"]"));
            old.set(QStringLiteral("player.volume"), 0.5);
        }
        {
            ProviderScope scope;
            ProviderContainer &c = scope.container();
            auto prefs = std::make_shared<PreferenceStore>(prefsPath);
            c.overrideWithValue(preferenceStoreProvider, prefs);
            auto playback = c.read(playbackStateStoreProvider);
            auto outbox = c.read(outboxStateStoreProvider);
            auto library = c.read(localLibraryStateStoreProvider);
            auto lyrics = c.read(lyricOverridesStateStoreProvider);

            QCOMPARE(playback->getInt(QStringLiteral("player.resume.v2.scope.position_ms.v1")),
                     std::optional<qint64>(4200));
            QVERIFY(outbox->contains(QStringLiteral("listening_event_outbox.v2.abc")));
            QVERIFY(outbox->contains(QStringLiteral("collections.cache.v2.abc")));
            QVERIFY(library->contains(QStringLiteral("local_music_cached_tracks_v1")));
            QCOMPARE(lyrics->getString(QStringLiteral("local_music_lyrics_v1")),
                     std::optional<QString>(QStringLiteral("{\"/a.mp3\":\"[00:01]hi\"}")));
            // The queue reads as before, through its repository.
            auto queue = c.read(queueRepositoryProvider);
            QCOMPARE(awaitTask(queue->loadQueueTrackIds(QStringLiteral("scope"))),
                     QStringList({QStringLiteral("t1"), QStringLiteral("t2")}));

            // The preference file keeps its preferences only, on disk too.
            const QStringList expected{QStringLiteral("local_music_directories_v1"), QStringLiteral("player.volume")};
            QCOMPARE(prefs->keys(), expected);
            QCOMPARE(PreferenceStore(prefsPath).keys(), expected);
            QCOMPARE(PreferenceStore(stateStorePath(*prefs, QStringLiteral("playback"))).keys().size(), 2);
        }
    }

    // A value already in the state store is newer than a copy left in the
    // preference file (a move interrupted after its first write), and a
    // state file that cannot be written leaves the preferences untouched.
    void interruptedOrFailedMovesLoseNothing() {
        QTemporaryDir dir;
        PreferenceStore prefs(dir.filePath(QStringLiteral("preferences.json")));
        prefs.set(QStringLiteral("player.queue.ids.v1"), QStringLiteral("[\"old\"]"));
        {
            PreferenceStore state(stateStorePath(prefs, QStringLiteral("playback")), PreferenceWriteMode::background);
            state.set(QStringLiteral("player.queue.ids.v1"), QStringLiteral("[\"new\"]"));
            QCOMPARE(migrateStateKeys(prefs, state, playbackStateKeys()), 1);
            QCOMPARE(state.getString(QStringLiteral("player.queue.ids.v1")),
                     std::optional<QString>(QStringLiteral("[\"new\"]")));
            QVERIFY(!prefs.contains(QStringLiteral("player.queue.ids.v1")));
        }

        prefs.set(QStringLiteral("player.queue.ids.v1"), QStringLiteral("[\"kept\"]"));
        // A plain file where the state folder belongs: the write fails.
        QFile blocker(dir.filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        PreferenceStore state(dir.filePath(QStringLiteral("blocked/playback.json")), PreferenceWriteMode::background);
        QCOMPARE(migrateStateKeys(prefs, state, playbackStateKeys()), 0);
        QCOMPARE(prefs.getString(QStringLiteral("player.queue.ids.v1")),
                 std::optional<QString>(QStringLiteral("[\"kept\"]")));
        QCOMPARE(PreferenceStore(prefs.filePath()).getString(QStringLiteral("player.queue.ids.v1")),
                 std::optional<QString>(QStringLiteral("[\"kept\"]")));
    }
};

MORAVINE_TEST_MAIN(StateStoresTest)
#include "tst_state_stores.moc"
