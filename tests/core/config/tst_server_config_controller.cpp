// The server configuration controller against fake servers on loopback: the
// start-up probe, setting addresses (same server or another one), failover,
// moving back to the LAN, the reachability check before streaming, and the
// smaller setters.
//
// Addresses: "LAN" servers listen on 127.0.0.1 (a LAN host), "public" ones on
// 127.0.0.2 (not a LAN host, so it counts as a direct public endpoint), and
// relay hosts of the test relay domain are answered by a fake on 127.0.0.3.
// Health checks to any other host are refused by the test without sending
// anything, so nothing ever leaves the machine.

#include "core/config/fnos_relay_domains.h"
#include "core/config/server_config_controller.h"
#include "core/config/server_health_check.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/network/fnos_connect_resolver.h"
#include "core/providers/provider_container.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/data/server_profiles_store.h"

#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;

namespace {

// Registered as a relay domain in init(), and used by both fakes below and by relayUrl(). Hosts
// are matched with a leading dot, so "nas01.relay-one.test" counts as a relay host while
// "xrelay-one.test" does not.
const QString kRelayDomain = QStringLiteral("relay-one.test");

// Sends health checks only to loopback: hosts under the test relay domain go
// to the relay fake, other non-loopback hosts fail as unreachable. Records
// every URL it was asked about.
class LoopbackValidator : public ServerConnectionValidator {
public:
    // Takes the real HTTP validator from init(), so an allowed check still travels as a request to
    // a fake server and shows up in its request count.
    explicit LoopbackValidator(std::shared_ptr<ServerConnectionValidator> inner) : _inner(std::move(inner)) {}

    // URLs as the controller passed them, before the relay redirect and including those that are
    // then refused. Tests can therefore compare the list with relayUrl() rather than with the
    // fake's loopback address.
    QStringList asked;
    // Filled in at the end of init(), when the relay fake has its port. While it is empty, relay
    // hosts take the refusal branch like other outside hosts.
    QString relayTarget;  // "http://127.0.0.3:<port>"

    QCoro::Task<void> validate(QString baseUrl, std::optional<QString> fnosToken) override {
        asked << baseUrl;
        QUrl url(baseUrl);
        const QString host = url.host();
        if (host.endsWith(QLatin1Char('.') + kRelayDomain) && !relayTarget.isEmpty()) {
            const QUrl target(relayTarget);
            url.setScheme(target.scheme());
            url.setHost(target.host());
            url.setPort(target.port());
        } else if (!host.startsWith(QLatin1String("127.")) && host != QLatin1String("::1")) {
            // Thrown inside the coroutine, so the caller gets it when awaiting the task, as with a
            // real network failure.
            throw ApiError(QString(ApiError::networkUnreachable));
        }
        QCoro::Task<void> check = _inner->validate(url.toString(), fnosToken);
        co_await check;
    }

private:
    std::shared_ptr<ServerConnectionValidator> _inner;
};

// Stands in for the relay service's resolver: fixed candidates per input and
// connect ids of the plain form (4 to 32 letters, digits, "_" or "-").
class ListedFnosResolver : public FnosConnectResolver {
public:
    // Looked up by the exact trimmed input, and the tests use the bare id as key, such as "nas01".
    // An input without an entry resolves to an empty list, not to an error.
    QHash<QString, QList<FnosEndpointCandidate>> candidates;
    // Can be flipped in the middle of a test to play a relay service that goes down and comes
    // back.
    bool failing = false;

    QCoro::Task<QList<FnosEndpointCandidate>> resolveCandidates(QString input) override {
        if (failing) throw std::runtime_error("relay service unreachable");
        co_return candidates.value(input.trimmed());
    }
    std::optional<QString> extractFnosId(const QString &text) const override {
        static const QRegularExpression id(QStringLiteral("^[A-Za-z0-9_-]{4,32}$"));
        QString name = text.trimmed();
        if (name.startsWith(QLatin1String("http://")) || name.startsWith(QLatin1String("https://")))
            name = QUrl(name).host();
        if (name.endsWith(QLatin1Char('.') + kRelayDomain)) name.chop(kRelayDomain.size() + 1);
        // "localhost" is nine letters and would pass the pattern, so it is excluded by name.
        if (id.match(name).hasMatch() && name.toLower() != QLatin1String("localhost")) return name;
        return std::nullopt;
    }
    bool isFnosIdentifier(const QString &text) const override { return extractFnosId(text).has_value(); }
};

// Picks ports from 20000 to 31999, since bounded() leaves out its upper limit. Letting the system
// choose a free port would not do, because the usual ephemeral ranges start at 32768 or higher. A
// port that is already taken costs one attempt; after 100 the result is false, which callers check
// with QVERIFY.
bool listenLow(FakeMoravineServer &server, const char *address) {
    // Ports above 32767 on loopback count as tunnels and are dropped on load.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        if (server.listen(QHostAddress(QString::fromLatin1(address)), port)) return true;
    }
    return false;
}

// Tests append paths such as "/app/moravine" to this and compare it directly with stored
// addresses, so it must have the form the controller saves, without a trailing slash.
QString url(const FakeMoravineServer &server) { return server.baseUrl().toString(); }

}  // namespace

// Each test gets fresh stores, fakes and a fresh provider scope from init(). Tests of loading
// first put values into _prefs, then call loaded(); the others load first and then call a setter
// or a failover method. Results are checked in up to four places: the controller's current
// configuration, the two stores, the URLs the validator was asked about, and the request counts of
// the fakes.
class TestServerConfigController : public QObject {
    Q_OBJECT

    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<QTemporaryDir> _dir;
    std::shared_ptr<PreferenceStore> _prefs;
    std::shared_ptr<MemorySecureStore> _secure;
    std::shared_ptr<LoopbackValidator> _validator;
    std::shared_ptr<ListedFnosResolver> _resolver;
    std::unique_ptr<FakeMoravineServer> _lan;
    std::unique_ptr<FakeMoravineServer> _pub;
    std::unique_ptr<FakeMoravineServer> _relay;

    // Reads through the container on every call instead of keeping a pointer, so it depends on the
    // scope made in init() and must not be used after cleanup() has dropped it.
    std::shared_ptr<ServerConfigController> controller() {
        return ProviderContainer::instance().read(serverConfigControllerProvider);
    }
    // Waits until the start-up load has settled. Tests that dereference current() call this first,
    // or a method that itself waits for the load, because current() is null until then.
    ServerConfig loaded() { return awaitTask(controller()->future()); }
    // The marker keeps a key that was never written apart from one stored with an empty value.
    QString pref(const char *key) const {
        return _prefs->getString(QString::fromLatin1(key)).value_or(QStringLiteral("<absent>"));
    }
    QString relayUrl(const QString &id) const { return QStringLiteral("https://%1.%2/app/moravine").arg(id, kRelayDomain); }
    // With no profile saved the text does not parse and the result is an empty array, so a size
    // check covers that case too.
    QJsonArray storedProfiles() const {
        return QJsonDocument::fromJson(_secure->backendValues().value(ServerProfilesStore::kProfilesKey).toUtf8())
            .array();
    }

private slots:
    // Runs before every test. The overrides must be in place before the first controller() call,
    // or the controller would be built on the real stores and the real resolver. A failed QVERIFY
    // here keeps the test itself from running.
    void init() {
        setFnosRelayDomains({kRelayDomain, QStringLiteral("relay-two.test")});
        _scope = std::make_unique<ProviderScope>();
        _dir = std::make_unique<QTemporaryDir>();
        _prefs = std::make_shared<PreferenceStore>(_dir->filePath("preferences.json"));
        _secure = std::make_shared<MemorySecureStore>();
        // The wrapper decides where a check may go, and the real validator does the request and
        // judges the answer. Tests that serve a bad health reply therefore exercise the real
        // classification of failures.
        _validator = std::make_shared<LoopbackValidator>(std::make_shared<HttpServerConnectionValidator>());
        _resolver = std::make_shared<ListedFnosResolver>();
        auto &container = _scope->container();
        container.overrideWithValue(preferenceStoreProvider, _prefs);
        container.overrideWithValue<SecureStore>(secureStoreProvider, _secure);
        // The interface is named explicitly because the member points to the derived fake, while
        // the provider is declared for the base type.
        container.overrideWithValue<ServerConnectionValidator>(serverConnectionValidatorProvider, _validator);
        container.overrideWithValue<FnosConnectResolver>(fnosConnectResolverProvider, _resolver);

        _lan = std::make_unique<FakeMoravineServer>();
        _pub = std::make_unique<FakeMoravineServer>();
        _relay = std::make_unique<FakeMoravineServer>();
        QVERIFY(listenLow(*_lan, "127.0.0.1"));
        QVERIFY(listenLow(*_pub, "127.0.0.2"));
        QVERIFY(listenLow(*_relay, "127.0.0.3"));
        // Plain "/healthz" is answered without a route of its own. The longer path is used for
        // relay URLs and for the LAN addresses the resolver reports, so these two fakes need it
        // and the public one does not.
        for (FakeMoravineServer *server : {_lan.get(), _relay.get()})
            server->route("GET", "/app/moravine/healthz", HttpResponse::json(QJsonObject{{"status", "ok"}}));
        _validator->relayTarget = url(*_relay);
    }
    // The scope goes first, so the controller is released before the servers it may still be
    // talking to. The relay domains are set through a free function and not through the scope, so
    // they have to be put back by hand or they would carry over into later code in the process.
    void cleanup() {
        _scope.reset();
        _lan.reset();
        _pub.reset();
        _relay.reset();
        resetFnosRelayDomains();
    }

    // ---- loading -----------------------------------------------------------

    void nothingStoredLoadsWithoutHealthCheck() {
        const ServerConfig config = loaded();
        QVERIFY(!config.configured);
        QCOMPARE(config.cacheScopeId(), QStringLiteral("__unconfigured__"));
        QCOMPARE(controller()->status(), ServerConfigController::Status::data);
        QVERIFY(_validator->asked.isEmpty());
        QVERIFY(_prefs->keys().isEmpty());
    }

    // The stored active address is the stopped LAN server, so the probe has to move to the public
    // one. The dead LAN address stays stored, which is what makes a later return possible, and the
    // stored identity "ident" is kept instead of being derived again from the URLs.
    void startupProbeMovesToAReachableEndpoint() {
        _prefs->set("server_internal_base_url", url(*_lan));
        _prefs->set("server_external_base_url", url(*_pub));
        _prefs->set("server_active_base_url", url(*_lan));
        _prefs->set("server_identity", "ident");
        _lan->stop();

        // Has to come before loaded(), which would let the probe finish.
        QVERIFY(!controller()->current());  // nothing until the probe settles
        const ServerConfig config = loaded();
        QCOMPARE(config.baseUrl, url(*_pub));
        QVERIFY(!config.isRelayMode);
        QCOMPARE(config.cacheScopeId(), QStringLiteral("ident"));
        QCOMPARE(pref("server_active_base_url"), url(*_pub));
        QCOMPARE(pref("server_base_url"), url(*_pub));
        QCOMPARE(pref("server_internal_base_url"), url(*_lan));
        QCOMPARE(_validator->asked.first(), url(*_lan));  // the stored active URL goes first
    }

    // The stored active URL is only a hint for the next start: when it
    // cannot be written, the configuration still loads, and the failure is
    // in the diagnostic log.
    void activeUrlHintThatCannotBeSavedDoesNotFailTheLoad() {
        _prefs->set("server_internal_base_url", url(*_lan));
        _prefs->set("server_external_base_url", url(*_pub));
        _prefs->set("server_active_base_url", url(*_lan));
        _lan->stop();
        // The preference folder becomes a file: nothing can be written.
        const QString folder = _dir->path();
        // Renaming keeps the folder's contents and frees its path for the blocking file. The inner
        // scope closes that file, since an open file cannot be removed on every platform.
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".moved")));
        {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const ServerConfig config = loaded();
        // The folder is put back before the checks, because a failing QCOMPARE returns at once and
        // would leave the blocker where the temporary directory expects its folder.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(folder + QStringLiteral(".moved"), folder));

        QCOMPARE(config.baseUrl, url(*_pub));
        QCOMPARE(controller()->status(), ServerConfigController::Status::data);
        QVERIFY(DiagLog::exportText().contains(QStringLiteral("action=active_url_hint_not_saved")));
        QCOMPARE(pref("server_active_base_url"), url(*_lan));
    }

    // Awaits the same future twice. If waiting moved the record out of the shared result, the
    // second loaded() or current() would see an empty address.
    void waitingForTheRecordLeavesItInPlace() {
        _prefs->set("server_internal_base_url", url(*_lan));
        QCOMPARE(loaded().baseUrl, url(*_lan));
        QCOMPARE(loaded().baseUrl, url(*_lan));
        QCOMPARE(controller()->current()->baseUrl, url(*_lan));
    }

    // Both servers answer, and the LAN wins although the public address is stored as active. Being
    // the stored active address decides who is asked first, not who is chosen.
    void startupProbePrefersTheLan() {
        _prefs->set("server_internal_base_url", url(*_lan));
        _prefs->set("server_external_base_url", url(*_pub));
        _prefs->set("server_active_base_url", url(*_pub));
        QCOMPARE(loaded().baseUrl, url(*_lan));
        QCOMPARE(pref("server_active_base_url"), url(*_lan));
    }

    // One address is stored, under the base key alone. It must be probed once, not once for each
    // role it fills, and a load that changes nothing must not add identity or active keys.
    void startupProbeKeepsAHealthyActiveEndpoint() {
        _prefs->set("server_base_url", url(*_lan));
        const ServerConfig config = loaded();
        QCOMPARE(config.baseUrl, url(*_lan));
        QCOMPARE(_lan->requestCount("/healthz"), 1);
        QCOMPARE(_prefs->keys(), QStringList{"server_base_url"});  // nothing written
    }

    // A failed probe does not fail the load: the stored active address stays in use, so the app
    // can start offline and try again later.
    void startupProbeWithNothingReachableKeepsTheRecord() {
        _prefs->set("server_internal_base_url", url(*_lan));
        _prefs->set("server_external_base_url", url(*_pub));
        _prefs->set("server_active_base_url", url(*_pub));
        _lan->stop();
        _pub->stop();
        QCOMPARE(loaded().baseUrl, url(*_pub));
        QCOMPARE(pref("server_active_base_url"), url(*_pub));
    }

    // Port 40123 lies above the tunnel limit, while the LAN fake's port lies below it, so just the
    // LAN address survives. The identity is then computed from that address alone.
    void tunnelEndpointIsDroppedBeforeTheProbe() {
        _prefs->set("server_base_url", "http://127.0.0.1:40123");
        _prefs->set("server_active_base_url", "http://127.0.0.1:40123");
        _prefs->set("server_internal_base_url", url(*_lan));
        const ServerConfig config = loaded();
        QCOMPARE(config.baseUrl, url(*_lan));
        QVERIFY(!_validator->asked.contains("http://127.0.0.1:40123"));
        QCOMPARE(pref("server_active_base_url"), url(*_lan));
        QCOMPARE(pref("server_identity"), serverIdentityForUrls({url(*_lan)}));
    }

    // ---- setting addresses -------------------------------------------------

    void changingOnlyThePublicAddressKeepsTheIdentity() {
        loaded();
        awaitTask(controller()->setServerAddresses(url(*_lan), std::nullopt, std::nullopt));
        const QString identity = controller()->current()->cacheScopeId();
        QCOMPARE(identity, serverIdentityForUrls({url(*_lan)}));

        awaitTask(controller()->setServerAddresses(url(*_lan), url(*_pub), std::nullopt));
        const ServerConfig config = *controller()->current();
        QCOMPARE(config.cacheScopeId(), identity);
        QCOMPARE(config.baseUrl, url(*_lan));
        QCOMPARE(config.externalBaseUrl, std::optional<QString>(url(*_pub)));
        QCOMPARE(pref("server_external_base_url"), url(*_pub));
        QVERIFY(!_secure->backendValues().contains(ServerProfilesStore::kProfilesKey));
    }

    // The host is the same and the port differs, which is enough for a new identity. The session
    // is written to the stores after the load, so the archived profile must pick up the token and
    // user name when the address changes, not from values read at start-up.
    void anotherPortIsAnotherServerAndTheOldOneIsArchived() {
        FakeMoravineServer other;
        QVERIFY(listenLow(other, "127.0.0.1"));
        loaded();
        awaitTask(controller()->setServerAddresses(url(*_lan), std::nullopt, std::nullopt));
        const QString oldIdentity = controller()->current()->cacheScopeId();
        _secure->setBackendValue("auth_session_token", "tok");
        _prefs->set("auth_session_username", "alice");

        awaitTask(controller()->setServerAddresses(url(other), std::nullopt, std::nullopt));
        QCOMPARE(controller()->current()->cacheScopeId(), serverIdentityForUrls({url(other)}));
        QVERIFY(oldIdentity != controller()->current()->cacheScopeId());

        const QJsonArray profiles = storedProfiles();
        QCOMPARE(profiles.size(), 1);
        const ServerProfile profile = ServerProfile::fromJson(profiles.at(0).toObject());
        QCOMPARE(profile.id, oldIdentity);
        QCOMPARE(profile.internalBaseUrl, std::optional<QString>(url(*_lan)));
        QCOMPARE(profile.token, std::optional<QString>("tok"));
        QCOMPARE(profile.username, std::optional<QString>("alice"));
    }

    // One healthy address is enough for the setter to succeed, and the unreachable one is saved
    // with it. autoPreferLanEndpoint() returns true when it moved the active endpoint: false while
    // the LAN is down, true after the restart, and false again once already there.
    void unreachableLanFallsBackToPublicAndReturnsLater() {
        loaded();
        _lan->stop();
        awaitTask(controller()->setServerAddresses(url(*_lan), url(*_pub), std::nullopt));
        QCOMPARE(controller()->current()->baseUrl, url(*_pub));
        QCOMPARE(controller()->current()->connectionMode(), FnosConnectionMode::ipv4Direct);
        QCOMPARE(pref("server_internal_base_url"), url(*_lan));

        QCOMPARE(awaitTask(controller()->autoPreferLanEndpoint()), false);
        QCOMPARE(controller()->current()->baseUrl, url(*_pub));

        QVERIFY(_lan->restart());
        QCOMPARE(awaitTask(controller()->autoPreferLanEndpoint()), true);
        QCOMPARE(controller()->current()->baseUrl, url(*_lan));
        QCOMPARE(pref("server_active_base_url"), url(*_lan));
        // Already on the LAN: nothing to do.
        _validator->asked.clear();
        QCOMPARE(awaitTask(controller()->autoPreferLanEndpoint()), false);
        QVERIFY(_validator->asked.isEmpty());
    }

    // With a single candidate the caller gets that candidate's own error, here one asking for
    // relay authorization, instead of the general message used for several addresses. A failed
    // setter leaves the preferences and the current configuration untouched.
    void singleAddressReportsItsOwnHealthCheckFailure() {
        loaded();
        _pub->route("GET", "/healthz", HttpResponse::text("invalid token"));
        try {
            awaitTask(controller()->setServerAddresses(std::nullopt, url(*_pub), std::nullopt));
            QFAIL("no error");
        } catch (const ServerHealthCheckException &error) {
            QCOMPARE(error.failure(), ServerHealthCheckFailure::fnosRelayAuthRequired);
        }
        QVERIFY(_prefs->keys().isEmpty());
        QVERIFY(!controller()->current()->configured);
    }

    void severalAddressesNoneHealthy() {
        loaded();
        _lan->stop();
        _pub->stop();
        try {
            awaitTask(controller()->setServerAddresses(url(*_lan), url(*_pub), std::nullopt));
            QFAIL("no error");
        } catch (const ServerConfigStateError &error) {
            QCOMPARE(error.message(), QStringLiteral("No configured server address passed the health check."));
        }
        QVERIFY(_prefs->keys().isEmpty());
    }

    // The public address is fine and its server is running, yet the bad LAN address rejects the
    // whole call before a request is made.
    void invalidAddressThrowsBeforeAnyCheck() {
        loaded();
        try {
            awaitTask(controller()->setServerAddresses(QStringLiteral("ftp://nas"), url(*_pub), std::nullopt));
            QFAIL("no error");
        } catch (const ServerUrlError &error) {
            QCOMPARE(error.message(), QStringLiteral("Server URL must be an http(s) URL with a host."));
        }
        QVERIFY(_validator->asked.isEmpty());
    }

    // The typed id matches the resolver's pattern and is replaced by its two candidates. The LAN
    // one becomes active, while the relay URL is saved as the public address in place of the typed
    // text. The token goes to secure storage.
    void fnosIdTypedAsPublicAddress() {
        const QString lanCandidate = url(*_lan) + "/app/moravine";
        _resolver->candidates.insert("abcd1234", {{lanCandidate, FnosEndpointKind::lan, false},
                                                  {relayUrl("abcd1234"), FnosEndpointKind::relay, true}});
        loaded();
        awaitTask(controller()->setServerAddresses(std::nullopt, QStringLiteral("abcd1234"), QStringLiteral("tok")));

        const ServerConfig config = *controller()->current();
        QVERIFY(!_validator->asked.contains("http://abcd1234"));  // the bare id is never probed
        QCOMPARE(config.baseUrl, lanCandidate);
        QCOMPARE(config.externalBaseUrl, std::optional<QString>(relayUrl("abcd1234")));
        QCOMPARE(config.fnosId, std::optional<QString>("abcd1234"));
        QCOMPARE(config.fnosToken, std::optional<QString>("tok"));
        QVERIFY(!config.isRelayMode);
        QCOMPARE(_secure->backendValues().value("server_fnos_token"), QStringLiteral("tok"));

        // When the NAS's LAN address goes away, the relay takes over.
        _relay->clearRequests();
        _lan->stop();
        QCOMPARE(awaitTask(controller()->failoverActiveEndpoint(lanCandidate)), true);
        QCOMPARE(controller()->current()->baseUrl, relayUrl("abcd1234"));
        QVERIFY(controller()->current()->isRelayMode);
        QCOMPARE(controller()->current()->connectionMode(), FnosConnectionMode::relay);
        QCOMPARE(_relay->requestCount("/app/moravine/healthz"), 1);
    }

    // The id "nas01" is taken from the host of the relay URL. A resolver failure is logged and the
    // call still returns normally. Once a LAN candidate appears, it becomes active, and the relay
    // address stays saved although the resolver's list no longer names it.
    void refreshFindsTheNasThroughTheResolver() {
        loaded();
        awaitTask(controller()->setServerAddresses(std::nullopt, relayUrl("nas01"), std::nullopt));
        QCOMPARE(controller()->current()->connectionMode(), FnosConnectionMode::relay);

        // The relay service cannot be asked: the known endpoints alone are probed.
        _resolver->failing = true;
        QCOMPARE(awaitTask(controller()->autoPreferLanEndpoint()), false);
        QVERIFY(DiagLog::exportText().contains("action=fnos_candidate_resolve_failed fields={fnosId: nas01}"));

        // The NAS reports a LAN address that answers: it becomes active.
        _resolver->failing = false;
        const QString lanCandidate = url(*_lan) + "/app/moravine";
        _resolver->candidates.insert("nas01", {{lanCandidate, FnosEndpointKind::lan, false}});
        QCOMPARE(awaitTask(controller()->autoPreferLanEndpoint()), true);
        QCOMPARE(controller()->current()->baseUrl, lanCandidate);
        QVERIFY(!controller()->current()->isRelayMode);
        QCOMPARE(controller()->current()->externalBaseUrl, std::optional<QString>(relayUrl("nas01")));
    }

    // ---- failover ----------------------------------------------------------

    void concurrentFailuresShareOneProbe() {
        loaded();
        awaitTask(controller()->setServerAddresses(url(*_lan), url(*_pub), std::nullopt));
        QCOMPARE(controller()->current()->baseUrl, url(*_lan));
        _pub->clearRequests();
        _lan->stop();

        QCoro::Task<bool> first = controller()->failoverActiveEndpoint(url(*_lan));
        QCoro::Task<bool> second = controller()->failoverActiveEndpoint(url(*_lan) + "/");
        QCOMPARE(awaitTask(first), true);
        QCOMPARE(awaitTask(second), true);
        QCOMPARE(_pub->requestCount("/healthz"), 1);
        QCOMPARE(controller()->current()->baseUrl, url(*_pub));
        QCOMPARE(pref("server_active_base_url"), url(*_pub));
        // The identity and the addresses stay.
        QCOMPARE(controller()->current()->cacheScopeId(), serverIdentityForUrls({url(*_lan), url(*_pub)}));
        QCOMPARE(controller()->current()->internalBaseUrl, std::optional<QString>(url(*_lan)));
    }

    // The failed URL is not the active one, as if another caller had already switched. The result
    // is true without a probe: the active endpoint already differs from the failed one, so a retry
    // makes sense.
    void failoverForAnEndpointNoLongerActive() {
        loaded();
        awaitTask(controller()->setServerAddresses(url(*_lan), url(*_pub), std::nullopt));
        _validator->asked.clear();
        QCOMPARE(awaitTask(controller()->failoverActiveEndpoint(url(*_pub))), true);
        QVERIFY(_validator->asked.isEmpty());
        QCOMPARE(controller()->current()->baseUrl, url(*_lan));
    }

    // The LAN server is still running here, but it is the endpoint reported as failed and the
    // alternative is down. The result is false because no other endpoint was found, and the active
    // address does not change.
    void failoverWithNothingBetter() {
        loaded();
        awaitTask(controller()->setServerAddresses(url(*_lan), url(*_pub), std::nullopt));
        _pub->stop();
        QCOMPARE(awaitTask(controller()->failoverActiveEndpoint(url(*_lan))), false);
        QCOMPARE(controller()->current()->baseUrl, url(*_lan));
    }

    // A healthy LAN endpoint is kept, and a dead one is replaced before the stream starts. The
    // last call shows that away from the LAN no time is spent on a check.
    void ensureReachableEndpointBeforeStreaming() {
        loaded();
        awaitTask(controller()->setServerAddresses(url(*_lan), url(*_pub), std::nullopt));
        awaitTask(controller()->ensureReachableEndpoint());
        QCOMPARE(controller()->current()->baseUrl, url(*_lan));

        _lan->stop();
        awaitTask(controller()->ensureReachableEndpoint());
        QCOMPARE(controller()->current()->baseUrl, url(*_pub));

        // Not on the LAN any more: no check at all.
        _validator->asked.clear();
        awaitTask(controller()->ensureReachableEndpoint());
        QVERIFY(_validator->asked.isEmpty());
    }

    // ---- the smaller setters -----------------------------------------------

    void switchToASavedAccountsServer() {
        loaded();
        awaitTask(controller()->setServerAddresses(std::nullopt, relayUrl("nas01"), QStringLiteral("tok")));
        QVERIFY(controller()->current()->isRelayMode);
        _validator->asked.clear();

        awaitTask(controller()->setServerAddressForSwitch(url(*_pub) + "/", QStringLiteral(" scope-1 ")));
        const ServerConfig config = *controller()->current();
        QVERIFY(_validator->asked.isEmpty());
        QCOMPARE(config.baseUrl, url(*_pub));
        QCOMPARE(config.internalBaseUrl, std::optional<QString>(url(*_pub)));
        QCOMPARE(config.cacheScopeId(), QStringLiteral("scope-1"));
        QVERIFY(!config.isRelayMode);
        QVERIFY(!config.fnosToken && !config.fnosId && !config.externalBaseUrl);
        QVERIFY(!_secure->backendValues().contains("server_fnos_token"));
        QVERIFY(!_secure->backendValues().contains(ServerProfilesStore::kProfilesKey));
    }

    // The list of asked URLs holds the relay address alone, so the rejected "mailto:" input never
    // reached the validator. A relay URL also fills the internal slot here. When the next server
    // cannot be reached, the earlier configuration stays active.
    void setBaseUrlChecksAndSaves() {
        loaded();
        QVERIFY_THROWS_EXCEPTION(ServerUrlError, awaitTask(controller()->setBaseUrl("mailto:x")));
        awaitTask(controller()->setBaseUrl(relayUrl("nas01"), QStringLiteral("tok")));
        const ServerConfig config = *controller()->current();
        QCOMPARE(_validator->asked, QStringList{relayUrl("nas01")});
        QCOMPARE(config.internalBaseUrl, std::optional<QString>(relayUrl("nas01")));
        QVERIFY(config.isRelayMode);
        QCOMPARE(config.fnosId, std::optional<QString>("nas01"));
        QCOMPARE(config.cacheScopeId(), serverIdentityForUrls({relayUrl("nas01")}));

        _pub->stop();
        QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(controller()->setBaseUrl(url(*_pub))));
        QCOMPARE(controller()->current()->baseUrl, relayUrl("nas01"));
    }

    // Does not call loaded() first: current() may be dereferenced right after the update because
    // the update waits for the load itself. The token is kept out of the preference file.
    void fnosTokenUpdates() {
        _prefs->set("server_base_url", url(*_lan));
        awaitTask(controller()->updateFnosToken("t1"));  // waits for the load
        QCOMPARE(controller()->current()->fnosToken, std::optional<QString>("t1"));
        QCOMPARE(_secure->backendValues().value("server_fnos_token"), QStringLiteral("t1"));
        QVERIFY(!_prefs->contains("server_fnos_token"));
        awaitTask(controller()->updateFnosToken(""));
        QVERIFY(!controller()->current()->fnosToken);
        QVERIFY(!_secure->backendValues().contains("server_fnos_token"));
    }

    // How often the load notifies is left open, so the count is taken from afterLoad on. A switch
    // alters several fields but must reach listeners as one change. The listener captures the
    // counter by reference, which is declared first and so outlives the subscription.
    void changesReachProviderListeners() {
        int notified = 0;
        auto subscription = ProviderContainer::instance().listen<ServerConfigController>(
            serverConfigControllerProvider, [&notified](const auto &) { ++notified; });
        loaded();
        const int afterLoad = notified;
        awaitTask(controller()->setServerAddressForSwitch(url(*_lan), std::nullopt));
        QCOMPARE(notified, afterLoad + 1);
    }

    // The second URL carries a relay host in its query, while its own host is a plain address. The
    // check must look at the host, not search the text.
    void relayUrlTest() {
        QVERIFY(ServerConfigController::isRelayUrl(relayUrl("nas01")));
        QVERIFY(!ServerConfigController::isRelayUrl("http://10.0.0.2/?r=nas01." + kRelayDomain));
    }
};

// The test class is defined in this .cpp, so the moc output has to be included after it; without
// that, the code behind Q_OBJECT would be missing at link time.
MORAVINE_TEST_CORE_MAIN(TestServerConfigController)
#include "tst_server_config_controller.moc"
