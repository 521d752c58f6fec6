// Every screen of the English UI speaks English: each page of the signed-in
// shell (and the login page) is opened against the demo routes of the fake
// server, and every shown text (labels, buttons, field hints, titles, tool
// tips, and the items of the page's menus, open or not) is scanned for Han
// characters and full-width punctuation. Texts that come from the library
// (titles, artists, albums the server sends, and their initials on the
// letter rail) are user data and are left out. Screenshots of each page are
// kept, in English and Chinese, dark and light, at 800 × 600 and 1920 × 1080.

#include "core/theme/theme.h"
#include "core/theme/theme_data.h"
#include "features/tracks/presentation/tracks_page_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/fake_demo_media_routes.h"
#include "support/fake_discovery_routes.h"
#include "support/fake_library_admin_routes.h"
#include "support/fake_playback_routes.h"
#include "support/fake_preference_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/shown_texts.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QQmlProperty>
#include <QRegularExpression>
#include <QSet>

using namespace moravine;
using namespace moravine::test;

namespace {

// The texts of the window that hold CJK characters once the library's own
// strings are taken out.
QStringList untranslatedTexts(RouterScene &scene, const QStringList &userData) {
    QStringList found;
    for (const ShownText &shown : shownTexts(scene.window())) {
        if (!hasCjk(shown.text)) continue;
        QString rest = shown.text;
        for (const QString &value : userData) rest.replace(value, QStringLiteral(" "));
        if (hasCjk(rest)) found << shown.where + QStringLiteral(": ") + shown.text;
    }
    found.removeDuplicates();
    return found;
}

struct Page {
    QString route;
    QString shownItem;  // an item the page shows once it is there
    QString section;    // the library section to pick on the tracks page
};

const QList<Page> &signedInPages() {
    static const QList<Page> pages{
        {QStringLiteral("/discover"), QStringLiteral("discover-page")},
        {QStringLiteral("/tracks"), QStringLiteral("tracks-page")},
        {QStringLiteral("/tracks"), QStringLiteral("tracks-page"), QStringLiteral("albums")},
        {QStringLiteral("/tracks"), QStringLiteral("tracks-page"), QStringLiteral("artists")},
        {QStringLiteral("/tracks"), QStringLiteral("tracks-page"), QStringLiteral("favorites")},
        {QStringLiteral("/tracks"), QStringLiteral("tracks-page"), QStringLiteral("local")},
        {QStringLiteral("/tracks"), QStringLiteral("tracks-page"), QStringLiteral("playlists")},
        {QStringLiteral("/tracks"), QStringLiteral("tracks-page"), QStringLiteral("downloaded")},
        {QStringLiteral("/collections"), QStringLiteral("collections-page")},
        {QStringLiteral("/report"), QStringLiteral("listening-report-page")},
        {QStringLiteral("/downloads"), QStringLiteral("offline-downloads-title")},
        {QStringLiteral("/folders"), QString()},
        {QStringLiteral("/plugins"), QString()},
        {QStringLiteral("/plugins/playlists/import"), QString()},
        {QStringLiteral("/player"), QString()},
        {QStringLiteral("/settings"), QString()},
        {QStringLiteral("/management"), QString()},
        {QStringLiteral("/about"), QString()},
    };
    return pages;
}

QString shotName(const QString &route) {
    QString name = route;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    if (name.startsWith(QLatin1Char('_'))) name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("root") : name;
}

}  // namespace

class EnglishScreensTest : public QObject {
    Q_OBJECT

    std::shared_ptr<PlayerController> _player;
    std::shared_ptr<DemoLibrary> _library;

    // A signed-in scene over the demo routes the pages read.
    bool prepare(RouterScene &scene) {
        _library = registerDemoLibraryRoutes(scene.server(), 120);
        registerDemoMediaRoutes(scene.server(), _library);
        registerDiscoveryDemoRoutes(scene.server(), _library);
        registerLibraryAdminDemoRoutes(scene.server(), _library);
        registerPreferenceDemoRoutes(scene.server());
        registerPlaybackDemoRoutes(scene.server());
        registerCollectionDemoRoutes(scene.server());
        _player = bindScriptedPlayer(scene);
        if (!scene.signIn(QString::fromLatin1(kDemoUsername), QString::fromLatin1(kDemoPassword))) return false;
        scene.setFoldersBrowseEnabled(true);
        return true;
    }

    void open(RouterScene &scene, const Page &page) {
        scene.router().go(page.route);
        if (!page.shownItem.isEmpty())
            QTRY_VERIFY2_WITH_TIMEOUT(scene.findVisible(page.shownItem), qPrintable(page.route), 20000);
        if (!page.section.isEmpty()) {
            auto *controller = qobject_cast<TracksPageController *>(
                QQmlProperty::read(scene.findVisible(page.shownItem), "controller").value<QObject *>());
            QVERIFY(controller);
            controller->selectSection(page.section);
        }
        // Loaders, requests and transitions settle.
        scene.settle(1500);
    }

private slots:
    void init() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _library.reset();
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }

    void loginPageIsEnglish() {
        RouterScene scene;
        QVERIFY(scene.show(1100, 800));
        scene.router().go(QStringLiteral("/auth/login"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("login-card")), 20000);
        scene.settle(800);
        const QStringList found = untranslatedTexts(scene, {});
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/english_login.png")));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // The scan sees the page: in Chinese the same page is full of Han.
    void loginPageScanSeesChinese() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        RouterScene scene;
        QVERIFY(scene.show(1100, 800));
        scene.router().go(QStringLiteral("/auth/login"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("login-card")), 20000);
        scene.settle(800);
        const QStringList found = untranslatedTexts(scene, {});
        QVERIFY2(found.size() >= 5, qPrintable(found.join(QLatin1Char('\n'))));
    }

    // The scan reaches what is behind a click: the entries of a closed popup
    // menu (the view style's "详细") and the tool tips of shown buttons
    // (checked on the albums of the Chinese tracks page, where both hold Han).
    void scanReachesMenusAndToolTips() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1280, 860));
        open(scene, Page{QStringLiteral("/tracks"), QStringLiteral("tracks-page"), QStringLiteral("albums")});
        const QString found = untranslatedTexts(scene, userDataOf(*_library)).join(QLatin1Char('\n'));
        QVERIFY2(found.contains(QStringLiteral(": 详细")), qPrintable(found));
        QVERIFY2(found.contains(QStringLiteral("QQuickToolTipAttached")), qPrintable(found));
    }

    void everySignedInPageIsEnglish_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < signedInPages().size(); ++i)
            QTest::newRow(qPrintable(signedInPages().at(i).route + QLatin1Char(' ') + signedInPages().at(i).section)) << i;
    }

    void everySignedInPageIsEnglish() {
        QFETCH(int, index);
        const Page &page = signedInPages().at(index);
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1280, 860));
        open(scene, page);
        const QStringList found = untranslatedTexts(scene, userDataOf(*_library));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/english_") + shotName(page.route + page.section) +
                                  ".png"));
        QVERIFY2(found.isEmpty(), qPrintable(page.route + QStringLiteral(":\n") + found.join(QLatin1Char('\n'))));
    }

    // Screenshots of the main pages in both languages and themes, at the
    // smallest and a large window, to look at.
    void screenshots_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("light");
        QTest::addColumn<QSize>("size");
        for (const QString &locale : {QStringLiteral("en"), QStringLiteral("zh")})
            for (bool light : {false, true})
                for (const QSize &size : {QSize(800, 600), QSize(1920, 1080)})
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3x%4")
                                                 .arg(locale, light ? QStringLiteral("light") : QStringLiteral("dark"))
                                                 .arg(size.width())
                                                 .arg(size.height())))
                        << locale << light << size;
    }

    void screenshots() {
        QFETCH(QString, locale);
        QFETCH(bool, light);
        QFETCH(QSize, size);
        AppLocalizations::setActiveLocaleName(locale);
        RouterScene scene;
        QVERIFY(prepare(scene));
        if (light) awaitTask(scene.container().read(playerPreferencesProvider)->setThemeMode(ThemeMode::light));
        QVERIFY(scene.show(size.width(), size.height()));
        // A track plays, so that the mini player, the player page and the
        // lyric line have something to show.
        awaitTask(_player->playNow(Track(DemoLibrary::trackId(3), QStringLiteral("Track"))));
        const QString suffix = QStringLiteral("_%1_%2_%3x%4.png")
                                   .arg(locale, light ? QStringLiteral("light") : QStringLiteral("dark"))
                                   .arg(size.width())
                                   .arg(size.height());
        for (const Page &page : {Page{QStringLiteral("/tracks"), QStringLiteral("tracks-page")},
                                 Page{QStringLiteral("/discover"), QStringLiteral("discover-page")},
                                 Page{QStringLiteral("/player"), QString()},
                                 Page{QStringLiteral("/downloads"), QStringLiteral("offline-downloads-title")}}) {
            open(scene, page);
            QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/screen_") + shotName(page.route) + suffix));
        }
    }
};

MORAVINE_TEST_MAIN(EnglishScreensTest)
#include "tst_english_screens.moc"
