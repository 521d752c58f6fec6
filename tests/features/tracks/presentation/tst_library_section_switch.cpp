// Moving between the library page's sections that other features draw
// (albums, artists, local, playlists): each one shows its content (or its
// loading or empty state) at once, never an empty page.

#include "features/tracks/presentation/tracks_page_controller.h"
#include "l10n/app_localizations.h"
#include "support/demo_library.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QQmlProperty>

#include <algorithm>

using namespace moravine;
using namespace moravine::test;

namespace {

// The first effectively visible item of some size whose name starts with
// `prefix` ("|" separates alternatives).
QQuickItem *shownWithPrefix(QQuickItem *item, const QString &prefix) {
    if (!item || !RouterScene::effectivelyVisible(item)) return nullptr;
    const QStringList prefixes = prefix.split(QLatin1Char('|'));
    const bool named = std::any_of(prefixes.cbegin(), prefixes.cend(),
                                   [item](const QString &p) { return item->objectName().startsWith(p); });
    if (named && item->width() > 0 && item->height() > 0) return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = shownWithPrefix(child, prefix)) return found;
    return nullptr;
}

}  // namespace

class LibrarySectionSwitchTest : public QObject {
    Q_OBJECT
    std::shared_ptr<PlayerController> _player;
    std::shared_ptr<DemoLibrary> _library;

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _library.reset();
    }

    void albumsAndArtistsShowTheirCardsAfterEverySwitch() {
        RouterScene scene;
        _library = registerDemoLibraryRoutes(scene.server(), 80);
        _player = bindScriptedPlayer(scene);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1200, 800));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("tracks-page")), 20000);
        auto *controller = qobject_cast<TracksPageController *>(
            QQmlProperty::read(scene.findVisible(QStringLiteral("tracks-page")), "controller").value<QObject *>());
        QVERIFY(controller);

        const QList<std::pair<QString, QString>> steps = {
            {QStringLiteral("albums"), QStringLiteral("track-group-card-|track-group-grid-card-")},
            {QStringLiteral("artists"), QStringLiteral("track-group-card-|track-group-grid-card-")},
            {QStringLiteral("albums"), QStringLiteral("track-group-card-|track-group-grid-card-")},
            {QStringLiteral("all"), QStringLiteral("all-tracks-list")},
            {QStringLiteral("artists"), QStringLiteral("track-group-card-|track-group-grid-card-")},
        };
        for (const auto &[section, content] : steps) {
            controller->selectSection(section);
            const QString view = section == QLatin1String("albums")    ? QStringLiteral("album-library-view")
                                 : section == QLatin1String("artists") ? QStringLiteral("artist-library-view")
                                                                       : content;
            // The view fills the content area at once ...
            QTRY_VERIFY2_WITH_TIMEOUT(shownWithPrefix(scene.window().contentItem(), view),
                                      qPrintable(section + QStringLiteral(": no visible ") + view), 3000);
            // ... and its cards follow.
            QTRY_VERIFY2_WITH_TIMEOUT(shownWithPrefix(scene.window().contentItem(), content),
                                      qPrintable(section + QStringLiteral(": no ") + content), 10000);
            QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/section_switch_") + section + ".png"));
        }
    }
};

MORAVINE_TEST_MAIN(LibrarySectionSwitchTest)
#include "tst_library_section_switch.moc"
