// What frames the audiobook pages, in the signed-in shell against the fake
// server with the real audiobook player on libmpv (audio to null), rendered
// offscreen: the mini player on a book's page (none before any chapter is
// loaded; once a chapter chosen there plays and the user comes back from the
// full player, the audiobook bar's frame at the page's foot, never the music
// one, whose play button pauses the chapter, whose box with glass off is the
// surface colour and whose body opens the full player on a tap), and the
// plug-ins page's header count, which says what it counts: the metadata
// plug-ins switched on.

#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/player/application/player_controller.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "features/preferences/application/player_preferences_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/fake_audiobook_routes.h"
#include "support/fake_stream_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlProperty>
#include <QJsonObject>
#include <QScopeGuard>
#include <QtTest>

#include <cmath>

using namespace moravine;
using namespace moravine::test;

namespace {

constexpr int kWait = 20000;
constexpr qint64 kTrackMs = 20000;

}  // namespace

class AudiobookPageFramesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void theBookPageShowsTheBarWhileAChapterIsLoaded_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1400 x 900") << 1400 << 900;
        QTest::newRow("800 x 600") << 800 << 600;
    }
    void theBookPageShowsTheBarWhileAChapterIsLoaded() {
        QFETCH(int, width);
        QFETCH(int, height);
        RouterScene scene;
        scene.container().overrideWithValue(
            playerEngineOptionsProvider,
            std::make_shared<MpvAudioPlayerBackend::Options>(MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));
        scene.container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));
        auto books = registerAudiobookRoutes(scene.server(), std::make_shared<FakeAudiobookBackend>());
        books->addBook(QStringLiteral("ab-test"), QStringLiteral("A Test Book"), 3, kTrackMs);
        auto streams = std::make_shared<FakeStreamBackend>();
        streams->toneDurationMs = int(kTrackMs);
        streams->sampleRate = 8000;
        registerStreamRoutes(scene.server(), nullptr, streams);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        awaitTask(scene.container().read(playerPreferencesProvider)->setAudiobookModeEnabled(true));
        QVERIFY(scene.show(width, height));
        auto player = scene.container().read(audiobookPlayerProvider);
        const auto stop = qScopeGuard([&] { if (player) awaitTask(player->pause()); });

        scene.router().go(QStringLiteral("/tracks"));
        scene.router().push(QStringLiteral("/audiobooks/books/ab-test"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-book-chapter-2")), kWait);
        scene.settle(300);
        QVERIFY(!shown(scene, QStringLiteral("audiobook-player-bar-frame")));
        QVERIFY(!shown(scene, QStringLiteral("player-bar-shell")));

        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-book-chapter-2")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.router().location() == QStringLiteral("/audiobooks/player"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(player->state().isPlaying && !player->state().isLoading, kWait);
        QVERIFY(scene.router().pop());
        QTRY_VERIFY_WITH_TIMEOUT(scene.router().location().startsWith(QStringLiteral("/audiobooks/books/")), kWait);

        QQuickItem *frame = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((frame = shown(scene, QStringLiteral("audiobook-player-bar-frame"))), kWait);
        QVERIFY(!shown(scene, QStringLiteral("player-bar-shell")));
        scene.settle(300);
        // At the window's foot, inside it, below the page's content.
        const QRectF box = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
        QVERIFY2(box.bottom() <= height && box.bottom() > height - 40 && box.left() >= 0 && box.right() <= width,
                 qPrintable(QStringLiteral("the bar at %1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        QQuickItem *page = shown(scene, QStringLiteral("audiobook-book-page"));
        if (page) QVERIFY(page->mapRectToScene(QRectF(0, 0, page->width(), page->height())).bottom() <= box.top() + 1);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/audiobook_book_page_bar_%1.png").arg(width)));

        // The bar is the player's: its play button pauses the chapter.
        QQuickItem *play = shown(scene, QStringLiteral("audiobook-bar-play"));
        QVERIFY(play);
        clickWhenStill(scene, play);
        QTRY_VERIFY_WITH_TIMEOUT(!player->state().isPlaying, kWait);

        // Glass off: the box is the page's surface, nearly opaque, not a
        // raised container.
        QQuickItem *shell = shown(scene, QStringLiteral("audiobook-player-bar-shell"));
        QVERIFY(shell);
        QQmlExpression surface(qmlContext(shell), shell, QStringLiteral("Theme.surface"));
        const QColor expected = surface.evaluate().value<QColor>();
        const QColor color = QQmlProperty::read(shell, "color").value<QColor>();
        QVERIFY(expected.isValid());
        QCOMPARE(color.rgb(), expected.rgb());
        QVERIFY(std::abs(color.alphaF() - 0.97) < 0.01);

        // A tap on the bar's body, away from its buttons, opens the full player.
        QQuickItem *title = shown(scene, QStringLiteral("audiobook-player-bar-title"));
        QVERIFY(title);
        clickWhenStill(scene, title);
        QTRY_VERIFY_WITH_TIMEOUT(scene.router().location() == QStringLiteral("/audiobooks/player"), kWait);
    }

    // The header counts the metadata plug-ins switched on, and says so:
    // two configured, one on.
    void thePluginsHeaderSaysWhatItCounts() {
        RouterScene scene;
        scene.container().overrideWithValue(
            playerEngineOptionsProvider,
            std::make_shared<MpvAudioPlayerBackend::Options>(MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));
        scene.container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));
        auto books = registerAudiobookRoutes(scene.server());
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        auto preferences = scene.container().read(playerPreferencesProvider);
        awaitTask(preferences->setAudiobookModeEnabled(true));
        awaitTask(preferences->setPlayerMode(PlayerMode::audiobook));
        scene.setMusicDownloadSearchEnabled(true);
        QVERIFY(scene.show(1400, 900));
        scene.router().go(QStringLiteral("/plugins"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-plugin-1")), kWait);
        int enabled = 0;
        for (const QJsonValue &provider : std::as_const(books->providers))
            enabled += provider.toObject().value(QStringLiteral("enabled")).toBool() ? 1 : 0;
        QCOMPARE(books->providers.size(), 2);
        QVERIFY(!shown(scene, QStringLiteral("audiobook-plugin-2")));
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-plugins-count")),
                 QStringLiteral("%1 metadata plug-in enabled").arg(enabled));
    }

    // The first destination is the Bookshelf in audiobook mode, with an
    // icon of its own: not the music note of Tracks.
    void theBookshelfHasItsOwnIcon() {
        RouterScene scene;
        scene.container().overrideWithValue(
            playerEngineOptionsProvider,
            std::make_shared<MpvAudioPlayerBackend::Options>(MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));
        scene.container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));
        auto books = registerAudiobookRoutes(scene.server());
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        auto preferences = scene.container().read(playerPreferencesProvider);
        awaitTask(preferences->setAudiobookModeEnabled(true));
        QVERIFY(scene.show(1400, 900));
        scene.router().go(QStringLiteral("/tracks"));
        const auto drawn = [&]() -> QString {
            QQuickItem *entry = shown(scene, QStringLiteral("player-navigation-tracks"));
            if (!entry) return {};
            for (QQuickItem *child : entry->findChildren<QQuickItem *>())
                if (child->inherits("moravine::PathGlyph") && RouterScene::effectivelyVisible(child))
                    return QQmlProperty::read(child, "path").toString();
            return {};
        };
        QTRY_VERIFY_WITH_TIMEOUT(!drawn().isEmpty(), kWait);
        const QString note = drawn();
        awaitTask(preferences->setPlayerMode(PlayerMode::audiobook));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-shelf-page")), kWait);
        QTRY_VERIFY(!drawn().isEmpty() && drawn() != note);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/audiobook_bookshelf_icon.png")));
        awaitTask(preferences->setPlayerMode(PlayerMode::music));
        QTRY_COMPARE(drawn(), note);
        Q_UNUSED(books);
    }
};

MORAVINE_TEST_MAIN(AudiobookPageFramesTest)
#include "tst_audiobook_page_frames.moc"
