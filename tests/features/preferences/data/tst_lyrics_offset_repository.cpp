// Per-track lyric offsets in a real preference store file: encoded keys,
// round trips, removal at zero.

#include "features/preferences/data/lyrics_offset_repository.h"

#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QTemporaryDir>

using namespace moravine;
using namespace std::chrono_literals;
using moravine::test::awaitTask;

// Each test function works on its own JSON file in one shared temporary directory. Offsets go in
// through the repository and are checked twice: through its own load(), and directly in the store,
// where the exact key and value type show.
class LyricsOffsetRepositoryTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    QString _path;

private slots:
    // Runs before each function and each data row, so the file name follows the current function
    // and no test finds entries left by another.
    void init() {
        _path = _tmp.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction()));
    }

    void keysEncodeTheTrackId_data() {
        QTest::addColumn<QString>("trackId");
        QTest::addColumn<QString>("key");
        // The slash becomes %2F and the space %20, while the prefix and the .v1 suffix stay as
        // they are.
        QTest::newRow("slash and space") << "a/b c" << "player_preferences.lyrics_offset.a%2Fb%20c.v1";
        QTest::newRow("kept marks") << "x-_.!~*'()9" << "player_preferences.lyrics_offset.x-_.!~*'()9.v1";
        QTest::newRow("not trimmed") << " 42 " << "player_preferences.lyrics_offset.%2042%20.v1";
        // The character is three bytes in UTF-8, E6 AD 8C, and each byte gets its own percent
        // escape.
        QTest::newRow("utf-8") << QString::fromUtf8("歌") << "player_preferences.lyrics_offset.%E6%AD%8C.v1";
        // The percent sign is escaped too, as %25, so an id that already contains "%2F" cannot
        // share a key with one that contains a slash.
        QTest::newRow("reserved") << "a?b=c&d#e%" << "player_preferences.lyrics_offset.a%3Fb%3Dc%26d%23e%25.v1";
    }
    void keysEncodeTheTrackId() {
        QFETCH(QString, trackId);
        QFETCH(QString, key);
        QCOMPARE(StoredLyricsOffsetRepository::keyFor(trackId), key);
    }

    void offsetsRoundTripAndZeroRemoves() {
        ProviderScope scope;
        auto store = std::make_shared<PreferenceStore>(_path);
        // The override has to be in place before the provider is read, so that the repository
        // saves into the store this test inspects.
        scope.container().overrideWithValue(preferenceStoreProvider, store);
        auto repository = ProviderContainer::instance().read(lyricsOffsetRepositoryProvider);

        // A track with no entry loads as zero, not as an error.
        QCOMPARE(awaitTask(repository->load(QStringLiteral("a/b c"))), 0ms);
        awaitTask(repository->save(QStringLiteral("a/b c"), -1500ms));
        awaitTask(repository->save(QStringLiteral("t2"), 250ms));
        // The offset is kept as a signed integer count of milliseconds.
        QCOMPARE(store->value(QStringLiteral("player_preferences.lyrics_offset.a%2Fb%20c.v1")),
                 PreferenceValue(qint64(-1500)));

        // As after a restart.
        StoredLyricsOffsetRepository reopened(std::make_shared<PreferenceStore>(_path));
        // This repository has a second store over the same path, so the values must have come from
        // the file.
        QCOMPARE(awaitTask(reopened.load(QStringLiteral("a/b c"))), -1500ms);
        QCOMPARE(awaitTask(reopened.load(QStringLiteral("t2"))), 250ms);

        // Zero is already what a missing entry means, so saving it deletes the key instead of
        // storing 0. The entry for t2 must survive this.
        awaitTask(repository->save(QStringLiteral("a/b c"), 0ms));
        QVERIFY(!store->contains(QStringLiteral("player_preferences.lyrics_offset.a%2Fb%20c.v1")));
        QCOMPARE(awaitTask(repository->load(QStringLiteral("a/b c"))), 0ms);
        QCOMPARE(store->keys(QStringLiteral("player_preferences.lyrics_offset.")),
                 QStringList{"player_preferences.lyrics_offset.t2.v1"});
    }

    void unreadableEntryCountsAsZero() {
        auto store = std::make_shared<PreferenceStore>(_path);
        // Text under an offset key has the wrong type. The load gives zero and does not throw.
        store->set(StoredLyricsOffsetRepository::keyFor(QStringLiteral("t")), QStringLiteral("soon"));
        StoredLyricsOffsetRepository repository(store);
        QCOMPARE(awaitTask(repository.load(QStringLiteral("t"))), 0ms);
    }
};

MORAVINE_TEST_CORE_MAIN(LyricsOffsetRepositoryTest)
#include "tst_lyrics_offset_repository.moc"
