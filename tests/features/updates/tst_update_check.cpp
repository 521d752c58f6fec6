// The update check: version comparison against the running version, reading
// the manifest (fallbacks, refused addresses, type errors) and the fetch
// from a local HTTPS service with its own certificate authority.

#include "features/updates/application/update_check.h"
#include "features/updates/application/update_service_config.h"

#include "core/network/http_failure.h"
#include "l10n/app_localizations.h"
#include "core/providers/provider_container.h"
#include "support/await_task.h"
#include "support/fake_update_service.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeUpdateService;

namespace {

// Tests the update check on two levels. The parsing tests hand version texts and JSON bodies
// straight to compareVersions and parseUpdateManifest, with the fallback pages given here. The
// network tests call useService to point the configuration provider at one local HTTPS service,
// register a route and run checkForUpdates against it. That service is started once and shared, so
// tests compare request counts from before and after, and cleanup drops the provider override
// after each test. The address tests change process-wide state, the environment and the replaced
// service address, and put it back through scope guards.
UpdateFallbackPages fallbacks() {
    return {QUrl(QStringLiteral("https://fallback.example/releases")),
            QUrl(QStringLiteral("https://fallback.example/download"))};
}

// Starts from the top-level fields and puts the entry under platforms.linux, the platform the
// tests ask for. An entry {"url": u} with top {"version": v} becomes {"version": v, "platforms":
// {"linux": {"url": u}}}. A platforms key in top would be replaced.
QByteArray manifestWith(const QJsonObject &entry, const QJsonObject &top = {}) {
    QJsonObject manifest = top;
    manifest.insert(QStringLiteral("platforms"), QJsonObject{{QStringLiteral("linux"), entry}});
    return QJsonDocument(manifest).toJson();
}

// Parses only for the error: the result is dropped and the message returned. An empty string means
// that nothing was thrown, so a manifest wrongly accepted shows up as a text mismatch. Exceptions
// of other types are not caught here.
QString formatErrorOf(const QByteArray &body) {
    try {
        parseUpdateManifest(body, UpdatePlatform::linuxDesktop, fallbacks());
    } catch (const UpdateFormatError &error) {
        return error.message();
    }
    return {};
}

// Takes MORAVINE_UPDATE_SERVICE_URL out of the environment for a scope and
// puts back what it was.
class EnvironmentServiceAddress {
public:
    // The value is saved before the variable is removed in the body; member initialisers run
    // first.
    EnvironmentServiceAddress() : _previous(qgetenv("MORAVINE_UPDATE_SERVICE_URL")) {
        qunsetenv("MORAVINE_UPDATE_SERVICE_URL");
    }
    ~EnvironmentServiceAddress() {
        // qgetenv gives a null array for a variable that was not set, and such a variable is
        // removed again instead of being left behind with an empty value.
        if (_previous.isNull()) qunsetenv("MORAVINE_UPDATE_SERVICE_URL");
        else qputenv("MORAVINE_UPDATE_SERVICE_URL", _previous);
    }
    // A copy would restore the variable a second time, possibly while the other scope still needs
    // it out of the way.
    EnvironmentServiceAddress(const EnvironmentServiceAddress &) = delete;
    EnvironmentServiceAddress &operator=(const EnvironmentServiceAddress &) = delete;

private:
    QByteArray _previous;
};

}  // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests. The expected error texts are the Chinese ones, so
    // the locale has to be set first, and without the trust step the HTTPS requests to the local
    // service would fail on its certificate.
    void initTestCase() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        QVERIFY(_service.start());
        _service.trustInThisProcess();
    }

    // Runs after every test function and every data row, also after a failed one, so no test
    // inherits another's service address. It runs for tests that set no override, too.
    void cleanup() { ProviderContainer::instance().removeOverride(updateServiceConfigProvider); }

    void comparesWithRunningVersion_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("expected");
        // The expected number is the sign of the given version against the running one, 0.3.0: 1
        // is newer, 0 the same, -1 older.
        QTest::newRow("V0.3.1") << "V0.3.1" << 1;
        QTest::newRow("0.3.1") << "0.3.1" << 1;
        QTest::newRow("0.4") << "0.4" << 1;
        // Parts left out count as zero, so 0.3 equals 0.3.0.
        QTest::newRow("0.3") << "0.3" << 0;
        QTest::newRow("0.3.0") << "0.3.0" << 0;
        QTest::newRow("V0.3.0") << "V0.3.0" << 0;
        // The suffix after the dash does not count: a pre-release of the running version is
        // neither newer nor older.
        QTest::newRow("pre-release") << "0.3.0-beta.2" << 0;
        QTest::newRow("0.2.9") << "0.2.9" << -1;
        // Text without a version and empty text rank as older and do not throw, so they can never
        // look like an update.
        QTest::newRow("text") << "abc" << -1;
        QTest::newRow("empty") << "" << -1;
        // Parts compare as numbers: 10 is above 3, although as text "10" sorts before "3".
        QTest::newRow("numeric not textual") << "0.10.0" << 1;
        QTest::newRow("fourth part") << "0.3.0.1" << 1;
        QTest::newRow("build info") << "1.0.0+7" << 1;
        QTest::newRow("spaces and v") << "  v0.3.0  " << 0;
        // The part after the plus is ignored: if 99 counted, this row would be newer.
        QTest::newRow("build info only") << "0.3.0+99" << 0;
    }
    void comparesWithRunningVersion() {
        QFETCH(QString, version);
        QFETCH(int, expected);
        QCOMPARE(compareVersions(version), expected);
    }

    // Each part has to fit a signed 64-bit number. The twenty digits do not and must throw, since
    // a wrapped value could order versions wrongly; the largest value that fits is still accepted
    // and, as first part, beats 0.
    void versionPartTooLargeIsAFormatError() {
        QVERIFY_THROWS_EXCEPTION(UpdateFormatError, compareVersions(QStringLiteral("0.99999999999999999999")));
        QCOMPARE(compareVersions(QStringLiteral("9223372036854775807")), 1);
    }

    void readsPlatformEntry() {
        // The values are untidy on purpose: spaces around the address, a fraction in the size, an
        // upper-case digest, a "v" before the version, and highlights that are blank or not text.
        const QByteArray body = manifestWith(
            {{"url", "  https://cdn.example/pkg/moravine-0.4.0.AppImage  "},
             {"backupUrl", "https://mirror.example/moravine-0.4.0.AppImage"},
             {"size", 15938355.7},
             {"sha256", QString(64, u'A')}},
            {{"version", "v0.4.0"},
             {"notesUrl", "https://moravine.example/notes"},
             {"downloadUrl", "https://moravine.example/get"},
             {"highlights", QJsonArray{"  A  ", "", 3, "B"}}});
        const UpdateCheckResult result = parseUpdateManifest(body, UpdatePlatform::linuxDesktop, fallbacks());
        QVERIFY(result.package);
        // The running version is written out here, and the rows of comparesWithRunningVersion are
        // built around it as well, so a version bump has to touch both.
        QCOMPARE(result.currentVersion, QStringLiteral("0.3.0"));
        // The entry has no version of its own, so the top-level "v0.4.0" is used, without its "v".
        QCOMPARE(result.package->version, QStringLiteral("0.4.0"));
        // No name was given either; it comes from the last segment of the address.
        QCOMPARE(result.package->name, QStringLiteral("moravine-0.4.0.AppImage"));
        QCOMPARE(result.package->url, QUrl(QStringLiteral("https://cdn.example/pkg/moravine-0.4.0.AppImage")));
        QCOMPARE(result.package->backupUrl, QUrl(QStringLiteral("https://mirror.example/moravine-0.4.0.AppImage")));
        // The fraction is cut off, not rounded: 15938355.7 gives 15938355.
        QCOMPARE(result.package->size, qint64(15938355));
        QCOMPARE(result.package->sha256, QString(64, u'a'));
        QVERIFY(result.package->isCheckable());
        QCOMPARE(result.notesUrl, QUrl(QStringLiteral("https://moravine.example/notes")));
        QCOMPARE(result.downloadUrl, QUrl(QStringLiteral("https://moravine.example/get")));
        // Texts are trimmed, while the empty one and the number 3 are dropped without failing the
        // manifest.
        QCOMPARE(result.highlights, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QVERIFY(result.isNewer());
    }

    void entryDefaults() {
        const UpdateCheckResult result = parseUpdateManifest(
            manifestWith({{"url", "https://cdn.example/a/b/pkg.tar.gz"}, {"name", "given.tar.gz"}}), UpdatePlatform::linuxDesktop,
            fallbacks());
        QVERIFY(result.package);
        // A given name wins over the address, whose last segment would have been pkg.tar.gz.
        QCOMPARE(result.package->name, QStringLiteral("given.tar.gz"));
        // With no version in the entry or at the top the package counts as 0.0.0. That is below
        // 0.3.0, which is why isNewer is false at the end.
        QCOMPARE(result.package->version, QStringLiteral("0.0.0"));
        // The backup falls back on the main address, so it is filled in even when the manifest
        // names none.
        QCOMPARE(result.package->backupUrl, result.package->url);
        QCOMPARE(result.package->size, qint64(0));
        QVERIFY(result.package->sha256.isEmpty());
        // Neither size nor digest was published, so there is nothing to check a download against.
        QVERIFY(!result.package->isCheckable());
        QCOMPARE(result.notesUrl, fallbacks().latestReleaseUri);
        QCOMPARE(result.downloadUrl, fallbacks().downloadPageUri);
        QVERIFY(!result.isNewer());
    }

    void noEntryMeansNoPackage_data() {
        QTest::addColumn<QByteArray>("body");
        // Each row claims version 9.9.9, far above the running one, to show that a version without
        // a package for this platform is no update. Platforms or an entry of the wrong type count
        // as absent, whereas wrong types inside an entry throw.
        QTest::newRow("no platforms") << QByteArray("{\"version\":\"9.9.9\",\"downloadUrl\":\"https://x.example/d\"}");
        QTest::newRow("platforms not an object") << QByteArray("{\"version\":\"9.9.9\",\"platforms\":[1]}");
        QTest::newRow("other platform only")
            << QByteArray("{\"version\":\"9.9.9\",\"platforms\":{\"macos\":{\"url\":\"https://x.example/p.dmg\"}}}");
        QTest::newRow("entry not an object") << QByteArray("{\"version\":\"9.9.9\",\"platforms\":{\"linux\":\"x\"}}");
    }
    void noEntryMeansNoPackage() {
        QFETCH(QByteArray, body);
        const UpdateCheckResult result = parseUpdateManifest(body, UpdatePlatform::linuxDesktop, fallbacks());
        QVERIFY(!result.package);
        QVERIFY(!result.isNewer());
        // Even without a package there is a page to send the user to, from the manifest in the
        // first row and from the fallbacks in the others.
        QVERIFY(result.downloadUrl.isValid());
    }

    void unusableManifestFails_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QString badUrl = QStringLiteral("更新清单里的下载地址无效");
        QTest::newRow("empty body") << QByteArray() << QStringLiteral("更新清单为空");
        // The number is a double in the JSON, and the message must still write it out in full
        // digits, not as 4e+09.
        QTest::newRow("size above the cap")
            << manifestWith({{"url", "https://cdn.example/p"}, {"size", 4.0e9}})
            << QStringLiteral("更新清单公布的安装包大小（4000000000 字节）超出允许的上限");
        QTest::newRow("not an object") << QByteArray("[1,2]") << QStringLiteral("更新清单格式无效");
        // A download page at the top does not stand in for the package address.
        QTest::newRow("url missing") << manifestWith({{"name", "p"}}, {{"downloadUrl", "https://x.example"}}) << badUrl;
        QTest::newRow("url blank") << manifestWith({{"url", "   "}}) << badUrl;
        // A url of the wrong type gets the same message as a missing one, unlike name, version and
        // sha256, which are reported as not being text.
        QTest::newRow("url not text") << manifestWith({{"url", 5}}) << badUrl;
        QTest::newRow("url http") << manifestWith({{"url", "http://cdn.example/p.tar.gz"}})
                                  << QStringLiteral("更新清单里的下载地址不是 HTTPS 地址，已拒绝");
        QTest::newRow("url file") << manifestWith({{"url", "file:///etc/passwd"}})
                                  << QStringLiteral("更新清单里的下载地址不是 HTTPS 地址，已拒绝");
        // One bad backup address refuses the whole manifest, although the main address is fine.
        QTest::newRow("backup http") << manifestWith({{"url", "https://cdn.example/p"}, {"backupUrl", "http://m.example/p"}})
                                     << QStringLiteral("更新清单里的备用下载地址不是 HTTPS 地址，已拒绝");
        QTest::newRow("name not text") << manifestWith({{"url", "https://cdn.example/p"}, {"name", 3}})
                                       << QStringLiteral("更新清单里的 name 不是文本");
        QTest::newRow("version not text") << manifestWith({{"url", "https://cdn.example/p"}, {"version", 1}})
                                          << QStringLiteral("更新清单里的 version 不是文本");
        QTest::newRow("top version not text") << manifestWith({{"url", "https://cdn.example/p"}}, {{"version", true}})
                                              << QStringLiteral("更新清单里的 version 不是文本");
        QTest::newRow("sha not text") << manifestWith({{"url", "https://cdn.example/p"}, {"sha256", 1}})
                                      << QStringLiteral("更新清单里的 sha256 不是文本");
        QTest::newRow("size not number") << manifestWith({{"url", "https://cdn.example/p"}, {"size", "12"}})
                                         << QStringLiteral("更新清单里的 size 不是数字");
        // The path is only "/", so there is no last segment to take a name from.
        QTest::newRow("no name, no segment") << manifestWith({{"url", "https://cdn.example/"}})
                                             << QStringLiteral("更新清单里的安装包没有文件名");
    }
    void unusableManifestFails() {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QCOMPARE(formatErrorOf(body), message);
    }

    // Page addresses are treated more mildly than package addresses: one that is not HTTPS is
    // replaced by the fallback page and the manifest still parses.
    void insecurePagesFallBack() {
        const UpdateCheckResult result = parseUpdateManifest(
            QByteArray("{\"notesUrl\":\"http://x.example/n\",\"downloadUrl\":\"javascript:alert(1)\"}"), UpdatePlatform::linuxDesktop,
            fallbacks());
        QCOMPARE(result.notesUrl, fallbacks().latestReleaseUri);
        QCOMPARE(result.downloadUrl, fallbacks().downloadPageUri);
    }

    // The entry's 0.2.0 is below the running 0.3.0, so the top-level 9.0.0 must not make it look
    // newer.
    void entryVersionWinsOverTopLevel() {
        const UpdateCheckResult result = parseUpdateManifest(
            manifestWith({{"url", "https://cdn.example/p"}, {"version", "0.2.0"}}, {{"version", "9.0.0"}}),
            UpdatePlatform::linuxDesktop, fallbacks());
        QCOMPARE(result.package->version, QStringLiteral("0.2.0"));
        QVERIFY(!result.isNewer());
    }

    // ---- over the network ----------------------------------------------------

    void fetchesManifestOverHttps() {
        useService();
        _service.route(QStringLiteral("/updates/latest.json"), [](const FakeUpdateService::Request &) {
            return FakeUpdateService::json(
                manifestWith({{"url", "https://cdn.example/moravine.tar.gz"}, {"version", "0.3.2"}}));
        });
        // The service keeps its record across tests, so one request is proved by the difference,
        // not by the total.
        const int before = _service.count(QStringLiteral("/updates/latest.json"));
        const UpdateCheckResult result = awaitTask(checkForUpdates(UpdatePlatform::linuxDesktop));
        QVERIFY(result.isNewer());
        QCOMPARE(result.package->version, QStringLiteral("0.3.2"));
        QCOMPARE(_service.count(QStringLiteral("/updates/latest.json")), before + 1);
        const auto &request = _service.requests().last();
        QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
        // The update service gets no sign-in data with the request.
        QVERIFY(!request.headers.contains("authorization"));
        QVERIFY(!request.headers.contains("cookie"));
    }

    // The service may move its manifest: https to https is followed, a hop
    // to plain http is refused before anything is asked there.
    void manifestRedirectWithinHttpsIsFollowed() {
        useService();
        _service.route(QStringLiteral("/updates/latest.json"), [this](const FakeUpdateService::Request &) {
            return FakeUpdateService::redirect(_service.url(QStringLiteral("/moved/latest.json")), 301);
        });
        _service.route(QStringLiteral("/moved/latest.json"), [](const FakeUpdateService::Request &) {
            return FakeUpdateService::json(manifestWith({{"url", "https://cdn.example/m.tar.gz"}, {"version", "0.5.0"}}));
        });
        const UpdateCheckResult result = awaitTask(checkForUpdates(UpdatePlatform::linuxDesktop));
        QVERIFY(result.isNewer());
        // Only the moved route serves 0.5.0, so this version proves that the redirect was
        // followed.
        QCOMPARE(result.package->version, QStringLiteral("0.5.0"));
    }

    void manifestRedirectToHttpIsRefused() {
        useService();
        _service.route(QStringLiteral("/updates/latest.json"), [this](const FakeUpdateService::Request &) {
            return FakeUpdateService::redirect(
                QUrl(QStringLiteral("http://127.0.0.1:%1/moved/latest.json").arg(_service.serverPort())));
        });
        const int moved = _service.count(QStringLiteral("/moved/latest.json"));
        // A try block instead of QVERIFY_THROWS_EXCEPTION, because the message is checked as well.
        // The type matters too: a refusal is an UpdateFormatError, while a failed connection, as
        // in untrustedCertificateFails, is an HttpFailure.
        try {
            awaitTask(checkForUpdates(UpdatePlatform::linuxDesktop));
            QFAIL("the redirect to http was followed");
        } catch (const UpdateFormatError &error) {
            QVERIFY2(error.message().startsWith(QStringLiteral("重定向到非 HTTPS 地址，已拒绝")), qPrintable(error.message()));
        }
        QCOMPARE(_service.count(QStringLiteral("/moved/latest.json")), moved);
    }

    // A 404 does not fail the check: its body is read as a manifest, and as this one has no
    // platforms, the result has no package.
    void statusBelow500IsRead() {
        useService();
        _service.route(QStringLiteral("/updates/latest.json"), [](const FakeUpdateService::Request &) {
            return FakeUpdateService::json("{\"version\":\"1.0.0\"}", 404);
        });
        const UpdateCheckResult result = awaitTask(checkForUpdates(UpdatePlatform::linuxDesktop));
        QVERIFY(!result.package);
    }

    void serverErrorFails() {
        useService();
        _service.route(QStringLiteral("/updates/latest.json"), [](const FakeUpdateService::Request &) {
            // The body is a usable manifest, so the error can only come from the status.
            return FakeUpdateService::json(manifestWith({{"url", "https://cdn.example/p"}}), 503);
        });
        QVERIFY_THROWS_EXCEPTION(HttpFailure, awaitTask(checkForUpdates(UpdatePlatform::linuxDesktop)));
    }

    // The manifest served is valid and newer, which leaves the certificate as the only cause of
    // failure.
    void untrustedCertificateFails() {
        useService();
        _service.route(QStringLiteral("/updates/latest.json"), [](const FakeUpdateService::Request &) {
            return FakeUpdateService::json(manifestWith({{"url", "https://cdn.example/p"}, {"version", "9.0"}}));
        });
        const QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        QSslConfiguration plain = trusted;
        // Keeps the rest of the configuration but trusts only the system's authorities, so the
        // test service's own authority is no longer known.
        plain.setCaCertificates(QSslConfiguration::systemCaCertificates());
        QSslConfiguration::setDefaultConfiguration(plain);
        // The default configuration belongs to the whole process. The guard puts it back even when
        // the check below returns early; otherwise later HTTPS tests would fail as well.
        const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(trusted); });
        QVERIFY_THROWS_EXCEPTION(HttpFailure, awaitTask(checkForUpdates(UpdatePlatform::linuxDesktop)));
    }

    // Sets the override itself, since useService would give the service's HTTPS address.
    void plainHttpServiceIsRefused() {
        UpdateServiceConfig config = builtInUpdateServiceConfig();
        config.serviceUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_service.serverPort()));
        ProviderContainer::instance().overrideWithValue(updateServiceConfigProvider,
                                                        std::make_shared<UpdateServiceConfig>(config));
        // Counts requests to any path: the address has to be refused before anything is sent.
        const int before = int(_service.requests().size());
        QVERIFY_THROWS_EXCEPTION(UpdateFormatError, awaitTask(checkForUpdates(UpdatePlatform::linuxDesktop)));
        QCOMPARE(int(_service.requests().size()), before);
    }

    void replacedServiceAddressMustBeHttps_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("taken");
        QTest::newRow("https loopback") << "https://127.0.0.1:8" << true;
        QTest::newRow("plain http") << "http://127.0.0.1:8" << false;
        // The scheme is right, but without a host there is nothing to connect to.
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("not an address") << "127.0.0.1:8" << false;
    }
    void replacedServiceAddressMustBeHttps() {
        QFETCH(QString, address);
        QFETCH(bool, taken);
        // What the test process gives the programs it starts would win here.
        const EnvironmentServiceAddress outOfTheWay;
        const QUrl before = builtInUpdateServiceConfig().serviceUrl;
        // Locals are destroyed in reverse order, so the address is put back before the environment
        // variable returns.
        const auto restore = qScopeGuard([&] { replaceUpdateServiceAddress(before); });
        QCOMPARE(replaceUpdateServiceAddress(QUrl(address)), taken);
        // A refused address changes nothing: the service stays where it was.
        QCOMPARE(builtInUpdateServiceConfig().serviceUrl, taken ? QUrl(address) : before);
        QVERIFY(isSecureUpdateUrl(builtInUpdateServiceConfig().manifestUrl()));
    }

    // The environment may move the service to this machine only (the demo
    // keeps its runs on loopback so), never to another host.
    void environmentMovesTheServiceOnlyToThisMachine_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("taken");
        QTest::newRow("https loopback") << "https://127.0.0.1:7" << true;
        // Loopback is accepted as a literal address, IPv4 or IPv6. The name localhost is refused
        // below, since a name depends on how it is resolved.
        QTest::newRow("https loopback v6") << "https://[::1]:7" << true;
        QTest::newRow("another host") << "https://updates.example" << false;
        QTest::newRow("a LAN address") << "https://192.168.1.5:7" << false;
        QTest::newRow("a name for loopback") << "https://localhost:7" << false;
        QTest::newRow("plain http loopback") << "http://127.0.0.1:7" << false;
        QTest::newRow("not an address") << "127.0.0.1:7" << false;
    }
    void environmentMovesTheServiceOnlyToThisMachine() {
        QFETCH(QString, address);
        QFETCH(bool, taken);
        // Besides clearing the variable for the reading of `before`, the guard undoes the qputenv
        // below when the test ends.
        const EnvironmentServiceAddress outOfTheWay;
        const QUrl before = builtInUpdateServiceConfig().serviceUrl;
        qputenv("MORAVINE_UPDATE_SERVICE_URL", address.toUtf8());
        // The variable is read again at each call, so the new value takes effect at once; a
        // refused one is ignored without an error.
        QCOMPARE(builtInUpdateServiceConfig().serviceUrl, taken ? QUrl(address) : before);
        QVERIFY(isSecureUpdateUrl(builtInUpdateServiceConfig().manifestUrl()));
    }

    void builtInServiceIsHttps() {
        const UpdateServiceConfig config = builtInUpdateServiceConfig();
        QVERIFY(isSecureUpdateUrl(config.manifestUrl()));
        // The network tests register their routes under this same path, so a change here has to be
        // made there too.
        QCOMPARE(config.manifestUrl().path(), QStringLiteral("/updates/latest.json"));
        QVERIFY(isSecureUpdateUrl(config.sponsorEventUrl()));
        QVERIFY(isSecureUpdateUrl(config.latestReleaseUri));
        QVERIFY(isSecureUpdateUrl(config.downloadPageUri));
    }

private:
    // Copies the built-in configuration and changes only the service address, so the page
    // addresses stay real. Call it before checkForUpdates; cleanup takes the override away again.
    void useService() {
        UpdateServiceConfig config = builtInUpdateServiceConfig();
        config.serviceUrl = _service.url();
        ProviderContainer::instance().overrideWithValue(updateServiceConfigProvider,
                                                        std::make_shared<UpdateServiceConfig>(config));
    }

    // One service for all tests: routes and recorded requests outlive a single test, so each
    // network test sets the manifest route it needs.
    FakeUpdateService _service;
};

MORAVINE_TEST_CORE_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
