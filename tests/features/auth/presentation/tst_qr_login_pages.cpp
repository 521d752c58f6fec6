// The QR pages as real QML (offscreen) against the fake server: the paste
// page hands addresses back, signs in with a mobile code and reports bad
// codes; the confirmation page approves a web sign-in request through its
// dialog and refuses codes of another server or without a request id before
// asking the server; the hand-over dialog closes itself, not what lies on
// top of it, when another device has answered.

#include "core/providers/provider_container.h"
#include "l10n/app_localizations.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/application/qr_handover_server.h"
#include "features/auth/application/qr_lan_authorization_sender.h"
#include "features/auth/domain/qr_lan_payload.h"
#include "support/await_task.h"
#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"
#include "support/sign_in_world.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;
using moravine::test::RecordedRequest;

namespace {

// Searches depth first through childItems(), so an item is found by its visual parent and not by
// its QObject owner. The starting item is tested too, the first match in child order wins, and
// null means that no item carries the name.
QQuickItem *findItem(QQuickItem *from, const QString &name) {
    if (from->objectName() == name) return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = findItem(child, name)) return found;
    return nullptr;
}

}  // namespace

class QrLoginPagesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SignInWorld> _world;
    // Borrowed from _world->server, so it is valid only while _world lives; cleanup() clears it
    // before the world goes.
    FakeMoravineServer *_server = nullptr;
    std::shared_ptr<test::FakeAuthBackend> _auth;
    // Null until show() has run, which is why cleanup() tests it before it asks for the root
    // object.
    std::unique_ptr<QQuickView> _view;

    ProviderContainer &container() { return _world->container(); }
    QString serverUrl() const { return _world->serverUrl(); }
    std::shared_ptr<AuthController> auth() { return _world->auth(); }

    // The credentials belong to the account that init() adds, so init() must have run. The name is
    // typed as "alice" while the account says "Alice"; the confirmation page is later expected to
    // show the account's spelling.
    void signIn() {
        _world->configure(serverUrl(), std::nullopt, std::nullopt);
        _world->signIn(QStringLiteral("alice"), QStringLiteral("secret"));
    }

    // Replaces any earlier view. The checks in here return from this helper only, so after a
    // failure the calling test still runs its next statement.
    void show(const QUrl &source) {
        _view = std::make_unique<QQuickView>();
        // The import path has to be known before setSource(), because the load resolves "import
        // Moravine" and the page's other modules at once.
        _view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The root item takes the window's 720 by 640, so a page needs no size of its own.
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->resize(720, 640);
        _view->setSource(source);
        // Resource and local files load synchronously, so the status is final here. The error list
        // is tested for emptiness first because first() needs an element.
        QVERIFY2(_view->status() == QQuickView::Ready,
                 qPrintable(_view->errors().isEmpty() ? QString() : _view->errors().first().toString()));
        _view->show();
        // Clicks and window grabs need a window that is really on show, offscreen platform
        // included.
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    }
    void showPage(const char *name) {
        show(QUrl(QStringLiteral("qrc:/qt/qml/Moravine/features/auth/presentation/%1.qml").arg(QLatin1String(name))));
    }

    // Starts at the window's content item, not at the page: Qt Quick Controls puts the content of
    // open popups in an overlay beside the page, and the dialog buttons must be found as well.
    QQuickItem *item(const QString &name) { return findItem(_view->contentItem(), name); }
    // Popups are no items: found among the page's objects.
    bool popupVisible(const QString &name) {
        // findChild() follows QObject ownership. A popup that does not exist counts as not
        // visible, so waiting for true covers both its creation and its opening.
        QObject *popup = _view->rootObject()->findChild<QObject *>(name);
        return popup && popup->property("visible").toBool();
    }
    void click(const QString &name) {
        QQuickItem *target = item(name);
        // A mouse click on a hidden or disabled item would be lost without a word; this check
        // makes it fail with the item's name.
        QVERIFY2(target && target->isVisible() && target->isEnabled(), qPrintable(name));
        // The window expects scene coordinates. An item of 100 by 40 whose corner lies at (10, 20)
        // in the scene is clicked at (60, 40).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    // Sets the property directly, without focus or key events, so bindings on the text react but
    // keyboard handling plays no part.
    void type(const QString &field, const QString &text) {
        QQuickItem *target = item(field);
        QVERIFY2(target, qPrintable(field));
        target->setProperty("text", text);
    }
    QString textOf(const QString &name) {
        QQuickItem *target = item(name);
        // A missing item yields a readable marker instead of a null access, so the waiting
        // comparisons can go on polling and a failure names the item.
        return target ? target->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    // Needs a page whose root has a "model" object, as the two QR pages have; the scene of the
    // hand-over test has none.
    bool busy() { return _view->rootObject()->property("model").value<QObject *>()->property("busy").toBool(); }
    void screenshot(const QString &name) {
        QVERIFY(_view->grabWindow().save(test::artifactsDir() + QLatin1Char('/') + name));
    }

private slots:
    // The QR pages are checked with their Chinese texts.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    // Runs before each test function and each data row, so accounts, sessions and request counts
    // do not carry over from one row to the next.
    void init() {
        _world = std::make_unique<test::SignInWorld>();
        QVERIFY(_world->listening());
        _server = _world->server.get();
        _auth = _world->accounts;
        _auth->addUser({QStringLiteral("u1"), QStringLiteral("Alice"), QStringLiteral("secret"), QStringLiteral("admin")});
        // The :id part matches whatever request id a code carries, so req-1 and req-2 are both
        // served from here, and the requests can be counted by their full path.
        _server->route("GET", QStringLiteral("/api/v1/auth/qr/sessions/:id"), [](const RecordedRequest &) {
            return HttpResponse::json(QJsonObject{
                {"target", QJsonObject{{"server_name", "Living room TV"}, {"server_url", "http://tv.example"}}},
                {"identity", QJsonObject{}}});
        });
        _server->route("POST", QStringLiteral("/api/v1/auth/qr/sessions/:id/confirm"),
                       HttpResponse::json(QJsonObject{{"ok", true}}));
    }
    void cleanup() {
        // The page goes first, with the window still there (as in the app).
        if (_view) {
            // Deleting the root by hand and then flushing the deferred deletes lets everything the
            // page released with deleteLater() go while engine and window still exist.
            delete _view->rootObject();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The view goes before the world, because the page works on the world's account state and
        // server.
        _view.reset();
        _server = nullptr;
        _world.reset();
    }

    // ---- the paste page ----

    void pastePageOutcomes_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        // For a row with an error, result and message are both "-"; for a row with a result the
        // error is empty.
        QTest::addColumn<QString>("result");   // what the page hands back; "-" for nothing
        QTest::addColumn<QString>("message");  // transient message; "-" for none
        // The blanks around the address check that the pasted text is trimmed before it is handed
        // back.
        QTest::newRow("plain address") << " https://192.168.1.9:8443 " << "" << "https://192.168.1.9:8443"
                                       << "已配置服务器地址：https://192.168.1.9:8443";
        QTest::newRow("server code") << "{\"type\":\"moravine-server\",\"server_url\":\"http://nas:8080\"}" << ""
                                     << "http://nas:8080" << "已配置服务器地址：http://nas:8080";
        // Signed out, only the server address of the request is used. The message differs from the
        // one for a plain address, and the request r1 itself is never looked up.
        QTest::newRow("sign-in request while signed out")
            << "{\"type\":\"moravine-login\",\"server_url\":\"http://nas:8080\",\"qr_token\":\"r1\"}" << "" << "http://nas:8080"
            << "已自动获取服务器地址：http://nas:8080";
        QTest::newRow("offer while signed out")
            << QString("{\"type\":\"moravine-authorize\",\"id\":\"i\",\"challenge\":\"c\",\"callback_url\":\"http://192.168.1.2:48765/authorize\",\"public_key\":\"k\"}")
            << "当前设备未登录，无法向其他设备授权，请在已登录设备上扫码。" << "-" << "-";
        QTest::newRow("words") << "scan me" << "不是有效的 Moravine 二维码。" << "-" << "-";
        QTest::newRow("server code without address") << "{\"type\":\"moravine-server\",\"server_url\":\"\"}"
                                                     << "二维码缺少服务器地址。" << "-" << "-";
        // The offer's type name stands only in a note here. The expected error is not the one of
        // the offer row, so the type field has to decide and not the mere presence of the word.
        QTest::newRow("offer word inside other json") << "{\"type\":\"moravine-login\",\"note\":\"moravine-authorize\"}"
                                                      << "不是 Moravine 扫码登录二维码。" << "-" << "-";
    }
    void pastePageOutcomes() {
        QFETCH(QString, code);
        QFETCH(QString, error);
        QFETCH(QString, result);
        QFETCH(QString, message);
        // No row signs in first, so the page sees a signed-out device throughout.
        showPage("QRLoginScannerPage");
        QObject *page = _view->rootObject();
        // The signals are declared in QML and have no C++ member to point to, hence the string
        // form; a QML var parameter arrives as QVariant.
        QSignalSpy finished(page, SIGNAL(finished(QVariant)));
        QSignalSpy transient(page, SIGNAL(transientMessage(QString,int)));
        // Pins the idle text first, so that an error read later must have come from the click.
        QCOMPARE(textOf(QStringLiteral("qrScannerStatus")), QStringLiteral("将摄像头对准 Web 端【移动端扫码登录】二维码或 TV 端登录码"));
        type(QStringLiteral("qrScannerField"), code);
        click(QStringLiteral("qrParseButton"));
        // Not being busy is also true before the work begins, so the wait asks for an outcome as
        // well: a result or the expected error text.
        QTRY_VERIFY(!busy() && (finished.size() > 0 || textOf(QStringLiteral("qrScannerStatus")) == error));

        if (result == QLatin1String("-")) {
            QCOMPARE(finished.size(), 0);
            QCOMPARE(textOf(QStringLiteral("qrScannerStatus")), error);
            // The pasted text stays.
            QCOMPARE(textOf(QStringLiteral("qrScannerField")), code);
        } else {
            QCOMPARE(finished.size(), 1);
            QCOMPARE(finished.at(0).at(0).toString(), result);
        }
        // An absent message is mapped to "-" so that one comparison covers the rows with and
        // without one.
        QCOMPARE(transient.isEmpty() ? QStringLiteral("-") : transient.at(0).at(0).toString(), message);
        QCOMPARE(_server->requestCount(QStringLiteral("/api/v1/auth/qr/sessions/r1")), 0);
        if (QTest::currentDataTag() == QByteArray("words")) screenshot(QStringLiteral("qr_scanner_page_error.png"));
    }

    void mobileCodeSignsIn() {
        // The stored sign-in state must have finished loading, or it could still change under the
        // page.
        awaitTask(auth()->loadedState());
        // The code carries a ready token and no password, so the fake backend has to know that
        // token as a session of alice beforehand.
        _auth->addSession(QStringLiteral("mobile-token"), QStringLiteral("alice"));
        showPage("QRLoginScannerPage");
        QObject *page = _view->rootObject();
        QSignalSpy navigate(page, SIGNAL(navigateRequested(QString)));
        QSignalSpy transient(page, SIGNAL(transientMessage(QString,int)));
        type(QStringLiteral("qrScannerField"),
             QStringLiteral("{\"type\":\"moravine-mobile-login\",\"server_url\":\"%1\",\"token\":\"mobile-token\",\"username\":\"Alice\"}")
                 .arg(serverUrl()));
        click(QStringLiteral("qrParseButton"));
        QTRY_COMPARE(navigate.size(), 1);
        QCOMPARE(navigate.at(0).at(0).toString(), QStringLiteral("/discover"));
        // Read without a wait of its own: by the time the page asks to navigate, the welcome must
        // already have been sent.
        QCOMPARE(transient.at(0).at(0).toString(), QStringLiteral("扫码登录成功，欢迎 Alice"));
        QVERIFY(auth()->hasSession());
        // The pasted token itself becomes the session's token; it is not exchanged for another.
        QCOMPARE(auth()->state()->session->token, QStringLiteral("mobile-token"));
    }

    // ---- the confirmation page ----

    void webSignInIsApprovedThroughTheDialog() {
        // Signing in comes before the page is made, so the account lines can be compared at once,
        // without waiting.
        signIn();
        showPage("QRLoginConfirmationPage");
        QCOMPARE(textOf(QStringLiteral("qrAccountName")), QStringLiteral("Alice"));
        QCOMPARE(textOf(QStringLiteral("qrAccountServer")), QStringLiteral("当前服务器：") + serverUrl());
        // The slash after the address must not make the code look like one of another server.
        type(QStringLiteral("qr-login-payload-field"),
             QStringLiteral("{\"type\":\"moravine-login\",\"server_url\":\"%1/\",\"qr_token\":\"req-1\"}").arg(serverUrl()));
        click(QStringLiteral("qrViewRequestButton"));
        QTRY_VERIFY(popupVisible(QStringLiteral("qrConfirmDialog")));
        // The popup turning visible does not yet prove that its button is there, and click() does
        // not wait, so the button is waited for separately.
        QTRY_VERIFY(item(QStringLiteral("qrDialogConfirm")) && item(QStringLiteral("qrDialogConfirm"))->isVisible());
        QCOMPARE(textOf(QStringLiteral("qrDialogTitle")), QStringLiteral("允许网页登录？"));
        screenshot(QStringLiteral("qr_confirmation_dialog.png"));
        click(QStringLiteral("qrDialogConfirm"));
        QTRY_COMPARE(textOf(QStringLiteral("qrConfirmMessage")), QStringLiteral("已允许网页使用当前账户登录。"));
        // The request id from the pasted code has to end up in the path of the confirmation.
        const RecordedRequest confirm = _server->lastRequest(QStringLiteral("/api/v1/auth/qr/sessions/req-1/confirm"));
        QCOMPARE(confirm.method, QByteArray("POST"));
        QVERIFY(confirm.header("Authorization").startsWith("Bearer "));
    }

    void declinedRequestIsNotConfirmed() {
        signIn();
        showPage("QRLoginConfirmationPage");
        // A request may also be given as the plain URL of its session instead of as JSON.
        type(QStringLiteral("qr-login-payload-field"),
             QStringLiteral("%1/api/v1/auth/qr/sessions/req-2").arg(serverUrl()));
        click(QStringLiteral("qrViewRequestButton"));
        QTRY_VERIFY(item(QStringLiteral("qrDialogCancel")) && item(QStringLiteral("qrDialogCancel"))->isVisible());
        click(QStringLiteral("qrDialogCancel"));
        QTRY_VERIFY(!busy());
        // The request is read once to fill the dialog; cancelling must add no confirmation. The
        // two paths are counted apart.
        QCOMPARE(_server->requestCount(QStringLiteral("/api/v1/auth/qr/sessions/req-2")), 1);
        QCOMPARE(_server->requestCount(QStringLiteral("/api/v1/auth/qr/sessions/req-2/confirm")), 0);
        QCOMPARE(textOf(QStringLiteral("qrConfirmMessage")), QString());
    }

    void codesRefusedBeforeAskingTheServer_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // SERVER in the other rows stands for the fake server's address, known only at run time;
        // this row keeps a foreign address on purpose.
        QTest::newRow("another server") << "{\"type\":\"moravine-login\",\"server_url\":\"http://192.168.1.77:8080\",\"qr_token\":\"q\"}"
                                        << "二维码属于其他服务器，请切换到对应服务器后再确认。";
        QTest::newRow("no request id") << "{\"type\":\"moravine-server\",\"server_url\":\"SERVER\"}"
                                       << "二维码中没有登录请求 ID，无法确认登录。";
        QTest::newRow("plain address of this server") << "SERVER" << "二维码中没有登录请求 ID，无法确认登录。";
        QTest::newRow("not a code") << "hello" << "二维码登录内容无效：不是有效的 Moravine 二维码。";
        // English says the verdict once, not twice.
        QTest::newRow("not a code, English") << "hello" << "QR login content: This is not a valid Moravine QR code.";
    }
    void codesRefusedBeforeAskingTheServer() {
        QFETCH(QString, code);
        QFETCH(QString, message);
        // The row's tag chooses the language, so a new English row has to end its tag with
        // "English".
        const bool english = QByteArray(QTest::currentDataTag()).endsWith("English");
        AppLocalizations::setActiveLocaleName(english ? QStringLiteral("en") : QStringLiteral("zh"));
        // A failed check returns early; the guard puts the Chinese texts back even then, which the
        // following tests rely on.
        auto restore = qScopeGuard([] { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); });
        signIn();
        showPage("QRLoginConfirmationPage");
        // Forgets the requests made by signing in and opening the page, so the loop below sees
        // only what the click caused.
        _server->clearRequests();
        type(QStringLiteral("qr-login-payload-field"), QString(code).replace(QLatin1String("SERVER"), serverUrl()));
        click(QStringLiteral("qrViewRequestButton"));
        QTRY_COMPARE(textOf(QStringLiteral("qrConfirmMessage")), message);
        QVERIFY(!busy());
        for (const RecordedRequest &request : _server->requests())
            QVERIFY2(!request.path.contains(QLatin1String("/qr/")), qPrintable(request.path));
    }

    void confirmationNeedsASession() {
        awaitTask(auth()->loadedState());
        showPage("QRLoginConfirmationPage");
        QCOMPARE(textOf(QStringLiteral("qrAccountName")), QStringLiteral("未登录"));
        QCOMPARE(textOf(QStringLiteral("qrAccountServer")), QStringLiteral("当前服务器：-"));
        // The code lacks an address and a request id too, yet the expected message speaks of the
        // missing session: that check comes before any complaint about the code.
        type(QStringLiteral("qr-login-payload-field"), QStringLiteral("{\"type\":\"moravine-login\"}"));
        click(QStringLiteral("qrViewRequestButton"));
        QTRY_COMPARE(textOf(QStringLiteral("qrConfirmMessage")), QStringLiteral("当前账户未登录，无法确认二维码。"));
    }

    // ---- the hand-over dialog ----

    void handOverClosesItsOwnDialog() {
        awaitTask(auth()->loadedState());
        QrHandoverOptions options;
        // Port 0 lets the system pick a free port, so the real one has to be read back from the
        // offer further down.
        options.port = 0;
        options.address = LanAddressPick{QStringLiteral("127.0.0.1"), QStringLiteral("lo"), false};
        // The override must be in place before the scene is loaded and the dialog starts, since
        // that is when the options are needed.
        container().overrideWithValue(qrHandoverOptionsProvider, std::make_shared<QrHandoverOptions>(options));
        QFile scene(_world->dir.filePath(QStringLiteral("Scene.qml")));
        QVERIFY(scene.open(QIODevice::WriteOnly));
        // The second popup sits in the window's overlay and does not close by itself, so it can
        // only vanish if something closes it. The aliases let the test reach both objects by
        // property.
        scene.write("import QtQuick\n"
"import QtQuick.Controls\n"
"import Moravine\n"
"Rectangle {\n"
"    color: \"#090B13\"\n"
"    property alias qr: qr\n"
"    property alias other: other\n"
"    property string error: \"\"\n"
"    QrLoginDialog { id: qr; onFailed: (message) => error = message }\n"
"    Popup { id: other; objectName: \"otherPopup\"; parent: Overlay.overlay; x: 8; y: 8; width: 120; height: 40; closePolicy: Popup.NoAutoClose }\n"
"}\n"
"");
        // Closing writes the buffered text out before the engine reads the file.
        scene.close();
        show(QUrl::fromLocalFile(scene.fileName()));
        QObject *root = _view->rootObject();
        QObject *dialog = root->property("qr").value<QObject *>();
        QMetaObject::invokeMethod(dialog, "start");
        QTRY_VERIFY(popupVisible(QStringLiteral("qrLoginDialog")));
        // The smallest QR symbol is 21 modules wide, so a smaller count means that no code has
        // been drawn yet.
        QTRY_VERIFY(item(QStringLiteral("qrCodeView")) && item(QStringLiteral("qrCodeView"))->property("moduleCount").toInt() >= 21);
        QVERIFY(textOf(QStringLiteral("qr-callback-address")).startsWith(QStringLiteral("回调地址：127.0.0.1")));
        QCOMPARE(textOf(QStringLiteral("qrConfirmCode")).size(), 6);
        QTest::qWait(50);
        screenshot(QStringLiteral("qr_login_dialog.png"));

        // Something else opens on top before the other device answers.
        QObject *other = root->property("other").value<QObject *>();
        QMetaObject::invokeMethod(other, "open");
        QTRY_VERIFY(other->property("opened").toBool());

        // Reads the offer from the text in the QR code, as a scanning device would, instead of
        // from the dialog's internals.
        QObject *offer = dialog->property("offer").value<QObject *>();
        const AuthLanQrPayload shown =
            AuthLanQrPayload::parse(offer->property("qrText").toString(), QDateTime::currentMSecsSinceEpoch());
        // The fake backend must know the token before it is handed over, because the receiving
        // side signs in with it.
        _auth->addSession(QStringLiteral("handed-over"), QStringLiteral("alice"));
        AuthSession session;
        session.token = QStringLiteral("handed-over");
        session.username = QStringLiteral("Alice");
        session.serverBaseUrl = serverUrl();
        // Plays the other device. The policy takes its port from the shown callback address, since
        // the system chose it when the dialog started.
        awaitTask(sendLanQrAuthorization(session, shown, std::nullopt,
                                         QrCallbackPolicy{quint16(QUrl(shown.callbackUrl).port()), true}));

        QTRY_VERIFY(auth()->hasSession());
        QTRY_VERIFY(!popupVisible(QStringLiteral("qrLoginDialog")));
        // The popup opened last lies on top; that it is still visible shows the dialog closed
        // itself and not the topmost one.
        QVERIFY(other->property("visible").toBool());
        QCOMPARE(root->property("error").toString(), QString());
    }
};

MORAVINE_TEST_MAIN(QrLoginPagesTest)
#include "tst_qr_login_pages.moc"
