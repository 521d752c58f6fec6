#pragma once
// What the test programs of the English screens share: a signed-in scene
// over the demo routes the pages read, opening a page and waiting for it
// to settle, the scan of the shown texts for CJK characters once the
// library's own strings are taken out, and the pages each program scans.
//
// The signed-in pages and the screenshots are split into groups, one test
// program each, so that each stays short in the sanitizer build:
//
//   void everySignedInPageIsEnglish_data() { addPageRows(2 - 1, 3); }
//   void everySignedInPageIsEnglish() { scanPage(); }
//   void screenshots_data() { addScreenshotRows(2 - 1, 4); }
//   void screenshots() { takeScreenshots(); }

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

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

namespace moravine::test {

class EnglishScreensTest : public QObject {
    Q_OBJECT

protected:
    // The texts of the window that hold CJK characters once the library's own
    // strings are taken out.
    static QStringList untranslatedTexts(RouterScene &scene, const QStringList &userData) {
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

    static const QList<Page> &signedInPages() {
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

    static QString shotName(const QString &route) {
        QString name = route;
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
        if (name.startsWith(QLatin1Char('_'))) name.remove(0, 1);
        return name.isEmpty() ? QStringLiteral("root") : name;
    }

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

    // The rows of group `group` of `groups` of the signed-in pages: every
    // page whose index in signedInPages() leaves that remainder.
    static void addPageRows(int group, int groups) {
        QTest::addColumn<int>("index");
        for (int i = 0; i < signedInPages().size(); ++i)
            if (i % groups == group)
                QTest::newRow(qPrintable(signedInPages().at(i).route + QLatin1Char(' ') + signedInPages().at(i).section))
                    << i;
    }

    // Opens the row's page in English and finds no CJK text on it.
    void scanPage() {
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

    // The rows of group `group` of `groups` of the screenshots (both
    // languages and themes, at the smallest and a large window): every row
    // whose index in that order leaves that remainder.
    static void addScreenshotRows(int group, int groups) {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("light");
        QTest::addColumn<QSize>("size");
        int index = 0;
        for (const QString &locale : {QStringLiteral("en"), QStringLiteral("zh")})
            for (bool light : {false, true})
                for (const QSize &size : {QSize(800, 600), QSize(1920, 1080)})
                    if (index++ % groups == group)
                        QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3x%4")
                                                     .arg(locale, light ? QStringLiteral("light") : QStringLiteral("dark"))
                                                     .arg(size.width())
                                                     .arg(size.height())))
                            << locale << light << size;
    }

    // Screenshots of the main pages in the row's language, theme and size.
    void takeScreenshots() {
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

private slots:
    void init() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _library.reset();
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }
};

}  // namespace moravine::test
