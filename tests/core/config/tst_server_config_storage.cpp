// Storing and loading the server configuration: the keys a save writes, the
// round trip through a real preferences file and secure store, the move of
// the fnOS token out of the preference store, and the clean-up of loopback
// tunnel addresses on load.

#include "core/config/fnos_relay_domains.h"
#include "core/config/server_config_storage.h"
#include "core/storage/memory_secure_store.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QTemporaryDir>

using namespace moravine;
using moravine::test::awaitTask;
namespace keys = server_config_keys;

namespace {
// The key constants are plain char strings while both stores take QString keys. The same converted
// name addresses the fnOS token in the preference store and in the secure store.
QString k(const char *name) { return QString::fromLatin1(name); }
}  // namespace

// Each test seeds the two stores, runs a load or a save, then inspects the returned record and the
// raw keys left behind. Nothing but the two store pointers carries state between calls: storage()
// builds a new ServerConfigStorage every time, and reopen() replaces the preference store with one
// read from the file. Checks placed after reopen() therefore speak about what reached the disk.
class TestServerConfigStorage : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::shared_ptr<PreferenceStore> _prefs;
    // Not touched by reopen(), so secrets outlive a simulated restart unless a test swaps this
    // store itself.
    std::shared_ptr<MemorySecureStore> _secure;

    QString prefsPath() const { return _dir.filePath(QStringLiteral("preferences.json")); }
    // Built anew on each call so that it picks up the current pointers; an instance kept across
    // reopen() or init() would go on using the old stores.
    ServerConfigStorage storage() { return ServerConfigStorage(_prefs, _secure); }
    // The temporary from storage() lives until the end of the full expression, and so until
    // awaitTask() has finished the task. Splitting this into two statements would destroy the
    // storage while its load may still be running.
    StoredServerConfig load() { return awaitTask(storage().load()); }
    // What a fresh process would see.
    void reopen() { _prefs = std::make_shared<PreferenceStore>(prefsPath()); }
    // The marker makes a missing key look different from a stored empty string when a comparison
    // fails.
    QString pref(const char *name) const { return _prefs->getString(k(name)).value_or(QStringLiteral("<absent>")); }

private slots:
    // Qt Test calls this before every test function and every data row. The directory lasts as
    // long as the test object, so the file must be deleted before the new PreferenceStore is
    // built, or values from the previous test would be read back.
    void init() {
        QVERIFY(_dir.isValid());
        QFile::remove(prefsPath());
        _prefs = std::make_shared<PreferenceStore>(prefsPath());
        _secure = std::make_shared<MemorySecureStore>();
        // The relay domains are global state. Fixing them here gives relayUrlFromFnosId() a known
        // first domain, and cleanup() puts them back.
        setFnosRelayDomains({QStringLiteral("relay-one.test"), QStringLiteral("relay-two.test")});
    }
    void cleanup() { resetFnosRelayDomains(); }

    void nothingStoredIsUnconfigured() {
        const StoredServerConfig loaded = load();
        QCOMPARE(loaded.record, ServerConfig::unconfigured());
        QVERIFY(!loaded.record.configured);
        QCOMPARE(loaded.record.cacheScopeId(), QStringLiteral("__unconfigured__"));
        QVERIFY(!loaded.storedActiveUrl);
        // Loading with nothing stored must not leave defaults behind in either store.
        QVERIFY(_prefs->keys().isEmpty());
        QVERIFY(_secure->backendValues().isEmpty());
    }

    // One stored URL is enough for a configured record. The trailing slash is dropped, the private
    // address also fills the internal slot, and the external slot stays empty.
    void onlyBaseUrlStored() {
        _prefs->set(k(keys::baseUrl), QStringLiteral("http://192.168.1.2:8080/"));
        const ServerConfig record = load().record;
        QVERIFY(record.configured);
        QCOMPARE(record.baseUrl, QStringLiteral("http://192.168.1.2:8080"));
        QCOMPARE(record.internalBaseUrl, std::optional<QString>(QStringLiteral("http://192.168.1.2:8080")));
        // No identity key is stored, so it is derived, and from the normalized URL: the form with
        // the slash is not what goes into it.
        QCOMPARE(record.serverIdentity, std::optional<QString>(serverIdentityForUrls({"http://192.168.1.2:8080"})));
        QVERIFY(!record.externalBaseUrl);
    }

    // Three ways to be unusable: a scheme that is not accepted, a blank string and a value that is
    // not a string. All of them count as absent, and the load neither fails nor repairs them.
    void invalidStoredUrlsAreAbsent() {
        _prefs->set(k(keys::baseUrl), QStringLiteral("ftp://nas"));
        _prefs->set(k(keys::externalBaseUrl), QStringLiteral("   "));
        _prefs->set(k(keys::internalBaseUrl), 42);  // wrong type
        QVERIFY(!load().record.configured);
        // Left in place until the next save overwrites or removes them.
        QCOMPARE(pref(keys::baseUrl), QStringLiteral("ftp://nas"));

        // The bad base URL and the number are still stored here, so this shows that one usable URL
        // is enough and that it becomes the base URL.
        _prefs->set(k(keys::externalBaseUrl), QStringLiteral("https://pub.example"));
        const ServerConfig record = load().record;
        QCOMPARE(record.baseUrl, QStringLiteral("https://pub.example"));
        QVERIFY(!record.internalBaseUrl);
    }

    // Every field is filled because the loaded record is later compared with this one as a whole.
    void saveWritesEveryKey() {
        ServerConfig config;
        config.baseUrl = QStringLiteral("https://pub.example");
        config.internalBaseUrl = QStringLiteral("http://10.0.0.2:8080");
        config.externalBaseUrl = QStringLiteral("https://pub.example");
        config.isRelayMode = false;
        config.fnosToken = QStringLiteral("tok-1");
        config.fnosId = QStringLiteral("nas01");
        config.configured = true;
        config.serverIdentity = QStringLiteral("ident");
        // Planted so that the later check for its absence shows that a save removes an old plain
        // copy, and not merely that it writes none.
        _prefs->set(k(keys::fnosToken), QStringLiteral("stale copy"));
        awaitTask(storage().save(config));

        QCOMPARE(pref(keys::baseUrl), QStringLiteral("https://pub.example"));
        // A save writes the same URL under the base and the active key.
        QCOMPARE(pref(keys::activeBaseUrl), QStringLiteral("https://pub.example"));
        QCOMPARE(pref(keys::identity), QStringLiteral("ident"));
        // False is written out as a value; the key is not simply left away.
        QCOMPARE(_prefs->getBool(k(keys::isRelayMode)), std::optional<bool>(false));
        QCOMPARE(pref(keys::fnosId), QStringLiteral("nas01"));
        QCOMPARE(pref(keys::internalBaseUrl), QStringLiteral("http://10.0.0.2:8080"));
        QCOMPARE(pref(keys::externalBaseUrl), QStringLiteral("https://pub.example"));
        QCOMPARE(_secure->backendValues().value(k(keys::fnosToken)), QStringLiteral("tok-1"));
        QVERIFY(!_prefs->contains(k(keys::fnosToken)));  // the token never stays in the plain file

        // Round trip through the file and the secure store.
        reopen();
        const StoredServerConfig loaded = load();
        // The identity comes back as the stored "ident" and is not recomputed from the URLs.
        QCOMPARE(loaded.record, config);
        QCOMPARE(loaded.storedActiveUrl, std::optional<QString>(QStringLiteral("https://pub.example")));

        // Absent and blank values remove their keys; the identity falls back
        // to the cache scope.
        config.fnosToken.reset();
        // Two blanks count as no ID, so the key is removed instead of storing the blanks.
        config.fnosId = QStringLiteral("  ");
        config.externalBaseUrl.reset();
        config.serverIdentity.reset();
        // Saved over the earlier values, since the point is that keys from the previous save
        // disappear.
        awaitTask(storage().save(config));
        QVERIFY(!_prefs->contains(k(keys::fnosId)));
        QVERIFY(!_prefs->contains(k(keys::externalBaseUrl)));
        QCOMPARE(pref(keys::identity), QStringLiteral("https://pub.example"));
        // Clearing the token must also reach the secure store, or the old secret would come back
        // with a later load.
        QVERIFY(!_secure->backendValues().contains(k(keys::fnosToken)));
    }

    // The secret service is asked for the fnOS token only when one may be
    // there: never with nothing configured, never after a save without one.
    void tokenIsReadOnlyWhenOneMayBeStored_data() {
        // Names the branch of the test that prepares the stores; the other columns say whether the
        // secure store must be read and which token is expected.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QString>("token");
        QTest::newRow("nothing configured") << "nothing" << false << "";
        QTest::newRow("nothing configured, copy in preferences") << "legacy copy" << true << "old";
        QTest::newRow("saved without a token") << "saved without" << false << "";
        QTest::newRow("saved with a token") << "saved with" << true << "tok-1";
        // Only the base URL is present here, without the other keys a save writes. Nothing tells
        // whether a token was stored, so the load has to ask.
        QTest::newRow("earlier installation") << "earlier" << true << "tok-0";
    }
    void tokenIsReadOnlyWhenOneMayBeStored() {
        QFETCH(QString, situation);
        QFETCH(bool, asks);
        QFETCH(QString, token);
        // A token no configuration refers to: read only when asked.
        _secure->setBackendValue(k(keys::fnosToken), QStringLiteral("tok-0"));
        ServerConfig config;
        config.baseUrl = QStringLiteral("http://10.0.0.2:8080");
        config.configured = true;
        if (situation == QLatin1String("legacy copy")) {
            _prefs->set(k(keys::fnosToken), QStringLiteral("old"));
            // Replaced by an empty store so that "old" is the only token. With "tok-0" still in
            // place the secure value would win, as secureTokenWinsOverLeftover() shows.
            _secure = std::make_shared<MemorySecureStore>();
        } else if (situation == QLatin1String("saved without")) {
            awaitTask(storage().save(config));
            // The save has just removed the token. It is put back behind the storage's back, so
            // that a needless read would find something and show up in the record.
            _secure->setBackendValue(k(keys::fnosToken), QStringLiteral("tok-0"));
        } else if (situation == QLatin1String("saved with")) {
            config.fnosToken = QStringLiteral("tok-1");
            awaitTask(storage().save(config));
        } else if (situation == QLatin1String("earlier")) {
            _prefs->set(k(keys::baseUrl), config.baseUrl);
        }
        // A fresh process.
        reopen();
        // A new secure store with the same contents: reads made while preparing the situation must
        // not count towards the check below.
        auto secure = std::make_shared<MemorySecureStore>();
        const auto values = _secure->backendValues();
        for (auto it = values.begin(); it != values.end(); ++it) secure->setBackendValue(it.key(), it.value());
        _secure = secure;

        const StoredServerConfig loaded = load();
        // Only whether the store was read matters, not how often.
        QCOMPARE(_secure->backendReadCount() > 0, asks);
        // The two situations left out have no server configured, so there is no configured record
        // whose token could be compared.
        if (situation != QLatin1String("nothing") && situation != QLatin1String("legacy copy"))
            QCOMPARE(loaded.record.fnosToken.value_or(QString()), token);
        if (situation == QLatin1String("legacy copy")) {
            // Moved over although no server is configured.
            QCOMPARE(_secure->backendValues().value(k(keys::fnosToken)), token);
            QVERIFY(!_prefs->contains(k(keys::fnosToken)));
        }
    }

    void saveActiveUrlWritesOnlyTheActiveKeys() {
        _prefs->set(k(keys::internalBaseUrl), QStringLiteral("http://10.0.0.2"));
        // Called without awaitTask(): the keys are expected to be there as soon as the call
        // returns.
        storage().saveActiveUrl(QStringLiteral("https://pub.example"));
        QCOMPARE(pref(keys::baseUrl), QStringLiteral("https://pub.example"));
        QCOMPARE(pref(keys::activeBaseUrl), QStringLiteral("https://pub.example"));
        QCOMPARE(pref(keys::internalBaseUrl), QStringLiteral("http://10.0.0.2"));
        // Three keys are the seeded internal URL, the base URL and the active URL, so nothing else
        // was written.
        QCOMPARE(_prefs->keys().size(), 3);
    }

    void tokenMovesOutOfThePreferenceStore() {
        _prefs->set(k(keys::baseUrl), QStringLiteral("http://10.0.0.2"));
        // The blanks show where trimming happens: the token is moved as it stands and trimmed only
        // in the loaded record.
        _prefs->set(k(keys::fnosToken), QStringLiteral("  legacy-token  "));
        QCOMPARE(load().record.fnosToken, std::optional<QString>(QStringLiteral("legacy-token")));
        QCOMPARE(_secure->backendValues().value(k(keys::fnosToken)), QStringLiteral("  legacy-token  "));
        // The new store is built before the old one is released, so the removal must already be in
        // the file by now.
        reopen();
        QVERIFY(!_prefs->contains(k(keys::fnosToken)));
        // With the plain copy gone, this second load can take the token only from the secure
        // store.
        QCOMPARE(load().record.fnosToken, std::optional<QString>(QStringLiteral("legacy-token")));
    }

    // When both stores hold a token, the leftover is deleted and must not overwrite the secure
    // one, which may be newer.
    void secureTokenWinsOverLeftover() {
        _prefs->set(k(keys::baseUrl), QStringLiteral("http://10.0.0.2"));
        _prefs->set(k(keys::fnosToken), QStringLiteral("old"));
        _secure->setBackendValue(k(keys::fnosToken), QStringLiteral("current"));
        QCOMPARE(load().record.fnosToken, std::optional<QString>(QStringLiteral("current")));
        QVERIFY(!_prefs->contains(k(keys::fnosToken)));
    }

    void saveWithRefusingSecretServiceKeepsNonFnosServers() {
        _secure->setFailureKind(SecureStoreError::Kind::AccessDenied);
        _secure->setAvailable(false);
        ServerConfig config;
        config.baseUrl = QStringLiteral("http://10.0.0.2");
        config.configured = true;
        // Without a token there is no secret to lose, so a secure store that refuses access must
        // not stop the save.
        awaitTask(storage().save(config));
        QCOMPARE(pref(keys::baseUrl), QStringLiteral("http://10.0.0.2"));

        // A token the secret service refuses to keep fails the save before
        // anything is written.
        config.baseUrl = QStringLiteral("http://10.0.0.3");
        config.fnosToken = QStringLiteral("t");
        // This requires the token to be stored before the first preference is written. In the
        // other order the address ending in .3 would be saved without its token.
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, awaitTask(storage().save(config)));
        QCOMPARE(pref(keys::baseUrl), QStringLiteral("http://10.0.0.2"));
    }

    void relayUrlFromFnosId() {
        _prefs->set(k(keys::fnosId), QStringLiteral("abcd1234"));
        // The host is the bare fnOS ID, not a usable address. The checks below expect it to be
        // left out of the endpoints.
        _prefs->set(k(keys::internalBaseUrl), QStringLiteral("http://abcd1234"));
        _prefs->set(k(keys::isRelayMode), true);
        const ServerConfig record = load().record;
        // Built from the ID as subdomain, the first domain set in init() and a fixed path.
        QCOMPARE(record.baseUrl, QStringLiteral("https://abcd1234.relay-one.test/app/moravine"));
        QVERIFY(record.isRelayMode);
        QCOMPARE(record.endpointUrls(), QStringList{"https://abcd1234.relay-one.test/app/moravine"});
        QCOMPARE(record.serverIdentity,
                 std::optional<QString>(serverIdentityForUrls({"https://abcd1234.relay-one.test/app/moravine"})));
    }

    void activeUrlMustBeOneOfTheEndpoints() {
        _prefs->set(k(keys::internalBaseUrl), QStringLiteral("http://10.0.0.2"));
        _prefs->set(k(keys::externalBaseUrl), QStringLiteral("https://pub.example"));
        // Stored with a trailing slash while the endpoint has none: the match must be made on
        // normalized URLs. Its effect is that the external address is chosen although an internal
        // one exists.
        _prefs->set(k(keys::activeBaseUrl), QStringLiteral("https://pub.example/"));
        QCOMPARE(load().record.baseUrl, QStringLiteral("https://pub.example"));
    }

    void loopbackTunnelEndpoint_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("tunnel");
        QTest::newRow("high port") << "http://127.0.0.1:40123" << true;
        QTest::newRow("ipv6 high port") << "http://[::1]:32768" << true;
        // One below the "ipv6 high port" row: 32767 is still an ordinary port, 32768 is the first
        // that counts as a tunnel.
        QTest::newRow("boundary") << "http://127.0.0.1:32767" << false;
        QTest::newRow("ordinary port") << "http://127.0.0.1:8080" << false;
        // The port has to be written in the URL; a default port does not count.
        QTest::newRow("no explicit port") << "https://127.0.0.1" << false;
        QTest::newRow("lan host") << "http://192.168.1.2:40123" << false;
        // Only literal loopback addresses match; the name is not resolved.
        QTest::newRow("localhost name") << "http://localhost:40123" << false;
    }
    void loopbackTunnelEndpoint() {
        QFETCH(QString, url);
        QFETCH(bool, tunnel);
        QCOMPARE(ServerConfigStorage::isLoopbackTunnelEndpoint(url), tunnel);
    }

    void loopbackTunnelIdentity_data() {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<bool>("tunnel");
        // A tunnel beside a LAN address: one tunnel among the URLs is enough to mark the whole
        // identity.
        const QString withTunnel = serverIdentityForUrls({"http://127.0.0.1:40123", "http://10.0.0.2"});
        // An identity may have lost its trailing "=" characters and must still be decoded.
        QString unpadded = withTunnel;
        while (unpadded.endsWith(QLatin1Char('='))) unpadded.chop(1);
        QTest::newRow("identity of a tunnel") << withTunnel << true;
        QTest::newRow("without fill") << unpadded << true;
        QTest::newRow("identity of a lan server") << serverIdentityForUrls({"http://127.0.0.1:8080"}) << false;
        // An identity can also be a plain URL, because a save without one falls back to the cache
        // scope, which is the base URL in saveWritesEveryKey().
        QTest::newRow("url itself") << "http://[::1]:50000" << true;
        QTest::newRow("not base64") << "***" << false;
        QTest::newRow("empty") << "" << false;
    }
    void loopbackTunnelIdentity() {
        QFETCH(QString, identity);
        QFETCH(bool, tunnel);
        QCOMPARE(ServerConfigStorage::isLoopbackTunnelIdentity(identity), tunnel);
    }

    // The stored base and active URLs point at a tunnel, while the internal URL is a real LAN
    // address that can take over.
    void tunnelActiveUrlIsDroppedAndStoreRewritten() {
        _prefs->set(k(keys::baseUrl), QStringLiteral("http://127.0.0.1:40123"));
        _prefs->set(k(keys::activeBaseUrl), QStringLiteral("http://127.0.0.1:40123"));
        _prefs->set(k(keys::internalBaseUrl), QStringLiteral("http://192.168.1.2:8080"));
        _prefs->set(k(keys::identity),
                    serverIdentityForUrls({"http://127.0.0.1:40123", "http://192.168.1.2:8080"}));
        _secure->setBackendValue(k(keys::fnosToken), QStringLiteral("tok"));

        const StoredServerConfig loaded = load();
        QCOMPARE(loaded.record.baseUrl, QStringLiteral("http://192.168.1.2:8080"));
        // The dropped tunnel address is not reported as the stored choice, even though the
        // clean-up writes a new active key.
        QVERIFY(!loaded.storedActiveUrl);
        const QString cleanIdentity = serverIdentityForUrls({"http://192.168.1.2:8080"});
        QCOMPARE(loaded.record.serverIdentity, std::optional<QString>(cleanIdentity));
        QCOMPARE(loaded.record.fnosToken, std::optional<QString>(QStringLiteral("tok")));

        // The load itself must have written the cleaned values; no save is called in this test.
        reopen();
        QCOMPARE(pref(keys::baseUrl), QStringLiteral("http://192.168.1.2:8080"));
        QCOMPARE(pref(keys::activeBaseUrl), QStringLiteral("http://192.168.1.2:8080"));
        QCOMPARE(pref(keys::identity), cleanIdentity);
        QCOMPARE(pref(keys::internalBaseUrl), QStringLiteral("http://192.168.1.2:8080"));
        // Rewriting the configuration goes through the token as well, so it must not be lost on
        // the way.
        QCOMPARE(_secure->backendValues().value(k(keys::fnosToken)), QStringLiteral("tok"));
    }

    // A server whose own address is on a high loopback port: the clean-up
    // drops the tunnel-like internal and active copies but never the base
    // URL, so the server and the identity its session is stored under are
    // there after every restart.
    void baseUrlOnAHighLoopbackPortIsKept_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("ipv4") << QStringLiteral("http://127.0.0.1:40123");
        QTest::newRow("ipv6") << QStringLiteral("http://[::1]:50000");
    }
    // All three stored URLs are the same tunnel-like one, so unlike in
    // tunnelActiveUrlIsDroppedAndStoreRewritten() there is no other endpoint to fall back on.
    void baseUrlOnAHighLoopbackPortIsKept() {
        QFETCH(QString, url);
        const QString identity = serverIdentityForUrls({url});
        _prefs->set(k(keys::baseUrl), url);
        _prefs->set(k(keys::activeBaseUrl), url);
        _prefs->set(k(keys::internalBaseUrl), url);
        _prefs->set(k(keys::identity), identity);
        // The second round starts from whatever the first load wrote back, so a clean-up that
        // loses something only on a repeated start is caught too.
        for (int start = 0; start < 2; ++start) {
            const StoredServerConfig loaded = load();
            QCOMPARE(loaded.record.baseUrl, url);
            QVERIFY(loaded.record.configured);
            QCOMPARE(loaded.record.serverIdentity, std::optional<QString>(identity));
            reopen();
            QCOMPARE(pref(keys::baseUrl), url);
            QCOMPARE(pref(keys::identity), identity);
        }
    }

    void ordinaryLoopbackPortStays() {
        _prefs->set(k(keys::activeBaseUrl), QStringLiteral("http://127.0.0.1:8080"));
        _prefs->set(k(keys::internalBaseUrl), QStringLiteral("http://192.168.1.2:8080"));
        // Not an identity that could be derived from the URLs, so finding it again shows that it
        // was kept and not recomputed.
        _prefs->set(k(keys::identity), QStringLiteral("kept"));
        const StoredServerConfig loaded = load();
        QCOMPARE(loaded.record.baseUrl, QStringLiteral("http://127.0.0.1:8080"));
        QCOMPARE(loaded.storedActiveUrl, std::optional<QString>(QStringLiteral("http://127.0.0.1:8080")));
        QCOMPARE(loaded.record.serverIdentity, std::optional<QString>(QStringLiteral("kept")));
        // The base key was not seeded, and a rewrite would have created it, so its absence tells
        // that no clean-up ran.
        QVERIFY(!_prefs->contains(k(keys::baseUrl)));  // nothing written
    }

    void tunnelIdentityAloneTriggersCleanUp() {
        _prefs->set(k(keys::internalBaseUrl), QStringLiteral("http://192.168.1.2:8080"));
        // Port 45000 is above 32767, so this identity is tunnel-like while the stored URL is
        // clean. The identity alone must cause the rewrite.
        _prefs->set(k(keys::identity), serverIdentityForUrls({"http://[::1]:45000"}));
        const ServerConfig record = load().record;
        QCOMPARE(record.serverIdentity, std::optional<QString>(serverIdentityForUrls({"http://192.168.1.2:8080"})));
        QCOMPARE(pref(keys::identity), serverIdentityForUrls({"http://192.168.1.2:8080"}));
    }
};

MORAVINE_TEST_CORE_MAIN(TestServerConfigStorage)
#include "tst_server_config_storage.moc"
