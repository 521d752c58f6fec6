// Casting a chapter from the audiobook player page, in the signed-in shell
// against the fake server (its audiobook routes and AirPlay proxy), with the
// real audiobook player on libmpv (audio to null), rendered offscreen: the
// page's cast button opens the device sheet, and the receiver's buttons send
// the chapter that plays, and the book from that chapter on.
// DLNA discovery searches a closed loopback port (the test environment's).

#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/casting/application/cast_controller.h"
#include "features/player/application/player_controller.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "features/preferences/application/player_preferences_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/fake_audiobook_routes.h"
#include "support/fake_cast_routes.h"
#include "support/fake_stream_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QQmlProperty>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// Upper limit in milliseconds for each polled wait. The QTRY macros return as soon as their
// condition holds, so a large value costs time only when a test fails.
constexpr int kWait = 20000;
// Length of each chapter in the book data and of each streamed tone. BookScene feeds both from
// this one value, so the stated and the heard length agree.
constexpr qint64 kTrackMs = 20000;

// A popup by object name: found through the window's objects, or as the
// owner of an item on screen.
QObject *popupNamed(QQuickWindow &window, const QString &name) {
    // This finds a popup that still exists but is hidden, so a result alone does not mean the
    // popup is open; the Escape test reads "visible" as well.
    if (QObject *found = window.findChild<QObject *>(name)) return found;
    // Fallback: a depth-first walk over the visual tree, for popups that are not QObject
    // descendants of the window.
    QList<QQuickItem *> pending{window.contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        // A popup is not an item itself, so the walk never meets it directly. It is reached
        // through parent(), the QObject owner of one of its items, which can differ from
        // parentItem().
        if (QObject *owner = item->parent(); owner && owner->objectName() == name) return owner;
        pending << item->childItems();
    }
    return nullptr;
}

// The signed-in shell with a book of `chapters` chapters ("ab-test") on
// the fake server, its tones streamed to libmpv (audio to null), and the
// server's AirPlay proxy.
struct BookScene {
    // Must stay the first member: airPlay is initialised from scene.server(), and members are
    // built in declaration order and destroyed in reverse.
    RouterScene scene;
    std::shared_ptr<FakeAudiobookBackend> books = std::make_shared<FakeAudiobookBackend>();
    std::shared_ptr<FakeStreamBackend> streams = std::make_shared<FakeStreamBackend>();
    FakeAirPlayProxy airPlay{scene.server()};

    // Overrides, routes and the book are all in place before a test signs in or opens a window, so
    // the pages and the player meet them from their first read or request.
    explicit BookScene(int chapters) {
        // The null output of mpv needs no sound device but still keeps playback time, so a chapter
        // advances and ends as it would with sound.
        scene.container().overrideWithValue(
            playerEngineOptionsProvider,
            std::make_shared<MpvAudioPlayerBackend::Options>(MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));
        scene.container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));
        registerAudiobookRoutes(scene.server(), books);
        books->addBook(QStringLiteral("ab-test"), QStringLiteral("测试之书"), chapters, kTrackMs);
        streams->toneDurationMs = int(kTrackMs);
        streams->sampleRate = 8000;
        registerStreamRoutes(scene.server(), nullptr, streams);
    }
};

}  // namespace

class AudiobookCastTest : public QObject {
    Q_OBJECT

private slots:
    // The button labels compared below are the Chinese ones, so the locale is fixed before the
    // first scene is built.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    void theCastButtonSendsTheChapterThatPlays() {
        BookScene s(3);
        RouterScene &scene = s.scene;
        // Set before the page loads the book; the cast request is expected to carry it as
        // "artist".
        s.books->book(QStringLiteral("ab-test"))->book.insert(QStringLiteral("author"), QStringLiteral("作者甲"));
        // The id given here comes back in the tiles' object names ("airplay:kitchen") and as
        // "device_id" in the request.
        s.airPlay.addReceiver(QStringLiteral("kitchen"), QStringLiteral("Kitchen"));

        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        awaitTask(scene.container().read(playerPreferencesProvider)->setAudiobookModeEnabled(true));
        QVERIFY(scene.show(1400, 900));
        scene.router().go(QStringLiteral("/audiobooks/books/ab-test"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-book-chapter-3")), kWait);
        // The last of three chapters is picked so that "this chapter" differs from the start of
        // the book: track "ab-test-t3", queue index 2.
        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-book-chapter-3")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-player-desktop")), kWait);
        const auto player = scene.container().read(audiobookPlayerProvider);
        QTRY_VERIFY_WITH_TIMEOUT(player->state().isPlaying && !player->state().isLoading, kWait);
        // A chapter lasts 20 s, no longer than a single wait may take. Paused, it cannot run out
        // and change the player's state while the sheet is in use.
        awaitTask(player->pause());
        const QString chapterTrack = player->state().chapter()->trackId;
        QCOMPARE(chapterTrack, QStringLiteral("ab-test-t3"));

        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-player-title-cast")));
        QTRY_VERIFY_WITH_TIMEOUT(popupNamed(scene.window(), QStringLiteral("cast-device-sheet")), kWait);
        QQuickItem *single = nullptr;
        // The assignment sits inside the condition, so every poll looks the item up again and
        // `single` ends as the one that was found.
        QTRY_VERIFY_WITH_TIMEOUT((single = shown(scene, QStringLiteral("cast-tile-airplay:kitchen-single"))), kWait);
        QCOMPARE(textOf(single), QStringLiteral("投送本章"));
        QCOMPARE(textOf(scene, QStringLiteral("cast-tile-airplay:kitchen-queue")), QStringLiteral("投送整书"));

        clickWhenStill(scene, single);
        const QString playPath = QStringLiteral("/api/v1/airplay/play");
        QTRY_COMPARE_WITH_TIMEOUT(scene.server().requestCount(playPath), 1, kWait);
        QJsonObject body = scene.server().lastRequest(playPath).jsonObject();
        QCOMPARE(body.value("device_id").toString(), QStringLiteral("kitchen"));
        QCOMPARE(body.value("track_id").toString(), chapterTrack);
        QCOMPARE(body.value("title").toString(), QStringLiteral("第3章"));
        QCOMPARE(body.value("album").toString(), QStringLiteral("测试之书"));
        QCOMPARE(body.value("artist").toString(), QStringLiteral("作者甲"));

        // The whole book, from the chapter that plays.
        const auto cast = scene.container().read(castControllerProvider);
        // The first send has to be finished before the next click, so that the two casts do not
        // overlap.
        QTRY_VERIFY_WITH_TIMEOUT(!cast->state().isCasting, kWait);
        clickWhenStill(scene, shown(scene, QStringLiteral("cast-tile-airplay:kitchen-queue")));
        // The count runs over the whole test: one request from the single button, one from the
        // queue button.
        QTRY_COMPARE_WITH_TIMEOUT(scene.server().requestCount(playPath), 2, kWait);
        body = scene.server().lastRequest(playPath).jsonObject();
        QCOMPARE(body.value("track_id").toString(), chapterTrack);
        QVERIFY(cast->castQueueTracks().has_value());
        QCOMPARE(cast->castQueueTracks()->size(), 3);
        // The index counts from 0 and the queue keeps the chapters before the current one: of t1,
        // t2, t3 the cast starts at 2, while the first entry is still t1.
        QCOMPARE(cast->castQueueIndex(), 2);
        QCOMPARE(cast->castQueueTracks()->first().id, QStringLiteral("ab-test-t1"));
        cast->dispose();
    }

    // The keys come back to the page when the sheet closes: a first Escape
    // closes the sheet, a second goes back from the player page.
    void escapeGoesBackOnceTheSheetIsClosed() {
        BookScene s(2);
        RouterScene &scene = s.scene;

        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        awaitTask(scene.container().read(playerPreferencesProvider)->setAudiobookModeEnabled(true));
        QVERIFY(scene.show(1400, 900));
        scene.router().go(QStringLiteral("/audiobooks/books/ab-test"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-book-chapter-1")), kWait);
        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-book-chapter-1")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-player-desktop")), kWait);
        // Taken once the player page is on screen, as the reference for both Escape presses.
        const QString playerPath = scene.router().current().path;
        const auto player = scene.container().read(audiobookPlayerProvider);
        QTRY_VERIFY_WITH_TIMEOUT(player->state().isPlaying && !player->state().isLoading, kWait);
        awaitTask(player->pause());

        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-player-title-cast")));
        QTRY_VERIFY_WITH_TIMEOUT(popupNamed(scene.window(), QStringLiteral("cast-device-sheet")), kWait);
        // The sheet can be found by name before it has finished opening; the pause gives it time
        // to take the keyboard before Escape is sent.
        QTest::qWait(400);
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        // Closed means either destroyed or kept but invisible. The null test comes first, so
        // "visible" is read only from a sheet that exists.
        QTRY_VERIFY_WITH_TIMEOUT(!popupNamed(scene.window(), QStringLiteral("cast-device-sheet")) ||
                                     !QQmlProperty::read(popupNamed(scene.window(), QStringLiteral("cast-device-sheet")),
                                                         "visible")
                                          .toBool(),
                                 kWait);
        // A wrong step back could arrive late; comparing the path at once might pass before it
        // happened.
        QTest::qWait(400);
        QCOMPARE(scene.router().current().path, playerPath);
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        // Only leaving the player page is checked, not which page comes next.
        QTRY_VERIFY_WITH_TIMEOUT(scene.router().current().path != playerPath, kWait);
        scene.container().read(castControllerProvider)->dispose();
    }
};

MORAVINE_TEST_MAIN(AudiobookCastTest)
#include "tst_audiobook_cast.moc"
