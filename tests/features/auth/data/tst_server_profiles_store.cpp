// The archive of servers left behind: what a snapshot captures from the
// stored configuration and session, where it goes in the list, its stored
// form, and how damaged or legacy stored lists are handled.

#include "core/async/timeout.h"
#include "core/config/server_config.h"
#include "core/storage/memory_secure_store.h"
#include "features/auth/data/server_profiles_store.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace moravine;
using moravine::test::awaitTask;

namespace {

// A secret service that takes a moment for every read.
class SlowReadSecureStore : public MemorySecureStore {
protected:
    // The pause suspends the read, so control returns to the caller while the snapshot is still
    // under way. The key is taken by value because the coroutine needs it after that point.
    QCoro::Task<std::optional<QString>> readBackend(QString key) override {
        co_await delay(std::chrono::milliseconds(30));
        co_return co_await MemorySecureStore::readBackend(key);
    }
};

}  // namespace

class TestServerProfilesStore : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Shared with every archive a test makes, so the stored values can be inspected after the
    // archive is gone.
    std::shared_ptr<PreferenceStore> _prefs;
    std::shared_ptr<MemorySecureStore> _secure;

    // Builds a new archive each time, so successive snapshots in a test share only what is in the
    // stores. An exception from the snapshot passes through to the test.
    void snapshot() { awaitTask(ServerProfilesStore(_prefs, _secure).snapshotActive()); }
    QString storedText() const { return _secure->backendValues().value(ServerProfilesStore::kProfilesKey); }
    // Missing or damaged text gives an empty array, so a test then fails at its size check.
    QJsonArray stored() const { return QJsonDocument::fromJson(storedText().toUtf8()).array(); }
    // A null external address removes the key, which is different from storing an empty text.
    void configure(const QString &internal, const QString &external, const QString &identity) {
        _prefs->set("server_internal_base_url", internal);
        if (external.isNull()) {
            _prefs->remove("server_external_base_url");
        } else {
            _prefs->set("server_external_base_url", external);
        }
        _prefs->set("server_identity", identity);
    }
    // Values go in exactly as given, blanks included. The token also serves as the offline
    // credential, so a test can see how each of the two is treated.
    void signIn(const QString &token, const QString &user) {
        _secure->setBackendValue("auth_session_token", token);
        _secure->setBackendValue("auth_session_offline_credential", token);
        _prefs->set("auth_session_username", user);
        _prefs->set("auth_session_last_online_validated_at", "2025-03-01T08:15:30.123Z");
    }

private slots:
    void init() {
        QVERIFY(_dir.isValid());
        const QString path = _dir.filePath("preferences.json");
        // The directory is shared by all tests of the class, so a file left by the previous one
        // must go before the new store opens it.
        QFile::remove(path);
        _prefs = std::make_shared<PreferenceStore>(path);
        _secure = std::make_shared<MemorySecureStore>();
    }

    // The archive is released while it reads the secret service; the
    // snapshot still runs to its end on the stores it holds.
    void releasedWhileItReads() {
        _secure = std::make_shared<SlowReadSecureStore>();
        configure("http://10.0.0.2:8080", QString(), "ident-1");
        signIn("tok", "alice");
        auto store = std::make_unique<ServerProfilesStore>(_prefs, _secure);
        // A QCoro task starts running at the call and comes back here at its first real
        // suspension, the slow read. The archive is then destroyed while the task is unfinished.
        auto snapshotting = store->snapshotActive();
        store.reset();
        awaitTask(std::move(snapshotting));
        QCOMPARE(stored().size(), 1);
        QCOMPARE(stored().at(0).toObject().value("id").toString(), QStringLiteral("ident-1"));
    }

    void nothingConfiguredWritesNothing() {
        signIn("tok", "alice");
        snapshot();
        // The key must be absent altogether; an empty list would count as written.
        QVERIFY(!_secure->backendValues().contains(ServerProfilesStore::kProfilesKey));
    }

    void storedFormOfASignedInServer() {
        configure("http://10.0.0.2:8080/", "https://pub.example", "id-1");
        signIn("  tok  ", " alice ");
        snapshot();
        // Compared as text to fix the order of the fields too, which a parsed object would not
        // show. The slash after the address and the blanks around token and name are gone, but the
        // offline credential keeps its blanks.
        QCOMPARE(storedText(),
                 QStringLiteral("[{\"id\":\"id-1\",\"internalBaseUrl\":\"http://10.0.0.2:8080\","
                                "\"externalBaseUrl\":\"https://pub.example\",\"token\":\"tok\",\"username\":\"alice\","
                                "\"offlineCredential\":\"  tok  \",\"lastOnlineValidatedAt\":\"2025-03-01T08:15:30.123Z\"}]"));
        QVERIFY(!_prefs->contains(ServerProfilesStore::kProfilesKey));
    }

    void onlyBaseUrlStored() {
        // With neither the internal nor the external key present, this single address is taken as
        // the internal one.
        _prefs->set("server_base_url", "http://192.168.1.2:8080");
        _prefs->set("server_identity", "ident");
        snapshot();
        const ServerProfile profile = ServerProfile::fromJson(stored().at(0).toObject());
        QCOMPARE(profile.id, QStringLiteral("ident"));
        QCOMPARE(profile.internalBaseUrl, std::optional<QString>("http://192.168.1.2:8080"));
        QVERIFY(!profile.externalBaseUrl);
    }

    void signedOutHasNoAccount() {
        configure("http://10.0.0.2", QString(), "id-1");
        snapshot();
        // Absent values are written as null and not left out, so every entry has the same fields.
        QCOMPARE(storedText(), QStringLiteral("[{\"id\":\"id-1\",\"internalBaseUrl\":\"http://10.0.0.2\","
                                              "\"externalBaseUrl\":null,\"token\":null,\"username\":null,"
                                              "\"offlineCredential\":null,\"lastOnlineValidatedAt\":null}]"));
    }

    void identityFromAddressesWhenNoneStored() {
        // An identity of blanks counts as none, and one is derived from both addresses instead.
        configure("http://10.0.0.2", "https://pub.example", "  ");
        snapshot();
        QCOMPARE(stored().at(0).toObject().value("id").toString(),
                 serverIdentityForUrls({"http://10.0.0.2", "https://pub.example"}));
    }

    void sameServerReplacedInPlaceOtherServerInFront() {
        // The list goes from [a] to [b, a], since a new server is put in front. The third snapshot
        // finds server-a by its id, although its address has changed, and replaces it at index 1.
        configure("http://10.0.0.2", QString(), "server-a");
        snapshot();
        configure("http://10.0.0.3", QString(), "server-b");
        snapshot();
        signIn("tok-a2", "bob");
        configure("http://10.0.0.9", QString(), "server-a");
        snapshot();

        const QJsonArray list = stored();
        QCOMPARE(list.size(), 2);
        const ServerProfile first = ServerProfile::fromJson(list.at(0).toObject());
        const ServerProfile second = ServerProfile::fromJson(list.at(1).toObject());
        QCOMPARE(first.id, QStringLiteral("server-b"));
        QCOMPARE(second.id, QStringLiteral("server-a"));
        QCOMPARE(second.internalBaseUrl, std::optional<QString>("http://10.0.0.9"));
        QCOMPARE(second.username, std::optional<QString>("bob"));
    }

    void invalidStoredListIsReplaced() {
        _secure->setBackendValue(ServerProfilesStore::kProfilesKey, "{not json");
        configure("http://10.0.0.2", QString(), "id-1");
        snapshot();
        QCOMPARE(stored().size(), 1);
        QCOMPARE(stored().at(0).toObject().value("id").toString(), QStringLiteral("id-1"));
    }

    void entriesWithoutIdAreDropped() {
        // The entry with a null id and the bare number are dropped without an error. The new
        // server goes in front of the one that is left, so "old" ends up at index 1.
        _secure->setBackendValue(ServerProfilesStore::kProfilesKey,
                                 R"([{"id":null,"token":"x"},7,{"id":"old","username":"  "}])");
        configure("http://10.0.0.2", QString(), "id-1");
        snapshot();
        const QJsonArray list = stored();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(1).toObject().value("id").toString(), QStringLiteral("old"));
        QVERIFY(list.at(1).toObject().value("username").isNull());  // blank read as absent
    }

    void idOfAnotherTypeFailsTheSnapshot() {
        // A null id only drops its entry, but an id of the wrong type stops the whole snapshot.
        const QString damaged = R"([{"id":12}])";
        _secure->setBackendValue(ServerProfilesStore::kProfilesKey, damaged);
        configure("http://10.0.0.2", QString(), "id-1");
        QVERIFY_THROWS_EXCEPTION(ServerProfileFormatError, snapshot());
        // The exception has to come before any write, so the stored text is still the same.
        QCOMPARE(storedText(), damaged);
    }

    void blankInternalAddressDoesNotFallBack() {
        _prefs->set("server_base_url", "http://10.0.0.2");
        // The key is present, though blank, and that alone rules out server_base_url. The profile
        // then has only its external address.
        _prefs->set("server_internal_base_url", "  ");
        _prefs->set("server_external_base_url", "https://pub.example");
        _prefs->set("server_identity", "id-1");
        snapshot();
        const ServerProfile profile = ServerProfile::fromJson(stored().at(0).toObject());
        QVERIFY(!profile.internalBaseUrl);
        QCOMPARE(profile.externalBaseUrl, std::optional<QString>("https://pub.example"));
    }

    void legacyListMovesToTheSecureStore() {
        // Two old values lie in the plain preferences here, the list and the session token. The
        // snapshot must remove both from there.
        _prefs->set(ServerProfilesStore::kProfilesKey, R"([{"id":"old","token":"secret"}])");
        _prefs->set("auth_session_token", "legacy-session");
        configure("http://10.0.0.2", QString(), "id-1");
        snapshot();
        QVERIFY(!_prefs->contains(ServerProfilesStore::kProfilesKey));
        QVERIFY(!_prefs->contains("auth_session_token"));
        const QJsonArray list = stored();
        QCOMPARE(list.size(), 2);
        // The token was moved before the session was read, so the new entry in front already has
        // it. The old entry follows with its own token unchanged.
        QCOMPARE(list.at(0).toObject().value("token").toString(), QStringLiteral("legacy-session"));
        QCOMPARE(list.at(1).toObject().value("token").toString(), QStringLiteral("secret"));
    }
};

MORAVINE_TEST_CORE_MAIN(TestServerProfilesStore)
#include "tst_server_profiles_store.moc"
