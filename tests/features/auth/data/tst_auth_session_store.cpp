// The multi-account session store: keys and record forms, the read order
// (active user, account map, legacy map, mirror), writes, switching, removal,
// sign-out, the move of values out of the preference store, the media-token
// binding and the ordering of overlapping operations.

#include "core/async/timeout.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/data/stored_auth_session_store.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace moravine;
using namespace std::chrono_literals;
namespace keys = moravine::auth_session_keys;

namespace {

// A secret service that takes a moment for every write and removal, so that
// overlapping operations really overlap.
class SlowWriteSecureStore : public MemorySecureStore {
protected:
    // The value reaches the backend only after the delay, so for those 15 ms another operation
    // still finds the old contents unless the session store makes it wait its turn. Reads are not
    // slowed here.
    QCoro::Task<void> writeBackend(QString key, QString value) override {
        co_await delay(15ms);
        co_await MemorySecureStore::writeBackend(key, value);
    }
    // Removal waits before it acts as well, so a sign-out is still under way when the next
    // operation is started.
    QCoro::Task<void> removeBackend(QString key) override {
        co_await delay(15ms);
        co_await MemorySecureStore::removeBackend(key);
    }
};

// The token doubles as the offline credential, so a test that needs a session without one has to
// reset that field itself. User id, role, status, libraries and validation time stay at the
// defaults of AuthSession.
AuthSession makeSession(const QString &username, const QString &baseUrl, const QString &token,
                        std::optional<QString> scope = std::nullopt) {
    AuthSession session;
    session.token = token;
    session.username = username;
    session.serverBaseUrl = baseUrl;
    session.serverScopeId = std::move(scope);
    session.offlineCredential = token;
    return session;
}

// Text that is not a JSON object yields an empty object, so a damaged value shows up as a failed
// comparison of keys or sizes and not as a crash.
QJsonObject parseObject(const QString &text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

}  // namespace

// Tests seed the stores in two ways: through the session store itself, or by putting raw values
// straight into the backend and the preferences to imitate what an earlier run left behind.
// Results are checked at both levels too, since a correct read() alone does not show where a value
// was kept. The class has Q_OBJECT inside a .cpp file, so the .moc include at the end has to stay.
class AuthSessionStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    // Numbers the preference files (prefs-1.json, prefs-2.json and so on). The temporary directory
    // is shared by the whole run, so without the number a test would open the preferences its
    // predecessor left.
    int _serial = 0;
    std::shared_ptr<PreferenceStore> _prefs;
    // Shared with the session store and kept under its concrete type, so that tests can look at
    // the raw backend values, seed them and make the backend refuse.
    std::shared_ptr<MemorySecureStore> _secure;
    std::unique_ptr<StoredAuthSessionStore> _store;

    // The default argument is evaluated at each call, so a call without one gets a new, empty
    // secure store. Calling this again inside a test replaces the stores made by init(), which is
    // how a test swaps in the slow one.
    void makeStore(std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>()) {
        _prefs = std::make_shared<PreferenceStore>(_tmp.filePath(QStringLiteral("prefs-%1.json").arg(++_serial)));
        _secure = std::move(secure);
        _store = std::make_unique<StoredAuthSessionStore>(_prefs, _secure);
    }

    // The same stores seen by a fresh store object (as after a restart).
    StoredAuthSessionStore reopened() {
        // A second PreferenceStore on the same path, so a preference counts as kept only if it can
        // be read back from the file.
        auto prefs = std::make_shared<PreferenceStore>(_prefs->filePath());
        auto secure = std::make_shared<MemorySecureStore>();
        // Only backend values are copied, so anything the old store merely held in memory is lost,
        // as in a real restart. The copy is one-way: later changes made through the reopened store
        // do not show up in _secure.
        const auto values = _secure->backendValues();
        for (auto it = values.begin(); it != values.end(); ++it) secure->setBackendValue(it.key(), it.value());
        return StoredAuthSessionStore(prefs, secure);
    }

    // Seeds the single-session mirror without going through the session store: the token goes to
    // the secure backend, the name and address to the preferences. No account map, active user or
    // media token is set, so a session that is read back can only come from these values.
    void putMirror(const QString &token, const QString &username, const QString &baseUrl,
                   std::optional<QString> scope = std::nullopt) {
        _secure->setBackendValue(QLatin1String(keys::token), token);
        _prefs->set(QLatin1String(keys::username), username);
        _prefs->set(QLatin1String(keys::serverBaseUrl), baseUrl);
        // Without a scope the key is left absent, and the session is then filed under its address.
        if (scope) _prefs->set(QLatin1String(keys::serverScopeId), *scope);
    }

private slots:
    // Qt Test runs this before each test function and again before each data row. The media token
    // is static state that outlives the store objects, so it has to be cleared here or a token
    // from the previous test would leak into the next.
    void init() {
        MediaAccessToken::clear();
        makeStore();
    }

    // ---- keys and records ----

    void keys_data() {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("expected");
        // The address is lower-cased as a whole, scheme and host alike, so two spellings of one
        // server share one key.
        QTest::newRow("url lower-cased") << "HTTP://Nas:8080" << "" << "url:http://nas:8080";
        // The scope here is only blanks and counts as absent, so the key falls back to the
        // address, itself trimmed.
        QTest::newRow("url trimmed") << "  http://a  " << "  " << "url:http://a";
        QTest::newRow("scope wins") << "http://a" << " abc " << "scope:abc";
        QTest::newRow("nothing") << "" << "" << "url:";
    }
    void keys() {
        QFETCH(QString, baseUrl);
        QFETCH(QString, scope);
        QFETCH(QString, expected);
        QCOMPARE(StoredAuthSessionStore::sessionKey(baseUrl, scope), expected);
    }

    void recordRoundTripKeepsFieldsOrderAndMicroseconds() {
        // The quote inside the token makes the record show its escaping: t"1 has to appear as t\"1
        // in the text and come back unchanged.
        AuthSession session = makeSession(QStringLiteral("Ann"), QStringLiteral("http://nas"), QStringLiteral("t\"1"));
        session.userId = QStringLiteral("7");
        session.role = QStringLiteral("admin");
        session.libraries = {{QStringLiteral("1"), QStringLiteral("Music"), QStringLiteral("rw"), QStringLiteral("music")}};
        session.transcodingAvailable = false;
        session.lastOnlineValidatedAt = parseUtcTimestamp(QStringLiteral("2025-03-01T08:15:30.123456Z"));
        const QString text = StoredAuthSessionStore::sessionToJson(session);
        // The comparison is on the text because a parsed QJsonObject sorts its keys and would hide
        // a change of field order. It also fixes that unset fields such as status and
        // serverScopeId are written as null and not left out.
        QCOMPARE(text,
                 QStringLiteral("{\"token\":\"t\\\"1\",\"username\":\"Ann\",\"serverBaseUrl\":\"http://nas\","
                                "\"userId\":\"7\",\"role\":\"admin\",\"status\":null,\"transcodingAvailable\":false,"
                                "\"libraries\":[{\"id\":\"1\",\"name\":\"Music\",\"permission\":\"rw\",\"kind\":\"music\"}],"
                                "\"serverScopeId\":null,\"offlineCredential\":\"t\\\"1\","
                                "\"lastOnlineValidatedAt\":\"2025-03-01T08:15:30.123456Z\"}"));
        QCOMPARE(StoredAuthSessionStore::sessionFromJson(parseObject(text)), session);

        // 16:15:30.5 at +08:00 is 08:15:30.5 in UTC. The record is written in UTC with at least
        // milliseconds, hence .500Z, while the value above keeps six digits because .123456 does
        // not fit in three.
        session.lastOnlineValidatedAt = parseUtcTimestamp(QStringLiteral("2025-03-01T16:15:30.5+08:00"));
        // The closing brace is part of the expected ending, which pins the time as the last field
        // of the record.
        QVERIFY(StoredAuthSessionStore::sessionToJson(session).endsWith(
            QStringLiteral("\"2025-03-01T08:15:30.500Z\"}")));
    }

    void recordReading_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        // A token of blanks only is treated as missing, which makes the whole record unreadable.
        QTest::newRow("blank token") << R"({"token":"  ","username":"a","serverBaseUrl":"http://a"})" << false;
        // A number is not turned into text for the token, unlike the library ids in
        // recordLenientFields().
        QTest::newRow("token not text") << R"({"token":5,"username":"a","serverBaseUrl":"http://a"})" << false;
        QTest::newRow("no base url") << R"({"token":"t","username":"a"})" << false;
        // The blanks around the token are deliberate: the record is readable and the token comes
        // back as "t".
        QTest::newRow("minimal") << R"({"token":" t ","username":"a","serverBaseUrl":"http://a"})" << true;
    }
    void recordReading() {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        const auto session = StoredAuthSessionStore::sessionFromJson(parseObject(json));
        QCOMPARE(session.has_value(), readable);
        // Unreadable rows hold no session, so dereferencing it below would be undefined.
        if (!readable) return;
        QCOMPARE(session->token, QStringLiteral("t"));
        // The minimal record does not mention transcoding, and a missing value reads as available.
        QVERIFY(session->transcodingAvailable);
        QVERIFY(!session->userId && !session->lastOnlineValidatedAt);
    }

    void recordLenientFields() {
        // A bad optional field costs only that field, not the session. Here the user id is blank,
        // the role is a number, the transcoding flag is text and the time cannot be parsed, yet
        // token, name and address are enough for a usable record.
        const auto session = StoredAuthSessionStore::sessionFromJson(parseObject(QStringLiteral(
            R"({"token":"t","username":"a","serverBaseUrl":"http://a","userId":"  ","role":1,)"
            R"("transcodingAvailable":"false","lastOnlineValidatedAt":"not a time",)"
            R"("libraries":[{"id":3,"name":"Jazz"},{"name":"no id"},"junk",{"id":"4"}]})")));
        QVERIFY(session);
        QVERIFY(!session->userId && !session->role);
        // The text "false" is not a JSON boolean, so it is ignored and the default of true stands.
        QVERIFY(session->transcodingAvailable);
        QVERIFY(!session->lastOnlineValidatedAt);
        // Two of the four entries survive. The one without an id and the bare string are dropped,
        // the numeric id 3 becomes "3", and the entry with id "4" is kept although it has no name.
        QCOMPARE(session->libraries.size(), 2);
        QCOMPARE(session->libraries[0].id, QStringLiteral("3"));
        QCOMPARE(session->libraries[0].name, QStringLiteral("Jazz"));
        QCOMPARE(session->libraries[1].name, QString());
    }

    // ---- read order ----

    void emptyStoreReadsNothingAndClearsMediaToken() {
        // init() has already cleared the media token, so an old one is planted first. Otherwise
        // the checks below would pass even if read() never touched it.
        MediaAccessToken::useSession(QStringLiteral("http://x"), QStringLiteral("old"));
        QCOMPARE(test::awaitTask(_store->read()), std::nullopt);
        QCOMPARE(MediaAccessToken::sessionToken(), std::nullopt);
        QCOMPARE(MediaAccessToken::sessionBaseUrl(), std::nullopt);
    }

    void mirrorOnlyReadsMirrorSession() {
        // The padding and the trailing slash are there to be treated differently: the token is
        // trimmed, the session keeps the address with its slash, and the media token's base
        // address loses the slash.
        putMirror(QStringLiteral(" tok "), QStringLiteral("Bob"), QStringLiteral("http://nas:8080/"));
        _secure->setBackendValue(QLatin1String(keys::offlineCredential), QStringLiteral(""));
        _prefs->set(QLatin1String(keys::lastOnlineValidatedAt), QStringLiteral("2025-01-02T03:04:05Z"));
        const auto session = test::awaitTask(_store->read());
        QVERIFY(session);
        QCOMPARE(session->token, QStringLiteral("tok"));
        QCOMPARE(session->username, QStringLiteral("Bob"));
        QCOMPARE(session->serverBaseUrl, QStringLiteral("http://nas:8080/"));
        QVERIFY(!session->userId && !session->role && !session->status);
        QVERIFY(session->libraries.isEmpty());
        QVERIFY(session->transcodingAvailable);
        QCOMPARE(session->offlineCredential, std::optional<QString>(QString()));
        // The stored time has no fraction; formatting always brings it to three digits, so the
        // text differs from what was put in although the moment is the same.
        QCOMPARE(formatUtcTimestamp(*session->lastOnlineValidatedAt), QStringLiteral("2025-01-02T03:04:05.000Z"));
        QCOMPARE(MediaAccessToken::sessionToken(), std::optional<QString>(QStringLiteral("tok")));
        QCOMPARE(MediaAccessToken::sessionBaseUrl(), std::optional<QString>(QStringLiteral("http://nas:8080")));
    }

    void incompleteMirrorReadsNothing() {
        // A blank user name makes the mirror unusable even though token and address are both
        // present.
        putMirror(QStringLiteral("tok"), QStringLiteral("  "), QStringLiteral("http://nas"));
        QCOMPARE(test::awaitTask(_store->read()), std::nullopt);
    }

    void readOrder_data() {
        QTest::addColumn<bool>("accountEntry");
        QTest::addColumn<bool>("activeEntry");
        QTest::addColumn<bool>("legacyEntry");
        QTest::addColumn<QString>("expectedToken");
        // The mirror names bob; the account map holds a richer bob and also
        // carol, whom the active-user map may name instead.
        QTest::newRow("active user from map") << true << true << true << "carol-token";
        // With no active user recorded, the mirror's name Bob selects the account entry. That
        // entry wins over both the legacy record and the mirror's own token.
        QTest::newRow("active user from mirror") << true << false << true << "bob-account-token";
        // Legacy records are filed by server key alone, without a user name, so there can be only
        // one for each server.
        QTest::newRow("legacy when account missing") << false << false << true << "bob-legacy-token";
        QTest::newRow("mirror last") << false << false << false << "bob-mirror-token";
    }
    void readOrder() {
        QFETCH(bool, accountEntry);
        QFETCH(bool, activeEntry);
        QFETCH(bool, legacyEntry);
        QFETCH(QString, expectedToken);
        const QString server = QStringLiteral("url:http://nas");
        putMirror(QStringLiteral("bob-mirror-token"), QStringLiteral("Bob"), QStringLiteral("http://nas"));
        if (accountEntry) {
            const QString map = QStringLiteral("{\"%1\\u0000bob\":%2,\"%1\\u0000carol\":%3}")
                                    .arg(server,
                                         StoredAuthSessionStore::sessionToJson(makeSession(
                                             QStringLiteral("Bob"), QStringLiteral("http://nas"), QStringLiteral("bob-account-token"))),
                                         StoredAuthSessionStore::sessionToJson(makeSession(
                                             QStringLiteral("Carol"), QStringLiteral("http://nas"), QStringLiteral("carol-token"))));
            _secure->setBackendValue(QLatin1String(keys::accountSessions), map);
        }
        // The name is stored padded and capitalised on purpose: read() has to normalise " Carol "
        // to carol before the account key matches.
        if (activeEntry)
            _prefs->set(QLatin1String(keys::activeUsers), QStringLiteral("{\"%1\":\" Carol \"}").arg(server));
        if (legacyEntry)
            _secure->setBackendValue(
                QLatin1String(keys::legacySessions),
                QStringLiteral("{\"%1\":%2}").arg(server, StoredAuthSessionStore::sessionToJson(makeSession(
                                                                QStringLiteral("Bob"), QStringLiteral("http://nas"),
                                                                QStringLiteral("bob-legacy-token")))));
        const auto session = test::awaitTask(_store->read());
        QVERIFY(session);
        QCOMPARE(session->token, expectedToken);
        // Whichever source wins, the media token has to follow it, or media requests would go out
        // with another account's token.
        QCOMPARE(MediaAccessToken::sessionToken(), std::optional<QString>(expectedToken));
    }

    void skippedRecordLeavesOthers() {
        putMirror(QStringLiteral("m"), QStringLiteral("ann"), QStringLiteral("http://nas"));
        // Ann's record has a blank token and cannot be read, while Bea's is sound. One bad entry
        // must not make the rest of the map unreadable.
        _secure->setBackendValue(
            QLatin1String(keys::accountSessions),
            QStringLiteral("{\"url:http://nas\\u0000ann\":{\"token\":\"  \",\"username\":\"ann\",\"serverBaseUrl\":\"http://nas\"},"
                           "\"url:http://nas\\u0000bea\":%1}")
                .arg(StoredAuthSessionStore::sessionToJson(
                    makeSession(QStringLiteral("Bea"), QStringLiteral("http://nas"), QStringLiteral("b")))));
        const auto all = test::awaitTask(_store->listAll());
        QCOMPARE(all.size(), 1);
        QCOMPARE(all[0].username, QStringLiteral("Bea"));
        // ann's record is skipped: the mirror stands in.
        QCOMPARE(test::awaitTask(_store->read())->token, QStringLiteral("m"));
    }

    // ---- writing ----

    void writeStoresAccountActiveUserAndMirror() {
        // The trailing blank in the address separates two rules: the mirror stores the address as
        // given, while a record read back from the account map is trimmed.
        AuthSession bob = makeSession(QStringLiteral("Bob"), QStringLiteral("http://nas "), QStringLiteral("tok"),
                                      QStringLiteral("abc"));
        bob.lastOnlineValidatedAt = parseUtcTimestamp(QStringLiteral("2025-03-01T08:15:30.123Z"));
        test::awaitTask(_store->write(bob));

        const QString rawAccounts = _secure->backendValues().value(QLatin1String(keys::accountSessions));
        // Checked on the raw text because parsing would turn the escape back into a NUL character
        // and hide how the separator is stored.
        QVERIFY(rawAccounts.contains(QLatin1String("\"scope:abc\\u0000bob\"")));
        const QJsonObject accounts = parseObject(rawAccounts);
        // The scope, not the address, forms the first part of the key, and the user name is
        // lower-cased although the session says Bob.
        QCOMPARE(accounts.keys(), QStringList{QStringLiteral("scope:abc") + QChar(0) + QStringLiteral("bob")});
        QCOMPARE(parseObject(*_prefs->getString(QLatin1String(keys::activeUsers))),
                 QJsonObject({{QStringLiteral("scope:abc"), QStringLiteral("bob")}}));
        // The mirror as it is in the session, untrimmed.
        QCOMPARE(_secure->backendValues().value(QLatin1String(keys::token)), QStringLiteral("tok"));
        QCOMPARE(_secure->backendValues().value(QLatin1String(keys::offlineCredential)), QStringLiteral("tok"));
        QCOMPARE(*_prefs->getString(QLatin1String(keys::username)), QStringLiteral("Bob"));
        QCOMPARE(*_prefs->getString(QLatin1String(keys::serverBaseUrl)), QStringLiteral("http://nas "));
        QCOMPARE(*_prefs->getString(QLatin1String(keys::serverScopeId)), QStringLiteral("abc"));
        QCOMPARE(*_prefs->getString(QLatin1String(keys::lastOnlineValidatedAt)),
                 QStringLiteral("2025-03-01T08:15:30.123Z"));
        QCOMPARE(MediaAccessToken::sessionToken(), std::optional<QString>(QStringLiteral("tok")));

        // A restart reads the same session back from the stored values.
        auto again = reopened();
        const auto session = test::awaitTask(again.read());
        QVERIFY(session);
        AuthSession expected = bob;
        expected.serverBaseUrl = QStringLiteral("http://nas");  // records are read trimmed
        QCOMPARE(*session, expected);
    }

    void writeWithoutOptionalValuesRemovesTheirMirrorKeys() {
        test::awaitTask(_store->write(makeSession(QStringLiteral("a"), QStringLiteral("http://a"), QStringLiteral("t"),
                                                  QStringLiteral("s"))));
        AuthSession plain = makeSession(QStringLiteral("b"), QStringLiteral("http://b"), QStringLiteral("u"));
        // makeSession() always fills the credential, so it is taken out here to make the second
        // write remove the key that the first one stored.
        plain.offlineCredential.reset();
        test::awaitTask(_store->write(plain));
        // A leftover scope would send the next read() to scope:s, the key of the first account,
        // and not to the address of the one just written.
        QVERIFY(!_prefs->contains(QLatin1String(keys::serverScopeId)));
        QVERIFY(!_prefs->contains(QLatin1String(keys::lastOnlineValidatedAt)));
        QVERIFY(!_secure->backendValues().contains(QLatin1String(keys::offlineCredential)));
        QCOMPARE(test::awaitTask(_store->read())->username, QStringLiteral("b"));
    }

    void malformedAccountMapIsReplacedByNextWrite() {
        // One value is broken JSON and the other is valid JSON of the wrong shape, an array where
        // an object belongs. Both have to count as empty maps, so that damaged storage does not
        // block a new sign-in.
        _secure->setBackendValue(QLatin1String(keys::accountSessions), QStringLiteral("{not json"));
        _prefs->set(QLatin1String(keys::activeUsers), QStringLiteral("[1,2]"));
        QVERIFY(test::awaitTask(_store->listAll()).isEmpty());
        test::awaitTask(_store->write(makeSession(QStringLiteral("n"), QStringLiteral("http://n"), QStringLiteral("t"))));
        const QJsonObject accounts = parseObject(_secure->backendValues().value(QLatin1String(keys::accountSessions)));
        QCOMPARE(accounts.size(), 1);
        QCOMPARE(test::awaitTask(_store->listAll()).size(), 1);
    }

    // A keyring that refuses the session (locked, or its prompt dismissed)
    // does not fail the sign-in: the session lasts for this run, and
    // forgetting it needs no keyring either. Forgetting a session the keyring
    // does hold still reports the refusal, so a sign-out is never claimed
    // that the next start would undo.
    void refusedWriteKeepsTheSessionForThisRun_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("locked keyring") << int(SecureStoreError::Kind::AccessDenied);
        QTest::newRow("dismissed keyring prompt") << int(SecureStoreError::Kind::Failed);
    }
    void refusedWriteKeepsTheSessionForThisRun() {
        QFETCH(int, kind);
        test::awaitTask(_store->write(makeSession(QStringLiteral("kept"), QStringLiteral("http://k"), QStringLiteral("t0"))));
        // One session is stored while the keyring still works. This snapshot shows later that
        // neither the refused write nor the following clear() changed anything in the backend.
        const auto before = _secure->backendValues();
        _secure->setFailureKind(SecureStoreError::Kind(kind));
        _secure->setAvailable(false);
        // Each call accounts for one warning, and Qt Test fails the test if an expected one does
        // not come. Three are expected, in line with the three secure values of a session: the
        // account map, the token and the offline credential.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_write_failed_kept_in_memory")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_(write|removal)_failed_kept_in_memory")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_(write|removal)_failed_kept_in_memory")));
        test::awaitTask(_store->write(makeSession(QStringLiteral("a"), QStringLiteral("http://a"), QStringLiteral("t"))));
        QCOMPARE(test::awaitTask(_store->read())->token, QStringLiteral("t"));
        // A caller can tell from this that the current session will be gone after a restart.
        QVERIFY(_store->activeSessionHeldInMemoryOnly());
        QCOMPARE(_secure->backendValues(), before);

        // Forgetting the session writes the account map once and removes two values, the token and
        // the credential. The session was never in the keyring, so the refusals only give warnings
        // and clear() succeeds.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_write_failed_kept_in_memory")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_removal_failed_kept_in_memory")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_removal_failed_kept_in_memory")));
        test::awaitTask(_store->clear());
        QCOMPARE(_secure->backendValues(), before);

        // The keyring's own session comes back into view (the user signs in
        // again, so the keyring is asked at once); forgetting it fails.
        _secure->setAvailable(true);
        _secure->askAgain();
        // The account written at the start is still in the backend, so it can be activated. From
        // here on the current session is one that the keyring really holds.
        const auto kept = test::awaitTask(_store->activate(QStringLiteral("http://k"), std::nullopt, QStringLiteral("kept")));
        QVERIFY(kept);
        _secure->setAvailable(false);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secure_store_write_failed")));
        // The same refusal now has to surface: the keyring still has the session, and reporting
        // success would let it return at the next start. The exception thrown inside the task
        // comes out of awaitTask().
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, test::awaitTask(_store->clear()));
    }

    // ---- accounts ----

    void userNamesDifferingInCaseAreOneAccount() {
        // The trailing blank and the capital are both dropped for the account key, so the later
        // lookup by alice finds this session.
        test::awaitTask(_store->write(makeSession(QStringLiteral("Alice "), QStringLiteral("http://nas"), QStringLiteral("t1"))));
        // This makes Other the active user, so the activate() call below has a real switch to
        // perform.
        test::awaitTask(_store->write(makeSession(QStringLiteral("Other"), QStringLiteral("http://nas"), QStringLiteral("t2"))));
        const auto found = test::awaitTask(_store->activate(QStringLiteral("http://nas"), std::nullopt, QStringLiteral("alice")));
        QVERIFY(found);
        QCOMPARE(found->token, QStringLiteral("t1"));
        QCOMPARE(test::awaitTask(_store->read())->token, QStringLiteral("t1"));
        QCOMPARE(MediaAccessToken::sessionToken(), std::optional<QString>(QStringLiteral("t1")));
        // A third spelling replaces the token t1 with t3 in the same entry, so two accounts remain
        // and not three.
        test::awaitTask(_store->write(makeSession(QStringLiteral("ALICE"), QStringLiteral("http://nas"), QStringLiteral("t3"))));
        QCOMPARE(test::awaitTask(_store->listAll()).size(), 2);
    }

    void activateUnknownAccountWritesNothing() {
        test::awaitTask(_store->write(makeSession(QStringLiteral("a"), QStringLiteral("http://nas"), QStringLiteral("t1"))));
        const auto before = _secure->backendValues();
        const auto activeBefore = _prefs->getString(QLatin1String(keys::activeUsers));
        // The lookup has to fail before anything is stored. Otherwise the active user would name
        // an account that does not exist, which the two snapshots would show.
        QCOMPARE(test::awaitTask(_store->activate(QStringLiteral("http://nas"), std::nullopt, QStringLiteral("zed"))),
                 std::nullopt);
        QCOMPARE(_secure->backendValues(), before);
        QCOMPARE(_prefs->getString(QLatin1String(keys::activeUsers)), activeBefore);
    }

    void listAllOrder() {
        // The first pair is spelled out because it fixes the element type; the braced ones after
        // it are converted to that type.
        for (const auto &[name, url] : {std::pair{"zoe", "http://b"}, {"Bob", "http://b"}, {"carl", "http://a"},
                                        {"alice", "http://b"}})
            test::awaitTask(_store->write(makeSession(QLatin1String(name), QLatin1String(url), QStringLiteral("t"))));
        QStringList order;
        for (const AuthSession &s : test::awaitTask(_store->listAll())) order << s.serverBaseUrl + QLatin1Char('/') + s.username;
        QCOMPARE(order, (QStringList{"http://a/carl", "http://b/alice", "http://b/Bob", "http://b/zoe"}));
    }

    void removeSavedAccount_data() {
        QTest::addColumn<bool>("active");
        QTest::newRow("active account") << true;
        QTest::newRow("other account") << false;
    }
    void removeSavedAccount() {
        QFETCH(bool, active);
        const AuthSession ann = makeSession(QStringLiteral("Ann"), QStringLiteral("http://nas"), QStringLiteral("ta"));
        const AuthSession ben = makeSession(QStringLiteral("Ben"), QStringLiteral("http://nas"), QStringLiteral("tb"));
        test::awaitTask(_store->write(ann));
        test::awaitTask(_store->write(ben));  // ben is active
        test::awaitTask(_store->removeSavedAccount(active ? ben : ann));

        const auto remaining = test::awaitTask(_store->listAll());
        QCOMPARE(remaining.size(), 1);
        // Only the named account goes. Ann stays saved when Ben is removed, but she is not made
        // active in his place.
        QCOMPARE(remaining[0].username, active ? QStringLiteral("Ann") : QStringLiteral("Ben"));
        // The mirror belongs to the active account: removing Ben takes it away, while removing Ann
        // has to leave Ben's token and name as they are.
        QCOMPARE(_secure->backendValues().contains(QLatin1String(keys::token)), !active);
        QCOMPARE(_prefs->contains(QLatin1String(keys::username)), !active);
        QCOMPARE(MediaAccessToken::sessionToken(),
                 active ? std::nullopt : std::optional<QString>(QStringLiteral("tb")));
        // The whole preference may be gone once no active user is left. The fallback then parses
        // to an empty object, which also counts as not containing the server.
        const QJsonObject users = parseObject(_prefs->getString(QLatin1String(keys::activeUsers)).value_or(QString()));
        QCOMPARE(users.contains(QStringLiteral("url:http://nas")), !active);
    }

    void clearForgetsCurrentAccountButKeepsOthers() {
        const AuthSession ann = makeSession(QStringLiteral("Ann"), QStringLiteral("http://nas"), QStringLiteral("ta"));
        const AuthSession other = makeSession(QStringLiteral("Zed"), QStringLiteral("http://other"), QStringLiteral("tz"));
        // Zed is written first so that Ann, written after him, is the current account when the
        // session is cleared.
        test::awaitTask(_store->write(other));
        test::awaitTask(_store->write(ann));
        // Ann also gets a legacy record, since read() falls back on that map when the account map
        // has no entry for her. Signing out must not leave her reachable that way.
        _secure->setBackendValue(QLatin1String(keys::legacySessions),
                                 QStringLiteral("{\"url:http://nas\":%1}")
                                     .arg(StoredAuthSessionStore::sessionToJson(ann)));
        // The legacy map was put in behind the back of _store, so a fresh store is used that
        // starts with the value already in place.
        auto store = reopened();
        test::awaitTask(store.clear());
        // Zed is still saved, but signing out of one server does not switch to an account on
        // another.
        QCOMPARE(test::awaitTask(store.read()), std::nullopt);
        QCOMPARE(MediaAccessToken::sessionToken(), std::nullopt);
        const auto all = test::awaitTask(store.listAll());
        QCOMPARE(all.size(), 1);
        QCOMPARE(all[0].username, QStringLiteral("Zed"));
    }

    // ---- when the secure store is asked ----

    // read() asks the secure store only when the preferences name a session,
    // so that a signed-out start-up never reaches the secret service.
    void readAsksTheSecureStoreOnlyForANamedSession_data() {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QString>("expectedToken");
        QTest::newRow("nothing named") << "none" << false << "";
        QTest::newRow("mirror's server") << "mirror" << true << "mirror-token";
        // The scope and the active-user map are enough to find the account, although the mirror
        // has neither a user name nor an address.
        QTest::newRow("active user of the scope") << "active user" << true << "account-token";
        // A secret still in the preferences has to be moved, which needs the secure store even
        // though no session comes out of it: user name and address are missing.
        QTest::newRow("secret left in the preferences") << "legacy secret" << true << "";
    }
    void readAsksTheSecureStoreOnlyForANamedSession() {
        QFETCH(QString, hint);
        QFETCH(bool, asks);
        QFETCH(QString, expectedToken);
        // Secrets whose preference halves are gone (or not there yet).
        _secure->setBackendValue(QLatin1String(keys::token), QStringLiteral("mirror-token"));
        _secure->setBackendValue(
            QLatin1String(keys::accountSessions),
            QStringLiteral("{\"scope:s1\\u0000bob\":%1}")
                .arg(StoredAuthSessionStore::sessionToJson(
                    makeSession(QStringLiteral("Bob"), QStringLiteral("http://nas"), QStringLiteral("account-token")))));
        if (hint == QLatin1String("mirror")) {
            _prefs->set(QLatin1String(keys::username), QStringLiteral("Bob"));
            _prefs->set(QLatin1String(keys::serverBaseUrl), QStringLiteral("http://nas"));
        } else if (hint == QLatin1String("active user")) {
            _prefs->set(QLatin1String(keys::serverScopeId), QStringLiteral("s1"));
            _prefs->set(QLatin1String(keys::activeUsers), QStringLiteral("{\"scope:s1\":\"bob\"}"));
        } else if (hint == QLatin1String("legacy secret")) {
            _prefs->set(QLatin1String(keys::offlineCredential), QStringLiteral("cred"));
        }
        MediaAccessToken::useSession(QStringLiteral("http://x"), QStringLiteral("old"));
        const auto session = test::awaitTask(_store->read());
        // Only whether the backend was read matters. An exact count would tie the test to how many
        // keys one read() looks up.
        QCOMPARE(_secure->backendReadCount() > 0, asks);
        QCOMPARE(session ? session->token : QString(), expectedToken);
        if (!session) QCOMPARE(MediaAccessToken::sessionToken(), std::nullopt);
    }

    // ---- values left in the preference store ----

    void secretsInPreferencesMoveToSecureStore() {
        // Both the account map and the token start out in the preference file, the state that the
        // first read() has to move over.
        const QString map = QStringLiteral("{\"url:http://nas\\u0000ann\":%1}")
                                .arg(StoredAuthSessionStore::sessionToJson(
                                    makeSession(QStringLiteral("Ann"), QStringLiteral("http://nas"), QStringLiteral("ta"))));
        _prefs->set(QLatin1String(keys::accountSessions), map);
        _prefs->set(QLatin1String(keys::token), QStringLiteral("ta"));
        _prefs->set(QLatin1String(keys::username), QStringLiteral("Ann"));
        _prefs->set(QLatin1String(keys::serverBaseUrl), QStringLiteral("http://nas"));

        const auto session = test::awaitTask(_store->read());
        QVERIFY(session);
        QCOMPARE(session->token, QStringLiteral("ta"));
        // The map arrives with exactly the same text, so it is moved as it stands and not parsed
        // and written anew.
        QCOMPARE(_secure->backendValues().value(QLatin1String(keys::accountSessions)), map);
        QCOMPARE(_secure->backendValues().value(QLatin1String(keys::token)), QStringLiteral("ta"));
        // Copying is not enough: the preference copy has to go as well, or the secrets would stay
        // readable in the plain file.
        QVERIFY(!_prefs->contains(QLatin1String(keys::accountSessions)));
        QVERIFY(!_prefs->contains(QLatin1String(keys::token)));
    }

    // ---- overlapping operations ----

    void overlappingClearAndWriteDoNotInterleave() {
        makeStore(std::make_shared<SlowWriteSecureStore>());
        const AuthSession old = makeSession(QStringLiteral("Old"), QStringLiteral("http://nas"), QStringLiteral("t-old"));
        const AuthSession fresh = makeSession(QStringLiteral("New"), QStringLiteral("http://nas"), QStringLiteral("t-new"));
        // Awaited before the overlap starts, so that clear() has a stored session to forget.
        test::awaitTask(_store->write(old));

        // A rejected-session clear and a new sign-in started at the same time.
        auto clearing = _store->clear();
        auto writing = _store->write(fresh);
        test::awaitTask(std::move(clearing));
        test::awaitTask(std::move(writing));

        // Only New is left, which means the clear ran to its end before the write began: Old is
        // gone and nothing of New was swept away with him.
        const auto all = test::awaitTask(_store->listAll());
        QCOMPARE(all.size(), 1);
        QCOMPARE(all[0].username, QStringLiteral("New"));
        // The reopened store is a temporary that lives until the end of this statement, so the
        // read has to be awaited within it.
        const auto current = test::awaitTask(reopened().read());
        QVERIFY(current);
        QCOMPARE(current->token, QStringLiteral("t-new"));
    }

    // The store is released while a write waits on the secret service and
    // more operations are queued behind it: they all run to their end.
    void releasedWithOperationsStillQueued() {
        makeStore(std::make_shared<SlowWriteSecureStore>());
        // This write is suspended in the backend delay when the next three calls are made, so they
        // queue up behind it.
        auto writing = _store->write(makeSession(QStringLiteral("alice"), QStringLiteral("http://nas:8080"),
                                                 QStringLiteral("tok-a")));
        auto reading = _store->read();
        auto listing = _store->listAll();
        auto clearing = _store->clear();
        // Destroys the session store while all four tasks are unfinished, so whatever they still
        // use must not depend on that object being alive. The test itself goes on holding the
        // preferences and the secure store.
        _store.reset();
        test::awaitTask(std::move(writing));
        // The read was queued before the clear, so it still sees alice's session even though the
        // sign-out had been requested by then. Operations take effect in the order of the calls.
        const auto read = test::awaitTask(std::move(reading));
        QVERIFY(read);
        QCOMPARE(read->token, QStringLiteral("tok-a"));
        QCOMPARE(test::awaitTask(std::move(listing)).size(), 1);
        test::awaitTask(std::move(clearing));
        // The clear came last in the queue, and the missing token shows that it really ran and was
        // not dropped along with the store.
        QVERIFY(!_secure->backendValues().contains(QLatin1String(keys::token)));
    }

    // ---- provider ----

    void providerUsesTheSharedStores() {
        ProviderScope scope;
        auto secure = std::make_shared<MemorySecureStore>();
        auto prefs = std::make_shared<PreferenceStore>(_tmp.filePath(QStringLiteral("provider.json")));
        // The type argument names the base class because the pointer is to MemorySecureStore while
        // the provider hands out a SecureStore. Both overrides are set before the session store is
        // first read, so that it is built on them.
        scope.container().overrideWithValue<SecureStore>(secureStoreProvider, secure);
        scope.container().overrideWithValue(preferenceStoreProvider, prefs);
        auto store = scope.container().read(authSessionStoreProvider);
        // A second read has to return the same object, so that all users of the container share
        // one session store.
        QCOMPARE(store, scope.container().read(authSessionStoreProvider));
        test::awaitTask(store->write(makeSession(QStringLiteral("a"), QStringLiteral("http://a"), QStringLiteral("t"))));
        // The values are looked up in the two overriding stores and not through the session store,
        // which shows that the provider passed them on.
        QCOMPARE(secure->backendValues().value(QLatin1String(keys::token)), QStringLiteral("t"));
        QCOMPARE(*prefs->getString(QLatin1String(keys::username)), QStringLiteral("a"));
    }
};

MORAVINE_TEST_CORE_MAIN(AuthSessionStoreTest)
#include "tst_auth_session_store.moc"
