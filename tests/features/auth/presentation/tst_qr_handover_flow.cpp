// The QR hand-over between two app instances in one process, each with its
// own provider container, preferences and secure store, against the fake
// server: the signed-out device offers, the signed-in device reads the code,
// confirms and answers, the first device restores the session. Also: a
// restore that fails after the answer is reported, a start without a LAN
// address, an answer to a public callback is refused, and what the
// confirmation page says when the offering device turns the answer down.

#include "core/config/server_config_controller.h"
#include "l10n/app_localizations.h"
#include "core/crypto/crypto.h"
#include "core/network/lan_address.h"
#include "core/providers/provider_container.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/application/qr_handover_server.h"
#include "features/auth/application/qr_lan_authorization_sender.h"
#include "features/auth/domain/qr_confirm_code.h"
#include "features/auth/domain/qr_lan_payload.h"
#include "features/auth/presentation/qr_login_confirmation_model.h"
#include "features/auth/presentation/qr_login_offer.h"
#include "features/auth/presentation/qr_login_scanner_model.h"
#include "support/await_task.h"
#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"
#include "support/sign_in_world.h"
#include "support/test_env.h"
#include "support/server_address_prefs.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::storeServerAddress;

namespace {

// One installation of the app: its own providers and stores.
struct Device {
    // Declared first because prefs builds its file path from it. Members are initialised in this
    // order and destroyed in reverse, so the directory outlives the container and both stores.
    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>();
    std::shared_ptr<PreferenceStore> prefs =
        std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("preferences.json")));
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();

    // Both stores are overridden before the container can be read from outside, so two devices in
    // one process share neither preferences nor secrets.
    Device() {
        container->overrideWithValue(preferenceStoreProvider, prefs);
        container->overrideWithValue<SecureStore>(secureStoreProvider, secure);
    }
    // The destructor body runs before the members are destroyed, so providers are disposed while
    // the stores and the directory still exist.
    ~Device() { container->disposeAll(); }

    // Writes the address straight into the preferences. init() does this for the signed-in device
    // before its auth controller is first read; the offering device gets no address this way.
    void configure(const QString &url) {
        storeServerAddress(*prefs, url);
    }
    std::shared_ptr<AuthController> auth() { return container->read(authControllerProvider); }
    // Empty both when the controller has no state and when its state holds no session, so an empty
    // result alone does not prove that loading has finished. init() therefore awaits loadedState()
    // on both devices first.
    std::optional<AuthSession> session() {
        const auto state = auth()->state();
        return state ? state->session : std::nullopt;
    }
    // The hand-over server on loopback, on a free port.
    void offerOnLoopback() {
        // Port 0 lets the system choose a free port, so tests must ask offer.server().port() for
        // the real one once the offer is open. The address and interface name given here are the
        // ones shown in the offer's callback text.
        QrHandoverOptions options;
        options.port = 0;
        options.address = LanAddressPick{QStringLiteral("127.0.0.1"), QStringLiteral("lo"), false};
        container->overrideWithValue(qrHandoverOptionsProvider, std::make_shared<QrHandoverOptions>(options));
    }
    void answerLoopbackOn(quint16 port) {
        container->overrideWithValue(qrCallbackPolicyProvider, std::make_shared<QrCallbackPolicy>(QrCallbackPolicy{port, true}));
    }
};

// Reports no IPv4 address whatever the machine running the test has, which makes the failing start
// repeatable.
class NoInterfaces : public NetworkInterfaceSource {
public:
    QList<LanAddressCandidate> ipv4Addresses() const override { return {}; }
};

bool listenLow(FakeMoravineServer &server) { return test::listenOnLowLoopbackPort(server); }

// Takes the "text" entry of each dialog row. A row without one yields an empty string, so the
// result keeps the number and order of the rows.
QStringList lineTexts(const QVariantList &lines) {
    QStringList texts;
    for (const QVariant &line : lines) texts << line.toMap().value(QStringLiteral("text")).toString();
    return texts;
}

}  // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so container
// overrides made in one test cannot reach the next. The models and servers work through the event
// loop, which is why results are awaited with QTRY macros or awaitTask.
class QrHandoverFlowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMoravineServer> _server;
    std::unique_ptr<Device> _offering;  // signed out, shows the QR code
    std::unique_ptr<Device> _signedIn;  // answers it

    QString serverUrl() const { return _server->baseUrl().toString(); }

private slots:
    // Its messages are checked in the Chinese catalogue.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        // The server must listen before serverUrl() is used below, since the address includes its
        // port.
        QVERIFY(listenLow(*_server));
        auto backend = test::registerAuthRoutes(*_server);
        // Registered as "Alice" but signed in below as "alice". The tests expect "Alice" in the
        // session, so its name follows the server's spelling and not what was typed.
        backend->addUser({QStringLiteral("u1"), QStringLiteral("Alice"), QStringLiteral("secret"), QStringLiteral("admin")});

        _offering = std::make_unique<Device>();
        _offering->offerOnLoopback();
        QVERIFY(!awaitTask(_offering->auth()->loadedState()).session);

        _signedIn = std::make_unique<Device>();
        _signedIn->configure(serverUrl());
        awaitTask(_signedIn->auth()->loadedState());
        awaitTask(_signedIn->auth()->login(QStringLiteral("alice"), QStringLiteral("secret")));
        QVERIFY(_signedIn->session());
    }
    void cleanup() {
        // The devices go before the server, so their containers are disposed while it still
        // exists.
        _offering.reset();
        _signedIn.reset();
        _server.reset();
    }

    void sessionHandedOverBetweenTwoInstances() {
        QrLoginOffer offer;
        offer.setContainer(_offering->container.get());
        // The spies are attached before start(), so a signal emitted straight away is counted too.
        QSignalSpy restored(&offer, &QrLoginOffer::restoreFinished);
        QSignalSpy failed(&offer, &QrLoginOffer::failed);
        offer.start();
        QTRY_VERIFY(offer.isOpen());
        QCOMPARE(offer.callbackAddress(), QStringLiteral("回调地址：127.0.0.1（lo）"));
        const AuthLanQrPayload shown = AuthLanQrPayload::parse(offer.qrText(), QDateTime::currentMSecsSinceEpoch());
        QCOMPARE(shown.callbackUrl, QStringLiteral("http://127.0.0.1:%1/authorize").arg(offer.server().port()));
        // An X25519 public key is 32 bytes long. The length is checked after decoding, because the
        // base64 text in the code is longer (44 characters for 32 bytes).
        QCOMPARE(crypto::fromBase64(shown.publicKey).size(), 32);
        QCOMPARE(crypto::fromBase64(shown.challenge).size(), 32);
        // The code is computed from the challenge alone. The signed-in device can therefore derive
        // the same code from the QR text, and its dialog is checked for that below.
        QCOMPARE(offer.confirmCode(), confirmCodeForChallenge(shown.challenge));

        // The signed-in device pastes the code and confirms what it shows.
        _signedIn->answerLoopbackOn(offer.server().port());
        // Created after the callback policy is overridden, and bound to the signed-in device's
        // container, whose session is the one handed over.
        QrLoginScannerModel scanner(nullptr, _signedIn->container.get());
        QSignalSpy finished(&scanner, &QrLoginScannerModel::finished);
        QSignalSpy message(&scanner, &QrLoginScannerModel::transientMessage);
        scanner.submit(offer.qrText());
        QTRY_VERIFY(scanner.isDialogOpen());
        QCOMPARE(scanner.dialogTitle(), QStringLiteral("确认授权新设备登录"));
        const QStringList lines = lineTexts(scanner.dialogLines());
        QVERIFY2(lines.contains(QStringLiteral("确认码：") + offer.confirmCode()), qPrintable(lines.join('|')));
        QVERIFY(lines.contains(QStringLiteral("授权账户：Alice")));
        scanner.answerDialog(true);

        QTRY_COMPARE(finished.size(), 1);
        // The argument is null although the authorization succeeded. Success shows in the
        // transient message and the empty error text.
        QVERIFY(finished.at(0).at(0).isNull());
        QCOMPARE(message.at(0).at(0).toString(), QStringLiteral("已成功授权设备登录！"));
        QCOMPARE(scanner.errorText(), QString());

        // The answering side finishing does not mean the offering side has restored its session,
        // so this is awaited separately.
        QTRY_COMPARE(restored.size(), 1);
        QVERIFY(restored.at(0).at(0).toBool());
        QCOMPARE(failed.size(), 0);
        const auto session = _offering->session();
        QVERIFY(session);
        QCOMPARE(session->username, QStringLiteral("Alice"));
        // The same token, not one from a second sign-in: the session itself is handed over.
        QCOMPARE(session->token, _signedIn->session()->token);
        // This device was never configured, so the address can only have come with the session.
        QCOMPARE(_offering->container->read(serverConfigControllerProvider)->current()->baseUrl, serverUrl());
        // The offer is over: dialog closed, server gone.
        QVERIFY(!offer.isOpen());
        QVERIFY(!offer.server().isListening());
        // The answering device is still signed in as before.
        QCOMPARE(_signedIn->session()->username, QStringLiteral("Alice"));
    }

    void restoreFailureAfterTheAnswerIsReported() {
        QrLoginOffer offer;
        offer.setContainer(_offering->container.get());
        QSignalSpy restored(&offer, &QrLoginOffer::restoreFinished);
        QSignalSpy failed(&offer, &QrLoginOffer::failed);
        offer.start();
        QTRY_VERIFY(offer.isOpen());

        // A session whose server address cannot be used: the answer is 200,
        // the sign-in on this device fails afterwards.
        AuthSession unusable;
        unusable.token = QStringLiteral("t");
        unusable.username = QStringLiteral("x");
        unusable.serverBaseUrl = QStringLiteral("ftp://nowhere");
        // Sent directly and not through the scanner model, which would hand over the signed-in
        // device's working session. The loopback policy is passed as an argument here, so no
        // provider override is needed.
        awaitTask(sendLanQrAuthorization(unusable, AuthLanQrPayload::parse(offer.qrText(), QDateTime::currentMSecsSinceEpoch()),
                                         std::nullopt, QrCallbackPolicy{offer.server().port(), true}));

        // restoreFinished is emitted on failure as well, with false. The failed signal comes in
        // addition and carries the text.
        QTRY_COMPARE(restored.size(), 1);
        QVERIFY(!restored.at(0).at(0).toBool());
        // Checked without waiting, so failed has to be emitted by the time restoreFinished is
        // seen. Emitting it in a later event loop turn would break this test.
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.at(0).at(0).toString().startsWith(QStringLiteral("扫码授权登录失败：")),
                 qPrintable(failed.at(0).at(0).toString()));
        QVERIFY(!_offering->session());
        QVERIFY(!offer.isOpen());
        QVERIFY(!offer.server().isListening());
    }

    void startWithoutLanAddressFails() {
        // Replaces the loopback options from init() with default ones, so the address has to come
        // from the interface source overridden next.
        _offering->container->overrideWithValue(qrHandoverOptionsProvider, std::make_shared<QrHandoverOptions>());
        _offering->container->overrideWithValue<NetworkInterfaceSource>(networkInterfaceSourceProvider,
                                                                        std::make_shared<NoInterfaces>());
        QrLoginOffer offer;
        offer.setContainer(_offering->container.get());
        QSignalSpy failed(&offer, &QrLoginOffer::failed);
        offer.start();
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY2(failed.at(0).at(0).toString().startsWith(QStringLiteral("没有可用的局域网 IPv4 地址")),
                 qPrintable(failed.at(0).at(0).toString()));
        QVERIFY(!offer.isOpen());
        QVERIFY(!offer.server().isListening());
    }

    void closingTheDialogEndsTheOffer() {
        QrLoginOffer offer;
        offer.setContainer(_offering->container.get());
        offer.start();
        QTRY_VERIFY(offer.isOpen());
        // Read while the server still listens; the policy below needs the port that the QR text
        // names.
        const quint16 port = offer.server().port();
        offer.close();
        QVERIFY(!offer.isOpen());
        QVERIFY(!offer.server().isListening());
        _signedIn->answerLoopbackOn(port);
        QrLoginScannerModel scanner(nullptr, _signedIn->container.get());
        // The QR text stays readable after close(), like a photo of the code taken earlier. The
        // scanner still opens its confirmation, and the failure appears only after the user
        // agrees.
        scanner.submit(offer.qrText());
        QTRY_VERIFY(scanner.isDialogOpen());
        scanner.answerDialog(true);
        // This wait relies on the model being busy, or already done, when answerDialog() returns.
        // If it turned busy only later, the wait would end at once and the error text would still
        // be empty.
        QTRY_VERIFY(!scanner.isBusy());
        QVERIFY2(scanner.errorText().startsWith(QStringLiteral("解析或连接失败：")), qPrintable(scanner.errorText()));
        QVERIFY(!_offering->session());
    }

    void callbackAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("192.168/16") << "http://192.168.1.20:48765/authorize" << true;
        QTest::newRow("10/8") << "http://10.1.2.3:48765/authorize" << true;
        QTest::newRow("172.16/12") << "http://172.31.0.9:48765/authorize" << true;
        QTest::newRow("link-local") << "http://169.254.10.1:48765/authorize" << true;
        QTest::newRow("ipv6 unique local") << "http://[fd12::5]:48765/authorize" << true;
        QTest::newRow("ipv6 link-local") << "http://[fe80::1]:48765/authorize" << true;
        QTest::newRow("public") << "http://8.8.8.8:48765/authorize" << false;
        QTest::newRow("172.32 is public") << "http://172.32.0.1:48765/authorize" << false;
        QTest::newRow("carrier-grade nat") << "http://100.64.0.1:48765/authorize" << false;
        QTest::newRow("host name") << "http://studio.local:48765/authorize" << false;
        QTest::newRow("https") << "https://192.168.1.20:48765/authorize" << false;
        QTest::newRow("other port") << "http://192.168.1.20:8080/authorize" << false;
        QTest::newRow("no port") << "http://192.168.1.20/authorize" << false;
        QTest::newRow("user info") << "http://me@192.168.1.20:48765/authorize" << false;
        QTest::newRow("loopback") << "http://127.0.0.1:48765/authorize" << false;
        QTest::newRow("ipv6 public") << "http://[2001:db8::1]:48765/authorize" << false;
    }
    void callbackAddresses() {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        bool passed = true;
        // Refusal is reported by exception and acceptance by a plain return. Only this error type
        // counts as a refusal; another exception would leave the test function. The message must
        // name the accepted port whichever part of the address was wrong.
        try {
            checkQrCallbackUrl(url, QrCallbackPolicy{});
        } catch (const QrAuthorizationSendError &error) {
            passed = false;
            QVERIFY(error.message().contains(QLatin1String("48765")));
        }
        QCOMPARE(passed, accepted);
    }

    void publicCallbackIsRefusedBeforeSending() {
        QrLoginScannerModel scanner(nullptr, _signedIn->container.get());
        // The id, the 32-byte challenge and the key are freshly made and well formed, so the
        // callback address is the only reason left for a refusal. No policy override is set, which
        // leaves the default in force.
        AuthLanQrPayload offer{crypto::uuidV4(), crypto::toBase64(crypto::randomBytes(32)),
                               QStringLiteral("http://8.8.8.8:48765/authorize"),
                               crypto::toBase64(crypto::X25519KeyPair::generate().publicKey()), std::nullopt, std::nullopt};
        scanner.submit(offer.toJson(QDateTime::currentMSecsSinceEpoch()));
        QTRY_VERIFY(scanner.isDialogOpen());
        scanner.answerDialog(true);
        QTRY_VERIFY(!scanner.isBusy());
        // The whole text is compared: the scanner's own prefix followed by the policy's message. A
        // failed connection attempt would read differently, so this also shows that the address
        // check came first.
        QCOMPARE(scanner.errorText(),
                 QStringLiteral("解析或连接失败：二维码中的回调地址不是局域网地址（只接受 http://私有或链路本地 IP 地址:48765），已拒绝向其发送登录信息。"));
    }

    void refusedAnswerShowsTheOfferingDevicesReply() {
        // A device whose offer has already ended.
        QrHandoverServer ended;
        // The server listens but is given no session to wait for, so it can be reached and still
        // turns the answer down. In closingTheDialogEndsTheOffer, by contrast, nothing listens any
        // more.
        ended.listen(QHostAddress::LocalHost, 0);
        _signedIn->answerLoopbackOn(ended.port());
        AuthLanQrPayload offer{crypto::uuidV4(), crypto::toBase64(crypto::randomBytes(32)),
                               QStringLiteral("http://127.0.0.1:%1/authorize").arg(ended.port()),
                               crypto::toBase64(crypto::X25519KeyPair::generate().publicKey()), std::nullopt, std::nullopt};
        // Driven by the same submit, dialog and answer steps as the scanner model, but the outcome
        // is read from message() and starts with a different prefix.
        QrLoginConfirmationModel page(nullptr, _signedIn->container.get());
        page.submit(offer.toJson(QDateTime::currentMSecsSinceEpoch()));
        QTRY_VERIFY(page.isDialogOpen());
        // The payload leaves both optional fields empty, and the page falls back to this generic
        // device name.
        QVERIFY(lineTexts(page.dialogLines()).contains(QStringLiteral("设备名：新设备")));
        page.answerDialog(true);
        QTRY_VERIFY(!page.isBusy());
        // The HTTP status and the reply body appear unchanged in the message, so altering the
        // server's error JSON alters this text too.
        QCOMPARE(page.message(),
                 QStringLiteral("二维码登录内容无效：授权失败（HTTP 409）：{\"error\":\"session_not_ready\"}"));
    }
};

// The moc file is included after the class because a Q_OBJECT class defined in a .cpp file needs
// its generated code in the same translation unit.
MORAVINE_TEST_MAIN(QrHandoverFlowTest)
#include "tst_qr_handover_flow.moc"
