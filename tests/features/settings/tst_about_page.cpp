// The About and support pages in the signed-in shell, rendered offscreen and
// used with the mouse: every address row opens its address (the browser
// and the mail program are stand-ins that record what they were asked), the
// chat-group row opens the invitation link and shows the group dialog with
// the group number and a plain note in place of the code image, two quick
// presses on "check for updates" open one dialog, the support page shows a
// note instead of any code, and the texts follow the language.

#include "core/providers/provider_container.h"
#include "features/settings/presentation/about_page_model.h"
#include "features/updates/application/update_service_config.h"
#include "l10n/app_localizations.h"
#include "support/fake_update_service.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QDesktopServices>
#include <QQmlProperty>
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
