// The secure store's caching and failure rules (on the in-memory backend),
// and the move of secrets left in the preference store.

#include "core/storage/memory_secure_store.h"
#include "core/storage/secret_migration.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace moravine;

namespace {

// Runs a secure store on an in-memory backend that can be switched off or told to refuse, and
// checks what callers get back against what the backend holds. Reads are answered from a cache
// once the backend has replied, so tests change the backend directly to tell the two apart.
// Failures either keep the value in memory for this run or reach the caller as an error, depending
// on the kind of failure and the caller's choice. The last tests pair the store with a
// PreferenceStore and follow a secret as it moves from one to the other. Operations are coroutines
// that the tests drive to their end one by one, except where an overlap is the point.
const QString kKey = QStringLiteral("fnos_auth.password.v1");

// A backend whose reads answer what it held when the read began, a moment
// later, as a slow secret service would.
class SlowReadStore : public MemorySecureStore {
protected:
    // The answer is fixed before the wait, so a write that finishes during those 20 milliseconds
    // does not change it. That makes the overlap repeatable without real concurrency.
    QCoro::Task<std::optional<QString>> readBackend(QString key) override {
        const auto values = backendValues();
        // A missing key must answer nullopt. Taking the map's default value would turn it into an
        // empty string, which counts as a stored secret.
        const std::optional<QString> value =
            values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return value;
    }
};

// A backend that answers a moment later without touching its object after
// the wait, as the keychain backend's jobs do: it may be released meanwhile.
class DetachedSlowStore : public SecureStore {
protected:
    // Whatever the key, the answer is the same fixed text. The code after the wait must not use a
    // member, because the object may be gone by then; the 50 milliseconds leave time to release
    // it.
    QCoro::Task<std::optional<QString>> readBackend(QString) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        co_return QStringLiteral("stored");
    }
    // The write keeps nothing. What counts is that it is still running when the store is released
    // and that it ends normally.
    QCoro::Task<void> writeBackend(QString, QString) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
    QCoro::Task<void> removeBackend(QString) override { co_await QCoro::sleepFor(std::chrono::milliseconds(50)); }
};

}  // namespace

// Each test builds its own secure store, so caches, failure settings and read counts do not carry
// over from one to the next. Only the temporary folder is shared, and init gives each test and row
// its own path inside it.
class SecureStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    QString _prefsPath;

private slots:
    void init() {
        _prefsPath = _tmp.filePath(QStringLiteral("%1-%2/preferences.json")
                                       .arg(QTest::currentTestFunction())
                                       .arg(QTest::currentDataTag() ? QTest::currentDataTag() : ""));
    }

    void writeReadRemove() {
        MemorySecureStore store;
        QCOMPARE(test::awaitTask(store.read(kKey)), std::nullopt);
        test::awaitTask(store.write(kKey, QStringLiteral("pa ss\n密码")));
        QCOMPARE(test::awaitTask(store.read(kKey)), std::optional<QString>(QStringLiteral("pa ss\n密码")));
        QCOMPARE(store.backendValues().value(kKey), QStringLiteral("pa ss\n密码"));
        // An empty secret is a value of its own: it reads back as an empty string, while a removed
        // key reads back as nullopt.
        test::awaitTask(store.write(kKey, QString()));
        QCOMPARE(test::awaitTask(store.read(kKey)), std::optional<QString>(QString()));
        test::awaitTask(store.remove(kKey));
        QCOMPARE(test::awaitTask(store.read(kKey)), std::nullopt);
        // Reading nullopt could come from the cache alone, so the backend is checked as well to
        // show that the removal reached it.
        QVERIFY(!store.backendValues().contains(kKey));
        test::awaitTask(store.remove(kKey));  // removing nothing succeeds
    }

    void readsWaitForTheBackendOnlyOnce() {
        MemorySecureStore store;
        store.setBackendValue(kKey, QStringLiteral("v1"));
        QCOMPARE(test::awaitTask(store.read(kKey)), std::optional<QString>(QStringLiteral("v1")));
        // Changes the backend behind the store's back. The next read still answers v1 and the
        // count stays at 1, which shows that the cache replied.
        store.setBackendValue(kKey, QStringLiteral("v2"));
        QCOMPARE(test::awaitTask(store.read(kKey)), std::optional<QString>(QStringLiteral("v1")));
        QCOMPARE(store.backendReadCount(), 1);

        // An empty key is remembered as empty, and a write fills the cache.
        const QString other = QStringLiteral("auth_session_token");
        // That a key is absent is cached too. The first of these two reads asks the backend and
        // the second does not.
        QCOMPARE(test::awaitTask(store.read(other)), std::nullopt);
        QCOMPARE(test::awaitTask(store.read(other)), std::nullopt);
        test::awaitTask(store.write(other, QStringLiteral("t")));
        QCOMPARE(test::awaitTask(store.read(other)), std::optional<QString>(QStringLiteral("t")));
        // One backend read for each of the two keys. The read after the write adds none, because
        // the write already filled the cache.
        QCOMPARE(store.backendReadCount(), 2);
    }

    void readThatOverlapsAWriteDoesNotCacheTheOlderValue() {
        SlowReadStore store;
        store.setBackendValue(kKey, QStringLiteral("old"));
        // The read starts at once and takes its snapshot "old" before the write begins. The write
        // ends first, and the read then comes back with the older value.
        auto pendingRead = store.read(kKey);
        test::awaitTask(store.write(kKey, QStringLiteral("new")));
        // What the overlapping read itself answers is left open. The rule is that its late "old"
        // must not replace "new" for the reads that come after.
        test::awaitTask(std::move(pendingRead));
        QCOMPARE(test::awaitTask(store.read(kKey)), std::optional<QString>(QStringLiteral("new")));
    }

    // The store goes while its backend works; the operation still ends
    // normally (AddressSanitizer builds see any use of the freed store).
    void releasedWhileTheBackendWorks_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("read") << "read";
        QTest::newRow("write") << "write";
        QTest::newRow("remove") << "remove";
    }

    void releasedWhileTheBackendWorks() {
        QFETCH(QString, operation);
        // Held by pointer so that the test can destroy the store at a chosen moment, between the
        // start of an operation and its end.
        auto store = std::make_unique<DetachedSlowStore>();
        if (operation == QLatin1String("read")) {
            auto reading = store->read(kKey);
            // The task is waiting on its timer here. It has to finish without the store, so
            // whatever it needs afterwards, such as the cache, must not be reached through the
            // freed object.
            store.reset();
            QCOMPARE(test::awaitTask(std::move(reading)), std::optional<QString>(QStringLiteral("stored")));
        } else {
            // Write and remove return no value, so reaching the end without an exception is the
            // whole check. The operation has to start before the reset below.
            auto changing = operation == QLatin1String("write") ? store->write(kKey, QStringLiteral("v")) : store->remove(kKey);
            store.reset();
            test::awaitTask(std::move(changing));
        }
    }

    // Without a secret service the values of this run live in memory: the
    // program keeps working, and the caller can tell that nothing is kept.
    void withoutSecretServiceValuesLiveInMemoryForThisRun() {
        MemorySecureStore store;
        test::awaitTask(store.write(kKey, QStringLiteral("earlier")));
        QVERIFY(!store.heldInMemoryOnly(kKey));
        // No failure kind is chosen, so the backend fails with its default one. The change then
        // ends normally with a warning instead of throwing, which is the difference from a
        // refusal.
        store.setAvailable(false);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_write_failed_kept_in_memory")));
        test::awaitTask(store.write(kKey, QStringLiteral("s3cret-value")));
        QVERIFY(store.heldInMemoryOnly(kKey));
        QCOMPARE(test::awaitTask(store.read(kKey)), std::optional<QString>(QStringLiteral("s3cret-value")));
        // The backend still holds "earlier" while reads give the new value. That gap is what
        // heldInMemoryOnly tells the caller about.
        QCOMPARE(store.backendValues().value(kKey), QStringLiteral("earlier"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_removal_failed_kept_in_memory")));
        // The removal is remembered in memory and hides the value that the backend still holds.
        // Without that, the next read could bring the old secret back.
        test::awaitTask(store.remove(kKey));
        QCOMPARE(test::awaitTask(store.read(kKey)), std::nullopt);
        QCOMPARE(store.backendValues().value(kKey), QStringLiteral("earlier"));

        // Once the service answers again, a write reaches it.
        store.setAvailable(true);
        // A successful write also clears the memory-only mark, so the mark follows the latest
        // change and not the first failure.
        test::awaitTask(store.write(kKey, QStringLiteral("later")));
        QVERIFY(!store.heldInMemoryOnly(kKey));
        QCOMPARE(store.backendValues().value(kKey), QStringLiteral("later"));
    }

    // A service that answers but refuses (a locked keyring) fails the write
    // with a message for the user, and the value of this run stays.
    void refusedWriteFailsAndKeepsTheEarlierValue() {
        MemorySecureStore store;
        test::awaitTask(store.write(kKey, QStringLiteral("earlier")));
        // Chooses the error that the backend gives while it is switched off. With AccessDenied a
        // plain write throws, where the default kind falls back to memory.
        store.setFailureKind(SecureStoreError::Kind::AccessDenied);
        store.setAvailable(false);

        // The pattern also matches the warning for a value kept in memory, as it is not anchored.
        // The exception and the heldInMemoryOnly check below are what tell the two outcomes apart.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_write_failed")));
        try {
            test::awaitTask(store.write(kKey, QStringLiteral("s3cret-value")));
            QFAIL("the write did not fail");
        } catch (const SecureStoreError &error) {
            QCOMPARE(error.kind(), SecureStoreError::Kind::AccessDenied);
            QCOMPARE(error.key(), kKey);
            QVERIFY(!error.userMessage().isEmpty());
            // Error texts may end up on screen or in a log, so neither the user's message nor
            // what() may contain the secret.
            QVERIFY(!error.userMessage().contains(QStringLiteral("s3cret-value")));
            QVERIFY(!QString::fromStdString(error.what()).contains(QStringLiteral("s3cret-value")));
        }
        QVERIFY(!store.heldInMemoryOnly(kKey));
        // The backend is still refusing, so this answer comes from the cache that the first write
        // filled. The refused write must leave that entry alone.
        QCOMPARE(test::awaitTask(store.read(kKey)), std::optional<QString>(QStringLiteral("earlier")));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_removal_failed")));
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, test::awaitTask(store.remove(kKey)));
        QCOMPARE(test::awaitTask(store.read(kKey)), std::optional<QString>(QStringLiteral("earlier")));
    }

    // A caller that would rather go on (a sign-in) keeps the value of this
    // run in memory whatever the service's failure, as without any service;
    // the service keeps what it held.
    void refusedChangeKeptForThisRunWhenAsked_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("locked keyring") << int(SecureStoreError::Kind::AccessDenied);
        QTest::newRow("dismissed keyring prompt") << int(SecureStoreError::Kind::Failed);
    }
    void refusedChangeKeptForThisRunWhenAsked() {
        QFETCH(int, kind);
        MemorySecureStore store;
        test::awaitTask(store.write(kKey, QStringLiteral("earlier")));
        store.setFailureKind(SecureStoreError::Kind(kind));
        store.setAvailable(false);
        // Passed with a change, this turns a refusal into the memory fallback. The same failure
        // without it throws.
        constexpr auto keep = SecureStore::WhenRefused::keepForThisRun;

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_write_failed_kept_in_memory")));
        // Must return normally even though the backend refuses. The warning and the memory-only
        // mark are then the signs that the secret was not saved.
        test::awaitTask(store.write(kKey, QStringLiteral("s3cret-value"), keep));
        QVERIFY(store.heldInMemoryOnly(kKey));
        QCOMPARE(test::awaitTask(store.read(kKey)), std::optional<QString>(QStringLiteral("s3cret-value")));
        QCOMPARE(store.backendValues().value(kKey), QStringLiteral("earlier"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_removal_failed_kept_in_memory")));
        // The choice covers removals as well: this run sees no value, while the backend goes on
        // holding "earlier".
        test::awaitTask(store.remove(kKey, keep));
        QCOMPARE(test::awaitTask(store.read(kKey)), std::nullopt);
        QCOMPARE(store.backendValues().value(kKey), QStringLiteral("earlier"));
    }

    // After a refusal the service is left alone for a while: one dismissed
    // keyring prompt, not one per key. Reads answer nothing, changes go as
    // the refusal went; once the quiet period is over the service is asked
    // again.
    void refusalLeavesTheServiceAloneForAWhile_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("locked keyring") << int(SecureStoreError::Kind::AccessDenied);
        QTest::newRow("dismissed keyring prompt") << int(SecureStoreError::Kind::Failed);
    }
    void refusalLeavesTheServiceAloneForAWhile() {
        QFETCH(int, kind);
        const QString other = QStringLiteral("auth_session_token");
        const QString third = QStringLiteral("server_profiles.v1");
        MemorySecureStore store;
        // Short enough to wait out in a test, yet long enough for the calls below to finish inside
        // it. If they took longer than 400 milliseconds, the backend would be asked again and the
        // checks would fail.
        store.setRefusalQuietPeriod(std::chrono::milliseconds(400));
        // Placed straight into the backend, so the store has no cached answer for this key and a
        // read would have to ask.
        store.setBackendValue(third, QStringLiteral("stored"));
        store.setFailureKind(SecureStoreError::Kind(kind));
        store.setAvailable(false);
        constexpr auto keep = SecureStore::WhenRefused::keepForThisRun;

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_write_failed_kept_in_memory")));
        // This refusal starts the quiet period. It belongs to the whole store and not to one key,
        // as the calls with the other two keys show.
        test::awaitTask(store.write(kKey, QStringLiteral("one"), keep));
        // The service would answer now, but it is not asked so soon.
        store.setAvailable(true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_write_failed_kept_in_memory")));
        test::awaitTask(store.write(other, QStringLiteral("two"), keep));
        QVERIFY(store.heldInMemoryOnly(other));
        QVERIFY(!store.backendValues().contains(other));
        // Answers nothing although the backend holds "stored" and would reply. The count of 0 on
        // the next line proves that it was not asked.
        QCOMPARE(test::awaitTask(store.read(third)), std::nullopt);
        QCOMPARE(store.backendReadCount(), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_write_failed")));
        try {
            // Without the keep choice a change in the quiet period fails at once. The error
            // repeats the kind of the refusal that began the period but names the key of this
            // call.
            test::awaitTask(store.write(third, QStringLiteral("three")));
            QFAIL("a write right after a refusal reached the service");
        } catch (const SecureStoreError &error) {
            QCOMPARE(int(error.kind()), kind);
            QCOMPARE(error.key(), third);
        }
        QCOMPARE(store.backendValues().value(third), QStringLiteral("stored"));

        // 500 milliseconds outlast the 400 of the quiet period, even when counted from the last
        // call above.
        QTest::qWait(500);
        // The empty answer given during the quiet period was not cached, or this read would still
        // find nothing.
        QCOMPARE(test::awaitTask(store.read(third)), std::optional<QString>(QStringLiteral("stored")));
        QCOMPARE(store.backendReadCount(), 1);
        // The value kept in memory is written again by the caller, and this time it reaches the
        // backend and loses its memory-only mark.
        test::awaitTask(store.write(other, QStringLiteral("two"), keep));
        QVERIFY(!store.heldInMemoryOnly(other));
        QCOMPARE(store.backendValues().value(other), QStringLiteral("two"));
    }

    // A failed read answers nothing for now and is not remembered for long:
    // a keyring that was locked at start-up is read once it opens.
    void failedReadIsTriedAgain_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("no service") << int(SecureStoreError::Kind::Unavailable);
        QTest::newRow("locked keyring") << int(SecureStoreError::Kind::AccessDenied);
    }
    void failedReadIsTriedAgain() {
        QFETCH(int, kind);
        MemorySecureStore store;
        store.setBackendValue(kKey, QStringLiteral("stored"));
        store.setFailureKind(SecureStoreError::Kind(kind));
        store.setAvailable(false);
        // Covers the locked keyring row, where a refusal would otherwise keep the store from
        // asking again so soon. The wait of 150 milliseconds below is longer than this period.
        store.setRefusalQuietPeriod(std::chrono::milliseconds(100));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_read_failed")));
        QCOMPARE(test::awaitTask(store.read(kKey)), std::nullopt);
        store.setAvailable(true);
        QTest::qWait(150);
        QCOMPARE(test::awaitTask(store.read(kKey)), std::optional<QString>(QStringLiteral("stored")));
        // The failed read counts as one and the repeated read as the second, so the failure was
        // not answered from the cache.
        QCOMPARE(store.backendReadCount(), 2);
    }

    void readOfSecretsLeftInPreferences_data() {
        QTest::addColumn<QString>("secure");        // null: nothing in the secure store
        QTest::addColumn<QString>("leftoverKind");  // "none", "text" or "bool"
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("expected");       // null: nothing answered
        QTest::addColumn<QString>("secureAfter");    // null: nothing in the secure store
        QTest::addColumn<bool>("leftoverAfter");

        // A null string marks "nothing" in the columns. It is tested with isNull, because a null
        // and an empty QString compare as equal.
        const QString none;
        const QString secure = QStringLiteral("secure-token");
        const QString old = QStringLiteral("old-token");
        QTest::newRow("only in the secure store") << secure << "none" << true << secure << secure << false;
        QTest::newRow("only in the preferences: moved") << none << "text" << true << old << old << false;
        // The secure store wins when both hold a value, and the leftover is deleted without being
        // copied over the newer secret.
        QTest::newRow("in both: the leftover goes") << secure << "text" << true << secure << secure << false;
        QTest::newRow("nowhere") << none << "none" << true << none << none << false;
        // The caller still gets the old secret, and the preference stays because it is the only
        // saved copy while the secure store cannot take it.
        QTest::newRow("secure store unavailable: stays") << none << "text" << false << old << none << true;
        // A leftover of another type cannot be a secret of this form, so it is neither answered
        // nor deleted, and a warning is logged.
        QTest::newRow("leftover not text: left alone") << none << "bool" << true << none << none << true;
    }

    void readOfSecretsLeftInPreferences() {
        QFETCH(QString, secure);
        QFETCH(QString, leftoverKind);
        QFETCH(bool, available);
        QFETCH(QString, expected);
        QFETCH(QString, secureAfter);
        QFETCH(bool, leftoverAfter);

        MemorySecureStore secureStore;
        if (!secure.isNull()) secureStore.setBackendValue(kKey, secure);
        secureStore.setAvailable(available);
        PreferenceStore prefs(_prefsPath);
        if (leftoverKind == QLatin1String("text")) prefs.set(kKey, QStringLiteral("old-token"));
        if (leftoverKind == QLatin1String("bool")) prefs.set(kKey, true);
        // Makes sure that a preference file exists in every row and shows later that the move
        // touches no other key.
        prefs.set(QStringLiteral("unrelated"), 1);

        // Fails the test if a warning contains either token, so a log line cannot give the secret
        // away.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("old-token|secure-token")));
        // With the backend off, the call tries the read, then the write, and then reports that the
        // secret stays, so three warnings are expected.
        if (!available) QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_read_failed")));
        if (!available) QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_write_failed")));
        if (!available) QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secret_stays_in_preferences")));
        if (leftoverKind == QLatin1String("bool"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secret_preference_not_text_not_moved")));

        const auto answer = test::awaitTask(readSecretOrMigrate(secureStore, prefs, kKey));
        QCOMPARE(answer, expected.isNull() ? std::nullopt : std::optional<QString>(expected));
        QCOMPARE(secureStore.backendValues().value(kKey), secureAfter);
        // A missing key yields a null string, which equals an empty one in the check above. Asking
        // for the key itself tells "absent" from "stored as empty".
        QCOMPARE(secureStore.backendValues().contains(kKey), !secureAfter.isNull());
        // What the preference file holds after the call.
        PreferenceStore reloaded(_prefsPath);
        QCOMPARE(reloaded.contains(kKey), leftoverAfter);
        QVERIFY(reloaded.contains(QStringLiteral("unrelated")));
    }

    void movedSecretWhosePreferenceCannotBeRemovedIsRemovedLater() {
        MemorySecureStore secureStore;
        auto prefs = std::make_unique<PreferenceStore>(_prefsPath);
        prefs->set(kKey, QStringLiteral("old-token"));
        const QString dir = QFileInfo(_prefsPath).absolutePath();
        {
            // The preference folder cannot be written for now.
            QVERIFY(QDir().rename(dir, dir + QStringLiteral(".away")));
            // A regular file now has the folder's name, so the store cannot save. The secret is
            // still found because the store already holds its values in memory.
            QFile blocker(dir);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("preferences_not_saved")));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("moved_secret_not_removed_from_preferences")));
            QCOMPARE(test::awaitTask(readSecretOrMigrate(secureStore, *prefs, kKey)),
                     std::optional<QString>(QStringLiteral("old-token")));
            // The secret has reached the secure store although its removal from the preferences
            // failed. Copying before removing means that a failure between the steps leaves two
            // copies and not none.
            QCOMPARE(secureStore.backendValues().value(kKey), QStringLiteral("old-token"));
            QVERIFY(prefs->contains(kKey));
            // The blocking file has to go first, since the rename back does not replace an
            // existing entry.
            QVERIFY(QFile::remove(dir));
            QVERIFY(QDir().rename(dir + QStringLiteral(".away"), dir));
        }
        // The second call finds the secret in the secure store and removes the leftover on the
        // way, so a failed cleanup is made good by the next read.
        QCOMPARE(test::awaitTask(readSecretOrMigrate(secureStore, *prefs, kKey)),
                 std::optional<QString>(QStringLiteral("old-token")));
        // A new store loads the file again, so this checks the disk and not the memory of the
        // store used above.
        QVERIFY(!PreferenceStore(_prefsPath).contains(kKey));
    }
};

MORAVINE_TEST_CORE_MAIN(SecureStoreTest)
#include "tst_secure_store.moc"
