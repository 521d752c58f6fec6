// The audiobook mode's own screens under the offscreen platform, against the
// fake server: the player bar at a narrow and a wide window (screenshots),
// its line seeking at press inside the frame's rounded corners, hidden on
// the full player and telling a chapter that cannot open; the
// continue-listening page with its cards and bookmarks (screenshot); the
// plug-ins page's output rows; and the small rules they show: the duration
// text, the seek target of a tap on the bar's line and the chapter tracks a
// cast starts from.

#include "core/artwork/artwork_image_provider.h"
#include "l10n/app_localizations.h"
#include "core/providers/provider_container.h"
#include "core/routing/router_provider.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "features/audiobooks/presentation/audiobook_display.h"
#include "features/audiobooks/presentation/audiobook_page_models.h"
#include "features/auth/application/auth_controller.h"
#include "features/casting/application/local_output_coordinator.h"
#include "features/casting/application/xiaoai_state.h"
#include "features/preferences/application/player_preferences_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "support/await_task.h"
#include "support/fake_audiobook_routes.h"
#include "support/fake_remote_output_routes.h"
#include "support/scripted_audio_backend.h"
#include "support/scripted_audiobook_player.h"
#include "support/sign_in_world.h"
#include "support/test_env.h"

#include <QAccessible>
#include <QFile>
#include <cmath>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;

// Runs the audiobook screens and their page models against a fake server, with a scripted engine
// under the real controls. Before a case, init() builds a signed-in world and replaces the
// player's engine; cleanup() takes both down again. Cases that need a screen call show() with a
// piece of QML, look items up by object name with item(), send mouse events and then read the
// player's or router's state from the container. Other cases build a page model directly and have
// no window. Most results arrive through the event loop, so they are polled with the QTRY macros,
// while values that must already hold are checked at once.
class AudiobookPagesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SignInWorld> _world;
    // The data the fake server answers from, shared with the routes registered in init(). A case
    // may change it behind the app's back, as the bookmark cases do, but the app sees the change
    // after its next request. Two plug-in cases register a backend of their own instead and leave
    // this one alone.
    std::shared_ptr<test::FakeAudiobookBackend> _books;
    // Kept here as well as handed to the player, so a case can script it midway: an operation
    // named in `failing` fails, one named in `hanging` stays unfinished until release().
    std::shared_ptr<test::ScriptedAudioBackend> _engine;
    // Null until show() has run. item(), save() and the mouse events dereference it, so they may
    // come only after show().
    std::unique_ptr<QQuickView> _view;

    // Belongs to the world, so the reference is good from init() to the world's reset in
    // cleanup().
    ProviderContainer &container() { return _world->container(); }

    // The member hides the free function of the same name, so the `test::` in the call below is
    // needed: without it the name would find this method, which takes no arguments.
    void useScriptedAudiobookPlayer() {
        _engine = std::make_shared<test::ScriptedAudioBackend>();
        test::useScriptedAudiobookPlayer(*_world, _engine);
    }

    // Shows `body` (QML inside a page-coloured window of `width` × `height`).
    void show(const QString &body, int width, int height) {
        // A fixed name in the world's own directory: a second show() in one case overwrites the
        // first scene instead of adding to it.
        const QString file = _world->dir.filePath(QStringLiteral("scene.qml"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // `body` is filled in last on purpose. arg() replaces the lowest numbered marker left in
        // the whole text, so a percent marker inside a body inserted earlier would be taken for
        // the height's place. Quotes in the body are QML quotes and need no further escaping.
        out.write(QStringLiteral("import QtQuick\nimport Moravine\nRectangle { width: %1; height: %2; color: Theme.pageBackground\n%3\n}\n")
                      .arg(width)
                      .arg(height)
                      .arg(body)
                      .toUtf8());
        // Flushes the text to disk; the engine reads the file by its path a few lines below and
        // would otherwise find it empty or cut short.
        out.close();
        _view = std::make_unique<QQuickView>();
        // Must come before setSource(): the scene's `import Moravine` is looked up along the
        // import paths while the source is loaded, and the module lies in the resources under this
        // one.
        _view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The engine takes ownership of the provider, so it is not deleted here. It is registered
        // under the name the artwork URLs use, before an item can ask for a cover.
        _view->engine()->addImageProvider(QLatin1String(ArtworkImageProvider::providerName), new ArtworkImageProvider);
        // The window takes its size from the root Rectangle, so the width and height passed to
        // show() are also the range of the mouse coordinates.
        _view->setResizeMode(QQuickView::SizeViewToRootObject);
        // A local file is loaded synchronously, so the status can be checked on the next line
        // without waiting.
        _view->setSource(QUrl::fromLocalFile(file));
        QVERIFY2(_view->status() == QQuickView::Ready,
                 qPrintable(_view->errors().isEmpty() ? QString() : _view->errors().first().toString()));
        // Grabs and mouse events need a window that is on screen, so show() returns after it has
        // been exposed.
        _view->show();
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    }

    // By object name through the item tree (delegates have no QObject parent).
    static QQuickItem *find(QQuickItem *from, const QString &name) {
        // Depth first, the start item included, so with duplicate names the first in child order
        // wins. The start item must not be null.
        if (from->objectName() == name) return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *hit = find(child, name)) return hit;
        // Null is a normal answer: an item not yet created by a loader or a view is simply not
        // found. Callers that poll compare with null before they use it.
        return nullptr;
    }
    // Searches anew at each call, which lets a QTRY macro wait for an item to appear. It starts at
    // the scene's root object, so what a popup puts in the window's overlay lies outside it; those
    // cases call find() from the window's content item.
    QQuickItem *item(const char *name) { return find(_view->rootObject(), QString::fromLatin1(name)); }

    // Renders the scene at the moment of the call, so a case first waits for what the picture has
    // to show, such as the cover being ready.
    void save(const QString &name) {
        const QImage shot = _view->grabWindow();
        QVERIFY(shot.save(test::artifactsDir() + QLatin1Char('/') + name));
    }

private slots:
    // The texts these cases read are the Chinese ones.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    // The order matters. The server has to listen before its address is configured, the account
    // has to exist before the sign-in, and the scripted engine goes in before a case reads the
    // player from the container. Every case thus starts signed in as the plain user alice, with no
    // window.
    void init() {
        _world = std::make_unique<test::SignInWorld>();
        QVERIFY(_world->listening());
        _world->accounts->addUser({"u1", "alice", "secret"});
        _books = test::registerAudiobookRoutes(*_world->server);
        _world->configure(_world->serverUrl());
        useScriptedAudiobookPlayer();
        _world->signIn("alice", "secret");
    }
    // The view goes first, while the container its items are bound to still exists. The world
    // follows with the player in it, and the case's own hold on the engine is given up last.
    // `_books` is left to be replaced by the next init().
    void cleanup() {
        _view.reset();
        _world.reset();
        _engine.reset();
    }

    // Milliseconds are cut to whole seconds, not rounded: 59999 gives 59 s and so 0:59, not 1:00.
    // Hours appear from 3600000 on, and minutes are then padded to two digits: 36123 s is 10 h, 2
    // min and 3 s, hence 10:02:03. A negative length counts as zero.
    void durationText_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("below a minute") << qint64(59999) << "0:59";
        QTest::newRow("a minute") << qint64(61000) << "1:01";
        QTest::newRow("below an hour") << qint64(3599999) << "59:59";
        QTest::newRow("an hour") << qint64(3600000) << "1:00:00";
        QTest::newRow("ten hours") << qint64(36123000) << "10:02:03";
        QTest::newRow("negative") << qint64(-500) << "0:00";
    }
    void durationText() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(formatAudiobookDuration(ms), text);
    }

    // The target is duration times fraction in whole milliseconds, held within 0 and the duration.
    // A quarter of 10001 is 2500.25 and gives 2500; 1.4 of 60000 would be 84000 and stops at
    // 60000; -0.2 would be -12000 and stops at 0. A chapter of unknown length gives 0 wherever it
    // is tapped.
    void seekTargetOfATapOnTheLine_data() {
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<qint64>("target");
        QTest::newRow("a quarter, rounded") << qint64(10001) << 0.25 << qint64(2500);
        QTest::newRow("no length") << qint64(0) << 0.7 << qint64(0);
        QTest::newRow("beyond the end") << qint64(60000) << 1.4 << qint64(60000);
        QTest::newRow("before the start") << qint64(60000) << -0.2 << qint64(0);
    }
    void seekTargetOfATapOnTheLine() {
        QFETCH(qint64, duration);
        QFETCH(double, fraction);
        QFETCH(qint64, target);
        QCOMPARE(AudiobookBarModel::seekTarget(duration, fraction), target);
    }

    // A cast takes the whole book as its queue and starts at the chosen chapter. A chapter's
    // length comes from its start and end where these are set and otherwise from its track, in
    // whole seconds: 90500 ms becomes 90, with the half second dropped.
    void castOfTheCurrentChapter() {
        AudiobookDetail detail;
        detail.book.title = "五章";
        for (int i = 0; i < 5; ++i) {
            AudiobookChapter chapter;
            chapter.trackId = QStringLiteral("t%1").arg(i);
            chapter.title = QStringLiteral("第%1章").arg(i + 1);
            chapter.durationMs = 90500;
            detail.chapters.append(chapter);
        }
        detail.chapters[1].startMs = 60000;
        detail.chapters[1].endMs = 150000;
        const AudiobookCastQueue cast = audiobookCastQueue(detail, 2);
        QCOMPARE(cast.queue.size(), 5);
        QCOMPARE(cast.index, 2);
        QCOMPARE(cast.current->id, QString("t2"));
        QCOMPARE(cast.queue[0].durationSeconds, std::optional<int>(90));  // 0..0 on a 90.5 s track
        QCOMPARE(cast.queue[1].durationSeconds, std::optional<int>(90));  // 60 000 .. 150 000
        QCOMPARE(cast.queue[0].artist, std::optional<QString>("有声书"));
        QCOMPARE(cast.queue[0].album, std::optional<QString>("五章"));
        // Valid indexes of five chapters are 0 to 4, so 5 is just past the end. That, like a book
        // not loaded at all, gives a queue without a current track, which a caller has to check
        // before dereferencing it.
        QVERIFY(!audiobookCastQueue(detail, 5).current);
        QVERIFY(!audiobookCastQueue(std::nullopt, 0).current);
    }

    // The widths lie on the two sides of the point where the bar changes its layout; `wide` says
    // whether the seven secondary buttons are expected.
    void barWaitsForABookThenShowsItAtBothWidths_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("600") << 600 << false;
        QTest::newRow("1000") << 1000 << true;
    }
    void barWaitsForABookThenShowsItAtBothWidths() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        const auto player = container().read(audiobookPlayerProvider);
        show(QStringLiteral("AudiobookPlayerBar { objectName: \"bar\"; anchors.left: parent.left; anchors.right: parent.right; "
                            "anchors.bottom: parent.bottom }"),
             width, 120);
        // Checked before the restore below, while the player has no book: the bar shows its
        // waiting face in place of the content, and later the two swap.
        QVERIFY(item("audiobook-player-bar-restoring")->isVisible());
        QVERIFY(!item("audiobook-player-bar-content")->isVisible());
        // The last book comes back, paused.
        awaitTask(player->restoreLastProgress());
        // The player's state is settled once the task ends, so it is compared at once. The bar
        // follows through its bindings and is polled.
        QCOMPARE(player->state().bookId, QString("ab-long"));
        QTRY_VERIFY_WITH_TIMEOUT(item("audiobook-player-bar-content")->isVisible(), 20000);
        QVERIFY(!item("audiobook-player-bar-restoring")->isVisible());
        QCOMPARE(item("audiobook-player-bar-title")->property("text").toString(), QString("三章一卷"));
        QVERIFY(item("audiobook-bar-play")->isVisible());
        // The buttons are hidden in the narrow bar, not left out: item() has to find them at both
        // widths, or the isVisible() call would dereference null.
        for (const char *name : {"audiobook-bar-previous", "audiobook-bar-back30", "audiobook-bar-forward30",
                                 "audiobook-bar-next", "audiobook-bar-volume", "audiobook-bar-bookmark",
                                 "audiobook-bar-open-full"})
            QCOMPARE(item(name)->isVisible(), wide);
        // The cover comes through the artwork cache from the server.
        QTRY_VERIFY_WITH_TIMEOUT(item("audiobook-bar-cover")->property("ready").toBool(), 20000);
        // The width in the name keeps the two data rows from overwriting each other's picture.
        save(QStringLiteral("audiobook_player_bar_%1.png").arg(width));

        // The play button reaches the player.
        const QPointF centre = item("audiobook-bar-play")->mapToScene(QPointF(21, 21));
        // The window takes scene coordinates, so the point is given inside the button and mapped
        // out. The book was restored paused, so playing can be put down to this click.
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, centre.toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(player->state().isPlaying, 20000);
    }

    // A press on the line seeks within the chapter there, and does not open
    // the player; the line follows the frame's rounded corners instead of
    // running square past them.
    void barLineSeeksAtPressWithinTheRoundedFrame() {
        const auto player = container().read(audiobookPlayerProvider);
        auto router = container().read(routerProvider);
        // A known starting place, so that the check of the location further down shows the press
        // did not also count as a tap on the bar's body.
        router->go(QStringLiteral("/tracks"));
        show(QStringLiteral("AudiobookPlayerBar { anchors.left: parent.left; anchors.right: parent.right; "
                            "anchors.bottom: parent.bottom }"),
             1000, 120);
        awaitTask(player->restoreLastProgress());
        QTRY_VERIFY_WITH_TIMEOUT(item("audiobook-player-bar-content")->isVisible(), 20000);
        const qint64 length = player->state().chapterDurationMs();
        // With a length of 0 the expected position would be 0 too, and the comparison below would
        // pass without a seek.
        QVERIFY(length > 0);
        QQuickItem *line = item("audiobook-player-bar-line");
        const QPointF origin = line->mapToScene(QPointF(0, 0));

        const int quarter = int(line->width() * 0.75);
        QTest::mousePress(_view.get(), Qt::LeftButton, {}, QPoint(int(origin.x()) + quarter, int(origin.y()) + 1));
        // The fraction is taken from the whole pixel pressed. The tolerance is the time one pixel
        // covers plus 1 ms: for a chapter of 60000 ms on 1000 px, pixel 750 means 45000 ms, give
        // or take 61. The chapter is paused, so the position does not drift while it is polled.
        const double expected = double(length) * quarter / line->width();
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(double(player->state().position.count()) - expected) <= length / line->width() + 1,
                                 20000);
        // Released after the position has been checked: waiting for the seek with the button still
        // down is what proves that it happens at the press and not at the click.
        QTest::mouseRelease(_view.get(), Qt::LeftButton, {}, QPoint(int(origin.x()) + quarter, int(origin.y()) + 1));
        // Gives a tap that reached the bar's body time to change the route; compared at once, the
        // location could still be the old one.
        QTest::qWait(100);
        QCOMPARE(router->location(), QStringLiteral("/tracks"));

        // Near the chapter's end the fill reaches the right corner: the
        // line's middle is the accent, the frame's corners are not.
        const QPoint end(int(origin.x() + line->width()) - 1, int(origin.y()) + 1);
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, end);
        // The last pixel is one short of the full width: with the line starting at 0 and 1000 px
        // wide it is pixel 999, so a chapter of 100000 ms gives 99900, and a position from 99400
        // on is accepted.
        const double nearEnd = std::round(double(length) * (end.x() - origin.x()) / line->width());
        // (the player keeps a seek a little short of the chapter's end)
        QTRY_VERIFY_WITH_TIMEOUT(double(player->state().position.count()) >= nearEnd - 500, 20000);
        // The fill reaches into the right corner's curve (18 px on the top row).
        QQuickItem *fill = item("audiobook-player-bar-progress");
        // Polled, as the fill's width follows the position later than the player's state does. It
        // has to reach the corner first, or the check of the right corner would pass on a fill
        // that stops before it.
        QTRY_VERIFY(fill->width() >= line->width() - 12);
        // Read from the fill itself, so the pixel checks hold for whatever accent the theme has.
        const QColor accent = fill->childItems().first()->property("color").value<QColor>();
        QTest::qWait(50);
        const QImage shot = _view->grabWindow();
        // A loose match, less than 40 apart in each channel: 200 and 239 still match, 200 and 240
        // do not. Blending at the edges therefore does not decide the result.
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
                   std::abs(a.blue() - b.blue()) < 40;
        };
        // The second pixel row of the line, where the frame's curve cuts deepest into the corners.
        // Scene points serve as image pixels here, which holds at a device pixel ratio of 1.
        const int top = int(origin.y()) + 1;
        QVERIFY(near(shot.pixelColor(int(origin.x() + line->width() / 2), top), accent));
        QVERIFY2(!near(shot.pixelColor(int(origin.x()) + 2, top), accent), "the line runs past the left corner");
        // Measured from the end of the fill and not of the line, so the pixel is one the fill
        // would colour if it were not cut to the corner.
        QVERIFY2(!near(shot.pixelColor(int(origin.x() + fill->width()) - 2, top), accent),
                 "the line runs past the right corner");
        save(QStringLiteral("audiobook_player_bar_full_line.png"));
    }

    // The glass switch changes the bar's frame only: with glass on the
    // content sits in a capsule rounded at both ends, with it off on the
    // outlined, shadowed box with the bar's radius; the same content keeps
    // its place and its buttons. The play button shows pause while the
    // chapter plays and play otherwise, also when something else pauses
    // it; a tap on the bar's body opens the full player.
    void barFrameFollowsTheGlassAndThePlayButtonThePlayer() {
        // This case and the one for hiding the bar end on the full player's route, and both switch
        // the audiobook mode on before they read the router.
        container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));
        awaitTask(container().read(playerPreferencesProvider)->setAudiobookModeEnabled(true));
        const auto player = container().read(audiobookPlayerProvider);
        auto router = container().read(routerProvider);
        router->go(QStringLiteral("/tracks"));
        // The glass scope is bound to a property of the host item, so the test can flip the switch
        // in the running scene. Loading a second scene would make new items and could not show
        // that the content stays the same.
        show(QStringLiteral("Item { objectName: \"glassHost\"; anchors.fill: parent; property bool glassOn: false; "
                            "LiquidGlassScope.enabled: glassOn; "
                            "AudiobookPlayerBar { anchors.left: parent.left; anchors.right: parent.right; "
                            "anchors.bottom: parent.bottom } }"),
             1000, 120);
        awaitTask(player->restoreLastProgress());
        QTRY_VERIFY_WITH_TIMEOUT(item("audiobook-player-bar-content")->isVisible(), 20000);
        QQuickItem *frame = item("audiobook-player-bar-frame");
        QQuickItem *content = item("audiobook-player-bar-content");
        QQuickItem *play = item("audiobook-bar-play");
        QQuickItem *shell = item("audiobook-player-bar-shell");
        QVERIFY(frame && content && play && shell);
        // Reads the icon from the button's first direct child with a non-empty `name` property.
        // Children without that property are passed over, and an empty string comes back if none
        // fits, which matches neither icon.
        const auto icon = [&]() -> QString {
            for (QQuickItem *child : play->childItems())
                if (child->metaObject()->indexOfProperty("name") >= 0 && child->property("name").toString() != QString())
                    return child->property("name").toString();
            return {};
        };
        const auto click = [&](QQuickItem *target, QPointF at) {
            QTest::mouseClick(_view.get(), Qt::LeftButton, {}, target->mapToScene(at).toPoint());
        };

        // Glass off: the box with the bar's radius, a border and a shadow.
        QVERIFY(shell->isVisible());
        // With the glass off from the start the capsule does not exist at all. After it has been
        // on, the check further down accepts it either gone or hidden.
        QVERIFY(!item("audiobook-player-bar-glass"));
        QCOMPARE(shell->property("radius").toReal(), 25.0);
        QCOMPARE(shell->property("borderWidth").toReal(), 1.0);
        QVERIFY(shell->property("shadowBlur").toReal() > 0);
        // The places of the content and the button in the scene, kept as the reference for the
        // comparisons after the switch has been turned on and off.
        const QRectF contentBox = content->mapRectToScene(content->boundingRect());
        const QRectF playBox = play->mapRectToScene(play->boundingRect());
        QCOMPARE(icon(), QStringLiteral("play"));

        // Glass on: the capsule, as high as the frame and so round at both
        // ends; the same content where it was.
        QQmlProperty::write(item("glassHost"), "glassOn", true);
        QQuickItem *glass = nullptr;
        // The capsule is created by the switch, so the lookup is repeated until it succeeds, and
        // the pointer is tested before isVisible() is called on it.
        QTRY_VERIFY((glass = item("audiobook-player-bar-glass")) && glass->isVisible());
        QVERIFY(!shell->isVisible());
        // Half the height as radius makes each end a semicircle: a frame 80 px high needs 40.
        QCOMPARE(glass->property("cornerRadius").toReal(), frame->height() / 2);
        QCOMPARE(glass->height(), frame->height());
        // Compares the pointers, not the looks: the content and the button have to be the same
        // objects, moved neither in the scene nor into a new copy. That is also why `play` and
        // `content` can be used further on.
        QCOMPARE(item("audiobook-player-bar-content"), content);
        QCOMPARE(item("audiobook-bar-play"), play);
        QCOMPARE(content->mapRectToScene(content->boundingRect()), contentBox);
        QCOMPARE(play->mapRectToScene(play->boundingRect()), playBox);
        save(QStringLiteral("audiobook_player_bar_glass.png"));

        // The play button still plays, and its icon follows the player.
        click(play, QPointF(21, 21));
        QTRY_VERIFY_WITH_TIMEOUT(player->state().isPlaying, 20000);
        QTRY_COMPARE(icon(), QStringLiteral("pause"));
        awaitTask(player->pause());  // as the sleep timer does
        QTRY_VERIFY(!player->state().isPlaying);
        QTRY_COMPARE(icon(), QStringLiteral("play"));

        // Glass off again: the box is back, the content unmoved.
        QQmlProperty::write(item("glassHost"), "glassOn", false);
        QTRY_VERIFY(shell->isVisible());
        QTRY_VERIFY(!item("audiobook-player-bar-glass") || !item("audiobook-player-bar-glass")->isVisible());
        QCOMPARE(content->mapRectToScene(content->boundingRect()), contentBox);
        // The play button was clicked above, and that click must not have reached the bar's body,
        // which would have opened the full player.
        QCOMPARE(router->location(), QStringLiteral("/tracks"));

        // The bar's body, beside its buttons, opens the full player.
        QQuickItem *title = item("audiobook-player-bar-title");
        QVERIFY(title);
        // Near the title's left edge at half its height, a point that lies on the text's item and
        // clear of the buttons.
        click(title, QPointF(4, title->height() / 2));
        QTRY_COMPARE(router->location(), QStringLiteral("/audiobooks/player"));
    }

    // The bar leaves the full player's route to the page, and comes back.
    void barHidesOnTheFullPlayerRoute() {
        container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));
        awaitTask(container().read(playerPreferencesProvider)->setAudiobookModeEnabled(true));
        const auto player = container().read(audiobookPlayerProvider);
        auto router = container().read(routerProvider);
        router->go(QStringLiteral("/tracks"));
        show(QStringLiteral("AudiobookPlayerBar { objectName: \"bar\"; anchors.left: parent.left; anchors.right: parent.right; "
                            "anchors.bottom: parent.bottom }"),
             1000, 120);
        awaitTask(player->restoreLastProgress());
        QTRY_VERIFY_WITH_TIMEOUT(item("audiobook-player-bar-content")->isVisible(), 20000);
        QQuickItem *openFull = item("audiobook-bar-open-full");
        QTest::mouseClick(_view.get(), Qt::LeftButton, {},
                          openFull->mapToScene(QPointF(openFull->width() / 2, openFull->height() / 2)).toPoint());
        QTRY_COMPARE(router->location(), QStringLiteral("/audiobooks/player"));
        // The route changes first and the bar reacts to it, so its visibility is polled.
        QTRY_VERIFY(!item("bar")->isVisible());
        // Hiding alone would leave a gap: the implicit height has to be 0 too, so that a layout
        // gives the bar no room on the full player's page.
        QCOMPARE(item("bar")->implicitHeight(), 0.0);
        QVERIFY(router->pop());
        QTRY_VERIFY(item("bar")->isVisible());
        QVERIFY(item("bar")->implicitHeight() > 0);
    }

    // A chapter that cannot be opened is told on the bar, wherever the
    // user is.
    void barTellsAChapterThatCannotOpen() {
        const auto player = container().read(audiobookPlayerProvider);
        show(QStringLiteral("AudiobookPlayerBar { anchors.left: parent.left; anchors.right: parent.right; "
                            "anchors.bottom: parent.bottom }"),
             1000, 120);
        awaitTask(player->restoreLastProgress());
        QTRY_VERIFY_WITH_TIMEOUT(item("audiobook-player-bar-content")->isVisible(), 20000);
        // Set after the restore, so the failure meets the opening that the click below starts and
        // not the return of the book.
        _engine->failing << QStringLiteral("open");
        QQuickItem *play = item("audiobook-bar-play");
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, play->mapToScene(QPointF(21, 21)).toPoint());
        QQuickItem *message = nullptr;
        // Looked up from the window's content item, since the message need not lie under the
        // scene's root object.
        QTRY_VERIFY_WITH_TIMEOUT((message = find(_view->contentItem(), "audiobook-player-bar-message")) != nullptr &&
                                     message->isVisible(),
                                 20000);
        QVERIFY2(message->property("text").toString().startsWith(QStringLiteral("无法播放当前章节：")),
                 qPrintable(message->property("text").toString()));
        // The engine's own message stays in the log.
        QVERIFY2(!message->property("text").toString().contains(QStringLiteral("failed")),
                 qPrintable(message->property("text").toString()));
        QVERIFY(!player->state().isPlaying);
    }

    // In audiobook mode the round mini player beside the glass navigation
    // shows the book: its cover, the chapter's name, and a button that
    // plays the book.
    void glassDiscPlaysTheBookInAudiobookMode() {
        auto &preferences = *container().read(playerPreferencesProvider);
        // The stored record is awaited before the two settings are changed, so they are made on
        // loaded preferences.
        awaitTask(preferences.loadedRecord());
        awaitTask(preferences.setAudiobookModeEnabled(true));
        awaitTask(preferences.setPlayerMode(PlayerMode::audiobook));
        // The mode in force is a value of its own, apart from the preference just set, and the
        // disc is shown after it has followed.
        QTRY_VERIFY_WITH_TIMEOUT(*container().read(effectivePlayerModeProvider) == PlayerMode::audiobook, 20000);
        const auto player = container().read(audiobookPlayerProvider);
        show(QStringLiteral("GlassMiniPlayerDisc { objectName: \"disc\"; x: 20; y: 20 }"), 200, 100);
        awaitTask(player->restoreLastProgress());
        QTRY_VERIFY_WITH_TIMEOUT(item("glass-mini-player-disc") && item("glass-mini-player-disc")->isVisible(), 20000);
        QVERIFY(item("glass-mini-player-book-cover")->isVisible());
        QVERIFY(!item("glass-mini-player-artwork")->isVisible());
        QTRY_VERIFY(item("disc")->property("title").toString() != QString());
        // What a screen reader is told: the title, then the action the button offers. The book is
        // paused, so that action is to play.
        QCOMPARE(QAccessible::queryAccessibleInterface(item("disc"))->text(QAccessible::Name),
                 item("disc")->property("title").toString() + QStringLiteral(", 播放"));
        save(QStringLiteral("audiobook_glass_disc.png"));
        QQuickItem *toggle = item("glass-mini-player-toggle-btn");
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, toggle->mapToScene(QPointF(13, 13)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(player->state().isPlaying, 20000);
    }

    // While the chapter opens, the disc's button shows a spinner in place
    // of its glyph; once the chapter is open the glyph is back.
    void glassDiscSpinsWhileTheChapterOpens() {
        auto &preferences = *container().read(playerPreferencesProvider);
        awaitTask(preferences.loadedRecord());
        awaitTask(preferences.setAudiobookModeEnabled(true));
        awaitTask(preferences.setPlayerMode(PlayerMode::audiobook));
        QTRY_VERIFY_WITH_TIMEOUT(*container().read(effectivePlayerModeProvider) == PlayerMode::audiobook, 20000);
        const auto player = container().read(audiobookPlayerProvider);
        show(QStringLiteral("GlassMiniPlayerDisc { objectName: \"disc\"; x: 20; y: 20 }"), 200, 100);
        awaitTask(player->restoreLastProgress());
        QTRY_VERIFY_WITH_TIMEOUT(item("glass-mini-player-disc") && item("glass-mini-player-disc")->isVisible(), 20000);
        // The restored book is there but nothing is being opened yet, which gives the spinner a
        // hidden state to start from.
        QVERIFY(!item("glass-mini-player-spinner")->isVisible());
        // The button plays: the chapter opens, held open here.
        _engine->hanging << QStringLiteral("open");
        QQuickItem *toggle = item("glass-mini-player-toggle-btn");
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, toggle->mapToScene(QPointF(13, 13)).toPoint());
        // The held opening keeps the player loading for as long as the test needs, so the spinner
        // and the picture do not depend on timing.
        QTRY_VERIFY_WITH_TIMEOUT(player->state().isLoading, 20000);
        QTRY_VERIFY(item("glass-mini-player-spinner")->isVisible());
        save(QStringLiteral("audiobook_glass_disc_opening.png"));
        // Lets the held opening finish; without it the player would stay loading and the polls
        // below would run out.
        _engine->release();
        QTRY_VERIFY_WITH_TIMEOUT(!player->state().isLoading, 20000);
        QTRY_VERIFY(!item("glass-mini-player-spinner")->isVisible());
    }

    // The books and the bookmarks come from separate requests, so each first card is waited for by
    // itself. Once both are there, the notices for an empty or unsupported list must be hidden,
    // and this is checked at once.
    void continuePageShowsTheBooksAndBookmarks() {
        show(QStringLiteral("AudiobookContinuePageV2 { anchors.fill: parent }"), 1000, 640);
        QQuickItem *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = item("audiobook-continue-card-0")) != nullptr, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(item("audiobook-bookmark-card-0") != nullptr, 20000);
        QVERIFY(!item("audiobook-continue-empty")->isVisible());
        QVERIFY(!item("audiobook-bookmarks-unsupported")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(item("audiobook-continue-cover-0")->property("ready").toBool(), 20000);
        save(QStringLiteral("audiobook_continue_page.png"));

        // A tap opens the book at its place on the full player route.
        const auto player = container().read(audiobookPlayerProvider);
        // The point is in the card's own coordinates. This case does not restore the last book,
        // and a restore would leave it paused, so a playing book shows that the tap both opened
        // and started it.
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, card->mapToScene(QPointF(200, 50)).toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(player->state().bookId, QString("ab-long"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(player->state().isPlaying, 20000);
    }

    // The subtitle goes by whether a plug-in is enabled, the right to scrape by that and the role
    // together: the plain user in the last row reads the same subtitle as the administrator in the
    // first but may not scrape.
    void pluginsPageFollowsTheRole_data() {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("anyEnabled");
        QTest::addColumn<bool>("scrape");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("admin, a plug-in enabled") << true << true << true << "搜索多个候选并批量应用元数据";
        QTest::newRow("admin, none enabled") << true << false << false << "暂无可用刮削插件";
        QTest::newRow("user, a plug-in enabled") << false << true << false << "搜索多个候选并批量应用元数据";
    }
    void pluginsPageFollowsTheRole() {
        QFETCH(bool, admin);
        QFETCH(bool, anyEnabled);
        QFETCH(bool, scrape);
        QFETCH(QString, subtitle);
        // The catalogue holds two plug-ins with one of them enabled, which is where the counts 2
        // and 1 below come from.
        auto backend = test::FakeAudiobookBackend::catalogue();
        if (!anyEnabled) backend->providers = QJsonArray{};
        // The plain user gets the list from a server that asks nothing.
        if (admin) backend->auth = _world->accounts;
        // Registered over the routes from init(), so the page's requests are answered from this
        // backend and not from `_books`.
        test::registerAudiobookRoutes(*_world->server, backend);
        // The world is signed in as alice, so she is logged out first. The switch comes before the
        // model is created, as the model reads the role and loads its list under the account
        // signed in.
        if (admin) {
            _world->accounts->addUser({"u9", "root", "secret", "admin"});
            awaitTask(_world->auth()->logout());
            _world->signIn("root", "secret");
        }
        AudiobookPluginsPageModel model;
        QTRY_COMPARE_WITH_TIMEOUT(model.status(), QString("data"), 20000);
        QCOMPARE(model.isAdmin(), admin);
        QCOMPARE(model.enabledCount(), anyEnabled ? 1 : 0);
        QCOMPARE(model.scrapeEnabled(), scrape);
        QCOMPARE(model.scrapeSubtitle(), subtitle);
        QCOMPARE(model.plugins().size(), anyEnabled ? 2 : 0);
        QCOMPARE(model.airPlaySubtitle(), QString("未发现设备 · 点击管理"));
    }

    // The output rows read the casting feature's holders: the XiaoAI row
    // follows the bridge's settings, the sound output its status.
    void pluginsPageReadsTheOutputs_data() {
        // Going through the server needs no address of its own and counts as configured with an
        // empty one. A direct connection counts as configured once it has an address.
        QTest::addColumn<bool>("serverProxy");
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("xiaoAi");
        QTest::newRow("through the server") << true << "" << "桥接服务已配置";
        QTest::newRow("direct, no address") << false << "" << "点击配置小爱音箱桥接";
        QTest::newRow("direct, an address") << false << "http://127.0.0.1:9" << "桥接服务已配置";
    }
    void pluginsPageReadsTheOutputs() {
        QFETCH(bool, serverProxy);
        QFETCH(QString, baseUrl);
        QFETCH(QString, xiaoAi);
        auto config = container().read(xiaoAiConfigProvider);
        // The settings are copied and saved back whole, so the copy is taken after they have
        // loaded; an earlier one would carry defaults into the fields this case does not set.
        QTRY_VERIFY_WITH_TIMEOUT(config->isLoaded(), 20000);
        XiaoAiConfig settings = config->state();
        settings.useServerProxy = serverProxy;
        settings.baseUrl = baseUrl;
        awaitTask(config->saveConfig(settings));
        AudiobookPluginsPageModel model;
        QSignalSpy outputs(&model, &AudiobookPluginsPageModel::outputsChanged);
        QTRY_COMPARE_WITH_TIMEOUT(model.xiaoAiSubtitle(), xiaoAi, 20000);
        // A later change of the settings reaches the page.
        settings.useServerProxy = !serverProxy;
        // With the address cleared, the switch alone decides the text. In the row with an address
        // it is the same before and after, configured first by the address and then by the server,
        // so there it is the signal that shows the change arrived.
        settings.baseUrl.clear();
        awaitTask(config->saveConfig(settings));
        QTRY_VERIFY_WITH_TIMEOUT(!outputs.isEmpty(), 20000);
        QCOMPARE(model.xiaoAiSubtitle(), QString(settings.useServerProxy ? "桥接服务已配置" : "点击配置小爱音箱桥接"));
        QCOMPARE(model.localOutputSubtitle(), QString("服务未启动或未安装"));  // no status read
    }

    // The sound output row follows the output's status as the server's
    // sidecar reports it.
    void pluginsPageReadsTheSoundOutput_data() {
        // The service being online is asked first, then the playback. A playing output without a
        // title gets a general text in place of an empty name, and an idle one is told as ready.
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("playing a title")
            << QByteArray(R"({"service_online":true,"playback":{"state":"playing","title":"Evening"}})")
            << "正在播放 · Evening";
        QTest::newRow("playing, no title") << QByteArray(R"({"service_online":true,"playback":{"state":"playing"}})")
                                           << "音频直出";
        QTest::newRow("ready") << QByteArray(R"({"service_online":true,"playback":{"state":"idle"}})")
                               << "就绪 · 3.5mm / ALSA 直出";
        QTest::newRow("not running") << QByteArray(R"({"service_online":false})") << "服务未启动或未安装";
    }
    void pluginsPageReadsTheSoundOutput() {
        QFETCH(QByteArray, status);
        QFETCH(QString, subtitle);
        test::FakeLocalOutput output(*_world->server);
        output.state().status = QJsonDocument::fromJson(status).object();
        AudiobookPluginsPageModel model;
        // A status not read yet is told like a service that is not running, so the row for that
        // state has the same text before and after the refresh.
        QCOMPARE(model.localOutputSubtitle(), QString("服务未启动或未安装"));  // nothing read yet
        // The refresh goes to the shared holder and not to the model, so the text changes only if
        // the model listens to that holder.
        awaitTask(container().read(localOutputStatusProvider)->refresh());
        QTRY_COMPARE_WITH_TIMEOUT(model.localOutputSubtitle(), subtitle, 20000);
    }

    // Both rows test the same plug-in; the role of the signed-in account alone makes the
    // difference.
    void aRefusedConnectionTestIsToldInTheUsersWords_data() {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("message");
        QTest::newRow("admin") << true << "插件连接正常";
        QTest::newRow("refused") << false << "测试失败：你没有权限执行此操作，请联系服务器管理员。";
    }
    // A refusal is told in the user's words, not in the server's English.
    void aRefusedConnectionTestIsToldInTheUsersWords() {
        QFETCH(bool, admin);
        QFETCH(QString, message);
        auto backend = test::FakeAudiobookBackend::catalogue();
        // Set in both rows, unlike in pluginsPageFollowsTheRole(): here the plain user's request
        // has to be refused by the server for the message to be tested.
        backend->auth = _world->accounts;
        test::registerAudiobookRoutes(*_world->server, backend);
        if (admin) {
            _world->accounts->addUser({"u9", "root", "secret", "admin"});
            awaitTask(_world->auth()->logout());
            _world->signIn("root", "secret");
        }
        AudiobookPluginsPageModel model;
        QSignalSpy messages(&model, &AudiobookPluginsPageModel::messageRequested);
        model.testProvider("meta-books");
        // The answer comes back through the signal. The spy is made before the request, so a quick
        // reply is not missed.
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 20000);
        QCOMPARE(messages.first().first().toString(), message);
    }

    // Covers both ends of a deletion: one the server carries out, after which the list is loaded
    // again, and one for a bookmark it no longer has. Both are told through the same signal, so
    // the spy's count goes from 1 to 2.
    void deletingABookmarkAsksTheServerAndReloadsTheList() {
        AudiobookContinuePageModel model;
        QTRY_COMPARE_WITH_TIMEOUT(model.bookmarksStatus(), QString("data"), 20000);
        QCOMPARE(model.bookmarks().size(), 1);
        QSignalSpy messages(&model, &AudiobookContinuePageModel::messageRequested);
        model.deleteBookmark("ab-long", "bm-0");
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 20000);
        QCOMPARE(messages.first().first().toString(), QString("书签已删除"));
        // The message alone would not prove that the server was asked, so the requests to this
        // bookmark's path are counted.
        QCOMPARE(_world->server->requestCount("/api/v1/me/books/ab-long/bookmarks/bm-0"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(model.bookmarks().size(), 0, 20000);

        // A bookmark the server no longer knows: what that means is shown,
        // not the server's reply.
        _books->bookmarks.insert("ab-long", {QJsonObject{{"id", "bm-gone"}, {"track_id", "abt-long"}, {"position_ms", 1}}});
        // The bookmark was put into the server's data directly, so the model has to load the list
        // once more before it knows of it.
        model.refreshBookmarks();
        QTRY_COMPARE_WITH_TIMEOUT(model.bookmarks().size(), 1, 20000);
        // Taken away on the server while the model still lists it, as another device would do; the
        // deletion below is then answered with not found.
        _books->bookmarks.remove("ab-long");
        model.deleteBookmark("ab-long", "bm-gone");
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 2, 20000);
        QCOMPARE(messages.last().first().toString(), QString("删除书签失败：服务器上已找不到该内容。"));
    }

    // Long press, a reload while the sheet is open (another device added a
    // bookmark before it), then delete: the bookmark pressed goes.
    void deletingABookmarkDeletesTheOnePressed() {
        show(QStringLiteral("AudiobookContinuePageV2 { anchors.fill: parent }"), 1000, 640);
        QQuickItem *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = item("audiobook-bookmark-card-0")) != nullptr, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(card->isVisible() && card->width() > 0, 20000);
        const QPoint at = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
        QTest::mousePress(_view.get(), Qt::LeftButton, {}, at);
        // Longer than Qt's usual press-and-hold time of 800 ms, so the press counts as a long one
        // and opens the sheet instead of the bookmark.
        QTest::qWait(1100);
        QTest::mouseRelease(_view.get(), Qt::LeftButton, {}, at);
        QQuickItem *remove = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((remove = find(_view->contentItem(), "audiobook-bookmark-delete")) != nullptr &&
                                     remove->isVisible(),
                                 20000);

        auto &marks = _books->bookmarks["ab-long"];
        // Put in front, the new bookmark takes index 0 and the pressed one moves to 1. A sheet
        // that remembered the index would now delete bm-new, while one that remembered the
        // bookmark still deletes bm-0.
        marks.prepend(QJsonObject{{"id", "bm-new"}, {"track_id", "abt-long"}, {"position_ms", 1000},
                                  {"chapter_title", QStringLiteral("第一章")}, {"chapter_position_ms", 1000}});
        container().invalidate(audiobookUserBookmarksProvider);
        // A second card proves that the reload has reached the page. Without this wait the
        // deletion could run on the old order and the case would show nothing.
        QTRY_VERIFY_WITH_TIMEOUT(item("audiobook-bookmark-card-1") != nullptr, 20000);

        // The button found before the reload is used again, so the sheet has to stay open through
        // it. The width is awaited because an item not laid out yet has no middle to click.
        QTRY_VERIFY_WITH_TIMEOUT(remove->width() > 0, 20000);
        QTest::mouseClick(_view.get(), Qt::LeftButton, {},
                          remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2)).toPoint());
        QQuickItem *confirm = nullptr;
        // Deleting takes a second step: the button in the sheet opens a dialog, and the request is
        // sent after this one is clicked.
        QTRY_VERIFY_WITH_TIMEOUT((confirm = find(_view->contentItem(), "audiobook-bookmark-confirm-delete")) != nullptr &&
                                     confirm->isVisible() && confirm->width() > 0,
                                 20000);
        QTest::qWait(300);  // the dialog's opening transition
        QTest::mouseClick(_view.get(), Qt::LeftButton, {},
                          confirm->mapToScene(QPointF(confirm->width() / 2, confirm->height() / 2)).toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(_world->server->requestCount("/api/v1/me/books/ab-long/bookmarks/bm-0"), 1, 20000);
        // Checked after the expected request has arrived, so a deletion of the wrong bookmark
        // would have been counted by then.
        QCOMPARE(_world->server->requestCount("/api/v1/me/books/ab-long/bookmarks/bm-new"), 0);
        QCOMPARE(_books->bookmarks.value("ab-long").size(), 1);
        QCOMPARE(_books->bookmarks.value("ab-long").first().value("id").toString(), QString("bm-new"));
    }

    // Follows the report through three answers: the catalogue's full one, one with nothing heard
    // and one with a single day in the heatmap. The labels and the sections are compared in order,
    // as the page shows them in that order.
    void reportPageShowsTheYearsListening() {
        AudiobookReportPageModel model;
        QTRY_COMPARE_WITH_TIMEOUT(model.status(), QString("data"), 20000);
        QStringList labels;
        for (const QVariant &metric : model.metrics()) labels << metric.toMap().value("label").toString();
        QCOMPARE(labels, QStringList({"播放次数", "听书天数", "听过书籍", "听过章节", "完成书籍"}));
        const QVariantList sections = model.rankSections();
        QCOMPARE(sections.size(), 2);
        QCOMPARE(sections[0].toMap().value("title").toString(), QString("热门书籍"));
        QCOMPARE(sections[1].toMap().value("title").toString(), QString("热门章节"));

        // A refresh keeps the report shown until the new one arrives.
        std::optional<test::HttpResponder> held;
        // Takes the place of the report's route and stores the responder without answering, so the
        // request stays open until held->reply(). That gives the test a fixed moment to look at
        // the page between asking and receiving.
        _world->server->routeDeferred("GET", "/api/v1/audiobook/report",
                                      [&held](const test::RecordedRequest &, test::HttpResponder r) { held = std::move(r); });
        model.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(held.has_value(), 20000);
        // The status must not fall back to loading: it stays with the data, and `refreshing` alone
        // tells that a request is under way.
        QCOMPARE(model.status(), QString("data"));
        QVERIFY(model.refreshing());
        held->reply(test::HttpResponse::json(QJsonObject{{"total_listened_ms", 0}, {"total_plays", 0}}));
        QTRY_VERIFY_WITH_TIMEOUT(!model.refreshing(), 20000);
        QVERIFY(model.isEmpty());  // nothing heard: the empty state
        QCOMPARE(model.heroValue(), QString("0:00"));

        // One heatmap day, even with nothing counted, leaves the empty state.
        _world->server->route("GET", "/api/v1/audiobook/report",
                              test::HttpResponse::json(QJsonObject{
                                  {"total_plays", 0},
                                  {"heatmap", QJsonArray{QJsonObject{{"date", "2026-03-01"}, {"listened_ms", 0}}}}}));
        model.refresh();
        // Polled on the heatmap, as the previous report has no points and a count of 1 can come
        // only from the new answer.
        QTRY_COMPARE_WITH_TIMEOUT(model.heatPoints().size(), 1, 20000);
        QVERIFY(!model.isEmpty());
        QCOMPARE(model.heatPoints().first().toMap().value("date").toString(), QString("2026-03-01"));
    }

    // The two failures are told apart: 405 is shown like a list with nothing in it, while 500 is
    // shown as a server that does not support bookmarks.
    void bookmarksTheServerCannotListShowTheirNotice_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("405: none") << 405 << "audiobook-bookmarks-empty";
        QTest::newRow("500: not supported") << 500 << "audiobook-bookmarks-unsupported";
    }
    void bookmarksTheServerCannotListShowTheirNotice() {
        QFETCH(int, status);
        QFETCH(QString, shown);
        _world->server->route("GET", "/api/v1/me/audiobook/bookmarks", test::HttpResponse::error(status, "no"));
        // Drops a list that may have been loaded earlier in the case, so the page shown next asks
        // the route just replaced.
        container().invalidate(audiobookUserBookmarksProvider);
        show(QStringLiteral("AudiobookContinuePageV2 { anchors.fill: parent }"), 800, 600);
        // Both notices are part of the page from the start and merely hidden, so item() finds them
        // here and the visibility is what is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(item(qPrintable(shown))->isVisible(), 20000);
    }
};

// Q_OBJECT stands in a .cpp file, so the generated moc file has to be included after the class;
// without it the test's meta-object is not defined and the program does not link.
MORAVINE_TEST_MAIN(AudiobookPagesTest)
#include "tst_audiobook_pages.moc"
