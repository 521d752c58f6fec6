// The music videos where the library shows them, in the signed-in shell,
// rendered offscreen and used with the mouse and keyboard, with real libmpv
// (ao=null) playing a short video that the fake server serves: the artist
// and album strips, the section's filter chips and grid from the keyboard,
// the cards' frames and glass, the manage sheet (labels, candidates, the
// video it names) and the cast sheet against a scripted renderer on
// loopback.

#include "core/theme/theme_preferences.h"
#include "core/widgets/box_decoration.h"
#include "core/widgets/player_card_style.h"
#include "features/casting/application/cast_controller.h"
#include "features/shortcuts/presentation/shortcut_host.h"
#include "mv_shell_test.h"
#include "support/raw_http_responder.h"
#include "support/shell_items.h"

#include <cmath>

using namespace moravine;
using namespace moravine::test;

namespace {

QByteArray soapAnswer(const QByteArray &action) {
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:" +
           action + "Response xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"></u:" + action +
           "Response></s:Body></s:Envelope>";
}

// A television on loopback that accepts whatever it is told to play.
struct LoopbackTelevision {
    RawHttpResponder http;
    QByteArrayList actions;
    LoopbackTelevision() {
        http.setHandler([this](const RawHttpRequest &request) -> QByteArray {
            if (request.path == "/description.xml")
                return RawHttpResponder::answer(
                    200,
                    "<?xml version=\"1.0\"?><root><device><friendlyName>Loopback TV</friendlyName>"
                    "<UDN>uuid:loopback-tv</UDN><serviceList><service><serviceType>"
                    "urn:schemas-upnp-org:service:AVTransport:1</serviceType><controlURL>/avt</controlURL></service>"
                    "</serviceList></device></root>",
                    {{"Content-Type", "text/xml"}});
            QByteArray action = request.header("SOAPACTION");
            action.replace('"', "");
            action = action.mid(action.indexOf('#') + 1);
            actions << action;
            if (action == "GetTransportInfo")
                return RawHttpResponder::answer(
                    200, "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                         "<s:Body><u:GetTransportInfoResponse xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">"
                         "<CurrentTransportState>PLAYING</CurrentTransportState></u:GetTransportInfoResponse>"
                         "</s:Body></s:Envelope>");
            return RawHttpResponder::answer(200, soapAnswer(action));
        });
        if (!http.listen()) qFatal("the television cannot listen");
    }
};
}  // namespace

class MusicVideoLibraryTest : public MvShellTest {
    Q_OBJECT

private slots:
    void initTestCase() { prepareVideo(3); }

    void init() {
        startShell({FakeVideoLink{{}, QStringLiteral("mv-1"), true, QStringLiteral("auto"), 0}});
        signIn();
    }

    void cleanup() {
        if (auto cast = _scene->container().read(castControllerProvider)) cast->dispose();
        _scene.reset();
    }

    // The artist page's strip: its heading with the count, one card per
    // video; a tap, or Return on the card the keyboard rings (Tab to the
    // row, Right), plays that card with the strip's list.
    void artistStripOpensThePlayer_data() {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("click") << false;
        QTest::newRow("keyboard") << true;
    }
    void artistStripOpensThePlayer() {
        QFETCH(bool, keyboard);
        for (FakeVideo &entry : _videos->videos)
            if (entry.video.value("artist").toString() == QLatin1String("Aster Vale")) entry.video.insert("artist", "Aurora Vale");
        QVERIFY(_scene->show(1100, 800));
        // An artist of the library (one without tracks shows an empty page).
        _scene->router().go(QStringLiteral("/artists/Aurora%20Vale"));
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-strip-row")), kWait);
        QCOMPARE(textOf(QStringLiteral("mv-strip-heading")), QStringLiteral("TA 的 MV"));
        QCOMPARE(textOf(QStringLiteral("mv-strip-count")), QStringLiteral("2"));
        const QList<RecordedRequest> asked = requestsTo("GET", QStringLiteral("/api/v1/mv/list"));
        QVERIFY(!asked.isEmpty());
        QCOMPARE(asked.last().queryValue(QStringLiteral("artist")), QStringLiteral("Aurora Vale"));
        QCOMPARE(asked.last().queryValue(QStringLiteral("sort")), QStringLiteral("added_desc"));
        if (keyboard) {
            QQuickItem *row = visible(QStringLiteral("mv-strip-row"));
            for (int i = 0; i < 40 && !row->hasActiveFocus(); ++i) QTest::keyClick(&_scene->window(), Qt::Key_Tab);
            QVERIFY(row->hasActiveFocus());
            QVERIFY(ShortcutHost::arrowKeyTaken(&_scene->window(), Qt::Key_Right));
            const auto ringed = [&](const QString &id) {
                QQuickItem *card = visible(QStringLiteral("mv-card-") + id);
                auto *ring = card ? card->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
                return ring && RouterScene::effectivelyVisible(ring);
            };
            QTRY_VERIFY(ringed(QStringLiteral("mv-1")));
            QTest::keyClick(&_scene->window(), Qt::Key_Right);
            QTRY_VERIFY(ringed(QStringLiteral("mv-2")));
            QVERIFY(!ringed(QStringLiteral("mv-1")));
            QTest::keyClick(&_scene->window(), Qt::Key_Return);
        } else {
            clickNamed(QStringLiteral("mv-card-mv-2"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(video() && video()->isReady(), kWait);
        QCOMPARE(pageModel()->property("index").toInt(), 1);
        QCOMPARE(pageModel()->property("count").toInt(), 2);
        QCOMPARE(video()->mvId(), QStringLiteral("mv-2"));
    }

    // An album's or an artist's page in a window too short for its strip:
    // Tab to the strip's row scrolls the page until the ringed card is in
    // full sight, the arrows keep the next one there, and Return plays it.
    void theStripComesIntoViewFromTheKeyboard_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("album") << QStringLiteral("album");
        QTest::newRow("artist") << QStringLiteral("artist");
    }
    void theStripComesIntoViewFromTheKeyboard() {
        QFETCH(QString, kind);
        const QJsonObject first = DemoLibrary(8).track(0);
        const QString group = first.value(kind).toString();
        for (FakeVideo &entry : _videos->videos) entry.video.insert(kind, group);
        QVERIFY(_scene->show(1000, 480));
        _scene->router().go((kind == QLatin1String("album") ? QStringLiteral("/albums/") : QStringLiteral("/artists/")) +
                            QString::fromLatin1(QUrl::toPercentEncoding(group)));
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = visible(QStringLiteral("mv-strip-row"))) && row->property("count").toInt() == 3, kWait);
        QQuickItem *page = visible(QStringLiteral("track-group-track-list"));
        QVERIFY(page);
        _scene->settle(300);
        const QVariantList cards = QQmlProperty::read(row, "model").toList();
        const auto idAt = [&](int index) { return cards.at(index).toMap().value("mvId").toString(); };
        const auto inSight = [&](QQuickItem *item) {
            const QRectF box = item->mapRectToItem(page, QRectF(0, 0, item->width(), item->height()));
            return box.top() >= -1 && box.bottom() <= page->height() + 1;
        };
        const auto ringed = [&](int index) {
            QQuickItem *card = visible(QStringLiteral("mv-card-") + idAt(index));
            auto *ring = card ? card->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
            return ring && RouterScene::effectivelyVisible(ring);
        };
        // Below the fold at first.
        QVERIFY(!inSight(row));
        for (int i = 0; i < 40 && !row->hasActiveFocus(); ++i) QTest::keyClick(&_scene->window(), Qt::Key_Tab);
        QVERIFY(row->hasActiveFocus());
        QTRY_VERIFY(ringed(0));
        QTRY_VERIFY(inSight(visible(QStringLiteral("mv-card-") + idAt(0))));
        QTest::keyClick(&_scene->window(), Qt::Key_Right);
        QTRY_VERIFY(ringed(1));
        QVERIFY(inSight(visible(QStringLiteral("mv-card-") + idAt(1))));
        QVERIFY(_scene->grab().save(artifactsDir() + QStringLiteral("/mv_%1_strip_keyboard.png").arg(kind)));
        QTest::keyClick(&_scene->window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(video() && video()->isReady(), kWait);
        QCOMPARE(pageModel()->property("index").toInt(), 1);
        QCOMPARE(video()->mvId(), idAt(1));
    }

    // The filter chips without the mouse: Tab rings one, Space or Return
    // toggles it as a click does (the grid is asked again with the filter
    // and drops the videos it leaves out), and once more turns it off.
    void filterChipsAnswerTheKeyboard_data() {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("dropped");
        // mv-2 has no KTV dual track; mv-1 is linked to a song.
        QTest::newRow("KTV only, Space") << QStringLiteral("mv-filter-ktv") << int(Qt::Key_Space)
                                         << QStringLiteral("ktv_only") << QStringLiteral("mv-2");
        QTest::newRow("standalone only, Return") << QStringLiteral("mv-filter-unlinked") << int(Qt::Key_Return)
                                                 << QStringLiteral("unlinked_only") << QStringLiteral("mv-1");
    }
    void filterChipsAnswerTheKeyboard() {
        QFETCH(QString, chip);
        QFETCH(int, key);
        QFETCH(QString, flag);
        QFETCH(QString, dropped);
        openVideoSection();
        if (QTest::currentTestFailed()) return;
        for (const char *id : {"mv-1", "mv-2", "mv-3"})
            QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-card-") + QLatin1String(id)), kWait);
        _scene->settle(300);
        QQuickItem *target = visible(chip);
        QVERIFY(target);
        const auto ringed = [&](const QString &name) {
            QQuickItem *item = visible(name);
            auto *ring = item ? item->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
            return ring && RouterScene::effectivelyVisible(ring);
        };
        for (int i = 0; i < 20 && !target->hasActiveFocus(); ++i) QTest::keyClick(&_scene->window(), Qt::Key_Tab);
        QVERIFY(target->hasActiveFocus());
        QVERIFY(ringed(chip));
        QVERIFY(!ringed(chip == QLatin1String("mv-filter-ktv") ? QStringLiteral("mv-filter-unlinked") : QStringLiteral("mv-filter-ktv")));
        QVERIFY(ShortcutHost::activationKeyTaken(&_scene->window(), key));
        QVERIFY(_scene->grab().save(artifactsDir() + QStringLiteral("/mv_filter_keyboard_%1.png").arg(flag)));

        _scene->server().clearRequests();
        QTest::keyClick(&_scene->window(), Qt::Key(key));
        // The grid is read again: the video the filter keeps comes back, the other does not.
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-card-mv-3")) && !visible(QStringLiteral("mv-card-") + dropped), kWait);
        QVERIFY(QQmlProperty::read(target, "selected").toBool());
        bool asked = false;
        for (const RecordedRequest &request : requestsTo("GET", QStringLiteral("/api/v1/mv/list")))
            asked = asked || request.queryValue(flag) == QLatin1String("true");
        QVERIFY(asked);
        QVERIFY(target->hasActiveFocus());
        QTest::keyClick(&_scene->window(), Qt::Key(key));
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-card-") + dropped), kWait);
        QVERIFY(!QQmlProperty::read(target, "selected").toBool());
    }

    // Without the mouse: Tab goes on from the filter chips to the library
    // grid's cards, the arrows move the ring (Down far enough that the grid
    // scrolls, the ringed card staying in sight) and Return opens the
    // ringed video with the grid's list, as a click does.
    void libraryGridAnswersTheKeyboard() {
        const FakeVideo harbour = _videos->videos.last();
        for (int i = 4; i <= 20; ++i) {
            FakeVideo copy = harbour;
            copy.video.insert("id", QStringLiteral("mv-%1").arg(i));
            copy.video.insert("title", QStringLiteral("Harbour Lights %1").arg(i));
            _videos->videos.append(copy);
        }
        openVideoSection();
        if (QTest::currentTestFailed()) return;
        QQuickItem *grid = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((grid = visible(QStringLiteral("mv-library-grid"))), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(grid, "count").toInt() == 20, kWait);
        _scene->settle(300);
        const QVariantList cards = QQmlProperty::read(grid, "model").toList();
        const auto idAt = [&](int index) { return cards.at(index).toMap().value("mvId").toString(); };
        const auto ringed = [&](int index) {
            QQuickItem *card = visible(QStringLiteral("mv-card-") + idAt(index));
            auto *ring = card ? card->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
            return ring && RouterScene::effectivelyVisible(ring);
        };
        for (int i = 0; i < 20 && !grid->hasActiveFocus(); ++i) QTest::keyClick(&_scene->window(), Qt::Key_Tab);
        QVERIFY(grid->hasActiveFocus());
        // The window's shortcuts leave all four arrows to the grid.
        QVERIFY(ShortcutHost::arrowKeyTaken(&_scene->window(), Qt::Key_Down));
        QVERIFY(ShortcutHost::arrowKeyTaken(&_scene->window(), Qt::Key_Right));
        QTRY_VERIFY(ringed(0));
        QTest::keyClick(&_scene->window(), Qt::Key_Right);
        QTRY_VERIFY(ringed(1));
        QVERIFY(!ringed(0));
        const int columns = QQmlProperty::read(grid, "layout").toMap().value("columns").toInt();
        QVERIFY(columns >= 2);
        int at = 1;
        for (int step = 0; step < 4; ++step) {
            QTest::keyClick(&_scene->window(), Qt::Key_Down);
            at += columns;
            QTRY_VERIFY2(ringed(at), qPrintable(idAt(at)));
            QQuickItem *card = visible(QStringLiteral("mv-card-") + idAt(at));
            const QRectF box = card->mapRectToItem(grid, QRectF(0, 0, card->width(), card->height()));
            QVERIFY2(box.top() >= -1 && box.bottom() <= grid->height() + 1, qPrintable(idAt(at)));
        }
        QVERIFY(grid->property("contentY").toReal() - grid->property("originY").toReal() > 0);
        QVERIFY(_scene->grab().save(artifactsDir() + QStringLiteral("/mv_library_keyboard.png")));
        QTest::keyClick(&_scene->window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(video() && video()->isReady(), kWait);
        QCOMPARE(pageModel()->property("index").toInt(), at);
        QCOMPARE(pageModel()->property("count").toInt(), 20);
        QCOMPARE(video()->mvId(), idAt(at));
    }

    // The manage sheet names the video on screen, labels every field while
    // it is filled, offers candidates to apply (nothing reads as applied
    // before it is), names the bound song by its own title and artist, and
    // stays open for its video when the page moves on to another one, until
    // the user closes it.
    void manageSheet() {
        openFromGrid(QStringLiteral("mv-3"), 1000, 1300);
        click(visible(QStringLiteral("mv-player-next")));
        QTRY_COMPARE(video()->mvId(), QStringLiteral("mv-1"));
        video()->pause();
        clickNamed(QStringLiteral("mv-player-manage"));
        QTRY_VERIFY(sheetOpen(QStringLiteral("mv-manage-sheet")));
        QCOMPARE(textOf(QStringLiteral("mv-manage-heading")), QStringLiteral("Neon Rain"));
        QCOMPARE(textOf(QStringLiteral("mv-player-title")), QStringLiteral("Neon Rain"));
        QCOMPARE(textOf(QStringLiteral("mv-manage-version")), QStringLiteral("Official"));
        QCOMPARE(textOf(QStringLiteral("mv-manage-title-label")), QStringLiteral("标题"));
        QCOMPARE(textOf(QStringLiteral("mv-manage-version-label")), QStringLiteral("版本标签"));
        QCOMPARE(textOf(QStringLiteral("mv-manage-year-label")), QStringLiteral("年份"));

        clickNamed(QStringLiteral("mv-manage-search"));
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-manage-apply-1")), kWait);
        QCOMPARE(textOf(QStringLiteral("mv-manage-apply-0")), QStringLiteral("应用候选"));
        QCOMPARE(textOf(QStringLiteral("mv-manage-apply-1")), QStringLiteral("应用候选"));
        QVERIFY(!visible(QStringLiteral("mv-manage-notice")));
        clickNamed(QStringLiteral("mv-manage-apply-1"));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("mv-manage-notice")), QStringLiteral("已应用候选"), kWait);
        QCOMPARE(requestsTo("POST", QStringLiteral("/api/v1/mv/mv-1/scrape/apply")).size(), 1);
        QCOMPARE(textOf(QStringLiteral("mv-manage-title")), QStringLiteral("Neon Rain (Remix)"));
        QVERIFY(!visible(QStringLiteral("mv-manage-apply-0")));

        // "Change binding": the song bound to the video, by its title and
        // its own artist.
        const QJsonObject song = DemoLibrary(8).track(1);
        const QString bound = _queue.at(1);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("mv-manage-link-title-") + bound), song.value("title").toString(), kWait);
        QCOMPARE(textOf(QStringLiteral("mv-manage-link-detail-") + bound),
                 song.value("artist").toString() + QStringLiteral(" · 默认"));

        // The page moves on (the video ends with autoplay on): the sheet
        // stays open on the video it was opened for, and its candidates can
        // still be searched and applied.
        video()->play();
        QTRY_COMPARE_WITH_TIMEOUT(video()->mvId(), QStringLiteral("mv-2"), kWait);
        _scene->settle(400);
        QVERIFY(sheetOpen(QStringLiteral("mv-manage-sheet")));
        QCOMPARE(textOf(QStringLiteral("mv-manage-heading")), QStringLiteral("Neon Rain"));
        QCOMPARE(textOf(QStringLiteral("mv-manage-version")), QStringLiteral("Official"));
        clickNamed(QStringLiteral("mv-manage-search"));
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-manage-apply-0")), kWait);
        clickNamed(QStringLiteral("mv-manage-apply-0"));
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo("POST", QStringLiteral("/api/v1/mv/mv-1/scrape/apply")).size(), 2, kWait);
        QVERIFY(requestsTo("POST", QStringLiteral("/api/v1/mv/mv-2/scrape/apply")).isEmpty());
        QVERIFY(sheetOpen(QStringLiteral("mv-manage-sheet")));
        // The user closes it.
        QTest::keyClick(&_scene->window(), Qt::Key_Escape);
        QTRY_VERIFY(!sheetOpen(QStringLiteral("mv-manage-sheet")));
        QVERIFY(playerPage());
    }

    // At 800 × 600 the manage sheet is taller than its room: the mouse
    // wheel over it brings its lower sections into view (the sheet is a
    // popup over the player's own popup).
    void theManageSheetScrollsWithTheWheelAt800x600() {
        openFromGrid(QStringLiteral("mv-1"), 800, 600);
        video()->pause();
        clickNamed(QStringLiteral("mv-player-manage"));
        QTRY_VERIFY(sheetOpen(QStringLiteral("mv-manage-sheet")));
        QQuickItem *search = visible(QStringLiteral("mv-manage-search"));
        QVERIFY(search);
        const auto bottomOf = [&](QQuickItem *item) { return item->mapToScene(QPointF(0, item->height())).y(); };
        QVERIFY2(bottomOf(search) > _scene->window().height(), "the sheet fits: nothing to scroll at this size");
        QQuickItem *heading = visible(QStringLiteral("mv-manage-heading"));
        QVERIFY(heading);
        for (int i = 0; i < 8 && bottomOf(search) > _scene->window().height(); ++i) {
            const QPointF at = heading->mapToScene(QPointF(heading->width() / 2, heading->height() / 2));
            QWheelEvent event(at, _scene->window().mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&_scene->window(), &event);
            _scene->settle(150);
        }
        QVERIFY2(bottomOf(search) <= _scene->window().height(),
                 qPrintable(QStringLiteral("the search button stays below the edge at %1").arg(bottomOf(search))));
        click(search);
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-manage-apply-0")), kWait);
    }

    // The cast sheet lists DLNA renderers only and casts the video on screen.
    void castSheetCastsToATelevision() {
        LoopbackTelevision tv;
        const auto cast = _scene->container().read(castControllerProvider);
        QVERIFY(cast);
        QVERIFY(awaitTask(cast->addManualDevice(QStringLiteral("127.0.0.1:%1/description.xml").arg(tv.http.port()))));
        openFromGrid(QStringLiteral("mv-2"));
        video()->pause();
        clickNamed(QStringLiteral("mv-player-cast"));
        QTRY_VERIFY(sheetOpen(QStringLiteral("mv-cast-sheet")));
        QCOMPARE(textOf(QStringLiteral("mv-cast-title")), QStringLiteral("Neon Rain"));
        QVERIFY(!cast->state().castDevices().isEmpty());
        const QString id = cast->state().castDevices().first().compositeId();
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("mv-cast-button-") + id), kWait);
        QCOMPARE(textOf(QStringLiteral("mv-cast-button-") + id), QStringLiteral("投屏"));
        clickNamed(QStringLiteral("mv-cast-button-") + id);
        QTRY_VERIFY_WITH_TIMEOUT(tv.actions.contains("SetAVTransportURI"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!sheetOpen(QStringLiteral("mv-cast-sheet")), kWait);
        QTRY_COMPARE(textOf(QStringLiteral("mv-player-message")), QStringLiteral("已投送《Neon Rain》到 Loopback TV"));
    }

    // A portrait video's card frame is 3:4 whatever the tile's height; a
    // landscape one 16:9.
    void cardFrames() {
        _videos->video(QStringLiteral("mv-2"))->video.insert("width", 1080);
        _videos->video(QStringLiteral("mv-2"))->video.insert("height", 1920);
        openVideoSection();
        if (QTest::currentTestFailed()) return;
        QQuickItem *portrait = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((portrait = visible(QStringLiteral("mv-card-mv-2"))), kWait);
        QQuickItem *landscape = visible(QStringLiteral("mv-card-mv-1"));
        QVERIFY(landscape);
        _scene->settle();
        QQuickItem *tall = findShown(portrait, QStringLiteral("mv-card-frame"));
        QQuickItem *wide = findShown(landscape, QStringLiteral("mv-card-frame"));
        QVERIFY(tall && wide);
        QVERIFY2(std::abs(tall->width() / tall->height() - 0.75) < 0.01,
                 qPrintable(QStringLiteral("%1 x %2").arg(tall->width()).arg(tall->height())));
        QVERIFY(std::abs(wide->width() / wide->height() - 16.0 / 9.0) < 0.01);
        // Inside its card, centred.
        QVERIFY(tall->width() <= portrait->width());
        QVERIFY(std::abs(tall->x() + tall->width() / 2 - portrait->width() / 2) < 1);
    }

    // With the glass effect the card is the glass card (gradient, hairline,
    // shadow behind it); without it a plain surface with no shadow.
    void cardSurfaceFollowsTheGlassEffect_data() {
        QTest::addColumn<bool>("glass");
        QTest::newRow("glass") << true;
        QTest::newRow("plain") << false;
    }
    void cardSurfaceFollowsTheGlassEffect() {
        QFETCH(bool, glass);
        ThemePreferences theme;
        theme.themeMode = QStringLiteral("dark");
        theme.glass = glass;
        _scene->container().overrideWithValue(themePreferencesProvider, std::make_shared<ThemePreferences>(theme));
        openVideoSection();
        if (QTest::currentTestFailed()) return;
        QQuickItem *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = visible(QStringLiteral("mv-card-mv-1"))), kWait);
        QQuickItem *decoration = nullptr;
        if (!glass) {
            _scene->settle(300);
            QVERIFY(!findShown(card, QStringLiteral("mv-card-glass-shadow")));
            return;
        }
        QTRY_VERIFY((decoration = findShown(card, QStringLiteral("mv-card-glass-shadow"))));
        const BoxDecoration box = decoration->property("decoration").value<BoxDecoration>();
        QCOMPARE(box, liquidGlassCardDecoration(true, true));
        QVERIFY(!box.gradientColors.isEmpty());
        QVERIFY(box.shadowExtent() > 0);
    }
};

MORAVINE_TEST_MAIN(MusicVideoLibraryTest)
#include "tst_music_video_library.moc"
