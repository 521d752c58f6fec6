// The login page as real QML (offscreen) against the fake server on
// 127.0.0.1: signing in with the keyboard alone, the first administrator,
// the prefill from the stored configuration and what is sent afterwards, the
// HTTPS boxes, validation, what a failed submit says (no healthy address, a
// refused connection, a TLS handshake against a plain server, an
// initialisation check that failed at start-up), the fnOS sign-in before
// everything else with its one retry, and the discovery sheet.

#include "core/config/fnos_relay_domains.h"
#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/fnos_credential_store.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "core/routing/router_provider.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/data/auth_api.h"
#include "features/auth/data/lan_server_discovery.h"
#include "features/auth/presentation/login_page_controller.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/fake_auth_routes.h"
#include "support/fake_fnos_nas.h"
#include "support/fake_moravine_server.h"
#include "support/sign_in_world.h"
#include "support/test_env.h"
#include <algorithm>

#include <QJsonDocument>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>

using namespace moravine;
using namespace std::chrono_literals;
using moravine::test::awaitTask;
using moravine::test::FakeAuthBackend;
using moravine::test::FakeFnosNas;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;
using moravine::test::RecordedRequest;

namespace {

const QString kPrimaryRelay = QStringLiteral("fnos-relay.test");
const QString kSecondaryRelay = QStringLiteral("fnos-relay2.test");

// Stored loopback addresses on high ports count as tunnels and are dropped
// when the configuration loads: the fakes listen on low ports.
quint16 randomLowPort() { return quint16(20000 + QRandomGenerator::global()->bounded(12000)); }

bool listenLow(FakeMoravineServer &server) { return test::listenOnLowLoopbackPort(server); }

// A low loopback port on which nothing listens.
quint16 closedPort() {
    for (;;) {
        QTcpServer probe;
        const quint16 port = randomLowPort();
        if (probe.listen(QHostAddress::LocalHost, port)) return port;
    }
}

QString hostPort(const FakeMoravineServer &server) {
    return QStringLiteral("127.0.0.1:%1").arg(server.baseUrl().port());
}

// Answers the discovery probe like a Moravine server on `port`.
class ProbeResponder : public QObject {
public:
    explicit ProbeResponder(quint16 serverPort, QString name) : _serverPort(serverPort), _name(std::move(name)) {
        _socket.bind(QHostAddress::LocalHost, 0);
        connect(&_socket, &QUdpSocket::readyRead, this, [this]() {
            while (_socket.hasPendingDatagrams()) {
                QHostAddress from;
                quint16 fromPort = 0;
                QByteArray datagram(int(_socket.pendingDatagramSize()), '\0');
                _socket.readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
                if (datagram != kMoravineDiscoveryProbePayload) continue;
                const QJsonObject reply{{"service", "moravine"}, {"port", int(_serverPort)}, {"name", _name}};
                _socket.writeDatagram(QJsonDocument(reply).toJson(QJsonDocument::Compact), from, fromPort);
            }
        });
    }
    quint16 port() const { return _socket.localPort(); }

private:
    QUdpSocket _socket;
    quint16 _serverPort;
    QString _name;
};

// A plain HTTP server that answers whatever arrives with 400 and closes, as
// real HTTP servers do when a TLS handshake reaches them.
class PlainHttpServer : public QTcpServer {
public:
    PlainHttpServer() {
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket]() {
                    socket->readAll();
                    socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

// A discovery that only ever talks to 127.0.0.1, with short listening times.
LanServerDiscoveryOptions loopbackDiscovery(QList<quint16> probePorts) {
    LanServerDiscoveryOptions options;
    QUdpSocket ssdp;
    ssdp.bind(QHostAddress::LocalHost, 0);
    options.ssdpGroup = QStringLiteral("127.0.0.1");
    options.ssdpPort = ssdp.localPort();  // nobody answers there
    options.limitedBroadcastAddress = QStringLiteral("127.0.0.1");
    options.fixedBroadcastAddresses = {};
    options.probePorts = std::move(probePorts);
    options.httpPorts = {closedPort()};
    options.localIpv4Addresses = [] { return QStringList(); };
    options.ssdpSendPause = 20ms;
    options.ssdpListenTime = 300ms;
    options.probeListenTime = 300ms;
    options.dropLoopbackReplies = false;
    return options;
}

}  // namespace

// Shows the page and ends the test when that failed.
#define SHOW_PAGE()                             \
    do {                                        \
        showPage();                             \
        if (QTest::currentTestFailed()) return; \
    } while (false)

class LoginPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SignInWorld> _world;
    std::shared_ptr<PreferenceStore> _prefs;
    std::shared_ptr<MemorySecureStore> _secure;
    FakeMoravineServer *_server = nullptr;
    std::shared_ptr<FakeAuthBackend> _auth;
    std::unique_ptr<QQuickView> _view;

    ProviderContainer &container() { return _world->container(); }
    std::shared_ptr<AuthController> auth() { return container().read(authControllerProvider); }
    std::optional<ServerConfig> config() { return container().read(serverConfigControllerProvider)->current(); }

    // The server as configured by an earlier run.
    void configure(const QString &lan, std::optional<QString> external = std::nullopt) {
        _world->configure(lan, std::move(external));
    }

    void showPage() {
        _view = std::make_unique<QQuickView>();
        _view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->resize(960, 900);
        _view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Moravine/features/auth/presentation/LoginPage.qml")));
        QVERIFY2(_view->status() == QQuickView::Ready,
                 qPrintable(_view->errors().isEmpty() ? QString() : _view->errors().first().toString()));
        _view->show();
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
        // The first state of the sign-in controller (and the configuration).
        QTRY_VERIFY(!auth()->isLoading());
    }

    LoginPageController *page() {
        return _view->rootObject()->property("controller").value<LoginPageController *>();
    }
    static QQuickItem *find(QQuickItem *from, const QString &name) {
        if (!from) return nullptr;
        if (from->objectName() == name) return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *found = find(child, name)) return found;
        return nullptr;
    }
    QQuickItem *item(const QString &name) {
        QQuickItem *found = find(_view->rootObject(), name);
        if (!found) {
            // Popups live in the window's overlay.
            found = find(_view->contentItem(), name);
        }
        return found;
    }
    QString textOf(const QString &name) {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    // The named item that has the keyboard focus (or an ancestor with a name).
    QString focusedName() {
        for (QQuickItem *i = _view->activeFocusItem(); i; i = i->parentItem()) {
            if (!i->objectName().isEmpty()) return i->objectName();
        }
        return QString();
    }
    void click(const QString &name) {
        QQuickItem *target = item(name);
        QVERIFY2(target && target->isVisible(), qPrintable(name));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    void type(const QString &text) {
        for (const QChar c : text) QTest::keyClick(_view.get(), c.toLatin1());
    }
    void press(Qt::Key key) { QTest::keyClick(_view.get(), key); }

    void fill(const QString &lan, const QString &external, const QString &username, const QString &password) {
        page()->editInternalAddress(lan);
        page()->editExternalAddress(external);
        page()->setUsername(username);
        page()->setPassword(password);
    }
    void submitAndWait() { awaitTask(page()->submitAndWait(), 30s); }

    QString error() { return page()->errorText(); }

private slots:
    void init() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        MediaAccessToken::clear();
        _world = std::make_unique<test::SignInWorld>();
        QVERIFY(_world->listening());
        _prefs = _world->prefs;
        _secure = _world->secure;
        _server = _world->server.get();
        _auth = _world->accounts;
        _auth->addUser({QStringLiteral("u1"), QStringLiteral("alice"), QStringLiteral("secret"), QStringLiteral("admin")});
    }

    void cleanup() {
        _view.reset();
        _server = nullptr;
        _world.reset();
        resetFnosRelayDomains();
        MediaAccessToken::clear();
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }

    // The whole form with the keyboard: Enter moves from field to field and
    // submits from the password field; the session lands and the password
    // reaches no log line.
    void signsInWithTheKeyboard() {
        SHOW_PAGE();
        // The process's router, as the root view holds it: signed out it
        // stays on the login route; the sign-in moves it into the shell.
        const auto router = ProviderContainer::instance().read(routerProvider);
        router->go(QStringLiteral("/tracks"));
        QTRY_COMPARE(router->current().path, QStringLiteral("/auth/login"));
        QCOMPARE(textOf("login-title"), QStringLiteral("Log in to Moravine"));
        QCOMPARE(textOf("auth-submit-button"), QStringLiteral("Log in"));
        QTRY_COMPARE(focusedName(), QStringLiteral("auth-server-field"));

        type(hostPort(*_server));
        press(Qt::Key_Return);
        QCOMPARE(focusedName(), QStringLiteral("auth-external-server-field"));
        press(Qt::Key_Return);
        QCOMPARE(focusedName(), QStringLiteral("auth-username-field"));
        type(QStringLiteral("alice"));
        press(Qt::Key_Return);
        QCOMPARE(focusedName(), QStringLiteral("auth-password-field"));
        type(QStringLiteral("secret"));
        QCOMPARE(page()->internalAddress(), hostPort(*_server));
        QCOMPARE(page()->username(), QStringLiteral("alice"));
        QCOMPARE(page()->password(), QStringLiteral("secret"));

        // The form as the user sees it, kept for people to look at.
        QTest::qWait(50);
        const QImage shot = _view->grabWindow();
        QVERIFY(shot.save(test::artifactsDir() + QStringLiteral("/login_page.png")));

        press(Qt::Key_Return);
        QVERIFY(page()->submitting());
        QCOMPARE(textOf("auth-submit-button"), QStringLiteral("Connecting..."));
        // The spinner beside the text, made for the wait.
        const auto spinners = item("auth-submit-button")->findChildren<QQuickItem *>();
        QVERIFY(std::any_of(spinners.begin(), spinners.end(), [](QQuickItem *child) {
            return child->inherits("QQuickBusyIndicator") && child->isVisible();
        }));
        QVERIFY(!item("auth-username-field")->isEnabled());
        QVERIFY(!item("auth-discover-lan-button")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(auth()->hasSession(), 15000);
        QCOMPARE(auth()->state()->session->username, QStringLiteral("alice"));
        QTRY_VERIFY(router->current().inShell);
        QCOMPARE(router->current().path, QStringLiteral("/discover"));
        QCOMPARE(config()->baseUrl, _server->baseUrl().toString());
        QVERIFY(error().isEmpty());

        // Health check, then the initialisation check, then the sign-in.
        QStringList paths;
        for (const RecordedRequest &request : _server->requests()) {
            if (!paths.contains(request.path)) paths << request.path;
        }
        QVERIFY2(paths.indexOf("/healthz") < paths.indexOf("/api/v1/auth/setup") &&
                     paths.indexOf("/api/v1/auth/setup") < paths.indexOf("/api/v1/auth/login"),
                 qPrintable(paths.join(", ")));
        const QJsonObject body = _server->requestsTo("POST", "/api/v1/auth/login").first().jsonObject();
        QCOMPARE(body.value("username").toString(), QStringLiteral("alice"));
        QVERIFY(!DiagLog::exportText().contains(QStringLiteral("secret")));
    }

    void tabFollowsTheForm() {
        SHOW_PAGE();
        QTRY_COMPARE(focusedName(), QStringLiteral("auth-server-field"));
        const QStringList expected{
            "auth-internal-https-checkbox", "auth-external-server-field", "auth-external-https-checkbox",
            "auth-discover-lan-button",     "auth-username-field",        "auth-password-field",
            "auth-password-visibility-button", "auth-submit-button",      "auth-qr-login-button",
            "auth-qr-scanner-button",       "login-open-user-notice",     "login-open-privacy-policy",
        };
        QStringList seen;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            press(Qt::Key_Tab);
            seen << focusedName();
        }
        QCOMPARE(seen, expected);
    }

    // Every control of the form has a size of its own and none lies over
    // another (the page draws its controls itself).
    void controlsTakeTheirOwnPlace() {
        SHOW_PAGE();
        const char *names[] = {"auth-server-field", "auth-internal-https-checkbox", "auth-external-server-field",
                               "auth-external-https-checkbox", "auth-discover-lan-button", "auth-username-field",
                               "auth-password-field", "auth-password-visibility-button", "auth-submit-button",
                               "auth-qr-login-button", "auth-qr-scanner-button", "login-open-user-notice",
                               "login-open-privacy-policy"};
        QList<QPair<QString, QRectF>> placed;
        for (const char *name : names) {
            QQuickItem *control = item(name);
            QVERIFY2(control, name);
            QTRY_VERIFY2(control->width() >= 10 && control->height() >= 10, name);
            const QRectF rect = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
            for (const auto &[other, otherRect] : placed)
                QVERIFY2(!rect.intersects(otherRect), qPrintable(QString::fromLatin1(name) + " lies over " + other));
            placed.append({QString::fromLatin1(name), rect});
        }
    }

    // A server without its first administrator shows the registration texts;
    // submitting registers the typed name and password and signs in.
    void registersTheFirstAdministrator() {
        _auth->initialized = false;
        _auth->users.clear();
        configure(_server->baseUrl().toString());
        SHOW_PAGE();
        QTRY_COMPARE(textOf("login-title"), QStringLiteral("Create an administrator account"));
        QCOMPARE(textOf("login-subtitle"),
                 QStringLiteral("Your server is not initialized. Register the first administrator account."));
        QCOMPARE(textOf("auth-submit-button"), QStringLiteral("Register administrator"));
        QCOMPARE(page()->internalAddress(), hostPort(*_server));

        page()->setUsername(QStringLiteral("  root  "));
        page()->setPassword(QStringLiteral(" pw "));
        click("auth-submit-button");
        QTRY_VERIFY_WITH_TIMEOUT(auth()->hasSession(), 15000);
        const QJsonObject body = _server->requestsTo("POST", "/api/v1/auth/register").first().jsonObject();
        QCOMPARE(body.value("username").toString(), QStringLiteral("root"));
        QCOMPARE(body.value("password").toString(), QStringLiteral(" pw "));
        QCOMPARE(auth()->state()->session->role, std::optional<QString>(QStringLiteral("admin")));
    }

    void prefillsFromTheStoredConfiguration_data() {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("not configured") << "none";
        QTest::newRow("LAN and public addresses") << "both";
        QTest::newRow("active address only") << "active";
    }

    void prefillsFromTheStoredConfiguration() {
        QFETCH(QString, scenario);
        const QString lan = _server->baseUrl().toString();
        const QString external = QStringLiteral("https://127.0.0.1:%1/music").arg(closedPort());
        if (scenario == "both") configure(lan, external);
        if (scenario == "active") _prefs->set(QStringLiteral("server_active_base_url"), lan);
        SHOW_PAGE();
        QTRY_VERIFY(config().has_value());
        if (scenario == "none") {
            QCOMPARE(page()->internalAddress(), QString());
            QCOMPARE(page()->externalAddress(), QString());
            QVERIFY(!page()->internalHttps());
            QVERIFY(!page()->externalHttps());
        } else {
            QCOMPARE(textOf("auth-server-field"), hostPort(*_server));
            QVERIFY(!page()->internalHttps());
            if (scenario == "both") {
                QCOMPARE(textOf("auth-external-server-field"),
                         QStringLiteral("127.0.0.1:%1/music").arg(QUrl(external).port()));
                QVERIFY(page()->externalHttps());
                QVERIFY(item("auth-external-https-checkbox")->property("checked").toBool());
                // The drawn box with its tick, for a look.
                QTRY_VERIFY(_view->grabWindow().save(test::artifactsDir() +
                                                     QStringLiteral("/login_page_https_checked.png")));
            } else {
                QCOMPARE(page()->externalAddress(), QString());
            }
        }
    }

    // The LAN address changed from the prefilled one while the prefilled
    // public address was left alone: the public address is not sent.
    void untouchedPublicAddressOfTheOldServerIsDropped() {
        FakeMoravineServer oldPublic;
        QVERIFY(listenLow(oldPublic));
        configure(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), oldPublic.baseUrl().toString());
        SHOW_PAGE();
        QTRY_COMPARE(page()->externalAddress(), hostPort(oldPublic));
        // The form shows before the start-up's status check of the stored
        // server has been answered (its LAN address is closed, so it asks
        // the public one): let that request arrive first.
        QTRY_VERIFY(oldPublic.requestCount() > 0);
        QTest::qWait(100);
        oldPublic.clearRequests();

        page()->editInternalAddress(hostPort(*_server));
        page()->setUsername(QStringLiteral("alice"));
        page()->setPassword(QStringLiteral("secret"));
        submitAndWait();
        QVERIFY2(auth()->hasSession(), qPrintable(error()));
        QCOMPARE(oldPublic.requestCount(), 0);
        QCOMPARE(config()->externalBaseUrl, std::nullopt);
        QCOMPARE(config()->internalBaseUrl, std::optional<QString>(_server->baseUrl().toString()));
    }

    // The box follows a typed "https://" until it is clicked; then the box
    // alone decides the scheme.
    void httpsBoxFollowsTheTypedSchemeUntilClicked() {
        SHOW_PAGE();
        QQuickItem *box = item("auth-internal-https-checkbox");
        QTRY_COMPARE(focusedName(), QStringLiteral("auth-server-field"));
        type(QStringLiteral("https://") + hostPort(*_server));
        QVERIFY(page()->internalHttps());
        QVERIFY(box->property("checked").toBool());
        for (int i = 0; i < 8; ++i) press(Qt::Key_Home), QTest::keyClick(_view.get(), Qt::Key_Delete);
        QCOMPARE(page()->internalAddress(), hostPort(*_server));
        QVERIFY(!page()->internalHttps());
        QVERIFY(!box->property("checked").toBool());

        // Typed "https://" again, then the box clicked off by hand.
        QTest::keyClick(_view.get(), Qt::Key_Home);
        type(QStringLiteral("https://"));
        QVERIFY(page()->internalHttps());
        click("auth-internal-https-checkbox");
        QVERIFY(!page()->internalHttps());
        QVERIFY(!box->property("checked").toBool());
        page()->editInternalAddress(QStringLiteral("https://") + hostPort(*_server) + QStringLiteral("/"));
        QVERIFY(!page()->internalHttps());

        // Saved as http on the same host.
        page()->setUsername(QStringLiteral("alice"));
        page()->setPassword(QStringLiteral("secret"));
        submitAndWait();
        QVERIFY2(auth()->hasSession(), qPrintable(error()));
        QCOMPARE(config()->internalBaseUrl, std::optional<QString>(_server->baseUrl().toString()));
    }

    // The scanner page hands back a server address: it fills the LAN field
    // and its scheme sets the box; a blank one changes nothing.
    void scannedAddressFillsTheLanField() {
        SHOW_PAGE();
        page()->applyScannedAddress(QStringLiteral("https://nas.local:9443/music/"));
        QCOMPARE(textOf("auth-server-field"), QStringLiteral("nas.local:9443/music"));
        QVERIFY(page()->internalHttps());
        page()->applyScannedAddress(QStringLiteral("  "));
        QCOMPARE(page()->internalAddress(), QStringLiteral("nas.local:9443/music"));
        QVERIFY(page()->internalHttps());
    }

    void validationStartsNoRequest_data() {
        QTest::addColumn<QString>("lan");
        QTest::addColumn<QString>("external");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        const QString bad = QStringLiteral("Enter a valid HTTP or HTTPS server address.");
        QTest::newRow("empty LAN address") << "" << "" << "alice" << "secret" << "auth-server-field-error" << bad;
        QTest::newRow("LAN address with query") << "nas?x=1" << "" << "alice" << "secret"
                                                << "auth-server-field-error" << bad;
        QTest::newRow("public address with fragment") << "SERVER" << "nas#top" << "alice" << "secret"
                                                      << "auth-external-server-field-error" << bad;
        QTest::newRow("user name of spaces") << "SERVER" << "" << "   " << "secret" << "auth-username-field-error"
                                             << "Username";
        QTest::newRow("empty password") << "SERVER" << "" << "alice" << "" << "auth-password-field-error"
                                        << "Password";
    }

    void validationStartsNoRequest() {
        QFETCH(QString, lan);
        QFETCH(QString, external);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, field);
        QFETCH(QString, message);
        SHOW_PAGE();
        _server->clearRequests();
        fill(lan.replace(QStringLiteral("SERVER"), hostPort(*_server)), external, username, password);
        click("auth-submit-button");
        QCOMPARE(textOf(field), message);
        QVERIFY(item(field)->isVisible());
        QVERIFY(!page()->submitting());
        QTest::qWait(100);
        QCOMPARE(_server->requestCount(), 0);
        QVERIFY(error().isEmpty());
    }

    // A password of spaces is a password.
    void passwordOfSpacesPasses() {
        _auth->addUser({QStringLiteral("u2"), QStringLiteral("bob"), QStringLiteral("   ")});
        SHOW_PAGE();
        fill(hostPort(*_server), QString(), QStringLiteral("bob"), QStringLiteral("   "));
        submitAndWait();
        QVERIFY(page()->passwordError().isEmpty());
        QVERIFY2(auth()->hasSession(), qPrintable(error()));
    }

    void noHealthyAddressHasItsOwnText() {
        SHOW_PAGE();
        fill(QStringLiteral("127.0.0.1:%1").arg(closedPort()), QStringLiteral("127.0.0.1:%1").arg(closedPort()),
             QStringLiteral("alice"), QStringLiteral("secret"));
        click("auth-submit-button");
        QTRY_VERIFY_WITH_TIMEOUT(!page()->submitting(), 15000);
        const QString expected = QStringLiteral(
            "None of the configured server addresses can be reached. Check your network. For fnOS remote access, "
            "direct and relay links were both tried.");
        QCOMPARE(error(), expected);
        QCOMPARE(textOf("auth-error-message"), expected);
        QVERIFY(item("auth-error-box")->isVisible());
        // Nothing was saved, the inputs stay as typed.
        QVERIFY(!config()->configured);
        QCOMPARE(page()->username(), QStringLiteral("alice"));
        QVERIFY(!auth()->hasSession());
    }

    // Real transport failures on loopback, classified by their kind.
    void transportFailuresAreExplained_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("refused") << "refused" << "The connection was refused: nothing is listening on that port";
        QTest::newRow("https to a plain http server") << "tls" << "The encrypted connection to the server could not be set up (the TLS handshake was interrupted)";
        QTest::newRow("unexpected health status") << "status"
                                                  << "The health check returned status \"starting\" instead of \"ok\".";
        QTest::newRow("wrong password") << "password" << "invalid username or password (HTTP 401)";
    }

    void transportFailuresAreExplained() {
        QFETCH(QString, scenario);
        QFETCH(QString, prefix);
        SHOW_PAGE();
        QString lan = hostPort(*_server);
        QString password = QStringLiteral("secret");
        if (scenario == "refused") lan = QStringLiteral("127.0.0.1:%1").arg(closedPort());
        PlainHttpServer plain;
        if (scenario == "tls") {
            QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
            lan = QStringLiteral("https://127.0.0.1:%1").arg(plain.serverPort());
        }
        if (scenario == "status")
            _server->route("GET", "/healthz", HttpResponse::json(QJsonObject{{"status", "starting"}}));
        if (scenario == "password") password = QStringLiteral("wrong");
        fill(lan, QString(), QStringLiteral("alice"), password);
        submitAndWait();
        QVERIFY2(error().startsWith(prefix), qPrintable(error()));
        QVERIFY(!page()->submitting());
        QVERIFY(!auth()->hasSession());
    }

    // A keyring that refuses (a dismissed prompt) is asked once per
    // submission, not once per secret: the addresses and the session are
    // kept for this run. The next submission asks again.
    void refusedKeyringIsAskedOncePerSubmission() {
        SHOW_PAGE();
        // (Access denied: a failing service's text would put the word the
        // later tests look for in the shared log.)
        _secure->setFailureKind(SecureStoreError::Kind::AccessDenied);
        _secure->setAvailable(false);
        const int before = _secure->backendCallCount();
        fill(_server->baseUrl().toString(), QString(), QStringLiteral("alice"), QStringLiteral("secret"));
        submitAndWait();
        QTRY_VERIFY(auth()->hasSession());
        QCOMPARE(_secure->backendCallCount() - before, 1);

        awaitTask(auth()->logout());
        const int second = _secure->backendCallCount();
        fill(_server->baseUrl().toString(), QString(), QStringLiteral("alice"), QStringLiteral("secret"));
        submitAndWait();
        QTRY_VERIFY(auth()->hasSession());
        QCOMPARE(_secure->backendCallCount() - second, 1);
    }

    // The sign-in state failed to load at start-up: the box says so.
    void failedInitialisationCheckIsShown() {
        _server->route("GET", "/api/v1/auth/setup", HttpResponse::error(500, QStringLiteral("database locked")));
        configure(_server->baseUrl().toString());
        SHOW_PAGE();
        QTRY_VERIFY(auth()->hasError());
        QCOMPARE(textOf("auth-error-message"),
                 QStringLiteral("Could not check server initialization status: database locked (HTTP 500)"));
        // A submit's own error replaces it.
        page()->setErrorText(QStringLiteral("Other"));
        QCOMPARE(textOf("auth-error-message"), QStringLiteral("Other"));
        page()->setErrorText(QString());
        QCOMPARE(error(), QStringLiteral("Could not check server initialization status: database locked (HTTP 500)"));

        // A new sign-in clears the box while it connects: the start-up error
        // was about the earlier attempt, and does not come back afterwards.
        fill(_server->baseUrl().toString(), QString(), QStringLiteral("alice"), QStringLiteral("wrong"));
        page()->submit();
        QVERIFY(page()->submitting());
        QCOMPARE(error(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!page()->submitting(), 30000);
        QVERIFY(!error().contains(QStringLiteral("initialization status")));
    }

    // An fnOS address signs into the NAS before any request to the server and
    // keeps the credentials even when the sign-in then fails.
    void fnosSignInComesFirstAndIsKept() {
        setFnosRelayDomains({kPrimaryRelay, kSecondaryRelay});
        FakeFnosNas nas;
        QVERIFY(nas.listen());
        int nasLoginsAtFirstRequest = -1;
        connect(_server, &FakeMoravineServer::requestReceived, this, [&](const RecordedRequest &) {
            if (nasLoginsAtFirstRequest < 0) nasLoginsAtFirstRequest = nas.loginCount();
        });
        _auth->users.clear();  // the music server does not know alice
        SHOW_PAGE();
        const QString fnosText = nas.host() + QLatin1Char('/') + kPrimaryRelay;
        fill(fnosText, hostPort(*_server), QStringLiteral("alice"), QStringLiteral("secret"));
        submitAndWait();

        // (The server's 401 for an fnOS server makes the HTTP client sign into
        // the NAS once more before it gives up.)
        QVERIFY(nas.loginCount() >= 1);
        QCOMPARE(nasLoginsAtFirstRequest, 1);
        const QJsonObject payload = QJsonDocument::fromJson(nas.logins().first().payloadText).object();
        QCOMPARE(payload.value("user").toString(), QStringLiteral("alice"));
        QCOMPARE(error(), QStringLiteral("invalid username or password (HTTP 401)"));
        QCOMPARE(config()->fnosToken, std::optional<QString>(QStringLiteral("tok-1")));
        const auto stored = awaitTask(container().read(fnosCredentialStoreProvider)->read());
        QVERIFY(stored.has_value());
        QCOMPARE(stored->hostOrId, fnosText);
        QCOMPARE(stored->username, QStringLiteral("alice"));
        QCOMPARE(stored->password, QStringLiteral("secret"));
        QVERIFY(!DiagLog::exportText().contains(QStringLiteral("secret")));
    }

    // The addresses fail once: a fresh fnOS sign-in, then one more try.
    void fnosSubmitRetriesOnce() {
        setFnosRelayDomains({kPrimaryRelay, kSecondaryRelay});
        FakeFnosNas nas;
        QVERIFY(nas.listen());
        int logins = 0;
        nas.onLogin = [&logins](const QJsonObject &) {
            ++logins;
            return QJsonObject{{"reqid", "do_login"},
                               {"result", "succ"},
                               {"data", QJsonObject{{"token", QStringLiteral("tok-%1").arg(logins)}}}};
        };
        int healthChecks = 0;
        _server->route("GET", "/healthz", [&healthChecks](const RecordedRequest &) {
            return ++healthChecks == 1 ? HttpResponse::error(503, QStringLiteral("starting"))
                                       : HttpResponse::json(QJsonObject{{"status", "ok"}});
        });
        SHOW_PAGE();
        fill(hostPort(*_server), nas.host() + QLatin1Char('/') + kPrimaryRelay, QStringLiteral("alice"),
             QStringLiteral("secret"));
        submitAndWait();
        QVERIFY2(auth()->hasSession(), qPrintable(error()));
        QCOMPARE(nas.loginCount(), 2);
        QCOMPARE(config()->fnosToken, std::optional<QString>(QStringLiteral("tok-2")));
        QVERIFY(config()->isFnos());
    }

    // Without fnOS a failed configuration is not tried again.
    void plainSubmitDoesNotRetry() {
        SHOW_PAGE();
        int healthChecks = 0;
        _server->route("GET", "/healthz", [&healthChecks](const RecordedRequest &) {
            ++healthChecks;
            return HttpResponse::error(503, QStringLiteral("starting"));
        });
        fill(hostPort(*_server), QString(), QStringLiteral("alice"), QStringLiteral("secret"));
        submitAndWait();
        QCOMPARE(healthChecks, 1);
        QCOMPARE(error(), QStringLiteral("starting (HTTP 503)"));
    }

    // Servers found on the LAN are listed in a sheet; the chosen one fills
    // the LAN field. Nothing found: a message for a while.
    void discoverySheetFillsTheLanField() {
        ProbeResponder responder(_server->baseUrl().port(), QStringLiteral("Living room"));
        const LanServerDiscoveryOptions options = loopbackDiscovery({responder.port()});
        container().overrideProvider(lanServerDiscoveryProvider,
                                     [options](ProviderRef &) { return std::make_shared<LanServerDiscovery>(options); });
        SHOW_PAGE();
        page()->editInternalAddress(QStringLiteral("https://old"));
        QVERIFY(page()->internalHttps());
        click("auth-discover-lan-button");
        QVERIFY(page()->discovering());
        QCOMPARE(textOf("auth-discover-lan-button"), QStringLiteral("Finding servers on the local network…"));
        QTRY_VERIFY_WITH_TIMEOUT(page()->discoverySheetOpen(), 10000);
        QTRY_VERIFY(item("login-discovered-server-0") && item("login-discovered-server-0")->isVisible());
        const QVariantMap row = page()->discoveredServers().value(0).toMap();
        QCOMPARE(row.value("url").toString(), _server->baseUrl().toString());
        QCOMPARE(row.value("name").toString(), QStringLiteral("Living room"));
        QTest::qWait(100);
        const QImage shot = _view->grabWindow();
        QVERIFY(shot.save(test::artifactsDir() + QStringLiteral("/login_page_discovery_sheet.png")));

        click("login-discovered-server-0");
        QTRY_VERIFY(!page()->discovering());
        QVERIFY(!page()->discoverySheetOpen());
        QCOMPARE(textOf("auth-server-field"), hostPort(*_server));
        QVERIFY(!page()->internalHttps());
        QVERIFY(error().isEmpty());
    }

    void emptyDiscoveryShowsAMessage() {
        const LanServerDiscoveryOptions options = loopbackDiscovery({closedPort()});
        container().overrideProvider(lanServerDiscoveryProvider,
                                     [options](ProviderRef &) { return std::make_shared<LanServerDiscovery>(options); });
        SHOW_PAGE();
        page()->setErrorText(QStringLiteral("earlier failure"));
        awaitTask(page()->discoverAndWait(), 10s);
        QVERIFY(error().isEmpty());
        QVERIFY(!page()->discoverySheetOpen());
        QVERIFY(item("login-transient-message")->isVisible());
        QCOMPARE(page()->transientMessage(),
                 QStringLiteral("No Moravine server was found.\nIf your server uses another port, enter IP:port directly "
                                "(for example 192.168.1.10:1777)."));
    }

    // A network that cannot be searched is told in the user's words, not
    // with the socket's own message.
    void discoveryFailureIsToldInTheUsersWords() {
        LanServerDiscoveryOptions options = loopbackDiscovery({closedPort()});
        options.ssdpGroup = QStringLiteral("not an address");
        container().overrideProvider(lanServerDiscoveryProvider,
                                     [options](ProviderRef &) { return std::make_shared<LanServerDiscovery>(options); });
        SHOW_PAGE();
        click("auth-discover-lan-button");
        QTRY_VERIFY_WITH_TIMEOUT(!page()->discovering(), 10000);
        QCOMPARE(error(), QStringLiteral("Finding servers on the local network failed: this computer could not search "
                                         "the local network (check that it is connected and allowed to)."));
        QVERIFY(!page()->discoverySheetOpen());
    }

    // The form's texts in Chinese.
    // The server revokes the session while the app runs: the login page
    // that follows says in the user's words why, in both languages, until
    // the next sign-in.
    void aRevokedSessionIsToldOnTheLoginPage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("told");
        QTest::newRow("en") << "en" << "Your session has ended. Sign in again to continue.";
        QTest::newRow("zh") << "zh" << QStringLiteral("登录已失效，请重新登录后继续。");
    }
    void aRevokedSessionIsToldOnTheLoginPage() {
        QFETCH(QString, locale);
        QFETCH(QString, told);
        AppLocalizations::setActiveLocaleName(locale);
        configure(_server->baseUrl().toString());
        _world->signIn(QStringLiteral("alice"), QStringLiteral("secret"));
        QVERIFY(auth()->hasSession());
        _auth->sessions.clear();  // revoked on the server
        bool rejected = false;
        try {
            awaitTask(container().read(authApiProvider)->fetchCurrentIdentity());
        } catch (const std::exception &) {
            rejected = true;
        }
        QVERIFY(rejected);
        QTRY_VERIFY(!auth()->hasSession());

        SHOW_PAGE();
        QCOMPARE(textOf("auth-error-message"), told);
        QVERIFY(item("auth-error-box")->isVisible());

        // A sign-in ends the notice.
        fill(_server->baseUrl().toString(), QString(), QStringLiteral("alice"), QStringLiteral("secret"));
        submitAndWait();
        QVERIFY(auth()->hasSession());
        QVERIFY(!auth()->sessionEndedByServer());
    }

    void chineseTexts() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        SHOW_PAGE();
        QCOMPARE(textOf("login-title"), QStringLiteral("登录岚舟"));
        QCOMPARE(textOf("login-subtitle"), QStringLiteral("连接你的音乐服务器，进入媒体库。"));
        QCOMPARE(textOf("auth-submit-button"), QStringLiteral("登录"));
        QCOMPARE(textOf("auth-server-field"), QString());
        QCOMPARE(item("auth-server-field")->property("placeholderText").toString(), QStringLiteral("192.168.1.100:8080"));
        QCOMPARE(item("auth-external-server-field")->property("placeholderText").toString(),
                 QStringLiteral("5ddd-xxxx.") + fnosRelayDomains().primary + QStringLiteral("/app/moravine"));
        QCOMPARE(textOf("login-open-user-notice"), QStringLiteral("用户须知"));
        page()->setPassword(QStringLiteral("x"));
        click("auth-submit-button");
        QCOMPARE(textOf("auth-server-field-error"), QStringLiteral("请输入有效的 HTTP 或 HTTPS 服务器地址。"));
        QCOMPARE(textOf("auth-username-field-error"), QStringLiteral("用户名"));
        QTest::qWait(50);
        QVERIFY(_view->grabWindow().save(test::artifactsDir() + QStringLiteral("/login_page_zh.png")));
    }
};

MORAVINE_TEST_MAIN(LoginPageTest)
#include "tst_login_page.moc"
