// The About and support pages in the signed-in shell, rendered offscreen and
// used with the mouse: every address row opens its address (the browser
// and the mail program are stand-ins that record what they were asked), the
// chat-group row opens the invitation link and shows the group dialog with
// the group number and a plain note in place of the code image, two quick
// presses on "check for updates" open one dialog, the support page shows a
// note instead of any code, and the texts follow the language.

#include "core/providers/provider_container.h"
#include "features/settings/presentation/about_page_model.h"
#include "features/sponsor/application/sponsor_prompt.h"
#include "features/updates/application/update_service_config.h"
#include "l10n/app_localizations.h"
#include "support/fake_update_service.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQmlProperty>
#include <QTemporaryDir>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

constexpr int kWait = 20000;

// Takes the place of the browser and the mail program.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// Popups (dialogs) of that name that are open.
// (A popup belongs to the item it was declared or opened in.)
int openPopupsUnder(QQuickItem *item, const QString &name) {
    int count = 0;
    for (QObject *child : item->children())
        if (!qobject_cast<QQuickItem *>(child) && child->objectName() == name && child->property("visible").toBool())
            ++count;
    for (QQuickItem *child : item->childItems()) count += openPopupsUnder(child, name);
    return count;
}
int openPopups(RouterScene &scene, const QString &name) { return openPopupsUnder(scene.window().contentItem(), name); }
// The open popup of that name under `item`, or null.
QObject *openPopupUnder(QQuickItem *item, const QString &name) {
    for (QObject *child : item->children())
        if (!qobject_cast<QQuickItem *>(child) && child->objectName() == name && child->property("visible").toBool())
            return child;
    for (QQuickItem *child : item->childItems())
        if (QObject *found = openPopupUnder(child, name)) return found;
    return nullptr;
}

// Whether any item under `item` is of a class whose name holds `part`.
bool holdsClass(QQuickItem *item, const char *part) {
    if (QByteArray(item->metaObject()->className()).contains(part)) return true;
    for (QQuickItem *child : item->childItems())
        if (holdsClass(child, part)) return true;
    return false;
}

// Whether a shown item (popups included) displays exactly `text`.
bool showsText(QQuickItem *item, const QString &text) {
    if (!item->isVisible() || item->opacity() <= 0) return false;
    if (item->property("text").toString() == text) return true;
    for (QQuickItem *child : item->childItems())
        if (showsText(child, text)) return true;
    return false;
}

// A desktop portal on the test's private session bus: OpenURI records the
// link and answers `answer` on the request it names (0 opened, 2 could not).
class FakeOpenUriPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")
public:
    uint answer = 0;
    QStringList asked;
    bool start() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::ExportAllSlots) &&
               bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakeOpenUriPortal() override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }
public slots:
    QDBusObjectPath OpenURI(const QString &, const QString &uri, const QVariantMap &options, const QDBusMessage &call) {
        asked << uri;
        QString sender = call.service();
        sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                   .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        const uint code = answer;
        QTimer::singleShot(50, this, [handle, code] {
            QDBusMessage response = QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"),
                                                               QStringLiteral("Response"));
            response << code << QVariantMap();
            QDBusConnection::sessionBus().send(response);
        });
        return QDBusObjectPath(handle);
    }
};

}  // namespace

class AboutPageTest : public QObject {
    Q_OBJECT

    UrlRecorder _urls;
    FakeUpdateService _updates;

    void openAbout(RouterScene &scene) {
        UpdateServiceConfig config = builtInUpdateServiceConfig();
        config.serviceUrl = _updates.url();
        scene.container().overrideWithValue(updateServiceConfigProvider, std::make_shared<UpdateServiceConfig>(config));
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1000, 1100));
        scene.router().go(QStringLiteral("/about"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("about-qq-group")), kWait);
    }

private slots:
    void initTestCase() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        for (const char *scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &_urls, "open");
        QVERIFY(_updates.start());
        _updates.trustInThisProcess();
        // The update service answers from loopback: no newer version.
        _updates.route(QStringLiteral("/updates/latest.json"), [](const FakeUpdateService::Request &) {
            return FakeUpdateService::json("{\"version\":\"0.3.0\"}");
        });
    }
    void init() { _urls.opened.clear(); }
    void cleanup() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }
    void cleanupTestCase() {
        for (const char *scheme : {"http", "https", "mailto"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    void addressRowsOpenTheirAddresses_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("address");
        QTest::newRow("project") << "about-project-address" << AboutLinks::repositoryUri();
        QTest::newRow("author") << "about-author-homepage" << AboutLinks::authorUri();
        QTest::newRow("contact") << "about-contact-author" << AboutLinks::contactUri();
    }
    void addressRowsOpenTheirAddresses() {
        QFETCH(QString, row);
        QFETCH(QString, address);
        RouterScene scene;
        openAbout(scene);
        clickWhenStill(scene, shown(scene, row));
        QTRY_COMPARE(_urls.opened.size(), 1);
        QCOMPARE(_urls.opened.first(), QUrl(address));
        // The row shows the address it opens.
        const QString subtitle = address.startsWith(QLatin1String("mailto:")) ? AboutLinks::contactAddress() : address;
        bool shownAddress = false;
        for (QQuickItem *item : shown(scene, row)->findChildren<QQuickItem *>())
            shownAddress = shownAddress || (item->property("text").toString() == subtitle && item->isVisible());
        QVERIFY(shownAddress);
        // Still on the About page.
        QVERIFY(shown(scene, QStringLiteral("about-page")));
    }

    // Where no browser is installed (no xdg-open on the PATH, no portal),
    // the project address is copied and the message says so; with a portal
    // the link goes there, and one the portal cannot open is copied too.
    void aLinkNothingCanOpenIsCopiedAndSaid_data() {
        QTest::addColumn<int>("portal");  // -1: none; else the portal's answer
        QTest::addColumn<bool>("copied");
        QTest::newRow("no browser, no portal") << -1 << true;
        QTest::newRow("portal opens it") << 0 << false;
        QTest::newRow("portal cannot open it") << 2 << true;
    }
    void aLinkNothingCanOpenIsCopiedAndSaid() {
        QFETCH(int, portal);
        QFETCH(bool, copied);
        for (const char *scheme : {"http", "https", "mailto"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toLocal8Bit());
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
        const auto restore = qScopeGuard([this, path] {
            qputenv("PATH", path);
            for (const char *scheme : {"http", "https", "mailto"})
                QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &_urls, "open");
        });
        std::unique_ptr<FakeOpenUriPortal> fakePortal;
        if (portal >= 0) {
            fakePortal = std::make_unique<FakeOpenUriPortal>();
            fakePortal->answer = uint(portal);
            QVERIFY(fakePortal->start());
        }
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        RouterScene scene;
        openAbout(scene);
        clickWhenStill(scene, shown(scene, QStringLiteral("about-project-address")));
        const QString address = AboutLinks::repositoryUri();
        if (fakePortal) QTRY_COMPARE_WITH_TIMEOUT(fakePortal->asked, QStringList{address}, kWait);
        if (copied) {
            QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), address, kWait);
            QTRY_VERIFY(shown(scene, QStringLiteral("about-snack")));
            QCOMPARE(textOf(scene, QStringLiteral("about-snack")), QStringLiteral("这台电脑上没有能打开链接的程序，已复制链接：") + address);
        } else {
            scene.settle(600);
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
            QVERIFY(!shown(scene, QStringLiteral("about-snack")));
        }
        QVERIFY(_urls.opened.isEmpty());
        QVERIFY(shown(scene, QStringLiteral("about-page")));
    }

    // The tip prompt in a window of 800 x 600: the dialog lies inside the
    // window, its content scrolls under the wheel until "I have donated"
    // and "Maybe next time" are in full sight, and a click answers it.
    void tipPromptFitsASmallWindow() {
        _updates.route(QStringLiteral("/api/sponsor/event"), [](const FakeUpdateService::Request &) {
            return FakeUpdateService::json("{}");
        });
        RouterScene scene;
        scene.container().overrideWithValue(
            sponsorReportApiProvider, std::make_shared<SponsorReportApi>(_updates.url(QStringLiteral("/api/sponsor/event"))));
        UpdateServiceConfig config = builtInUpdateServiceConfig();
        config.serviceUrl = _updates.url();
        scene.container().overrideWithValue(updateServiceConfigProvider, std::make_shared<UpdateServiceConfig>(config));
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(800, 600));
        scene.router().go(QStringLiteral("/about"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("about-qq-group")), kWait);
        scene.settle(400);
        QQuickItem *row = scene.find(QStringLiteral("about-sponsor"));
        QVERIFY(row);
        const QRectF window(0, 0, 800, 600);
        const auto inWindow = [&](QQuickItem *item) {
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            return window.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box);
        };
        // A drag of the content upwards, as a user scrolls a page.
        const auto dragUp = [&](QPointF from) {
            QTest::mousePress(&scene.window(), Qt::LeftButton, {}, from.toPoint());
            for (int step = 1; step <= 8; ++step)
                QTest::mouseMove(&scene.window(), (from - QPointF(0, 25 * step)).toPoint(), 16);
            QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, (from - QPointF(0, 200)).toPoint(), 16);
            scene.settle(300);
        };
        // The row lies below the fold: the page scrolls to it.
        for (int i = 0; i < 10 && !inWindow(row); ++i) dragUp(QPointF(row->mapToScene(QPointF(row->width() / 2, 0)).x(), 500));
        QVERIFY2(inWindow(row), qPrintable(QStringLiteral("row at %1,%2 %3 x %4").arg(row->mapToScene(QPointF(0, 0)).x())
                                               .arg(row->mapToScene(QPointF(0, 0)).y()).arg(row->width()).arg(row->height())));
        clickWhenStill(scene, row);
        QPointer<QObject> dialog;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = openPopupUnder(scene.window().contentItem(), QStringLiteral("sponsor-dialog"))) &&
                                     dialog->property("opened").toBool(),
                                 kWait);
        // The dialog itself lies inside the window.
        auto *frame = dialog->property("contentItem").value<QQuickItem *>()->parentItem();
        QVERIFY(frame);
        QVERIFY2(inWindow(frame), qPrintable(QStringLiteral("%1 x %2 at %3")
                                                 .arg(frame->width()).arg(frame->height())
                                                 .arg(frame->mapToScene(QPointF(0, 0)).y())));
        const QPointF overDialog = frame->mapToScene(QPointF(frame->width() / 2, frame->height() / 2));
        for (const QString &name : {QStringLiteral("sponsor-claimed"), QStringLiteral("sponsor-dismissed")}) {
            QQuickItem *button = findShown(frame, name);
            QVERIFY2(button, qPrintable(name));
            for (int i = 0; i < 20 && !inWindow(button); ++i) {
                QWheelEvent wheel(overDialog, scene.window().mapToGlobal(overDialog.toPoint()), QPoint(), QPoint(0, -120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(&scene.window(), &wheel);
                scene.settle(50);
            }
            QVERIFY2(inWindow(button), qPrintable(name + QStringLiteral(" stays out of reach")));
        }
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/sponsor_dialog_800x600.png")));
        clickWhenStill(scene, findShown(frame, QStringLiteral("sponsor-dismissed")));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->property("visible").toBool(), kWait);
    }

    // The group's code is not part of this build: the dialog gives the
    // group number and says the code is missing; no code is drawn at all.
    void chatGroupOpensTheLinkAndTheDialog() {
        RouterScene scene;
        openAbout(scene);
        clickWhenStill(scene, shown(scene, QStringLiteral("about-qq-group")));
        QTRY_COMPARE_WITH_TIMEOUT(openPopups(scene, QStringLiteral("about-qq-dialog")), 1, kWait);
        QCOMPARE(_urls.opened, QList<QUrl>{QUrl(AboutLinks::qqGroupUri())});
        QCOMPARE(textOf(scene, QStringLiteral("about-qq-number")), QStringLiteral("群号：") + AboutLinks::qqGroupNumber());
        QVERIFY(textOf(scene, QStringLiteral("about-qq-code-note")).startsWith(QStringLiteral("此版本未包含群二维码图片")));
        QVERIFY(!holdsClass(scene.window().contentItem(), "QrCode"));
        QQuickItem *close = shown(scene, QStringLiteral("about-qq-close"));
        QVERIFY(close);
        QCOMPARE(textOf(close), QStringLiteral("关闭"));
        clickWhenStill(scene, close);
        QTRY_COMPARE(openPopups(scene, QStringLiteral("about-qq-dialog")), 0);
    }

    void pressingCheckForUpdatesTwiceOpensOneDialog() {
        RouterScene scene;
        openAbout(scene);
        QQuickItem *row = shown(scene, QStringLiteral("about-check-updates"));
        const int before = _updates.count(QStringLiteral("/updates/latest.json"));
        const QPoint at = stillCenterOf(row);
        QVERIFY(!at.isNull());
        QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, at);
        QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, at, 60);
        QTRY_COMPARE_WITH_TIMEOUT(openPopups(scene, QStringLiteral("update-dialog")), 1, kWait);
        QVERIFY(!row->isEnabled());
        scene.settle(800);
        QCOMPARE(openPopups(scene, QStringLiteral("update-dialog")), 1);
        QTRY_COMPARE_WITH_TIMEOUT(_updates.count(QStringLiteral("/updates/latest.json")), before + 1, kWait);
        // The row comes back once the dialog is closed.
        QQuickItem *close = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((close = shown(scene, QStringLiteral("update-close"))), kWait);
        clickWhenStill(scene, close);
        QTRY_COMPARE(openPopups(scene, QStringLiteral("update-dialog")), 0);
        QTRY_VERIFY(row->isEnabled());
        QCOMPARE(_updates.count(QStringLiteral("/updates/latest.json")), before + 1);
    }

    // The row says what is asked (the project's update service); with the
    // service out of reach the dialog says so in the user's words.
    void unreachableUpdateServiceIsToldPlainly_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("failure");
        QTest::newRow("zh") << "zh" << "从岚舟更新服务查询最新正式版本。" << "无法连接岚舟更新服务，请检查网络连接。";
        QTest::newRow("en") << "en" << "Ask the Moravine update service for the latest official release."
                            << "The Moravine update service cannot be reached. Check the network connection.";
    }
    void unreachableUpdateServiceIsToldPlainly() {
        QFETCH(QString, locale);
        QFETCH(QString, subtitle);
        QFETCH(QString, failure);
        AppLocalizations::setActiveLocaleName(locale);
        RouterScene scene;
        // The service stays where the test process put it: a closed loopback port.
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1000, 1100));
        scene.router().go(QStringLiteral("/about"));
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = shown(scene, QStringLiteral("about-check-updates"))), kWait);
        QVERIFY(showsText(row, subtitle));
        clickWhenStill(scene, row);
        QQuickItem *error = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((error = shown(scene, QStringLiteral("update-failed-error"))), kWait);
        QCOMPARE(textOf(error), failure);
        clickWhenStill(scene, shown(scene, QStringLiteral("update-close")));
        QTRY_COMPARE(openPopups(scene, QStringLiteral("update-dialog")), 0);
    }

    // The diagnostic export row reads in the UI's language, as its
    // neighbours do.
    void theExportRowReadsInTheUiLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("foreign");
        QTest::newRow("zh") << "zh" << "导出诊断日志" << "导出最近的播放与后台日志，便于排查问题。" << "Export diagnostic log";
        QTest::newRow("en") << "en" << "Export diagnostic log"
                            << "Export recent playback and background logs for troubleshooting." << "导出诊断日志";
    }
    void theExportRowReadsInTheUiLanguage() {
        QFETCH(QString, locale);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, foreign);
        AppLocalizations::setActiveLocaleName(locale);
        RouterScene scene;
        openAbout(scene);
        QQuickItem *row = shown(scene, QStringLiteral("about-export-diagnostic-log"));
        QVERIFY(row);
        QVERIFY(showsText(row, title));
        QVERIFY(showsText(row, subtitle));
        QVERIFY(!showsText(scene.window().contentItem(), foreign));
    }

    void supportPageShowsANoteInsteadOfACode_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("title");
        QTest::newRow("zh") << "zh" << "此版本未包含赞赏码图片。" << "支持作者";
        QTest::newRow("en") << "en" << "The appreciation code image is not included in this build." << "Support the author";
    }
    void supportPageShowsANoteInsteadOfACode() {
        QFETCH(QString, locale);
        QFETCH(QString, note);
        QFETCH(QString, title);
        AppLocalizations::setActiveLocaleName(locale);
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(900, 800));
        scene.router().go(QStringLiteral("/support"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("support-appreciation-code")), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("support-appreciation-code-note")), note);
        QVERIFY(!holdsClass(scene.window().contentItem(), "QrCode"));
        QVERIFY(showsText(scene.window().contentItem(), title));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/support_page_%1.png").arg(locale)));
    }
};

MORAVINE_TEST_MAIN(AboutPageTest)
#include "tst_about_page.moc"
