// The audiobook library pages in the signed-in shell against the fake
// server, rendered offscreen: the scrape page searches two ticked books one
// after the other and applies their best candidates, stopping at the second
// book's failure and saying so (the list is not reloaded); the download page
// finds a book, picks all its chapters, queues them and lists the new jobs,
// cancels one, and fetches the source's cover without the server's
// credentials; the shelf and the folder page in audiobook mode (view style
// kept, search, the folder tree and the shell's back requests), renamed
// through the dialog. The chapter picker keeps its place in a long list
// and drags between 40 % and 95 %; a failed job change or its failed
// refresh is told in a snack bar. Screenshots of each.

#include "features/audiobooks/application/audiobook_mode.h"
#include "features/shortcuts/presentation/shortcut_host.h"
#include "core/routing/folders_back_requests.h"
#include "features/preferences/application/player_preferences_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/audiobooks/presentation/audiobook_library_page_models.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/fake_audiobook_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QQmlProperty>
#include <QtTest>
#include <QPointer>

using namespace moravine;
using namespace moravine::test;

namespace {

// Upper limit in milliseconds for steps that wait on a page load or a server reply. The QTRY
// macros poll and go on as soon as the condition holds, so a passing run does not spend this time.
constexpr int kWait = 20000;

// One signed-in shell with its fake audiobook server. The constructor sets up the routes, a test
// may then change the books, and start signs in, sets the preferences and shows the window, so
// whatever the first page load should find has to be in place before start.
struct LibraryScene {
    RouterScene scene;
    // Shared with the routes, so a test can change the data at any time and later requests answer
    // from it; the scrape test removes a book in the middle of a run that way.
    std::shared_ptr<FakeAudiobookBackend> books;

    // The override and the routes are set before anything is read or requested, so sign-in and the
    // first page already meet them.
    LibraryScene() {
        scene.container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));
        books = registerAudiobookRoutes(scene.server());
    }
    // Returns false when signing in or showing the window fails, so callers wrap it in QVERIFY.
    // Preferences are written after signing in and awaited before the window appears; the first
    // frame then has the right theme and mode.
    bool start(int width, int height, bool audiobookMode = false, bool dark = true) {
        if (!scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"))) return false;
        auto preferences = scene.container().read(playerPreferencesProvider);
        awaitTask(preferences->setAudiobookModeEnabled(true));
        awaitTask(preferences->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light));
        // The lines above merely make audiobook mode available. Switching the player to it, with
        // folder browsing on, is what puts the audiobook shelf at /tracks and the folder page at
        // /folders; the download tests leave this off.
        if (audiobookMode) {
            awaitTask(preferences->setFoldersBrowseEnabled(true));
            awaitTask(preferences->setPlayerMode(PlayerMode::audiobook));
        }
        return scene.show(width, height);
    }
};

// Gives an empty string while the bar does not exist, so a polling comparison can simply wait for
// the text to appear.
QString message(RouterScene &scene, const QString &name) {
    QQuickItem *bar = scene.find(name);
    return bar ? QQmlProperty::read(bar, "text").toString() : QString();
}

// A popup by object name: found through the window's objects, or as the
// owner of an item on screen (a popup's item belongs to its popup).
QObject *popupNamed(QQuickWindow &window, const QString &name) {
    // The plain lookup follows QObject parents from the window. When it finds nothing, the loop
    // below walks the visual tree instead, which also holds items that are parented elsewhere as
    // objects.
    if (QObject *found = window.findChild<QObject *>(name)) return found;
    QList<QQuickItem *> pending{window.contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        // parent() is the QObject owner, not the item's place in the visual tree (that is
        // parentItem()), so an item on screen leads back to the popup that owns it.
        if (QObject *owner = item->parent(); owner && owner->objectName() == name) return owner;
        pending << item->childItems();
    }
    return nullptr;
}

}  // namespace

// Every test builds its own LibraryScene, so changed books, replaced routes and preferences do not
// reach the next one. The tests drive pages by object name and then check both what is shown and
// which requests the server recorded. Most effects arrive later through the event loop, hence the
// QTRY checks after clicks.
class AudiobookLibraryScreensTest : public QObject {
    Q_OBJECT

private slots:
    // Button labels, counts and messages are compared as Chinese text throughout, so the locale is
    // fixed before the first page is built.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    // Follows one batch from ticking to applying: both searches run, each book gets a chosen
    // candidate, and the apply changes the first book and then stops at the second. Data on the
    // fake server is checked along with the messages.
    void scrapeTwoBooksWhereTheSecondFails() {
        LibraryScene s;
        QVERIFY(s.start(1100, 900));
        RouterScene &scene = s.scene;
        scene.router().go(QStringLiteral("/audiobooks/plugins/scrape"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-scrape-book-ab-files")), kWait);
        // With no book ticked there is nothing to search for, so the button starts disabled.
        QVERIFY(!shown(scene, QStringLiteral("audiobook-scrape-search"))->isEnabled());
        // Ticked in the opposite order of the list: searched in the list's order.
        // The page slides in, and a tick lays its list out again: each click
        // waits until its row stands where it is drawn.
        for (const char *id : {"ab-files", "ab-long"}) {
            const QString name = QStringLiteral("audiobook-scrape-book-") + QLatin1String(id);
            clickWhenStill(scene, shown(scene, name));
            // Waits for the tick to take effect before going to the next row, since the tick
            // itself moves the rows.
            QTRY_VERIFY(QQmlProperty::read(shown(scene, name), "checked").toBool());
        }
        QTRY_VERIFY(shown(scene, QStringLiteral("audiobook-scrape-search"))->isEnabled());
        click(scene, shown(scene, QStringLiteral("audiobook-scrape-search")));
        // ab-files is searched last, so once its first candidate is shown, both requests have been
        // made and can be counted.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-scrape-candidate-ab-files-0")), kWait);
        const QList<RecordedRequest> searches =
            scene.server().requestsTo("GET", QStringLiteral("/api/v1/admin/audiobook/providers/meta-books/search"));
        QCOMPARE(searches.size(), 2);
        // Targets are recorded as sent, so the titles have to be percent-encoded for the
        // comparison. The first search is for ab-long, although ab-files was ticked first.
        QVERIFY(searches.at(0).target.contains(QUrl::toPercentEncoding(QStringLiteral("三章一卷"))));
        QVERIFY(searches.at(1).target.contains(QUrl::toPercentEncoding(QStringLiteral("分卷有声书"))));
        // Highest confidence first, and chosen.
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-scrape-candidate-ab-long-0-line")), QStringLiteral("三章一卷 · 90%"));
        QVERIFY(QQmlProperty::read(shown(scene, QStringLiteral("audiobook-scrape-candidate-ab-long-0")), "chosen").toBool());
        // Both books count, because each one has a candidate chosen without any click.
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-scrape-apply")), QStringLiteral("批量应用 2 项"));
        // Another candidate for the first book.
        // The list can still be settling while the other book's results come in.
        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-scrape-candidate-ab-long-1")));
        QTRY_VERIFY(QQmlProperty::read(shown(scene, QStringLiteral("audiobook-scrape-candidate-ab-long-1")), "chosen").toBool());
        // Saving sits inside QVERIFY, so a picture that cannot be written fails the test too.
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/audiobook_scrape_page.png")));

        // The second book is gone from the server: its apply fails.
        const int listReads = scene.server().requestCount(QStringLiteral("/api/v1/books"));
        s.books->books.removeIf([](const FakeAudiobook &b) { return b.book.value("id").toString() == "ab-files"; });
        click(scene, shown(scene, QStringLiteral("audiobook-scrape-apply")));
        QTRY_COMPARE_WITH_TIMEOUT(message(scene, QStringLiteral("audiobook-scrape-message")),
                                  QStringLiteral("批量应用已中止：《分卷有声书》应用失败，之后的书籍未修改"), kWait);
        // One request per book: the first succeeds and the second is tried once and not repeated.
        QCOMPARE(scene.server().requestsTo("POST", QStringLiteral("/api/v1/admin/books/ab-long/metadata/scrape")).size(), 1);
        QCOMPARE(scene.server()
                     .lastRequest(QStringLiteral("/api/v1/admin/books/ab-long/metadata/scrape"))
                     .jsonObject()
                     .value("title")
                     .toString(),
                 QStringLiteral("三章一卷（修订版）"));
        // The candidate picked by hand is the one that was applied, and the first book keeps its
        // new title after the second one fails; nothing is rolled back.
        QCOMPARE(s.books->book(QStringLiteral("ab-long"))->book.value("title").toString(), QStringLiteral("三章一卷（修订版）"));
        QCOMPARE(scene.server().requestsTo("POST", QStringLiteral("/api/v1/admin/books/ab-files/metadata/scrape")).size(), 1);
        // Something that must not happen cannot be polled for, so the test gives a late reload 300
        // ms to show itself before it compares the counts.
        QTest::qWait(300);
        QCOMPARE(scene.server().requestCount(QStringLiteral("/api/v1/books")), listReads);
        // The page stays usable with its choices.
        QTRY_VERIFY(shown(scene, QStringLiteral("audiobook-scrape-apply"))->isEnabled());
        // The finished book is still counted: stopping leaves both choices as they were.
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-scrape-apply")), QStringLiteral("批量应用 2 项"));
    }

    // A refused queueing is told on the open sheet (the page's bar lies
    // under it), and the sheet keeps the chosen chapters.
    void aRefusedQueueingIsToldOnTheSheet() {
        LibraryScene s;
        QVERIFY(s.start(1100, 900));
        RouterScene &scene = s.scene;
        // Set after the fake backend's own routes and takes over from them for this method and
        // path. The job list is a GET on the same path and keeps working.
        scene.server().route("POST", QStringLiteral("/api/v1/audiobooks/download/jobs"),
                             HttpResponse::error(500, QStringLiteral("source down")));
        scene.router().go(QStringLiteral("/audiobooks/downloads"));
        QQuickItem *query = nullptr;
        // The assignment sits inside the polled condition, so it is repeated on each try and query
        // ends up holding the item that was finally found.
        QTRY_VERIFY_WITH_TIMEOUT((query = shown(scene, QStringLiteral("audiobook-download-query"))), kWait);
        QQmlProperty::write(query, "text", QStringLiteral("山海"));
        click(scene, shown(scene, QStringLiteral("audiobook-download-search")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-download-pick-0")), kWait);
        click(scene, shown(scene, QStringLiteral("audiobook-download-pick-0")));
        // The row of the second chapter stands for a finished chapter read; submitting earlier
        // would find nothing chosen.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-chapter-pick-dl-1-2")), kWait);
        click(scene, shown(scene, QStringLiteral("audiobook-chapter-picker-submit")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-chapter-picker-message")), kWait);
        // The sheet lies in the window's overlay, outside the page.
        const QString told = textOf(scene, QStringLiteral("audiobook-chapter-picker-message"));
        QVERIFY2(told.startsWith(QStringLiteral("加入下载失败")), qPrintable(told));
        // The server's own wording must not reach the user.
        QVERIFY2(!told.contains(QStringLiteral("source down")), qPrintable(told));
        QVERIFY(shown(scene, QStringLiteral("audiobook-chapter-picker-submit")));
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-chapter-picker-line")), QStringLiteral("共 2 章 · 已选 2 章"));
    }

    // A failed read is told where it happened: a search on the page's error
    // card (the results stay), a chapter read in the middle of the picker.
    void aFailedReadIsToldWhereItHappened_data() {
        QTest::addColumn<bool>("chapters");
        QTest::newRow("search") << false;
        QTest::newRow("chapter read") << true;
    }
    void aFailedReadIsToldWhereItHappened() {
        QFETCH(bool, chapters);
        LibraryScene s;
        QVERIFY(s.start(1100, 900));
        RouterScene &scene = s.scene;
        // Set before the page opens, so the very first chapter read fails while the search that
        // leads to it still works.
        if (chapters)
            scene.server().route("GET", QStringLiteral("/api/v1/audiobooks/download/books/:id/chapters"),
                                 HttpResponse::error(500, QStringLiteral("source down")));
        scene.router().go(QStringLiteral("/audiobooks/downloads"));
        QQuickItem *query = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((query = shown(scene, QStringLiteral("audiobook-download-query"))), kWait);
        QQmlProperty::write(query, "text", QStringLiteral("山海"));
        click(scene, shown(scene, QStringLiteral("audiobook-download-search")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-download-pick-0")), kWait);
        if (!chapters) {
            // The route is broken only after a first search has succeeded. The second search then
            // fails with results already on the page, which is what makes it possible to check
            // that they stay.
            scene.server().route("GET", QStringLiteral("/api/v1/audiobooks/download/search"),
                                 HttpResponse::error(500, QStringLiteral("source down")));
            click(scene, shown(scene, QStringLiteral("audiobook-download-search")));
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-download-error")), kWait);
            QVERIFY(!textOf(scene, QStringLiteral("audiobook-download-error-text")).contains(QStringLiteral("source down")));
            QVERIFY(shown(scene, QStringLiteral("audiobook-download-pick-0")));
            return;
        }
        click(scene, shown(scene, QStringLiteral("audiobook-download-pick-0")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-chapter-picker-error")), kWait);
        const QString told = textOf(scene, QStringLiteral("audiobook-chapter-picker-error"));
        QVERIFY2(told.startsWith(QStringLiteral("获取章节失败: ")) && !told.contains(QStringLiteral("source down")),
                 qPrintable(told));
        // The error takes the place of the chapter list; an empty list beside it would look like a
        // book without chapters.
        QVERIFY(!shown(scene, QStringLiteral("audiobook-chapter-picker-list")));
    }

    // The whole way of a download: search, cover, chapter choice, queueing, the new jobs in the
    // list and cancelling one. The fake server makes one job for each chosen chapter, so two
    // chapters lead to job-1 and job-2.
    void enqueueADownloadAndSeeItListed() {
        LibraryScene s;
        QVERIFY(s.start(1100, 900));
        RouterScene &scene = s.scene;
        // The first book's cover lies on the source's site (here: another path of the loopback server).
        QJsonObject first = s.books->downloadBooks.at(0).toObject();
        first.insert("cover_url", scene.server().baseUrl().toString() + QStringLiteral("/source-site/cover.png"));
        s.books->downloadBooks.replace(0, first);
        // A real PNG is encoded in memory, so the cover request gets an image that can be decoded.
        // The route also leaves a record of the request, whose headers are checked further down.
        scene.server().route("GET", QStringLiteral("/source-site/cover.png"), [](const RecordedRequest &) {
            QImage image(32, 32, QImage::Format_RGB32);
            image.fill(QColor(40, 160, 90));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return HttpResponse::bytes(png, "image/png");
        });

        scene.router().go(QStringLiteral("/audiobooks/downloads"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-download-job-job-a")), kWait);
        QVERIFY(shown(scene, QStringLiteral("audiobook-download-remove-job-a")));  // a finished job
        // Blanks only: nothing is sent.
        QQuickItem *query = shown(scene, QStringLiteral("audiobook-download-query"));
        QQmlProperty::write(query, "text", QStringLiteral("   "));
        click(scene, shown(scene, QStringLiteral("audiobook-download-search")));
        // Waits for a request that must not come. No search has been made in this scene so far, so
        // the count has to be exactly zero.
        QTest::qWait(200);
        QCOMPARE(scene.server().requestCount(QStringLiteral("/api/v1/audiobooks/download/search")), 0);
        QQmlProperty::write(query, "text", QStringLiteral("山海"));
        click(scene, shown(scene, QStringLiteral("audiobook-download-search")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-download-result-0")), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-download-result-line-0")),
                 QStringLiteral("作者: 沈舟 · 演播: 常青 · 2 章 · 示例书源"));
        // The cover came without the session token, media token or cookies.
        QTRY_COMPARE_WITH_TIMEOUT(scene.server().requestCount(QStringLiteral("/source-site/cover.png")), 1, kWait);
        const RecordedRequest cover = scene.server().lastRequest(QStringLiteral("/source-site/cover.png"));
        QVERIFY(cover.header("authorization").isEmpty());
        QVERIFY(cover.header("cookie").isEmpty());
        QVERIFY(!cover.target.contains("access_token"));

        click(scene, shown(scene, QStringLiteral("audiobook-download-pick-0")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-chapter-pick-dl-1-2")), kWait);
        // The picker opens with every chapter chosen, so the toggle offers to clear the choice
        // first.
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-chapter-picker-line")), QStringLiteral("共 2 章 · 已选 2 章"));
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-chapter-picker-toggle")), QStringLiteral("取消全选"));
        // One unticked chapter is enough to turn the toggle to "select all", and pressing it then
        // brings the choice back to two.
        click(scene, shown(scene, QStringLiteral("audiobook-chapter-pick-dl-1-2")));
        QTRY_COMPARE(textOf(scene, QStringLiteral("audiobook-chapter-picker-toggle")), QStringLiteral("全选"));
        click(scene, shown(scene, QStringLiteral("audiobook-chapter-picker-toggle")));
        QTRY_COMPARE(textOf(scene, QStringLiteral("audiobook-chapter-picker-submit")), QStringLiteral("下载已选 2 个章节"));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/audiobook_download_picker.png")));
        click(scene, shown(scene, QStringLiteral("audiobook-chapter-picker-submit")));
        // The second job being listed shows that the page read the job list again after queueing,
        // not just that the request went out.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-download-job-job-2")), kWait);
        QTRY_VERIFY(!shown(scene, QStringLiteral("audiobook-chapter-picker-list")));
        QCOMPARE(message(scene, QStringLiteral("audiobook-download-message")), QStringLiteral("已成功加入下载队列"));
        // Checks what was really sent: the source, the book and both chapters, each chapter as an
        // object with its own fields.
        const QJsonObject body =
            scene.server().requestsTo("POST", QStringLiteral("/api/v1/audiobooks/download/jobs")).last().jsonObject();
        QCOMPARE(body.value("provider_id").toString(), QStringLiteral("src-demo"));
        QCOMPARE(body.value("book_id").toString(), QStringLiteral("dl-1"));
        const QJsonArray chapters = body.value("chapters").toArray();
        QCOMPARE(chapters.size(), 2);
        QCOMPARE(chapters.at(0).toObject().value("quality").toString(), QStringLiteral("standard"));
        // A job that has just been queued shows its bare status, without a percentage.
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-download-job-line-job-1")), QStringLiteral("queued"));
        QVERIFY(shown(scene, QStringLiteral("audiobook-download-cancel-job-1")));

        // Cancel one: the list is read again and it offers removal.
        // The list may still be settling after the sheet closed.
        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-download-cancel-job-1")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-download-remove-job-1")), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-download-job-line-job-1")), QStringLiteral("cancelled"));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/audiobook_download_page.png")));
    }

    // A long chapter list keeps its place when a chapter far down is
    // unticked; the sheet's handle drags it between 40 % and 95 % of the
    // window.
    void theChapterPickerKeepsItsPlaceAndDrags() {
        LibraryScene s;
        // 120 chapters are far more than the sheet can show, so the list scrolls. They are put in
        // place before start, in the shape the chapter route hands out.
        QJsonArray many;
        for (int i = 1; i <= 120; ++i)
            many.append(QJsonObject{{"id", QStringLiteral("dl-1-%1").arg(i)}, {"chapter_index", i},
                                    {"title", QStringLiteral("第%1回").arg(i)}, {"duration_seconds", 600}});
        s.books->downloadChapters.insert("dl-1", many);
        QVERIFY(s.start(1100, 900));
        RouterScene &scene = s.scene;
        scene.router().go(QStringLiteral("/audiobooks/downloads"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-download-query")), kWait);
        QQmlProperty::write(shown(scene, QStringLiteral("audiobook-download-query")), "text", QStringLiteral("山海"));
        click(scene, shown(scene, QStringLiteral("audiobook-download-search")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-download-pick-0")), kWait);
        click(scene, shown(scene, QStringLiteral("audiobook-download-pick-0")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-chapter-pick-dl-1-1")), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-chapter-picker-line")), QStringLiteral("共 120 章 · 已选 120 章"));

        // Scroll down by dragging the list, then untick a row shown there.
        QQuickItem *list = shown(scene, QStringLiteral("audiobook-chapter-picker-list"));
        // Each drag covers 12 * 25 = 300 px, so it takes several to reach 2000; the limit of 12
        // keeps a list that does not move from looping forever, and the check after the loop then
        // reports it.
        for (int i = 0; i < 12 && list->property("contentY").toDouble() < 2000; ++i) {
            // Starts 20 px above the list's lower edge and moves up, which leaves room for the
            // whole drag inside the window.
            const QPoint from = list->mapToScene(QPointF(list->width() / 2, list->height() - 20)).toPoint();
            QTest::mousePress(&scene.window(), Qt::LeftButton, {}, from);
            for (int step = 1; step <= 12; ++step) {
                QTest::mouseMove(&scene.window(), from - QPoint(0, step * 25));
                // The pauses let the event loop handle each move separately, so the list sees a
                // drag instead of one jump.
                QTest::qWait(16);
            }
            QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, from - QPoint(0, 300));
            // A release can leave the list gliding on; contentY is not worth reading until it has
            // stopped.
            QTRY_VERIFY(!list->property("moving").toBool());
        }
        QVERIFY(list->property("contentY").toDouble() >= 2000);
        QTRY_VERIFY(!list->property("moving").toBool());
        QQuickItem *row = nullptr;
        // Looks from the last chapter upward for a row that lies completely inside the list, so
        // the click cannot land outside it. Rows that are not on screen are skipped, and i > 30
        // keeps the choice well away from the start of the list.
        for (int i = 120; i >= 1 && !row; --i) {
            QQuickItem *candidate = shown(scene, QStringLiteral("audiobook-chapter-pick-dl-1-%1").arg(i));
            if (!candidate) continue;
            const QPointF top = candidate->mapToItem(list, QPointF(0, 0));
            if (top.y() > 0 && top.y() + candidate->height() < list->height() && i > 30) row = candidate;
        }
        QVERIFY(row);
        // Only the name is used after the click: a tick may rebuild the rows, and the item pointer
        // would then be stale.
        const QString rowName = row->objectName();
        const double before = list->property("contentY").toDouble();
        click(scene, row);
        QTRY_COMPARE(textOf(scene, QStringLiteral("audiobook-chapter-picker-line")), QStringLiteral("共 120 章 · 已选 119 章"));
        // The count changes first and a jump back to the top could follow a moment later, so the
        // position is compared after a short wait.
        QTest::qWait(200);
        QCOMPARE(list->property("contentY").toDouble(), before);
        QVERIFY(shown(scene, rowName));
        QCOMPARE(shown(scene, rowName)->property("checked").toBool(), false);

        // The handle: up to 95 % at most, down to 40 % at least.
        QObject *sheet = popupNamed(scene.window(), QStringLiteral("audiobook-chapter-picker"));
        QVERIFY(sheet);
        // The sheet opens at three quarters of the window, the starting point for the drags below.
        QCOMPARE(sheet->property("heightFactor").toDouble(), 0.75);
        QQuickItem *handle = shown(scene, QStringLiteral("audiobook-chapter-picker-handle"));
        // Works out the handle's place anew on every call, because the sheet has moved since the
        // last drag. A negative dy pulls the sheet up; the way is split into ten moves so that it
        // is taken as a drag.
        auto dragHandleBy = [&](int dy) {
            const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
            QTest::mousePress(&scene.window(), Qt::LeftButton, {}, from);
            for (int step = 1; step <= 10; ++step) {
                QTest::mouseMove(&scene.window(), from + QPoint(0, dy * step / 10));
                QTest::qWait(20);
            }
            QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, from + QPoint(0, dy));
            QTest::qWait(100);
        };
        // In a 900 px window, 600 px is two thirds of the height: 0.75 + 0.67 would be over 1.4,
        // so the sheet has to stop at 0.95.
        dragHandleBy(-600);
        QCOMPARE(sheet->property("heightFactor").toDouble(), 0.95);
        // 0.6 of the height down from 0.95 would leave 0.35, so the sheet stops at 0.4 and stays
        // open.
        dragHandleBy(int(scene.window().height() * 0.6));
        QCOMPARE(sheet->property("heightFactor").toDouble(), 0.4);
        QVERIFY(shown(scene, QStringLiteral("audiobook-chapter-picker-submit")));
        // Pulled on past its lowest stop, out of the window, it closes (and
        // the page lets it go).
        const QPointer<QObject> closing(sheet);
        dragHandleBy(int(scene.window().height() * 0.6));
        QTRY_VERIFY(!closing || !closing->property("visible").toBool());
        QTRY_VERIFY(!popupNamed(scene.window(), QStringLiteral("audiobook-chapter-picker")) ||
                    !popupNamed(scene.window(), QStringLiteral("audiobook-chapter-picker"))->property("visible").toBool());
    }

    // A job change that fails, or whose refresh fails, is told in a snack
    // bar in the user's words; the list keeps what it showed. A failed
    // refresh also leaves its error card, as any failed read does.
    void aFailedJobChangeIsToldInASnackBar_data() {
        // The first row lets the removal through and breaks the list read that follows it; the
        // second refuses the removal itself. Only a failed read leaves a card, hence the third
        // column.
        QTest::addColumn<bool>("removeFails");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("card");
        QTest::newRow("the refresh fails") << false << "服务器出现问题（HTTP 状态码 500），请稍后重试。" << true;
        QTest::newRow("the removal is refused") << true << "你没有权限执行此操作，请联系服务器管理员。" << false;
    }
    void aFailedJobChangeIsToldInASnackBar() {
        QFETCH(bool, removeFails);
        QFETCH(QString, text);
        QFETCH(bool, card);
        LibraryScene s;
        QVERIFY(s.start(1100, 900));
        RouterScene &scene = s.scene;
        scene.router().go(QStringLiteral("/audiobooks/downloads"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-download-remove-job-a")), kWait);
        // No error card before the change, so one found later must come from it.
        QVERIFY(!shown(scene, QStringLiteral("audiobook-download-error")));

        // The page has already loaded its jobs here, so breaking a route now touches nothing but
        // the removal or the refresh after it.
        if (removeFails)
            scene.server().route("DELETE", QStringLiteral("/api/v1/audiobooks/download/jobs/:id"),
                                 HttpResponse::error(403, QStringLiteral("Administrator access required")));
        else
            scene.server().route("GET", QStringLiteral("/api/v1/audiobooks/download/jobs"),
                                 HttpResponse::error(500, QStringLiteral("任务列表不可用")));
        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-download-remove-job-a")));
        QTRY_COMPARE_WITH_TIMEOUT(message(scene, QStringLiteral("audiobook-download-message")), text, kWait);
        // The request went out once in both cases, so a refused removal is not tried again.
        QCOMPARE(scene.server().requestsTo("DELETE", QStringLiteral("/api/v1/audiobooks/download/jobs/job-a")).size(), 1);
        QCOMPARE(bool(shown(scene, QStringLiteral("audiobook-download-error"))), card);
        if (card) QCOMPARE(textOf(scene, QStringLiteral("audiobook-download-error-text")), text);
        // The list keeps what it showed.
        QVERIFY(shown(scene, QStringLiteral("audiobook-download-job-job-a")));
    }

    // A page whose list failed shows only the reload button (refresh icon,
    // "重新加载"); pressing it reads again and shows the page.
    void aFailedPageReloadsFromItsButton_data() {
        // Each row names a page, the request it depends on, its reload button and an item that
        // appears once the page has its data.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("retry");
        QTest::addColumn<QString>("content");
        QTest::newRow("shelf") << "/tracks" << "/api/v1/books" << "audiobook-shelf-retry" << "audiobook-book-ab-long";
        QTest::newRow("folders") << "/folders" << "/api/v1/books" << "audiobook-folders-retry"
                                 << "audiobook-folders-libraries";
        QTest::newRow("book") << "/audiobooks/books/ab-long" << "/api/v1/books/:id" << "audiobook-book-retry"
                              << "audiobook-book-content";
        QTest::newRow("scrape") << "/audiobooks/plugins/scrape" << "/api/v1/books" << "audiobook-scrape-retry"
                                << "audiobook-scrape-book-ab-long";
    }
    void aFailedPageReloadsFromItsButton() {
        QFETCH(QString, route);
        QFETCH(QString, failing);
        QFETCH(QString, retry);
        QFETCH(QString, content);
        LibraryScene s;
        // Audiobook mode is needed for the first two rows, since /tracks and /folders show the
        // audiobook pages in that mode.
        QVERIFY(s.start(1100, 900, true));
        RouterScene &scene = s.scene;
        // Broken before the page opens, so its first read already fails.
        scene.server().route("GET", failing, HttpResponse::error(500, QStringLiteral("down")));
        scene.router().go(route);
        QQuickItem *button = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((button = shown(scene, retry)) != nullptr, kWait);
        QVERIFY(!shown(scene, content));
        QQuickItem *label = nullptr;
        // Looks for the label among the children of the button's first child item, so a change in
        // how the button is built has to be followed here.
        for (QQuickItem *child : button->childItems().first()->childItems())
            if (child->property("text").toString() == QStringLiteral("重新加载")) label = child;
        QVERIFY2(label, "the button reads 重新加载");
        // Requests are recorded under their real path, not under the route's pattern, so for
        // "/api/v1/books/:id" the count has to be asked for ab-long.
        const int reads = scene.server().requestsTo("GET", failing == "/api/v1/books" ? failing : QStringLiteral("/api/v1/books/ab-long")).size();

        // Registering again with the same backend puts the working answers back over the failing
        // one and keeps the book data.
        registerAudiobookRoutes(scene.server(), s.books);
        clickWhenStill(scene, button);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, content), kWait);
        QVERIFY(!shown(scene, retry));
        // More reads than before the click: the content came from a new request and not from
        // something kept earlier.
        QVERIFY(scene.server().requestsTo("GET", failing == "/api/v1/books" ? failing : QStringLiteral("/api/v1/books/ab-long")).size() > reads);
    }

    // A rename the server refuses keeps the dialog open with what was typed
    // and says why in the user's words; the title stays.
    void aFailedRenameKeepsTheDialogOpen() {
        LibraryScene s;
        QVERIFY(s.start(1400, 900, true, false));
        RouterScene &scene = s.scene;
        // Only PATCH fails; the shelf still loads its books through the untouched GET routes.
        scene.server().route("PATCH", QStringLiteral("/api/v1/books/:id"),
                             HttpResponse::error(500, QStringLiteral("database locked")));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-rename-badge-ab-long")), kWait);
        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-rename-badge-ab-long")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-rename-field")), kWait);
        QQmlProperty::write(shown(scene, QStringLiteral("audiobook-rename-field")), "text", QStringLiteral("别的书名"));
        QTRY_VERIFY(shown(scene, QStringLiteral("audiobook-rename-save"))->isEnabled());
        click(scene, shown(scene, QStringLiteral("audiobook-rename-save")));
        QTRY_COMPARE_WITH_TIMEOUT(message(scene, QStringLiteral("audiobook-shelf-message")),
                                  QStringLiteral("修改书名失败：服务器出现问题（HTTP 状态码 500），请稍后重试。"), kWait);
        QVERIFY(shown(scene, QStringLiteral("audiobook-rename-field")));
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-rename-field")), QStringLiteral("别的书名"));
        // Saving is possible again after the failure, so the user can retry without typing the
        // title once more.
        QTRY_VERIFY(shown(scene, QStringLiteral("audiobook-rename-save"))->isEnabled());
        // The fake server still has the old title, so the refusal really changed nothing.
        QCOMPARE(s.books->book(QStringLiteral("ab-long"))->book.value("title").toString(), QStringLiteral("三章一卷"));
    }

    // The shelf without the mouse, in each view style: Tab goes on from the
    // controls to the books, the arrows move the ring (far enough that the
    // view scrolls, the ringed book staying in sight) and Return opens the
    // ringed book's page as a click does.
    void shelfAnswersTheKeyboard_data() {
        // The list and the detailed style use the same view item, so those two rows share its
        // name; the grid has a view of its own.
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("viewName");
        QTest::newRow("grid") << QStringLiteral("grid") << QStringLiteral("audiobook-library-grid");
        QTest::newRow("list") << QStringLiteral("list") << QStringLiteral("audiobook-library-list");
        QTest::newRow("detailed") << QStringLiteral("detailed") << QStringLiteral("audiobook-library-list");
    }
    void shelfAnswersTheKeyboard() {
        QFETCH(QString, style);
        QFETCH(QString, viewName);
        const bool grid = style == QLatin1String("grid");
        LibraryScene s;
        // Numbers are padded to two digits (1 becomes "01"), which gives ids such as ab-k01 and
        // keeps the books in number order when they are sorted as text. Thirty of them are enough
        // to make each view scroll.
        for (int i = 1; i <= 30; ++i)
            s.books->addBook(QStringLiteral("ab-k%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("书 %1").arg(i, 2, 10, QLatin1Char('0')), 2);
        QVERIFY(s.start(1200, 800, true));
        RouterScene &scene = s.scene;
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-book-ab-k01")), kWait);
        auto *shelf = qobject_cast<AudiobookShelfPageModel *>(
            QQmlProperty::read(shown(scene, QStringLiteral("audiobook-shelf-page")), "model").value<QObject *>());
        QVERIFY(shelf);
        // Sets the style through the page's model instead of clicking. The view item can change
        // with it, so it is looked up again below.
        shelf->setViewStyle(style);
        QQuickItem *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = shown(scene, viewName)) && view->property("count").toInt() >= 30, kWait);
        scene.settle(300);
        // A copy of the entries in display order: it turns a position in the view into a book id,
        // and so into the object name of its row or card.
        const QVariantList entries = QQmlProperty::read(view, "model").toList();
        const auto nameAt = [&](int index) { return QStringLiteral("audiobook-book-") + entries.at(index).toMap().value("id").toString(); };
        // An entry scrolled far away may have no item, so a missing entry counts as not ringed. A
        // ring that exists but is hidden does not count either.
        const auto ringed = [&](int index) {
            QQuickItem *entry = shown(scene, nameAt(index));
            auto *ring = entry ? entry->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
            return ring && RouterScene::effectivelyVisible(ring);
        };
        // Presses Tab until the view has the focus; the limit of 30 turns a view that Tab cannot
        // reach into a failed check rather than an endless loop.
        for (int i = 0; i < 30 && !view->hasActiveFocus(); ++i) QTest::keyClick(&scene.window(), Qt::Key_Tab);
        QVERIFY(view->hasActiveFocus());
        // The window's shortcuts leave the arrows that walk the view to it.
        QVERIFY(ShortcutHost::arrowKeyTaken(&scene.window(), Qt::Key_Down));
        // In the grid Right moves between books, so the view takes it. In the two list styles it
        // has no use there and stays free for the window's shortcuts.
        QCOMPARE(ShortcutHost::arrowKeyTaken(&scene.window(), Qt::Key_Right), grid);
        QTRY_VERIFY(ringed(0));
        QVERIFY(!ringed(1));
        // A grid row holds as many books as the shelf sized them for.
        const auto topOf = [&](int index) { return shown(scene, nameAt(index))->mapToScene(QPointF(0, 0)).y(); };
        // Counts the cards whose top edge matches the first card's; the first card on the next row
        // ends the count. The list styles skip the loop and keep one column.
        int columns = 1;
        while (grid && qAbs(topOf(columns) - topOf(0)) < 1) ++columns;
        if (grid) QCOMPARE(columns, QQmlProperty::read(shown(scene, QStringLiteral("audiobook-shelf-content")), "columns").toInt());
        int at = 0;
        // Down moves by a whole row, so the expected position grows by the number of columns: four
        // rows in the grid, twelve entries in a list, enough to go past the first screen.
        for (int step = 0; step < (grid ? 4 : 12); ++step) {
            QTest::keyClick(&scene.window(), Qt::Key_Down);
            at += columns;
            QTRY_VERIFY2(ringed(at), qPrintable(nameAt(at)));
            QQuickItem *entry = shown(scene, nameAt(at));
            // The box is measured in the view's own coordinates, so 0 to its height is the visible
            // part; one pixel of slack on each side allows for rounding.
            const QRectF box = entry->mapRectToItem(view, QRectF(0, 0, entry->width(), entry->height()));
            QVERIFY2(box.top() >= -1 && box.bottom() <= view->height() + 1, qPrintable(nameAt(at)));
        }
        // originY is subtracted because the start of a list or grid view's content need not lie at
        // 0; the difference is how far it has really scrolled.
        QVERIFY(view->property("contentY").toReal() - view->property("originY").toReal() > 0);
        if (grid) {
            QTest::keyClick(&scene.window(), Qt::Key_Right);
            ++at;
            QTRY_VERIFY(ringed(at));
        }
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/audiobook_shelf_keyboard_%1.png").arg(style)));
        // The menu key renames the ringed book (the administrator may);
        // Escape closes the dialog and the keys are back on the ring.
        QTest::keyClick(&scene.window(), Qt::Key_Menu);
        QTRY_VERIFY(shown(scene, QStringLiteral("audiobook-rename-field")));
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-rename-field")), entries.at(at).toMap().value("title").toString());
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!shown(scene, QStringLiteral("audiobook-rename-field")));
        QTRY_VERIFY(view->hasActiveFocus());
        QVERIFY(ringed(at));
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(),
                                  QStringLiteral("/audiobooks/books/") + entries.at(at).toMap().value("id").toString(), kWait);
    }

    // The folder page's library list without the mouse, in both themes:
    // Tab reaches the libraries and rings the first, Down moves the ring
    // (far enough that the list scrolls, the ringed library staying in
    // sight) and Return opens the ringed library as a click does.
    void folderLibrariesAnswerTheKeyboard_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void folderLibrariesAnswerTheKeyboard() {
        QFETCH(bool, dark);
        LibraryScene s;
        // Fourteen new libraries with one book each; together with the one the fake server starts
        // with, the list holds the fifteen that are waited for below.
        for (int i = 1; i <= 14; ++i) {
            const QString number = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
            // The returned reference is used up before the next addBook call, so nothing here
            // depends on it staying valid while the list of books grows.
            FakeAudiobook &book = s.books->addBook(QStringLiteral("ab-in-") + number, QStringLiteral("馆藏 ") + number, 2);
            book.book.insert("library_id", QStringLiteral("ab-lib-") + number);
            book.libraryName = QStringLiteral("书库 ") + number;
        }
        QVERIFY(s.start(1200, 700, true, dark));
        RouterScene &scene = s.scene;
        scene.router().go(QStringLiteral("/folders"));
        QQuickItem *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = shown(scene, QStringLiteral("audiobook-folders-libraries"))) &&
                                     view->property("count").toInt() == 15,
                                 kWait);
        scene.settle(300);
        const QVariantList libraries = QQmlProperty::read(view, "model").toList();
        // Turns a position in the list into the row's object name through the library id, as the
        // order of the list is the page's own choice.
        const auto nameAt = [&](int index) {
            return QStringLiteral("audiobook-folders-library-") + libraries.at(index).toMap().value("id").toString();
        };
        const auto ringed = [&](int index) {
            QQuickItem *row = shown(scene, nameAt(index));
            auto *ring = row ? row->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
            return ring && RouterScene::effectivelyVisible(ring);
        };
        // Without the focus in the list no row is ringed, not even the first one.
        QVERIFY(!ringed(0));
        for (int i = 0; i < 30 && !view->hasActiveFocus(); ++i) QTest::keyClick(&scene.window(), Qt::Key_Tab);
        QVERIFY(view->hasActiveFocus());
        QVERIFY(ShortcutHost::arrowKeyTaken(&scene.window(), Qt::Key_Down));
        QTRY_VERIFY(ringed(0));
        QVERIFY(!ringed(1));
        const int last = 11;
        // Moves one row at a time and checks after each step that the ring has left the row
        // before, that it is on the new one, and that this row lies inside the visible part.
        for (int at = 1; at <= last; ++at) {
            QTest::keyClick(&scene.window(), Qt::Key_Down);
            QTRY_VERIFY2(ringed(at), qPrintable(nameAt(at)));
            QVERIFY(!ringed(at - 1));
            QQuickItem *row = shown(scene, nameAt(at));
            const QRectF box = row->mapRectToItem(view, QRectF(0, 0, row->width(), row->height()));
            QVERIFY2(box.top() >= -1 && box.bottom() <= view->height() + 1, qPrintable(nameAt(at)));
        }
        QVERIFY(view->property("contentY").toReal() - view->property("originY").toReal() > 0);
        QVERIFY(scene.grab().save(artifactsDir() +
                                  QStringLiteral("/audiobook_folders_keyboard_%1.png").arg(dark ? "dark" : "light")));
        const QVariantMap chosen = libraries.at(last).toMap();
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-crumb-root")), kWait);
        // The first crumb carries the library's name, which shows that Return opened the ringed
        // library and not some other.
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("audiobook-crumb-root")), "label").toString(),
                 chosen.value("name").toString());
        // The opened library holds a single book, so its top level counts one entry.
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-folders-count")), QStringLiteral("共 1 项"));
        QVERIFY(!shown(scene, QStringLiteral("audiobook-folders-libraries")));
        // Inside a library the shell's back request goes up to the list.
        QTRY_VERIFY(FoldersBackRequests::instance().canHandleBack());
    }

    // A walk through both pages in one scene: search and clear on the shelf, the kept view style,
    // a rename, then down the folder tree and back up through the shell's back requests. The
    // rename comes before the folder part, which finds ab-mid by its id and not by its title.
    void shelfAndFoldersInAudiobookMode() {
        LibraryScene s;
        // Folders: A/B/book, A/book, book at the root, written with backslashes.
        FakeAudiobook &deep = s.books->addBook(QStringLiteral("ab-deep"), QStringLiteral("深处之书"), 2);
        deep.book.insert("rel_path", QStringLiteral("Series\\Part 1\\深处之书"));
        FakeAudiobook &mid = s.books->addBook(QStringLiteral("ab-mid"), QStringLiteral("中层之书"), 12);
        mid.book.insert("rel_path", QStringLiteral("Series//中层之书"));
        QVERIFY(s.start(1400, 900, true, false));
        RouterScene &scene = s.scene;
        // Checks that the preferences written in start really took effect; without audiobook mode,
        // /tracks and /folders would not show these pages.
        QVERIFY(*scene.container().read(effectivePlayerModeProvider) == PlayerMode::audiobook);
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-book-ab-mid")), kWait);
        // Two books added here plus the three the fake server starts with.
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-shelf-count")), QStringLiteral("5 本有声书"));
        // The administrator may rename: badge on the grid card.
        QVERIFY(shown(scene, QStringLiteral("audiobook-rename-badge-ab-mid")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/audiobook_shelf_grid_light.png")));

        QQuickItem *search = shown(scene, QStringLiteral("audiobook-shelf-search"));
        // The blanks around the word are ignored, and it appears in one title only.
        QQmlProperty::write(search, "text", QStringLiteral("  中层 "));
        QTRY_COMPARE(textOf(scene, QStringLiteral("audiobook-shelf-count")), QStringLiteral("1 本有声书"));
        // The field is a full-height capsule holding its clear button, and a
        // click on that button empties the search.
        {
            QQuickItem *clear = nullptr;
            QTRY_VERIFY((clear = shown(scene, QStringLiteral("audiobook-shelf-clear-search"))));
            QVERIFY2(search->height() >= 40, qPrintable(QStringLiteral("field %1 high").arg(search->height())));
            // Both rectangles are taken to scene coordinates, so they can be compared although the
            // button need not be a direct child of the field.
            const QRectF field = search->mapRectToScene(QRectF(0, 0, search->width(), search->height()));
            const QRectF button = clear->mapRectToScene(QRectF(0, 0, clear->width(), clear->height()));
            QVERIFY2(field.contains(button), qPrintable(QStringLiteral("button %1..%2 in field %3..%4")
                                                            .arg(button.top()).arg(button.bottom())
                                                            .arg(field.top()).arg(field.bottom())));
            click(scene, clear);
            // The count going back to five shows that the click cleared the search itself and not
            // just the text in the field.
            QTRY_COMPARE(textOf(scene, QStringLiteral("audiobook-shelf-count")), QStringLiteral("5 本有声书"));
            QCOMPARE(QQmlProperty::read(search, "text").toString(), QString());
        }

        // The list style is kept in the preferences.
        auto *shelf = qobject_cast<AudiobookShelfPageModel *>(
            QQmlProperty::read(shown(scene, QStringLiteral("audiobook-shelf-page")), "model").value<QObject *>());
        QVERIFY(shelf);
        shelf->setViewStyle(QStringLiteral("list"));
        // In the list style renaming is offered through a menu on the row, where the grid has its
        // badge.
        QTRY_VERIFY(shown(scene, QStringLiteral("audiobook-rename-menu-ab-mid")));
        // Read from the stored preferences, not from the model, so the choice is known to have
        // been written.
        QCOMPARE(scene.preferences().getString(QStringLiteral("audiobook_library_view_style")).value_or(QString()),
                 QStringLiteral("list"));

        // Rename through the dialog.
        click(scene, shown(scene, QStringLiteral("audiobook-rename-menu-ab-mid")));
        QTRY_VERIFY(shown(scene, QStringLiteral("audiobook-rename-entry-ab-mid")));
        click(scene, shown(scene, QStringLiteral("audiobook-rename-entry-ab-mid")));
        QTRY_VERIFY(shown(scene, QStringLiteral("audiobook-rename-field")));
        QVERIFY(!shown(scene, QStringLiteral("audiobook-rename-save"))->isEnabled());  // unchanged
        // The blanks are part of the test: the request checked below carries the trimmed title.
        QQmlProperty::write(shown(scene, QStringLiteral("audiobook-rename-field")), "text", QStringLiteral("  新的书名 "));
        QTRY_VERIFY(shown(scene, QStringLiteral("audiobook-rename-save"))->isEnabled());
        click(scene, shown(scene, QStringLiteral("audiobook-rename-save")));
        QTRY_COMPARE_WITH_TIMEOUT(message(scene, QStringLiteral("audiobook-shelf-message")), QStringLiteral("书名已修改"), kWait);
        QCOMPARE(scene.server().lastRequest(QStringLiteral("/api/v1/books/ab-mid")).jsonObject().value("title").toString(),
                 QStringLiteral("新的书名"));
        // The success message may come before the shelf has the new title, so the model is polled
        // until it shows it.
        QTRY_VERIFY_WITH_TIMEOUT(shelf->bookTitle(QStringLiteral("ab-mid")) == QStringLiteral("新的书名"), kWait);

        // The folders: libraries, then the tree; the shell's back requests go up.
        scene.router().go(QStringLiteral("/folders"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-folders-library-ab-lib")), kWait);
        // In the list of libraries there is no level above, so the shell must handle back itself.
        QVERIFY(!FoldersBackRequests::instance().canHandleBack());
        clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-folders-library-ab-lib")));
        // Both added books lie under Series, one written with backslashes and one with a doubled
        // slash, and they have to meet in the same folder.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-folder-Series")), kWait);
        QTRY_VERIFY(FoldersBackRequests::instance().canHandleBack());
        click(scene, shown(scene, QStringLiteral("audiobook-folder-Series")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-folder-Part 1")), kWait);
        QVERIFY(shown(scene, QStringLiteral("audiobook-book-ab-mid")));
        // Series holds the folder "Part 1" and the book ab-mid; the deeper book is counted with
        // its folder, not by itself.
        QCOMPARE(textOf(scene, QStringLiteral("audiobook-folders-count")), QStringLiteral("共 2 项"));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/audiobook_folders_light.png")));
        // The first request goes from Series to the library's top level, the second from there to
        // the list of libraries, after which the page no longer claims back requests.
        FoldersBackRequests::instance().requestBack();
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-folder-Series")), kWait);
        FoldersBackRequests::instance().requestBack();
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-folders-library-ab-lib")), kWait);
        QTRY_VERIFY(!FoldersBackRequests::instance().canHandleBack());
    }
};

// Provides the program's entry point for this class. The .moc include after it brings in the
// meta-object code that a Q_OBJECT class defined in a .cpp file needs.
MORAVINE_TEST_MAIN(AudiobookLibraryScreensTest)
#include "tst_audiobook_library_screens.moc"
