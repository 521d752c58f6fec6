// The audiobook player screens in the signed-in shell against the fake
// server, with the real audiobook player on libmpv (audio to null),
// rendered offscreen: a chapter chosen on the book page opens the full
// player and plays; the progress slider seeks only when the drag ends; the
// skip settings sheet saves a rule to the server once; the chapter list is
// a panel on wide pages and a sheet on narrow ones. Screenshots of the page
// at 800 × 600 and 1400 × 900 in both themes.

#include "features/audiobooks/application/audiobook_page_providers.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "features/audiobooks/presentation/audiobook_player_page_model.h"
#include "features/player/application/player_controller.h"
#include "features/player/application/remote_outputs.h"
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
#include <QJSValue>
#include <QQmlProperty>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// Upper limit in milliseconds for the polling waits. They return as soon as their condition holds,
// so a large value costs time just when something fails.
constexpr int kWait = 20000;
// Length of each chapter and of the tone served for it. The expected "0:20", the seek targets and
// the 6 s skip further down are worked out from it, so they have to change together with it.
constexpr qint64 kTrackMs = 20000;

// The signed-in shell with fake book and stream servers. The constructor sets overrides and
// routes, and start() signs in and shows the window. Tests add books, rules or failing routes
// between the two, so that the first page load already meets them.
struct AudiobookScene {
    RouterScene scene;
    std::shared_ptr<FakeAudiobookBackend> books;
    std::shared_ptr<FakeStreamBackend> streams;

    AudiobookScene() {
        // With mpv's null audio output playback still runs at its normal pace but needs no sound
        // device, so positions advance as they would for a listener.
        scene.container().overrideWithValue(
            playerEngineOptionsProvider,
            std::make_shared<MpvAudioPlayerBackend::Options>(MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));
        // This makes the audiobook mode available. It is a separate switch from the user's
        // preference, which start() turns on.
        scene.container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));
        books = registerAudiobookRoutes(scene.server(), std::make_shared<FakeAudiobookBackend>());
        // Bound as a reference, because the author and cover below must land in the book the
        // server holds and not in a copy.
        FakeAudiobook &book = books->addBook(QStringLiteral("ab-test"), QStringLiteral("测试之书"), 3, kTrackMs);
        book.book.insert(QStringLiteral("author"), QStringLiteral("作者甲"));
        book.book.insert(QStringLiteral("cover_source"), QStringLiteral("embedded"));
        streams = std::make_shared<FakeStreamBackend>();
        // The tone is as long as the chapter the server lists, so the length found in the audio
        // agrees with the one the pages show.
        streams->toneDurationMs = int(kTrackMs);
        streams->sampleRate = 8000;
        registerStreamRoutes(scene.server(), nullptr, streams);
    }

    // Reports a failed sign-in or window as false, so the callers wrap it in QVERIFY and stop
    // there. The mode preference is awaited before the window is shown, so the shell comes up with
    // audiobooks already on.
    bool start(int width, int height) {
        if (!scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"))) return false;
        auto preferences = scene.container().read(playerPreferencesProvider);
        awaitTask(preferences->setAudiobookModeEnabled(true));
        return scene.show(width, height);
    }

    std::shared_ptr<AudiobookPlayerController> player() { return scene.container().read(audiobookPlayerProvider); }

    // From the book's page, a click on chapter `number` opens the full
    // player, which plays it.
    bool playChapter(int number) {
        // The number counts from 1, as the book page's object names do, while the player's
        // chapterIndex counts from 0: playChapter(3) leads to index 2. A step that times out
        // returns false at once, so no click is made on an item that is absent.
        scene.router().go(QStringLiteral("/audiobooks/books/ab-test"));
        const QString chapter = QStringLiteral("audiobook-book-chapter-%1").arg(number);
        if (!QTest::qWaitFor([&] { return shown(scene, chapter) != nullptr; }, kWait)) return false;
        clickWhenStill(scene, shown(scene, chapter));
        if (!QTest::qWaitFor([&] { return shown(scene, QStringLiteral("audiobook-player-desktop")) != nullptr; }, kWait))
            return false;
        // Both flags are needed: the chapter must be playing and its loading must be over before a
        // test may rely on the position.
        return QTest::qWaitFor([&] { return player()->state().isPlaying && !player()->state().isLoading; }, kWait);
    }

    void setDark(bool dark) {
        auto preferences = scene.container().read(playerPreferencesProvider);
        awaitTask(preferences->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light));
        // Gives the pages time to take on the new colours before a screenshot reads them.
        scene.settle(700);
    }

    // Stops playback while the server and the container still exist: a destructor's body runs
    // before its members are destroyed.
    ~AudiobookScene() {
        if (auto p = player()) awaitTask(p->pause());
    }
};

// A QML value as a plain variant (script values unwrapped).
QVariant plain(const QVariant &value) {
    // A QML property holding a JavaScript array or object can reach C++ wrapped in a QJSValue.
    // Unwrapping it lets the callers use toList() and toMap() as they would on any variant.
    if (value.metaType() == QMetaType::fromType<QJSValue>()) return value.value<QJSValue>().toVariant();
    return value;
}

// A popup by object name: found through the window's objects, or as the
// owner of an item on screen (a popup's item belongs to its popup).
QObject *popupNamed(QQuickWindow &window, const QString &name) {
    // findChild follows QObject ownership. A popup that is not owned by anything under the window
    // is missed here, which is why the items on screen are searched next.
    if (QObject *found = window.findChild<QObject *>(name)) return found;
    QList<QQuickItem *> pending{window.contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        // This asks for the QObject parent and not the visual parentItem(), as it is the ownership
        // link that leads from a popup's item to the popup.
        if (QObject *owner = item->parent(); owner && owner->objectName() == name) return owner;
        pending << item->childItems();
    }
    return nullptr;
}

// Turns a fraction of the slider's track into a window point for the mouse calls. With a slider
// 548 px wide the track is 500 px, so 0.75 lies at 24 + 375 = 399 px.
QPoint sliderPoint(QQuickItem *slider, double fraction) {
    // The track runs from 24 px to width - 24 px.
    const double x = 24 + (slider->width() - 48) * fraction;
    return slider->mapToScene(QPointF(x, slider->height() / 2)).toPoint();
}

// A remote output whose settings the test changes, writing down what the
// player hands it.
class RecordingOutput : public RemoteOutput {
public:
    // The outputs in a test share one log, which keeps the order of events across them: a stop on
    // one output can be seen to come before a push on another. The pointer is borrowed, not owned.
    RecordingOutput(QString name, QStringList *log, bool autoPush)
        : RemoteOutput(name), _log(log), _config{true, autoPush, std::nullopt} {}
    RemoteOutputConfig config() const override { return _config; }
    // The new value is stored before the signal goes out, so a listener that calls config() in
    // response already reads the changed setting.
    void setAutoPushEnabled(bool enabled) override {
        _config.autoPushEnabled = enabled;
        Q_EMIT configChanged();
    }
    QCoro::Task<void> pushTrack(Track track) override { return note(QStringLiteral("push ") + track.id); }
    QCoro::Task<void> control(QString action, bool force) override {
        // The force flag becomes part of the text, so a test can tell a forced stop from a plain
        // one by comparing strings.
        return note(action + (force ? QStringLiteral(" forced") : QString()));
    }
    QCoro::Task<void> seek(std::chrono::milliseconds position) override {
        return note(QStringLiteral("seek %1").arg(position.count()));
    }

private:
    // Takes the text by value, which gives the coroutine its own copy. A QCoro task starts running
    // when it is called, so the entry is in the log even if the caller does not wait for the task.
    QCoro::Task<void> note(QString what) {
        *_log << name() + QLatin1Char(' ') + what;
        co_return;
    }
    QStringList *_log;
    RemoteOutputConfig _config;
};

}  // namespace

// Each test builds its own AudiobookScene, so the account, the server's data and the player start
// fresh, and no test depends on what another left behind.
class AudiobookPlayerScreensTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    // One pass through the main flow in which later steps lean on earlier ones: the seek leaves
    // the position at about 15 s, the pause holds it there, and the segment and the bookmark are
    // both made at that place.
    void openPlaySeekAndSaveASkipRule() {
        AudiobookScene s;
        QVERIFY(s.start(1400, 900));
        RouterScene &scene = s.scene;
        scene.router().go(QStringLiteral("/audiobooks/books/ab-test"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-book-chapter-2")), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-book-chapters-heading")), QStringLiteral("章节 · 3"));
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-book-pager-text")), QStringLiteral("第 1 / 1 页"));
        // Three chapters fit on a single page, so there is nothing to page forward to.
        QVERIFY(!shown(scene, QStringLiteral("audiobook-book-next-page"))->isEnabled());

        // A chapter opens the full player and plays from its start.
        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-book-chapter-2")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-player-desktop")), kWait);
        auto player = s.player();
        QTRY_VERIFY_WITH_TIMEOUT(player->state().isPlaying && !player->state().isLoading, kWait);
        // The book page's "chapter-2" is the second chapter, which the player counts as index 1.
        QCOMPARE(player->state().chapterIndex, 1);
        // A position that moves shows that audio is really being decoded; the playing flag alone
        // would not.
        QTRY_VERIFY_WITH_TIMEOUT(player->state().absolutePositionMs > 300, kWait);
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-player-chapter-line")), QStringLiteral("第 2 / 3 章"));
        QVERIFY(shown(scene, QStringLiteral("audiobook-chapter-panel")));
        QVERIFY(shown(scene, QStringLiteral("audiobook-chapter-row-1")));
        QVERIFY(shown(scene, QStringLiteral("audiobook-previous-chapter"))->isEnabled());
        QVERIFY(shown(scene, QStringLiteral("audiobook-next-chapter"))->isEnabled());

        // The slider: nothing is sought while dragging, the drag's end seeks.
        QQuickItem *slider = shown(scene, QStringLiteral("audiobook-progress-slider"));
        QVERIFY(slider && slider->isEnabled());
        // The press has to land on the handle, so the point is computed from the present position
        // as a share of the chapter's length.
        const QPoint from = sliderPoint(slider, player->state().chapterPositionMs() / double(kTrackMs));
        QTest::mousePress(&scene.window(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step) {
            // Ten steps take the pointer from 0.165 to 0.75 of the track. Moving in steps with
            // short waits gives the slider a real drag, and not one jump.
            QTest::mouseMove(&scene.window(), sliderPoint(slider, 0.1 + 0.065 * step));
            QTest::qWait(30);
        }
        QTest::qWait(200);
        // The pointer now stands at 15 000 ms while playback has run for just a few seconds, so a
        // position under 8000 means that the drag has not sought.
        QVERIFY2(player->state().chapterPositionMs() < 8000, "sought while dragging");
        QVERIFY(!player->state().isSeeking);
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, sliderPoint(slider, 0.75));
        // Letting go at 0.75 aims at 15 000 of 20 000 ms. The limit of 14 000 leaves room for
        // rounding to pixels and for where the handle was gripped.
        QTRY_VERIFY_WITH_TIMEOUT(player->state().chapterPositionMs() >= 14000, kWait);
        QVERIFY(player->state().chapterPositionMs() < kTrackMs);

        // The skip settings: a preset saved once to the server.
        awaitTask(player->pause());
        QTRY_VERIFY_WITH_TIMEOUT(!player->state().isPlaying, kWait);
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-skip-settings-text")), QStringLiteral("跳过"));
        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-skip-settings-button")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-skip-settings-content")), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-intro-chip-15")), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-intro-heading")), QStringLiteral("片头跳过时长：不跳过"));
        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-intro-chip-15")));
        // Choosing a preset changes the heading and, unlike typing, rewrites the text in the
        // field, which the next line checks.
        QTRY_COMPARE(textOf(scene, QStringLiteral("audiobook-intro-heading")), QStringLiteral("片头跳过时长：15 秒"));
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-intro-field")), QStringLiteral("15"));
        click(scene, shown(scene, QStringLiteral("audiobook-add-segment")));
        QTRY_VERIFY(shown(scene, QStringLiteral("audiobook-segment-0")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/audiobook_skip_settings_sheet.png")));
        // The item is looked up once and clicked twice in a row, so the second press reaches the
        // same button while the first save may still be running.
        QQuickItem *save = shown(scene, QStringLiteral("audiobook-skip-save"));
        click(scene, save);
        click(scene, save);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("audiobook-skip-settings-content")), kWait);
        const QList<RecordedRequest> saves =
            scene.server().requestsTo("PUT", QStringLiteral("/api/v1/me/books/ab-test/playback-rules"));
        // Counted after the sheet has closed, when the save is over: two presses must have led to
        // a single request.
        QCOMPARE(saves.size(), 1);
        const QJsonObject body = saves.first().jsonObject();
        // The sheet works in seconds and the server in milliseconds, so the preset of 15 is sent
        // as 15 000.
        QCOMPARE(body.value("intro_skip_ms").toInteger(), 15000);
        QCOMPARE(body.value("outro_skip_ms").toInteger(), 0);
        QCOMPARE(body.value("segments").toArray().size(), 1);
        QCOMPARE(body.value("segments").toArray().first().toObject().value("chapter_index").toInt(), 1);
        // In force for this 20 s chapter: 30 % of it.
        QTRY_COMPARE(textOf(scene, QStringLiteral("audiobook-skip-settings-text")), QStringLiteral("跳 6s/0s"));

        // The chapter panel hides and shows again.
        click(scene, shown(scene, QStringLiteral("audiobook-chapter-panel-close")));
        // The holder is fetched with find() and not shown(), since it has to be reached while it
        // is closed and its width is 0. The fractional end value is compared with a wait because
        // the width may be animated.
        QTRY_COMPARE(scene.find(QStringLiteral("audiobook-chapter-panel-holder"))->width(), 0.0);
        click(scene, shown(scene, QStringLiteral("audiobook-player-chapters-button")));
        QTRY_COMPARE(scene.find(QStringLiteral("audiobook-chapter-panel-holder"))->width(), 328.0);

        // A bookmark at the absolute position; the book's bookmark list is
        // read again afterwards.
        const auto &bookMarks = audiobookBookmarksProvider(QStringLiteral("ab-test"));
        std::function<void(const std::shared_ptr<AudiobookBookmarksValue> &)> ignore =
            [](const std::shared_ptr<AudiobookBookmarksValue> &) {};
        // The subscription keeps the bookmark list in use, so two reads return the same object, as
        // the check below confirms. That makes a different object after the click a sign that the
        // list was fetched again.
        ProviderSubscription keep = scene.container().listen(bookMarks, ignore, false);
        const auto listBefore = scene.container().read(bookMarks);
        QCOMPARE(scene.container().read(bookMarks), listBefore);
        // Playback is paused, so this position stands still and can be compared exactly with the
        // one sent to the server.
        const qint64 absolute = player->state().absolutePositionMs;
        click(scene, shown(scene, QStringLiteral("audiobook-player-title-bookmark")));
        QTRY_COMPARE(scene.server().requestsTo("POST", QStringLiteral("/api/v1/me/books/ab-test/bookmarks")).size(), 1);
        // The POST itself: the list is asked for again on the same path.
        const QJsonObject mark =
            scene.server().requestsTo("POST", QStringLiteral("/api/v1/me/books/ab-test/bookmarks")).first().jsonObject();
        QCOMPARE(mark.value("position_ms").toInteger(), absolute);
        QTRY_VERIFY(textOf(scene, QStringLiteral("audiobook-player-message-text")).startsWith(QStringLiteral("已在 ")));
        // Compares the shared pointers and not their contents: a new object means the list was
        // read again.
        QVERIFY(scene.container().read(bookMarks) != listBefore);
    }

    // The time and the slider of the full player move with the chapter
    // that plays.
    void timeAndSliderFollowThePlayingChapter() {
        AudiobookScene s;
        QVERIFY(s.start(1400, 900));
        RouterScene &scene = s.scene;
        QVERIFY(s.playChapter(1));
        auto player = s.player();
        // Waits well past 3 s, so that a label stuck at 0:00 cannot satisfy the checks that
        // follow.
        QTRY_VERIFY_WITH_TIMEOUT(player->state().chapterPositionMs() > 3500, kWait);
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-time-length")), QStringLiteral("0:20"));
        // Reads "m:ss" back into seconds, so "0:07" becomes 7. Text of another shape gives -1,
        // which the lower limit of 3 turns into a failure.
        auto shownSeconds = [&scene]() {
            const QStringList parts = textOf(scene, QStringLiteral("audiobook-time-position")).split(QLatin1Char(':'));
            return parts.size() == 2 ? parts[0].toInt() * 60 + parts[1].toInt() : -1;
        };
        // The label and the player's state are read a moment apart while playback goes on, so a
        // difference of one second is accepted.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(shownSeconds() - int(player->state().chapterPositionMs() / 1000)) <= 1 &&
                                     shownSeconds() >= 3,
                                 kWait);
        QQuickItem *slider = shown(scene, QStringLiteral("audiobook-progress-slider"));
        // The slider may trail the player between two updates; 1500 ms allows for that and would
        // still reveal a slider that does not move.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::abs(slider->property("value").toDouble() - double(player->state().chapterPositionMs())) < 1500, kWait);
        QVERIFY(slider->property("value").toDouble() > 3000);
        QVERIFY(slider->property("value").toDouble() <= slider->property("to").toDouble());
    }

    // A drag of the slider belongs to the chapter it began on: when another
    // chapter or book comes while the finger is down, the drag is dropped
    // and letting go seeks nowhere.
    void aDragEndsWhenTheChapterOrBookChanges_data() {
        QTest::addColumn<bool>("otherBook");
        QTest::newRow("next chapter") << false;
        QTest::newRow("another book") << true;
    }
    void aDragEndsWhenTheChapterOrBookChanges() {
        QFETCH(bool, otherBook);
        AudiobookScene s;
        // Added before start(), so the second book is on the server from the beginning. The row
        // that stays in the same book simply leaves it unused.
        s.books->addBook(QStringLiteral("ab-other"), QStringLiteral("另一本书"), 2, kTrackMs);
        QVERIFY(s.start(1400, 900));
        RouterScene &scene = s.scene;
        QVERIFY(s.playChapter(1));
        auto player = s.player();
        QTRY_VERIFY_WITH_TIMEOUT(player->state().absolutePositionMs > 300, kWait);

        // The controls item holds the dragging flag and the drag value. The test reads both to see
        // the drag itself, apart from what the player does.
        QQuickItem *controls = shown(scene, QStringLiteral("audiobook-player-controls"));
        QQuickItem *slider = shown(scene, QStringLiteral("audiobook-progress-slider"));
        QVERIFY(controls && slider);
        QTest::mousePress(&scene.window(), Qt::LeftButton, {},
                          sliderPoint(slider, player->state().chapterPositionMs() / double(kTrackMs)));
        for (int step = 1; step <= 10; ++step) {
            // The steps run from 0.17 to 0.8 of the track, so the drag value ends near 16 000 ms,
            // comfortably above the 10 000 asked for below.
            QTest::mouseMove(&scene.window(), sliderPoint(slider, 0.1 + 0.07 * step));
            QTest::qWait(30);
        }
        QTRY_VERIFY(controls->property("dragging").toBool());
        QVERIFY(controls->property("dragValue").toDouble() > 10000);

        // The change is made through the player and not by clicking, because the mouse button is
        // still held down on the slider.
        if (otherBook) {
            auto api = scene.container().read(audiobookApiProvider);
            const AudiobookDetail other = awaitTask(api->book(QStringLiteral("ab-other")));
            awaitTask(player->open(other, 0));
        } else {
            awaitTask(player->next());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!player->state().isLoading && player->state().isPlaying, kWait);
        QCOMPARE(player->state().bookId, otherBook ? QStringLiteral("ab-other") : QStringLiteral("ab-test"));
        // The drag has to be dropped by the change of chapter or book itself, as the button has
        // not been released at this point.
        QTRY_VERIFY(!controls->property("dragging").toBool());
        QCOMPARE(controls->property("dragValue").toDouble(), 0.0);

        // Had the old drag survived, letting go here would seek to about 16 000 ms. The new
        // chapter has only just begun, so a position under 8000 shows that it did not.
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, sliderPoint(slider, 0.8));
        // Gives a wrong seek the time to take effect, as the checks below could otherwise pass too
        // early.
        QTest::qWait(500);
        QVERIFY2(player->state().chapterPositionMs() < 8000, "the dropped drag sought");
        QVERIFY(!player->state().isSeeking);
    }

    // Switching auto-push on for one output while a chapter plays switches
    // it off on the others (which are told to stop) and hands the chapter
    // over; switching it off again stops that output.
    void autoPushHandsThePlayingChapterToOneOutput() {
        AudiobookScene s;
        QStringList log;
        auto xiaoAi = std::make_shared<RecordingOutput>(QStringLiteral("xiaoai"), &log, false);
        // The local output starts with auto-push on and the other two with it off, so the test
        // begins with exactly one output taking tracks.
        auto local = std::make_shared<RecordingOutput>(QStringLiteral("local"), &log, true);
        auto airPlay = std::make_shared<RecordingOutput>(QStringLiteral("airplay"), &log, false);
        // Passed as a pointer to the base class, while the test keeps its own typed pointer for
        // switching the settings. The overrides are in place before start().
        s.scene.container().overrideWithValue(xiaoAiOutputProvider, std::shared_ptr<RemoteOutput>(xiaoAi));
        s.scene.container().overrideWithValue(localOutputProvider, std::shared_ptr<RemoteOutput>(local));
        s.scene.container().overrideWithValue(airPlayOutputProvider, std::shared_ptr<RemoteOutput>(airPlay));
        QVERIFY(s.start(1400, 900));
        auto player = s.player();
        auto api = s.scene.container().read(audiobookApiProvider);
        const AudiobookDetail book = awaitTask(api->book(QStringLiteral("ab-test")));
        // Opens chapter index 1 through the player without any page, which is why the logged track
        // is "ab-test-t2".
        awaitTask(player->open(book, 1));
        QTRY_VERIFY_WITH_TIMEOUT(player->state().isPlaying && !player->state().isLoading, kWait);
        // The music player watches the same outputs (and may tell them to
        // stop as well): what each was told counts once.
        auto distinct = [&log]() {
            QStringList once = log;
            once.removeDuplicates();
            return once;
        };
        QTRY_COMPARE_WITH_TIMEOUT(distinct(), QStringList({"local push ab-test-t2"}), kWait);

        // Setting the flag emits configChanged, and that signal is all that tells the player of
        // the switch.
        xiaoAi->setAutoPushEnabled(true);
        // The order matters: the old output is told to stop before the new one receives the
        // chapter, so the two do not play it together.
        QTRY_COMPARE_WITH_TIMEOUT(distinct(),
                                  QStringList({"local push ab-test-t2", "local stop forced", "xiaoai push ab-test-t2"}),
                                  kWait);
        QVERIFY(!local->config().autoPushEnabled);
        QVERIFY(!airPlay->config().autoPushEnabled);

        awaitTask(player->pause());
        QCOMPARE(log.last(), QStringLiteral("xiaoai pause"));
        xiaoAi->setAutoPushEnabled(false);
        QTRY_COMPARE_WITH_TIMEOUT(log.last(), QStringLiteral("xiaoai stop forced"), kWait);
        // Counts the raw log and not the distinct entries, because a repeated push would vanish
        // among the duplicates.
        const qsizetype told = log.size();
        awaitTask(player->play());
        // Waits a little, so that a push made after play() has returned would still show up in the
        // count.
        QTest::qWait(200);
        QCOMPARE(log.size(), told);  // no output takes tracks now
    }

    // The page's cast button opens the device sheet with the chapter that
    // plays, the book's chapters as its list and the chapter's own place
    // in it (also where two chapters share a track).
    void theCastButtonHandsTheChapterToTheSheet() {
        AudiobookScene s;
        QVERIFY(s.start(1400, 900));
        RouterScene &scene = s.scene;
        QVERIFY(s.playChapter(3));
        auto player = s.player();
        // Chapter 3 is the last and lasts 20 s; the pause keeps it current however long the sheet
        // takes to open.
        awaitTask(player->pause());
        QCOMPARE(player->state().chapterIndex, 2);

        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-player-title-cast")));
        QObject *popup = nullptr;
        // The lookup is repeated at each poll and its result kept, so popup is set once the wait
        // succeeds.
        QTRY_VERIFY_WITH_TIMEOUT((popup = popupNamed(scene.window(), QStringLiteral("cast-device-sheet"))) != nullptr,
                                 kWait);
        QCOMPARE(popup->property("source").toString(), QStringLiteral("audiobook"));
        QCOMPARE(popup->property("queueIndex").toInt(), 2);
        // The queue is a list made in QML and may come wrapped as a script value, so it is
        // unwrapped before it is read as a list.
        const QVariantList queue = plain(popup->property("queue")).toList();
        QCOMPARE(queue.size(), 3);
        // Entry 2 of the queue must be the chapter that plays, which ties queueIndex to the list
        // it points into.
        QCOMPARE(queue.at(2).toMap().value("id").toString(), player->state().chapter()->trackId);
        QCOMPARE(queue.at(0).toMap().value("album").toString(), QStringLiteral("测试之书"));
        // Reading a property that an object does not have gives an invalid variant, and the
        // comparison is then passed over.
        const QVariant track = popup->property("track");
        if (track.isValid())  // the sheet's own property, where it takes one
            QCOMPARE(plain(track).toMap().value("id").toString(), player->state().chapter()->trackId);
    }

    // "继续播放" on the book page: saved progress opens its chapter at its
    // position; without progress the first chapter opens after its intro,
    // as a chosen chapter does; a failed progress request opens nothing.
    void theBooksContinueButton_data() {
        QTest::addColumn<bool>("progressFails");
        QTest::addColumn<bool>("saved");
        QTest::newRow("saved progress") << false << true;
        QTest::newRow("no progress") << false << false;
        QTest::newRow("progress request fails") << true << false;
    }
    void theBooksContinueButton() {
        QFETCH(bool, progressFails);
        QFETCH(bool, saved);
        AudiobookScene s;
        // Progress names the track and not a chapter number: "ab-test-t2" has to be matched to
        // chapter index 1 of the book.
        if (saved)
            s.books->progress.insert(QStringLiteral("ab-test"),
                                     QJsonObject{{"current_track_id", "ab-test-t2"}, {"position_ms", 12000},
                                                 {"duration_ms", 3 * kTrackMs}, {"updated_at", "2026-01-01T00:00:00Z"}});
        // The 3 s intro rule is set in all rows because it tells the two ways of opening apart:
        // starting the first chapter skips 3 s, while resuming at 12 s skips nothing.
        s.books->rules.insert(QStringLiteral("ab-test"),
                              QJsonObject{{"user_id", "u1"}, {"book_id", "ab-test"}, {"intro_skip_ms", 3000},
                                          {"outro_skip_ms", 0}, {"keep_first_intro", false}, {"segments", QJsonArray{}},
                                          {"updated_at", "2026-01-01T00:00:00Z"}});
        // Registered after the constructor's routes, so that this book's progress request meets an
        // error while the other requests are still answered.
        if (progressFails)
            s.scene.server().route("GET", QStringLiteral("/api/v1/me/books/:id/progress"),
                                   HttpResponse::error(500, QStringLiteral("down")));
        QVERIFY(s.start(1400, 900));
        RouterScene &scene = s.scene;
        scene.router().go(QStringLiteral("/audiobooks/books/ab-test"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-book-resume")), kWait);
        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-book-resume")));
        auto player = s.player();
        if (progressFails) {
            // Waits for the request to reach the server first. Without that, the checks for
            // "nothing opened" would pass before the button had done anything.
            QTRY_VERIFY_WITH_TIMEOUT(
                scene.server().requestCount(QStringLiteral("/api/v1/me/books/ab-test/progress")) >= 1, kWait);
            // Time for a wrongly opened player to appear before its absence is checked.
            scene.settle(800);
            QVERIFY(scene.router().location().startsWith(QStringLiteral("/audiobooks/books/")));
            QVERIFY(player->state().bookId.isEmpty());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-player-desktop")), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(player->state().bookId == QStringLiteral("ab-test"), kWait);
        if (saved) {
            QCOMPARE(player->state().chapterIndex, 1);
            // The upper limit below leaves 5 s for playback that goes on while the test waits; a
            // position under 12 000 would mean that the saved place was not used.
            QTRY_VERIFY_WITH_TIMEOUT(player->state().absolutePositionMs >= 12000, kWait);
            QVERIFY(player->state().absolutePositionMs < 17000);
            // An empty optional means that no intro was skipped, unlike the value 3 expected when
            // the book is begun without progress.
            QCOMPARE(player->state().skippedIntroSeconds, std::optional<int>());
            return;
        }
        QCOMPARE(player->state().chapterIndex, 0);
        // The rule's 3000 ms are reported as 3 whole seconds, and the position must lie at or
        // behind that point.
        QCOMPARE(player->state().skippedIntroSeconds, std::optional<int>(3));
        QVERIFY(player->state().absolutePositionMs >= 3000);
    }

    // "继续播放" pressed, then the page left before the server's progress
    // came: the answer opens nothing and takes the user nowhere.
    void leavingTheBookPageBeforeItsProgressOpensNothing() {
        AudiobookScene s;
        // Keeps the unanswered requests, so the test decides when the server replies.
        std::vector<HttpResponder> held;
        s.scene.server().routeDeferred("GET", QStringLiteral("/api/v1/me/books/:id/progress"),
                                       [&held](const RecordedRequest &, HttpResponder r) { held.push_back(std::move(r)); });
        QVERIFY(s.start(1400, 900));
        RouterScene &scene = s.scene;
        scene.router().go(QStringLiteral("/audiobooks/books/ab-test"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-book-resume")), kWait);
        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-book-resume")));
        // The request must be on its way before the page is left; leaving earlier would not test a
        // late answer.
        QTRY_VERIFY_WITH_TIMEOUT(!held.empty(), kWait);
        scene.router().go(QStringLiteral("/discover"));
        // Waits until the page itself is gone, since an answer that arrives while it still exists
        // would be handled as usual.
        QTRY_VERIFY_WITH_TIMEOUT(!scene.find(QStringLiteral("audiobook-book-page")), kWait);
        // The answer is a valid one that would open chapter 2 at 12 s if the page still acted on
        // it, so staying on /discover means something.
        for (HttpResponder &r : held)
            r.reply(HttpResponse::json(QJsonObject{{"current_track_id", "ab-test-t2"},
                                                   {"position_ms", 12000},
                                                   {"updated_at", "2026-01-01T00:00:00Z"}}));
        scene.settle(800);
        QCOMPARE(scene.router().location(), QStringLiteral("/discover"));
        QVERIFY(s.player()->state().bookId.isEmpty());
    }

    // A failure the player reports is shown on the page: here the server
    // refuses the skip rules saved from the sheet.
    void aPlayerFailureIsShownOnThePage() {
        AudiobookScene s;
        // Just saving the rules fails here; books and audio are still served, so the page opens
        // and plays as usual before the error.
        s.scene.server().route("PUT", QStringLiteral("/api/v1/me/books/:id/playback-rules"),
                               HttpResponse::error(500, QStringLiteral("down")));
        QVERIFY(s.start(1400, 900));
        RouterScene &scene = s.scene;
        QVERIFY(s.playChapter(1));
        auto player = s.player();
        awaitTask(player->pause());
        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-skip-settings-button")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-intro-chip-15")), kWait);
        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-intro-chip-15")));
        click(scene, shown(scene, QStringLiteral("audiobook-skip-save")));
        // The player's own state is checked before the text on the page. A failure therefore shows
        // which half is at fault, the reporting or the display.
        QTRY_VERIFY_WITH_TIMEOUT(player->state().error.has_value(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("audiobook-player-message-text")),
                                  QStringLiteral("保存片头片尾设置失败，请检查服务端版本后重试"), kWait);
    }

    // The chapter panel keeps its place when the chapter that plays moves
    // on, and a panel shown again starts with an empty search.
    void theChapterPanelKeepsItsPlace() {
        AudiobookScene s;
        // With 120 chapters the list is far longer than the window, so there is something to
        // scroll.
        s.books->addBook(QStringLiteral("ab-many"), QStringLiteral("长篇"), 120, kTrackMs);
        QVERIFY(s.start(1400, 900));
        RouterScene &scene = s.scene;
        auto player = s.player();
        scene.router().go(QStringLiteral("/audiobooks/books/ab-many"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-book-chapter-1")), kWait);
        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-book-chapter-1")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-chapter-panel")), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(player->state().isPlaying && !player->state().isLoading, kWait);
        awaitTask(player->pause());
        QQuickItem *list = shown(scene, QStringLiteral("audiobook-chapter-list"));
        // Scrolled down the list (where the user left it).
        QTRY_VERIFY_WITH_TIMEOUT(list->property("contentHeight").toDouble() > 3000, kWait);
        list->setProperty("contentY", 2000.0);
        scene.settle(600);
        // Reads the place back after settling, and compares with that and not with 2000, as the
        // list may have adjusted the offset.
        const double scrolled = list->property("contentY").toDouble();

        awaitTask(player->next());
        QTRY_COMPARE_WITH_TIMEOUT(player->state().chapterIndex, 1, kWait);
        scene.settle(400);
        // Compared exactly, for moving on to the next chapter must not shift the list at all.
        QCOMPARE(list->property("contentY").toDouble(), scrolled);

        // A search, the panel hidden and shown: the search is empty again.
        QQuickItem *search = shown(scene, QStringLiteral("audiobook-chapter-search"));
        search->setProperty("text", QStringLiteral("99"));
        click(scene, shown(scene, QStringLiteral("audiobook-chapter-panel-close")));
        QTRY_COMPARE(scene.find(QStringLiteral("audiobook-chapter-panel-holder"))->width(), 0.0);
        click(scene, shown(scene, QStringLiteral("audiobook-player-chapters-button")));
        QTRY_COMPARE(scene.find(QStringLiteral("audiobook-chapter-panel-holder"))->width(), 328.0);
        // The same item is read again after the panel was closed and shown, so the test counts on
        // the panel being hidden and not destroyed.
        QCOMPARE(search->property("text").toString(), QString());
    }

    // "Back to shelf": its words go back as its arrow does.
    void theBackRowsWordsGoBack() {
        AudiobookScene s;
        QVERIFY(s.start(1400, 900));
        RouterScene &scene = s.scene;
        // The book page is pushed on top of /tracks, so that going back has a page to return to.
        scene.router().go(QStringLiteral("/tracks"));
        scene.router().push(QStringLiteral("/audiobooks/books/ab-test"));
        QQuickItem *label = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((label = shown(scene, QStringLiteral("audiobook-book-back-label"))) != nullptr, kWait);
        // Taken once the book page is on show, so the smaller depth awaited below can come from
        // the click alone.
        const int depth = scene.router().depth();
        clickWhenStill(scene, label);
        QTRY_VERIFY_WITH_TIMEOUT(scene.router().depth() < depth, kWait);
        QVERIFY(!scene.router().location().startsWith(QStringLiteral("/audiobooks/books/")));
    }

    // The speed menu opens inside the window; each row's label starts after
    // the tick column, so neither the tick nor a box covers it, pressed or
    // not; a rate picked there plays at that speed.
    void theSpeedMenuFitsAndShowsItsLabels() {
        AudiobookScene s;
        QVERIFY(s.start(1400, 900));
        RouterScene &scene = s.scene;
        QVERIFY(s.playChapter(1));
        auto player = s.player();

        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-rate-button")));
        QTRY_VERIFY(shown(scene, QStringLiteral("audiobook-rate-2.0x")));
        // The rows are measured in window coordinates, so they have to stand still first.
        QTest::qWait(300);  // the menu's opening move
        const QRectF window(0, 0, scene.window().width(), scene.window().height());
        const QStringList rates = {QStringLiteral("0.5x"), QStringLiteral("0.75x"), QStringLiteral("1.0x"), QStringLiteral("1.25x"),
                                   QStringLiteral("1.5x"), QStringLiteral("2.0x"), QStringLiteral("2.5x"), QStringLiteral("3.0x")};
        QQuickItem *twice = shown(scene, QStringLiteral("audiobook-rate-2.0x"));
        QVERIFY(twice);
        const QPointF over = twice->mapToScene(QPointF(twice->width() / 2, twice->height() / 2));
        // The button stays down on the 2.0x row while all the rows are measured, which covers the
        // pressed look as well as the normal one.
        QTest::mousePress(&scene.window(), Qt::LeftButton, {}, over.toPoint());
        QTRY_VERIFY(QQmlProperty::read(twice, "down").toBool());
        for (const QString &rate : rates) {
            QQuickItem *row = shown(scene, QStringLiteral("audiobook-rate-") + rate);
            QVERIFY2(row, qPrintable(rate));
            const QRectF box = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
            // Shrinking the window by 4 px on each side means that a row must keep that distance
            // from the edges, not merely fit inside.
            QVERIFY2(window.adjusted(4, 4, -4, -4).contains(box),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5").arg(rate).arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
            // A row is measured by its two parts: contentItem carries the label and indicator
            // carries the tick.
            auto *label = QQmlProperty::read(row, "contentItem").value<QQuickItem *>();
            auto *tick = QQmlProperty::read(row, "indicator").value<QQuickItem *>();
            QVERIFY(label && tick);
            QCOMPARE(QQmlProperty::read(label, "text").toString(), rate);
            // Where the label's glyphs begin, and where the tick ends.
            const qreal textLeft = label->mapToScene(QPointF(QQmlProperty::read(label, "leftPadding").toReal(), 0)).x();
            const qreal tickRight = tick->mapToScene(QPointF(tick->width(), 0)).x();
            // The label item may reach under the tick; what counts is where its text begins, which
            // is the item's left edge plus its padding.
            QVERIFY2(textLeft >= tickRight, qPrintable(rate));
            // The press has not been released, so the rate is still 1.0 and the tick belongs to
            // that row and not to the one held down.
            QCOMPARE(tick->isVisible(), rate == QLatin1String("1.0x"));
        }
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/audiobook_speed_menu.png")));

        // Released over the same point, which completes the click: the rate is set and the menu
        // closes.
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, over.toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(player->state().rate, 2.0, kWait);
        QTRY_VERIFY(!shown(scene, QStringLiteral("audiobook-rate-2.0x")));
        QTRY_COMPARE(textOf(scene, QStringLiteral("audiobook-rate-text")), QStringLiteral("2.0x"));
    }

    void narrowPageUsesTheChapterSheet() {
        AudiobookScene s;
        QVERIFY(s.start(800, 600));
        RouterScene &scene = s.scene;
        scene.router().go(QStringLiteral("/audiobooks/books/ab-test"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-book-chapter-1")), kWait);
        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-book-chapter-1")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-player-mobile")), kWait);
        auto player = s.player();
        QTRY_VERIFY_WITH_TIMEOUT(player->state().isPlaying && !player->state().isLoading, kWait);
        // The first chapter plays, so there is none before it.
        QVERIFY(!shown(scene, QStringLiteral("audiobook-previous-chapter"))->isEnabled());
        // The narrow page has no panel of its own; the same panel appears once the chapters button
        // has opened the sheet.
        QVERIFY(!shown(scene, QStringLiteral("audiobook-chapter-panel")));
        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-player-chapters-button")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-chapter-panel")), kWait);
        QTRY_VERIFY(shown(scene, QStringLiteral("audiobook-chapter-row-2")));
        // Rows in the chapter list are named from 0, unlike the chapters of the book page, so "2"
        // is the third and last chapter.
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-chapter-subtitle-2")), QStringLiteral("正文 · 0:20"));
        // The last chapter from the sheet: it plays, the next button goes off.
        click(scene, shown(scene, QStringLiteral("audiobook-chapter-row-2")));
        QTRY_VERIFY_WITH_TIMEOUT(player->state().chapterIndex == 2 && !player->state().isLoading, kWait);
        QTRY_VERIFY(!scene.find(QStringLiteral("audiobook-next-chapter"))->isEnabled());
        QVERIFY(shown(scene, QStringLiteral("audiobook-chapter-panel")));  // the sheet stays open
    }

    void screenshotsInBothThemes_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("dark");
        QTest::newRow("800x600 light") << 800 << 600 << false;
        QTest::newRow("800x600 dark") << 800 << 600 << true;
        QTest::newRow("1400x900 light") << 1400 << 900 << false;
        QTest::newRow("1400x900 dark") << 1400 << 900 << true;
    }
    // Besides saving the pictures, each row checks that the chosen theme reached the player page.
    void screenshotsInBothThemes() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, dark);
        AudiobookScene s;
        QVERIFY(s.start(width, height));
        s.setDark(dark);
        RouterScene &scene = s.scene;
        auto player = s.player();
        scene.router().go(QStringLiteral("/audiobooks/books/ab-test"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-book-chapter-1")), kWait);
        // Size and theme go into the file name, so the four rows do not overwrite each other's
        // pictures.
        const QString name = QStringLiteral("%1x%2_%3").arg(width).arg(height).arg(dark ? "dark" : "light");
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/audiobook_book_page_%1.png").arg(name)));
        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-book-chapter-1")));
        QTRY_VERIFY_WITH_TIMEOUT(player->state().isPlaying && !player->state().isLoading, kWait);
        // Paused before the grab, so the time and the slider stand still in the picture.
        awaitTask(player->pause());
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-player-page")), kWait);
        const QImage shot = scene.grab();
        QVERIFY(shot.save(artifactsDir() + QStringLiteral("/audiobook_player_page_%1.png").arg(name)));
        // Samples the page's background 5 px in from the bottom right corner. The coordinates are
        // those of the window, which match the picture's pixels at a scale of 1.
        const QColor corner = shot.pixelColor(width - 5, height - 5);
        // The two limits lie far apart, 0.3 and 0.7, so a middling grey fails in both themes.
        QVERIFY2(dark ? corner.lightnessF() < 0.3 : corner.lightnessF() > 0.7, qPrintable(corner.name()));
    }
};

MORAVINE_TEST_MAIN(AudiobookPlayerScreensTest)
#include "tst_audiobook_player_screens.moc"
