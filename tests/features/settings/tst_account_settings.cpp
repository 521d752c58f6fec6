// The account page, the hidden-tracks page, the WebDAV card and the About
// page's diagnostic export against the fake server, rendered offscreen:
// switching between two saved users of one server; restoring all hidden
// tracks when the server fails part-way (the list shows what the server
// holds afterwards); the WebDAV card on a server without WebDAV and with two
// sources; a diagnostic export searched for the session's token; the
// password typed into its dialog.

#include "core/config/fnos_relay_domains.h"
#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/diagnostics_platform.h"
#include "core/providers/provider_container.h"
#include "features/auth/application/auth_controller.h"
#include "features/settings/presentation/account_settings_page_model.h"
#include "features/settings/presentation/webdav_settings_card_model.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_webdav_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QFile>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlProperty>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWheelEvent>

using namespace moravine;
using namespace moravine::test;

namespace {

// Limit in milliseconds for the polling macros. They return as soon as their condition holds, so a
// large value costs time only when a test is about to fail. Waits without it use Qt Test's default
// of five seconds.
constexpr int kWait = 20000;

// A save dialog that answers a fixed path.
class FixedSaveDialog : public SaveFileDialog {
public:
    // Takes the path by value and moves it into the member, so the dialog keeps its own copy for
    // as long as the platform holds on to it.
    explicit FixedSaveDialog(QString path) : _path(std::move(path)) {}
    // Finishes without suspending and ignores the request, so a suggested file name has no effect
    // here. The optional always holds a path, which means the cancelled dialog is not covered.
    QCoro::Task<std::optional<QString>> chooseSaveLocation(SaveFileRequest) override { co_return _path; }

private:
    QString _path;
};

// Reads the auth controller afresh on each call. The result is empty while there is no state or no
// session, so a caller that needs a real token has to check its length first.
QString token(RouterScene &scene) {
    auto auth = scene.container().read(authControllerProvider);
    return auth->state() && auth->state()->session ? auth->state()->session->token : QString();
}

// Empty when nobody is signed in rather than failing, which lets a polling comparison call it
// repeatedly while one session is being replaced by another.
QString sessionUser(RouterScene &scene) {
    auto auth = scene.container().read(authControllerProvider);
    return auth->state() && auth->state()->session ? auth->state()->session->username : QString();
}

}  // namespace

// Each slot that needs the app builds its own RouterScene, so no server state or session passes
// from one test to the next through the scene. The usual order is: register the fake routes, sign
// in, show the window, go to a location, then poll until an item with a known object name appears.
// Some tests then act through clicks and keys; others fetch the page's or card's model from its
// "model" property and call it directly, checking the outcome in the items and in the requests the
// server recorded.
class AccountSettingsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test. Many expected texts below are Chinese literals, so the
    // locale has to be fixed and must not follow the machine.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    void switchingBetweenTwoSavedUsers() {
        RouterScene scene;
        registerDemoLibraryRoutes(scene.server(), 10);
        QVERIFY(scene.signIn(QStringLiteral("listener"), QStringLiteral("listen-pw")));
        // Comes between the two sign-ins. The first account has to survive it as a saved one,
        // which the row awaited below proves.
        awaitTask(scene.container().read(authControllerProvider)->prepareAccountLogin());
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 1000));
        scene.router().go(QStringLiteral("/settings/account"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("saved-account-row-listener")), kWait);
        auto *model = qobject_cast<AccountSettingsPageModel *>(
            QQmlProperty::read(shown(scene, QStringLiteral("account-settings-page")), "model").value<QObject *>());
        QVERIFY(model);

        // One server, two accounts in user-name order; demo is the current one.
        const QVariantList groups = model->savedGroups();
        // The size is checked before first() is called, since first() must not be used on an empty
        // list.
        QCOMPARE(groups.size(), 1);
        QVERIFY(groups.first().toMap().value("current").toBool());
        const QVariantList accounts = groups.first().toMap().value("accounts").toList();
        QCOMPARE(accounts.size(), 2);
        // The sign-ins happened in the other order, listener first, so this position cannot come
        // from the order in which the accounts were used.
        QCOMPARE(accounts[0].toMap().value("username").toString(), QStringLiteral("demo"));
        QVERIFY(accounts[0].toMap().value("current").toBool());
        QCOMPARE(accounts[1].toMap().value("username").toString(), QStringLiteral("listener"));
        QVERIFY(!accounts[1].toMap().value("current").toBool());
        // The row of the current account stays visible but cannot be clicked, and it has no delete
        // button: one can neither switch to the account in use nor remove it from this list.
        QVERIFY(!shown(scene, QStringLiteral("saved-account-row-demo"))->isEnabled());
        QVERIFY(!shown(scene, QStringLiteral("saved-account-delete-demo")));
        QVERIFY(shown(scene, QStringLiteral("account-change-password")));  // demo is an administrator
        QCOMPARE(textOf(scene, QStringLiteral("account-current-subtitle")), QStringLiteral("admin · active"));
        // The picture is kept for people to look at. Only a failure to save it fails the test; its
        // contents are not compared.
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/account_settings_page.png")));

        click(scene, shown(scene, QStringLiteral("saved-account-row-listener")));
        QTRY_COMPARE_WITH_TIMEOUT(sessionUser(scene), QStringLiteral("listener"), kWait);
        // A switch leaves the settings page for the start location, so the test has to navigate
        // back before it can look at the rows again.
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/discover"));

        // Back on the page: listener is current now, no password change for a plain user.
        scene.router().go(QStringLiteral("/settings/account"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("saved-account-row-demo")), kWait);
        // Polled because the row for demo exists before and after the switch, so its presence
        // alone does not show that the page has caught up with the new session.
        QTRY_VERIFY(!shown(scene, QStringLiteral("saved-account-row-listener"))->isEnabled());
        QVERIFY(shown(scene, QStringLiteral("saved-account-row-demo"))->isEnabled());
        QVERIFY(!shown(scene, QStringLiteral("account-change-password")));
    }

    // An address made only of blanks counts as missing, just like an empty one: two spaces and an
    // empty string together leave no address, so the page shows a message and no health check goes
    // out.
    void bothAddressesBlankChangeNothing() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 900));
        scene.router().go(QStringLiteral("/settings/account"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("account-internal-address")), kWait);
        auto *model = qobject_cast<AccountSettingsPageModel *>(
            QQmlProperty::read(shown(scene, QStringLiteral("account-settings-page")), "model").value<QObject *>());
        // Counted only now, because earlier steps may have called the health check already. Only
        // the difference matters.
        const int before = scene.server().requestCount(QStringLiteral("/healthz"));
        model->saveServerAddresses(QStringLiteral("  "), QString());
        // Waiting for the message first gives the count below its meaning. Compared straight after
        // the call, it could pass merely because a request had not gone out yet.
        QTRY_COMPARE(textOf(scene, QStringLiteral("account-snack")), QStringLiteral("请至少保留一个服务器访问地址"));
        QCOMPARE(scene.server().requestCount(QStringLiteral("/healthz")), before);
    }

    // The whole "scan and confirm" row opens the confirmation sheet, its
    // right half as well as its title.
    void qrConfirmRowReactsAcrossItsWidth_data() {
        // The click position as a fraction of the row's width. In a row 800 wide, 0.2 clicks at x
        // = 160 and 0.85 at x = 680.
        QTest::addColumn<double>("at");
        QTest::newRow("left") << 0.2;
        QTest::newRow("right") << 0.85;
    }
    void qrConfirmRowReactsAcrossItsWidth() {
        QFETCH(double, at);
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 900));
        scene.router().go(QStringLiteral("/settings/account"));
        QQuickItem *row = nullptr;
        // The macro evaluates its expression repeatedly, so the assignment inside it leaves the
        // pointer from the successful try in row. The extra parentheses mark the assignment as
        // intended.
        QTRY_VERIFY_WITH_TIMEOUT((row = shown(scene, QStringLiteral("account-qr-confirm"))), kWait);
        const QPointF point = row->mapToScene(QPointF(row->width() * at, row->height() / 2));
        QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, point.toPoint());
        // Looked up as a child object of the page and not by what is visible. The object must
        // already exist here; only its visibility is waited for.
        QObject *sheet = shown(scene, QStringLiteral("account-settings-page"))->findChild<QObject *>(QStringLiteral("account-qr-sheet"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("visible").toBool());
    }

    // Calls the model directly to check the length rule and that the password is not trimmed; the
    // dialog itself is exercised in the next test.
    void passwordChangeRules() {
        RouterScene scene;
        scene.server().route("PUT", QStringLiteral("/api/v1/admin/users/:id/password"),
                             [](const RecordedRequest &) { return HttpResponse::empty(204); });
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 900));
        scene.router().go(QStringLiteral("/settings/account"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("account-change-password")), kWait);
        auto *model = qobject_cast<AccountSettingsPageModel *>(
            QQmlProperty::read(shown(scene, QStringLiteral("account-settings-page")), "model").value<QObject *>());
        const QString path = QStringLiteral("/api/v1/admin/users/demo-admin/password");
        model->changePassword(QStringLiteral("12345"));  // five characters: nothing is sent
        // Nothing observable marks a request that was not sent, so the test allows a wrongly sent
        // one some time to arrive before counting.
        scene.settle(200);
        QCOMPARE(scene.server().requestsTo(path).size(), 0);
        // Seven characters with the blanks, five without. That it is accepted while "12345" is
        // refused shows that the length is taken before any trimming.
        model->changePassword(QStringLiteral(" 12345 "));  // sent as typed, blanks included
        // Exactly one, which also rules out a late arrival of the refused five-character password.
        QTRY_COMPARE_WITH_TIMEOUT(scene.server().requestsTo(path).size(), 1, kWait);
        QCOMPARE(scene.server().requestsTo(path).first().jsonObject().value("password").toString(), QStringLiteral(" 12345 "));
        QTRY_COMPARE(textOf(scene, QStringLiteral("account-snack")), QStringLiteral("密码已更新"));
    }

    // The password is typed into its dialog and sent by its save button.
    // The dialog is drawn as the app's others: its title inside the rounded
    // box (the corner shows what lies behind the dialog, not a square title
    // strip), "Cancel" first and the confirming button at the end.
    void thePasswordIsTypedIntoItsDialog() {
        RouterScene scene;
        scene.server().route("PUT", QStringLiteral("/api/v1/admin/users/:id/password"),
                             [](const RecordedRequest &) { return HttpResponse::empty(204); });
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 1600));
        scene.router().go(QStringLiteral("/settings/account"));
        QQuickItem *change = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((change = shown(scene, QStringLiteral("account-change-password"))), kWait);
        // Lets the page come to rest before the click, so that the button is not still moving when
        // its position is used.
        scene.settle();
        click(scene, change);
        QQuickItem *field = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((field = shown(scene, QStringLiteral("account-password-field"))), kWait);
        // The key presses further down go to the window, which hands them to the item with focus.
        // Without this wait they could be lost.
        QTRY_VERIFY(field->hasActiveFocus());
        QQuickItem *save = shown(scene, QStringLiteral("account-password-save"));
        QQuickItem *cancel = shown(scene, QStringLiteral("account-password-dialog-cancel"));
        QVERIFY(save && cancel);
        QCOMPARE(textOf(save), QStringLiteral("保存"));
        QCOMPARE(textOf(cancel), QStringLiteral("取消"));
        // Compares the right edge of "Cancel" with the left edge of "Save" in scene coordinates,
        // so overlapping buttons fail as well as swapped ones.
        QVERIFY(cancel->mapToScene(QPointF(0, 0)).x() + cancel->width() <= save->mapToScene(QPointF(0, 0)).x());

        // The dialog's box: the background of its item under the overlay.
        QQuickItem *popup = field;
        while (popup && popup->parentItem() && !popup->parentItem()->inherits("QQuickOverlay")) popup = popup->parentItem();
        QVERIFY(popup);
        auto *box = qvariant_cast<QQuickItem *>(popup->property("background"));
        QVERIFY(box);
        // The pixels are compared once, without polling, so the dialog's opening has to be over
        // before the picture is taken.
        scene.settle(300);
        const QImage picture = scene.grab();
        const QRectF frame = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
        const qreal dpr = picture.devicePixelRatio();
        // The picture is measured in device pixels while items use logical ones. With a ratio of
        // 2, scene point (100, 50) is pixel (200, 100).
        const auto px = [&](qreal x, qreal y) { return picture.pixelColor(int(x * dpr), int(y * dpr)); };
        // Three units left of the box, so this samples the dimmed page next to it at nearly the
        // same height as the corner.
        const QColor behind = px(frame.left() - 3, frame.top() + 3);
        // One unit inside both edges. With a corner radius of 12, the arc's centre is at (12, 12)
        // and this point is about 15.6 away, outside the arc, so the background shows through. A
        // square title strip would cover it.
        const QColor corner = px(frame.left() + 1, frame.top() + 1);
        // The three channel differences are added up, so 12 allows for example 4 per channel. This
        // leaves room for blending at the edge but not for a differently coloured strip.
        QVERIFY2(qAbs(corner.red() - behind.red()) + qAbs(corner.green() - behind.green()) +
                         qAbs(corner.blue() - behind.blue()) <= 12,
                 qPrintable(QStringLiteral("corner %1, behind %2").arg(corner.name(), behind.name())));

        // The leading blank is deliberate: it has to reach the server, which shows that neither
        // the field nor the save button's path trims the password.
        for (const char key : {' ', '1', '2', '3', '4', '5', '6'}) QTest::keyClick(&scene.window(), key);
        // Key events are handled before saving, so the click below cannot send a half-typed
        // password.
        QTRY_COMPARE(QQmlProperty::read(field, "text").toString(), QStringLiteral(" 123456"));
        click(scene, save);
        const QString path = QStringLiteral("/api/v1/admin/users/demo-admin/password");
        QTRY_COMPARE_WITH_TIMEOUT(scene.server().requestsTo(path).size(), 1, kWait);
        QCOMPARE(scene.server().requestsTo(path).first().jsonObject().value("password").toString(), QStringLiteral(" 123456"));
        QTRY_COMPARE(textOf(scene, QStringLiteral("account-snack")), QStringLiteral("密码已更新"));
        // The dialog closes by itself after a successful change.
        QTRY_VERIFY(!shown(scene, QStringLiteral("account-password-field")));
    }

    // Rows for the address formatter. The plain literals are stored as QString by Qt Test's stream
    // operator, so they match the column type like the QStringLiteral ones do.
    void formattedServerAddresses_data() {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "http://192.168.1.10:8080" << "http://192.168.1.10:8080";
        // Text that cannot be read as an address comes back unchanged and does not become empty.
        QTest::newRow("not a URL") << "::" << "::";
        // A host below the relay domain is reduced to its first label: "abc123." plus the domain
        // and a trailing slash is shown as the prefix followed by abc123.
        QTest::newRow("relay host") << QStringLiteral("https://abc123.") + fnosRelayDomains().primary + QStringLiteral("/")
                                    << QStringLiteral("FNID连接 - abc123");
        // Here the host is evil.example and the relay domain is only part of the path, so the
        // address must stay as it is. Searching the whole string for the domain would wrongly
        // label it as a relay.
        QTest::newRow("relay domain in the path only")
            << QStringLiteral("http://evil.example/x.") + fnosRelayDomains().primary
            << QStringLiteral("http://evil.example/x.") + fnosRelayDomains().primary;
    }
    void formattedServerAddresses() {
        QFETCH(QString, baseUrl);
        // Inside this function the name hides the helper shown() used by the other tests. The
        // formatter is static, so no scene is needed.
        QFETCH(QString, shown);
        QCOMPARE(AccountSettingsPageModel::formatSavedServerAddress(baseUrl), shown);
    }

    void restoreAllFailingPartWayKeepsTheList() {
        RouterScene scene;
        auto library = registerDemoLibraryRoutes(scene.server(), 20);
        const QString first = library->trackId(0), second = library->trackId(1), third = library->trackId(2);
        // Hidden on the server before signing in, so the page finds all three tracks the first
        // time it reads the list.
        for (const QString &id : {first, second, third}) library->hide(id);
        // The server refuses to restore the second track.
        scene.server().route("DELETE", QStringLiteral("/api/v1/me/tracks/:id/hidden"), [library, second](const RecordedRequest &request) {
            const QString id = request.param(QStringLiteral("id"));
            if (id == second) return HttpResponse::error(500, QStringLiteral("storage offline"));
            library->restore(id);
            return HttpResponse::empty(204);
        });
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1000, 800));
        scene.router().go(QStringLiteral("/settings/hidden-tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("hidden-track-") + third), kWait);
        QVERIFY(shown(scene, QStringLiteral("hidden-track-") + first));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/hidden_tracks_page.png")));

        // Dismissing the dialog sends nothing.
        click(scene, shown(scene, QStringLiteral("hidden-tracks-restore-all")));
        QTRY_VERIFY(shown(scene, QStringLiteral("hidden-tracks-confirm-cancel")));
        click(scene, shown(scene, QStringLiteral("hidden-tracks-confirm-cancel")));
        QTRY_VERIFY(!shown(scene, QStringLiteral("hidden-tracks-confirm-cancel")));
        // Checked after the dialog has gone, when a request started by its closing button would
        // have been triggered.
        QCOMPARE(scene.server().requestsTo(QStringLiteral("/api/v1/me/tracks/") + first + QStringLiteral("/hidden")).size(), 0);

        click(scene, shown(scene, QStringLiteral("hidden-tracks-restore-all")));
        QTRY_VERIFY(shown(scene, QStringLiteral("hidden-tracks-confirm-ok")));
        click(scene, shown(scene, QStringLiteral("hidden-tracks-confirm-ok")));
        // Only the fixed beginning is compared; the detail after the colon is left open.
        QTRY_VERIFY_WITH_TIMEOUT(textOf(scene, QStringLiteral("hidden-tracks-snack")).startsWith(QStringLiteral("恢复全部歌曲失败：")), kWait);
        // The first was restored before the failure, yet the lists are not
        // read again: the page keeps showing it.
        scene.settle(500);
        for (const QString &id : {first, second, third}) QVERIFY(shown(scene, QStringLiteral("hidden-track-") + id));

        // Restoring one by one, down to the empty state.
        click(scene, shown(scene, QStringLiteral("hidden-track-restore-") + third));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("hidden-track-") + third), kWait);
        QVERIFY(!shown(scene, QStringLiteral("hidden-track-") + first));
        QVERIFY(textOf(scene, QStringLiteral("hidden-tracks-snack")).startsWith(QStringLiteral("已恢复《")));
        click(scene, shown(scene, QStringLiteral("hidden-track-restore-") + second));
        // The message from the previous restore may still be showing, so the test waits for the
        // failure text to replace it.
        QTRY_VERIFY_WITH_TIMEOUT(textOf(scene, QStringLiteral("hidden-tracks-snack")).startsWith(QStringLiteral("恢复歌曲失败：")), kWait);
        QVERIFY(shown(scene, QStringLiteral("hidden-track-") + second));
        // Replaces the failing handler with one that accepts every id, so the same button can now
        // succeed and empty the list.
        scene.server().route("DELETE", QStringLiteral("/api/v1/me/tracks/:id/hidden"), [library](const RecordedRequest &request) {
            library->restore(request.param(QStringLiteral("id")));
            return HttpResponse::empty(204);
        });
        click(scene, shown(scene, QStringLiteral("hidden-track-restore-") + second));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("hidden-tracks-empty")), kWait);
        // With nothing hidden there is nothing to restore, so the button for all tracks goes away
        // with the last row.
        QVERIFY(!shown(scene, QStringLiteral("hidden-tracks-restore-all")));
    }

    // No WebDAV routes are registered here, which is how the server lacks the feature. The card is
    // looked up with find() because it exists in the page while being invisible.
    void webDavCardHidesWithoutWebDav() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 1000));
        scene.router().go(QStringLiteral("/settings"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.find(QStringLiteral("webdav-settings-card")), kWait);
        QQuickItem *card = scene.find(QStringLiteral("webdav-settings-card"));
        auto *model = qobject_cast<WebDavSettingsCardModel *>(QQmlProperty::read(card, "model").value<QObject *>());
        QVERIFY(model);
        // Visibility means something only after the model has had its answer; a card hidden while
        // still loading would pass for the wrong reason.
        QTRY_VERIFY_WITH_TIMEOUT(model->loaded(), kWait);
        QVERIFY(model->unavailable());
        QVERIFY(!card->isVisible());
    }

    // A failure of the WebDAV card shows in the error colours of the theme.
    void webDavErrorsShowAsErrors() {
        RouterScene scene;
        registerWebDavRoutes(scene.server());
        // Registered after the standard WebDAV routes so that it replaces their source list. The
        // status is an error with a JSON text, and that text must reach the message bar.
        scene.server().route("GET", QStringLiteral("/api/v1/admin/webdav/sources"), [](const RecordedRequest &) {
            return HttpResponse::json(QJsonObject{{"error", "WebDAV store is broken"}}, 400);
        });
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 1000));
        scene.router().go(QStringLiteral("/settings"));
        QQuickItem *label = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((label = shown(scene, QStringLiteral("server-settings-snack"))), kWait);
        QVERIFY2(textOf(label).contains(QStringLiteral("WebDAV store is broken")), qPrintable(textOf(label)));
        QQuickItem *bar = label->parentItem();
        QVERIFY(bar->property("isError").toBool());
        // Evaluated in the bar's own QML context, so the expected colour is whatever the running
        // theme holds and the test needs no fixed colour value.
        QQmlExpression themeError(qmlContext(bar), bar, QStringLiteral("Theme.error"));
        const QColor error = themeError.evaluate().value<QColor>();
        // If the expression did not resolve, the result would be an invalid colour, and the
        // comparison below would say nothing about the theme.
        QVERIFY(error.isValid());
        QCOMPARE(bar->property("color").value<QColor>(), error);
    }

    // In a short window the editor sheet stays inside it and its content
    // scrolls, so the save button can be reached.
    void webDavEditorFitsAShortWindow() {
        RouterScene scene;
        registerWebDavRoutes(scene.server());
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(900, 420));
        scene.router().go(QStringLiteral("/settings"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.find(QStringLiteral("webdav-settings-card")), kWait);
        // Functions written in QML take their arguments as QVariant, hence the wrapped type. An
        // invalid variant passes no source, so the editor opens without one to edit.
        QVERIFY(QMetaObject::invokeMethod(scene.find(QStringLiteral("webdav-settings-card")), "openEditor",
                                          Q_ARG(QVariant, QVariant())));
        QQuickItem *flick = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((flick = shown(scene, QStringLiteral("webdav-editor-scroll"))), kWait);
        scene.settle(400);
        // The visible area of the scrolling sheet in scene coordinates. It stays put while the
        // content moves, so the same rectangle serves for the check after scrolling.
        const QRectF sheet = flick->mapRectToScene(QRectF(0, 0, flick->width(), flick->height()));
        QVERIFY2(sheet.top() >= 0 && sheet.bottom() <= scene.window().height(), qPrintable(QStringLiteral("%1..%2")
                                                                                          .arg(sheet.top())
                                                                                          .arg(sheet.bottom())));
        // Makes sure there is something to scroll; if all the content fitted, reaching the button
        // would prove nothing.
        QVERIFY(flick->property("contentHeight").toReal() > flick->height());
        // A wheel over the sheet scrolls it to its end, where the save button is.
        for (int i = 0; i < 10; ++i) {
            QWheelEvent wheel(sheet.center(), scene.window().mapToGlobal(sheet.center().toPoint()), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&scene.window(), &wheel);
        }
        QQuickItem *save = shown(scene, QStringLiteral("webdav-save-button"));
        QVERIFY(save);
        // The button's centre has to lie within the visible area. It is polled because scrolling
        // may go on after the last event.
        QTRY_VERIFY_WITH_TIMEOUT(sheet.contains(save->mapToScene(QPointF(save->width() / 2, save->height() / 2))), kWait);
    }

    // In the editor each field's text, typed or hinted, starts under its
    // label, clear of the border.
    void webDavFieldsStartUnderTheirLabels() {
        RouterScene scene;
        registerWebDavRoutes(scene.server());
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 900));
        scene.router().go(QStringLiteral("/settings"));
        QQuickItem *add = nullptr;
        // find() also returns a button that lies outside the view, and waiting for it to be
        // enabled keeps the later click from being ignored.
        QTRY_VERIFY_WITH_TIMEOUT((add = scene.find(QStringLiteral("webdav-add-button"))) && add->isEnabled(), kWait);
        QQuickItem *flick = scene.findVisible(QStringLiteral("server-settings-content"));
        QVERIFY(flick);
        QQuickItem *content = qvariant_cast<QQuickItem *>(flick->property("contentItem"));
        // Mapping into the content item gives a position that does not depend on the current
        // scroll offset. A button at 900 sets the offset to 860, which puts it 40 below the top of
        // the view.
        flick->setProperty("contentY", add->mapToItem(content, QPointF(0, 0)).y() - 40);
        scene.settle(200);
        QTest::mouseClick(&scene.window(), Qt::LeftButton, Qt::NoModifier,
                          add->mapToScene(QPointF(add->width() / 2, add->height() / 2)).toPoint());
        QQuickItem *name = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((name = shown(scene, QStringLiteral("webdav-name-field"))), kWait);
        scene.settle(400);
        // The name field is not clicked first, so this relies on the editor giving it focus on
        // opening. It becomes the typed case; the other fields are checked as they open.
        for (const char key : {'A', 't', 't', 'i', 'c'}) QTest::keyClick(&scene.window(), key);
        QTRY_COMPARE(QQmlProperty::read(name, "text").toString(), QStringLiteral("Attic"));
        for (const QString &fieldName : {QStringLiteral("webdav-name-field"), QStringLiteral("webdav-url-field"),
                                         QStringLiteral("webdav-root-field"), QStringLiteral("webdav-user-field"),
                                         QStringLiteral("webdav-password-field")}) {
            QQuickItem *field = shown(scene, fieldName);
            QVERIFY2(field, qPrintable(fieldName));
            auto *frame = QQmlProperty::read(field, "background").value<QQuickItem *>();
            QVERIFY(frame);
            QQuickItem *label = nullptr;
            // The label is a text item directly inside the field's background. Should there be
            // several, the last one is used.
            for (QQuickItem *child : frame->childItems())
                if (child->inherits("QQuickText")) label = child;
            QVERIFY2(label, qPrintable(fieldName));
            // Where the first character is drawn: the caret's place counts
            // from the start of the text area.
            QRectF caret;
            QVERIFY(QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, caret), Q_ARG(int, 0)));
            // Both positions are in the field's own coordinates, so they can be compared directly.
            // A left padding of 12 with the caret at 0 gives a text start of 12.
            const qreal textStart = QQmlProperty::read(field, "leftPadding").toReal() + caret.x();
            const qreal labelStart = label->mapToItem(field, QPointF(0, 0)).x();
            // The text must begin at least 8 from the field's left edge and within 2 of the label.
            // Text at 14 with its label at 12 passes; text at 4 fails whatever the label's
            // position.
            QVERIFY2(textStart >= 8 && qAbs(textStart - labelStart) <= 2,
                     qPrintable(QStringLiteral("%1: text at %2, label at %3").arg(fieldName).arg(textStart).arg(labelStart)));
        }
    }

    void webDavCardWithTwoSources() {
        RouterScene scene;
        auto webdav = registerWebDavRoutes(scene.server());
        // The route handlers work on this shared state, so the sources are set before the page
        // asks for them. The first has a root, a user and a password, the second none of these,
        // which covers a full and a minimal details line.
        webdav->sources = {
            FakeWebDavSource{QStringLiteral("dav-a"), QStringLiteral("Home NAS"), QStringLiteral("https://nas.local:5006/dav"),
                             QStringLiteral("/music"), QStringLiteral("me"), QStringLiteral("open-sesame"), true, true},
            FakeWebDavSource{QStringLiteral("dav-b"), QStringLiteral("Cloud"), QStringLiteral("https://cloud.example/dav"),
                             QString(), QString(), QString(), false, false}};
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 1000));
        scene.router().go(QStringLiteral("/settings"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.find(QStringLiteral("webdav-details-dav-b")), kWait);
        QCOMPARE(textOf(scene.find(QStringLiteral("webdav-details-dav-a"))), QStringLiteral("/music · 已保存密码 · 跳过证书校验"));
        // With no root, user or password, the line shrinks to the single word for anonymous
        // access, without stray separators.
        QCOMPARE(textOf(scene.find(QStringLiteral("webdav-details-dav-b"))), QStringLiteral("匿名"));
        auto *model = qobject_cast<WebDavSettingsCardModel *>(
            QQmlProperty::read(scene.find(QStringLiteral("webdav-settings-card")), "model").value<QObject *>());

        // Editing with an empty password keeps the stored one.
        model->save(QStringLiteral("dav-a"), QStringLiteral(" Home NAS 2 "), QStringLiteral("https://nas.local:5006/dav"),
                    QStringLiteral("/music"), QStringLiteral("me"), QString(), true);
        QTRY_VERIFY_WITH_TIMEOUT(webdav->source(QStringLiteral("dav-a"))->name == QLatin1String("Home NAS 2"), kWait);
        // The fake server changes its source before the client has handled the answer, so the test
        // also waits for the model to finish.
        QTRY_VERIFY_WITH_TIMEOUT(!model->saving(), kWait);
        QCOMPARE(webdav->source(QStringLiteral("dav-a"))->password, QStringLiteral("open-sesame"));
        // The field is left out of the request altogether, not sent as an empty string, so the
        // server can tell "unchanged" from "cleared".
        QVERIFY(!webdav->bodies.last().contains("password"));

        // A test of an edited source sends its id; the answer shows its latency.
        model->test(QStringLiteral("dav-a"), QStringLiteral("https://nas.local:5006/dav"), QStringLiteral("/music"),
                    QStringLiteral("me"), QString(), true);
        QTRY_VERIFY_WITH_TIMEOUT(!model->testResult().isEmpty(), kWait);
        // Compares the raw body, so it depends on compact JSON without a blank after the colon.
        QVERIFY(webdav->bodies.last().contains("\"id\":\"dav-a\""));
        QVERIFY(model->testResult().value("ok").toBool());
        // Only the beginning is fixed, because the measured latency that follows differs from run
        // to run.
        QVERIFY(model->testResult().value("text").toString().startsWith(QStringLiteral("连接成功（")));

        // Delete: the list is read again.
        model->remove(QStringLiteral("dav-b"));
        QTRY_VERIFY_WITH_TIMEOUT(!scene.find(QStringLiteral("webdav-details-dav-b")), kWait);
        QCOMPARE(model->sources().size(), 1);
        QQuickItem *flick = scene.findVisible(QStringLiteral("server-settings-content"));
        QQuickItem *content = qvariant_cast<QQuickItem *>(flick->property("contentItem"));
        // Brings the card into view, 40 below the top, so that the picture shows it.
        flick->setProperty("contentY", scene.find(QStringLiteral("webdav-settings-card"))->mapToItem(content, QPointF(0, 0)).y() - 40);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/webdav_settings_card.png")));
    }

    // Writes the token into the log in three shapes, exports through the About page and searches
    // the file. The password used to sign in is searched for as well.
    void diagnosticExportHoldsNoCredential() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        const QString secret = token(scene);
        // token() is empty without a session, which would make the search below meaningless, and a
        // very short token could turn up in unrelated text by chance.
        QVERIFY(secret.size() > 8);
        // Lines that quote the session's credentials in the usual forms.
        DiagLog::warn(QStringLiteral("test"), QStringLiteral("header_dump"),
                      {{QStringLiteral("headers"), QStringLiteral("Authorization: Bearer ") + secret}});
        DiagLog::warn(QStringLiteral("test"), QStringLiteral("cookie_dump"),
                      {{QStringLiteral("raw"), QStringLiteral("Cookie: session=") + secret}});
        DiagLog::warn(QStringLiteral("test"), QStringLiteral("url_dump"),
                      {{QStringLiteral("url"), QStringLiteral("http://x/stream?access_token=") + secret}});
        // The directory is deleted when this object goes out of scope, so it has to live until the
        // exported file has been read.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("export.log"));
        // Has to be in place before the export button is clicked, or the export would not end up
        // at the path read below.
        DiagnosticsPlatform::setSaveFileDialog(std::make_shared<FixedSaveDialog>(path));
        QVERIFY(scene.show(1000, 900));
        scene.router().go(QStringLiteral("/about"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("about-export-diagnostic-log")), kWait);
        click(scene, shown(scene, QStringLiteral("about-export-diagnostic-log")));
        // The message is the sign that the export has finished; opening the file earlier could
        // find it absent or incomplete.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("about-snack")), QStringLiteral("已导出到：") + path, kWait);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString exported = QString::fromUtf8(file.readAll());
        // Shows that the logged lines did reach the export. Without it, a missing token could
        // simply mean that the lines themselves were missing.
        QVERIFY(exported.contains(QStringLiteral("header_dump")));
        QVERIFY2(!exported.contains(secret), "the export holds the session token");
        QVERIFY(!exported.contains(QStringLiteral("moravine-demo")));  // the password
        // The button must be usable again once the export is done.
        QVERIFY(shown(scene, QStringLiteral("about-export-diagnostic-log"))->isEnabled());
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/about_page.png")));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the generated moc code is included below;
// without it the slots and meta-object would be undefined at link time.
MORAVINE_TEST_MAIN(AccountSettingsTest)
#include "tst_account_settings.moc"
