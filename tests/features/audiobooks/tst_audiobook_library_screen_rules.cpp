// The rules of the audiobook library pages: the shelf's search across
// fields, sort and grid columns; the folder tree built from relative paths
// (backslashes, blank segments) with its cover rule; the auto-hide of the
// top controls; who may rename a book and when the title may be saved; the
// scrape page's percentages and lines; the download page's lines, source
// choice and error text (credentials never shown).

#include "core/network/http_failure.h"
#include "l10n/app_localizations.h"
#include "features/audiobooks/presentation/audiobook_library_page_models.h"
#include "features/audiobooks/presentation/audiobook_screen_rules.h"

#include <QtTest>

using namespace moravine;
using namespace std::chrono_literals;
using Rules = AudiobookScreenRules;

namespace {

// Builds a book from positional arguments, so a case that needs a late field passes {} for the
// ones it skips. The library defaults to "lib", and the rename permission cases rely on that:
// their access rows name "lib" or "other" against a book built with no library given.
AudiobookSummary summary(QString id, QString title, QString author = {}, QString narrator = {}, int chapters = 0,
                         QString relPath = {}, QString cover = {}, QString libraryId = QStringLiteral("lib"),
                         QStringList series = {}) {
    AudiobookSummary s;
    s.book.id = std::move(id);
    s.book.title = std::move(title);
    s.book.author = std::move(author);
    s.book.narrator = std::move(narrator);
    s.book.chapterCount = chapters;
    s.book.relPath = std::move(relPath);
    s.book.coverSource = std::move(cover);
    s.book.libraryId = std::move(libraryId);
    // The loop variable hides the parameter title, whose value has already been moved into the
    // book at this point.
    for (const QString &title : series) s.series.append(AudiobookSeries{title});
    return s;
}

// Reduces a result to its ids in result order, so one QCOMPARE checks which books came back and
// how they are sorted, and a failure prints short names instead of whole books.
QStringList ids(const QList<AudiobookSummary> &books) {
    QStringList list;
    for (const auto &b : books) list << b.book.id;
    return list;
}

}  // namespace

// Calls the rules directly, without a window or a server. A slot ending in _data fills a table,
// and Qt Test runs the slot of the same name once per row. The auto-hide rule and the rename
// dialog model are the two objects here that keep state between calls.
class AudiobookLibraryScreenRulesTest : public QObject {
    Q_OBJECT

private slots:
    // The texts these cases read are the Chinese ones.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    // Expected ids refer to the three books built in shelfSearch; an empty query has to return
    // them in title order: Alpha, Beta, Quiet River.
    void shelfSearch_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << "" << QStringList{"a", "b", "c"};
        QTest::newRow("capitals and blanks match a series") << "  DRAGON " << QStringList{"b"};
        // No single field of book a contains "li ming wang": the match has to reach from the
        // author "Li Ming" into the narrator "Wang Fang".
        QTest::newRow("spanning author and narrator") << "li ming wang" << QStringList{"a"};
        QTest::newRow("narrator") << "zhao" << QStringList{"c"};
        QTest::newRow("title") << "river" << QStringList{"c"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }
    void shelfSearch() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        const QList<AudiobookSummary> books{
            summary("a", "Alpha", "Li Ming", "Wang Fang", 3),
            summary("b", "Beta", "Chen", "", 9, {}, {}, "lib", {"The dragon cycle"}),
            summary("c", "Quiet River", "Sun", "Zhao", 12, {}, {}, "other"),
        };
        // std::nullopt means no library filter, so book c, which lies in "other", is found beside
        // the two of "lib".
        QCOMPARE(ids(Rules::shelfBooks(books, std::nullopt, query, Rules::BookSort::title,
                                       Rules::SortDirection::ascending)),
                 expected);
    }

    // The three books are chosen so that each sort gives an order that a wrong comparison would
    // change: mixed capitals in titles and authors, and chapter counts 9, 12 and 1 whose order as
    // numbers differs from their order as text.
    void shelfLibraryFilterAndSort() {
        const QList<AudiobookSummary> books{
            summary("1", "b", "apple", "", 9, {}, {}, "L1"),
            summary("2", "a", "Banana", "", 12, {}, {}, "L2"),
            summary("3", "C", "cherry", "", 1, {}, {}, "L1"),
        };
        // Code-unit order: capitals first.
        QCOMPARE(ids(Rules::shelfBooks(books, std::nullopt, {}, Rules::BookSort::author, Rules::SortDirection::ascending)),
                 (QStringList{"2", "1", "3"}));
        // Code units again: "C" is 67, "a" is 97 and "b" is 98, so the capital title leads
        // although it would come last in a dictionary.
        QCOMPARE(ids(Rules::shelfBooks(books, std::nullopt, {}, Rules::BookSort::title, Rules::SortDirection::ascending)),
                 (QStringList{"3", "2", "1"}));
        // 12, 9, 1 as numbers. Compared as text, "9" would sort above "12" and book 1 would lead.
        QCOMPARE(ids(Rules::shelfBooks(books, std::nullopt, {}, Rules::BookSort::chapters,
                                       Rules::SortDirection::descending)),
                 (QStringList{"2", "1", "3"}));
        // The filter leaves books 1 and 3 of L1, with 9 and 1 chapters, so ascending order puts 3
        // first.
        QCOMPARE(ids(Rules::shelfBooks(books, QStringLiteral("L1"), {}, Rules::BookSort::chapters,
                                       Rules::SortDirection::ascending)),
                 (QStringList{"3", "1"}));
        // An unknown library id gives an empty shelf; it must not fall back to showing the books
        // of every library.
        QCOMPARE(Rules::shelfBooks(books, QStringLiteral("gone"), {}, Rules::BookSort::title,
                                   Rules::SortDirection::ascending)
                     .size(),
                 0);
    }

    // Books are grouped by library id, not by name. L2 comes first because book 1 belongs to it,
    // then L1 from book 2 and L3 from book 4; book 3 joins the existing L2 group.
    void librariesInOrderOfFirstAppearance() {
        QList<AudiobookSummary> books{summary("1", "x", {}, {}, 0, {}, {}, "L2"), summary("2", "y", {}, {}, 0, {}, {}, "L1"),
                                      summary("3", "z", {}, {}, 0, {}, {}, "L2"), summary("4", "w", {}, {}, 0, {}, {}, "L3")};
        books[0].libraryName = QStringLiteral("Old");
        books[2].libraryName = QStringLiteral("New");
        books[3].libraryName = QStringLiteral("New");
        const auto libraries = Rules::libraries(books);
        QCOMPARE(libraries.size(), 3);
        QCOMPARE(libraries.at(0).id, QStringLiteral("L2"));
        QCOMPARE(libraries.at(0).name, QStringLiteral("New"));  // the last book's name
        QCOMPARE(libraries.at(0).books.size(), 2);
        // Book 2 was given no library name, so L1 shows the placeholder text for an unnamed
        // library.
        QCOMPARE(libraries.at(1).name, QStringLiteral("未命名书库"));
        QCOMPARE(libraries.at(2).name, QStringLiteral("New"));  // same name, another library
    }

    // The rows sit on both sides of each width limit: 700, 1000, 1320 and 1600, where the limit
    // itself already belongs to the wider layout. The folder grid stops growing at five columns,
    // so the two counts part from 1320 on.
    void gridColumns_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("shelf");
        QTest::addColumn<int>("folders");
        QTest::newRow("699") << 699.0 << 3 << 3;
        QTest::newRow("700") << 700.0 << 4 << 4;
        QTest::newRow("999") << 999.0 << 4 << 4;
        QTest::newRow("1000") << 1000.0 << 5 << 5;
        QTest::newRow("1319") << 1319.0 << 5 << 5;
        QTest::newRow("1320") << 1320.0 << 6 << 5;
        QTest::newRow("1599") << 1599.0 << 6 << 5;
        QTest::newRow("1600") << 1600.0 << 7 << 5;
    }
    void gridColumns() {
        QFETCH(double, width);
        QFETCH(int, shelf);
        QFETCH(int, folders);
        QCOMPARE(Rules::shelfColumns(width), shelf);
        QCOMPARE(Rules::folderColumns(width), folders);
    }

    void gridCellHeight() {
        // (width - 32 - (columns - 1) * 12) / columns + 86
        QCOMPARE(Rules::gridCellHeight(700, 4), (700 - 32 - 36) / 4.0 + 86);
        // 440 - 32 - 2 * 12 leaves 384, a third of that is 128, and 128 + 86 gives 214.
        QCOMPARE(Rules::gridCellHeight(440, 3), 214.0);
    }

    // The author here is a single blank, not an empty string, which is what tells the two forms of
    // the line apart.
    void authorLines() {
        Audiobook book;
        book.author = QStringLiteral(" ");
        book.narrator = QStringLiteral("常青");
        QCOMPARE(Rules::authorNarrator(book), QStringLiteral("常青"));
        // With the flag set the blank author is kept: its one space is followed by the separator "
        // · ", hence the two spaces before the dot. Without the flag a blank author is dropped
        // together with the separator.
        QCOMPARE(Rules::authorNarrator(book, true), QStringLiteral("  · 常青"));
        book.narrator.clear();
        QCOMPARE(Rules::authorNarrator(book), QString());
    }

    // A book's parent path is its relative path without the last segment. Both slash kinds
    // separate, and segments that are empty or blank are dropped before the last one is taken
    // away.
    void parentPaths_data() {
        QTest::addColumn<QString>("relPath");
        QTest::addColumn<QStringList>("parent");
        QTest::newRow("slashes") << "A/B/book1" << QStringList{"A", "B"};
        QTest::newRow("backslashes") << "A\\B\\book1" << QStringList{"A", "B"};
        QTest::newRow("mixed") << "A\\B/book1" << QStringList{"A", "B"};
        QTest::newRow("empty segment") << "A//B/book" << QStringList{"A", "B"};
        QTest::newRow("blank segment") << "A/  /B/book" << QStringList{"A", "B"};
        // Blank segments are dropped, but the others are not trimmed: " A " stays a folder name
        // with its spaces.
        QTest::newRow("untrimmed kept") << " A /book" << QStringList{" A "};
        QTest::newRow("one segment") << "book3" << QStringList{};
        // The empty piece after the slash is dropped first, so "book3" is still the last segment
        // and counts as the book, not as a folder.
        QTest::newRow("trailing slash") << "book3/" << QStringList{};
        QTest::newRow("blank") << "   " << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void parentPaths() {
        QFETCH(QString, relPath);
        QFETCH(QStringList, parent);
        QCOMPARE(Rules::bookParentPath(relPath), parent);
    }

    // No tree is stored: folderLevel works out the folders and books of one level from the
    // relative paths, given the path of that level as a list of names. The paths mix separators
    // and blank segments to show that equal folders still meet.
    void folderTreeFromPaths() {
        const QList<AudiobookSummary> books{
            summary("b1", "book1", {}, {}, 0, "A/B/book1", "c1"),
            summary("b2", "book2", {}, {}, 0, "A\\book2", "c2"),
            summary("b3", "book3", {}, {}, 0, "book3"),
            summary("b4", "book4", {}, {}, 0, "A//C/book4"),
            summary("b5", "book5", {}, {}, 0, "Z/  /book5"),
        };
        auto root = Rules::folderLevel(books, {});
        QCOMPARE(root.folders, (QStringList{"A", "Z"}));
        QCOMPARE(ids(root.books), QStringList{"b3"});
        auto a = Rules::folderLevel(books, {"A"});
        QCOMPARE(a.folders, (QStringList{"B", "C"}));
        QCOMPARE(ids(a.books), QStringList{"b2"});
        QCOMPARE(ids(Rules::folderLevel(books, {"A", "B"}).books), QStringList{"b1"});
        // "Z/  /book5" loses its blank middle segment, so the book lies directly in Z.
        QCOMPARE(ids(Rules::folderLevel(books, {"Z"}).books), QStringList{"b5"});
        // A path that no longer exists is empty.
        auto gone = Rules::folderLevel(books, {"Q"});
        QVERIFY(gone.folders.isEmpty() && gone.books.isEmpty());
        // The folder's cover is its shallowest book's.
        QCOMPARE(Rules::representativeCover(books, {"A"})->book.id, QStringLiteral("b2"));
        // Inside A/B the book b1 is the one candidate; seen from A it lost to b2, which lies one
        // level higher.
        QCOMPARE(Rules::representativeCover(books, {"A", "B"})->book.id, QStringLiteral("b1"));
        // Books 4 and 5 have no cover source, so they cannot stand for their folders and the
        // answer is empty. Callers have to check for that before reading the book, as the lines
        // above do not need to.
        QVERIFY(!Rules::representativeCover(books, {"A", "C"}));
        QVERIFY(!Rules::representativeCover(books, {"Z"}));
    }

    // x, y and z are equally deep, so depth cannot decide. The lower-cased path comes next and
    // drops x, although its title "Aaa" is the first of the three; y and z share a path, and "Ann"
    // goes before "Bob". The shallower w is out because its cover is only blanks.
    void coverTieBreaksByPathThenTitle() {
        const QList<AudiobookSummary> books{
            summary("x", "Aaa", {}, {}, 0, "A/b/z", "c"),  // "a/b/z" after "a/b/y" once lower-cased
            summary("y", "Ann", {}, {}, 0, "A/B/y", "c"),
            summary("z", "Bob", {}, {}, 0, "A/B/y", "c"),
            summary("w", "No cover", {}, {}, 0, "A/a", "  "),
        };
        QCOMPARE(Rules::representativeCover(books, {"A"})->book.id, QStringLiteral("y"));
    }

    // The second argument is the prefix. An empty prefix fits any path, a prefix longer than the
    // path does not fit, and segments are compared with their capitals.
    void startsWithPath() {
        QVERIFY(Rules::startsWithPath({"A", "B"}, {}));
        QVERIFY(Rules::startsWithPath({"A", "B"}, {"A"}));
        QVERIFY(!Rules::startsWithPath({"A"}, {"A", "B"}));
        QVERIFY(!Rules::startsWithPath({"a", "B"}, {"A"}));
    }

    // handle returns true just when the hidden state changes, so each step checks the return value
    // and then hidden(). The third argument is the scroll offset, the fourth is false for movement
    // that is not a drag, and the last is the step, positive toward the end of the list.
    void autoHide() {
        // The rule reads its clock through the lambda, which captures now by reference; adding to
        // now moves its time forward without any waiting.
        auto now = std::chrono::steady_clock::time_point(1000s);
        AudiobookChromeAutoHide rule([&] { return now; });
        // Steps of 10 px toward the end hide at the third step (30 px).
        QVERIFY(!rule.handle(true, true, 100, true, 10));
        QVERIFY(!rule.handle(true, true, 110, true, 10));
        QVERIFY(rule.handle(true, true, 120, true, 10));
        QVERIFY(rule.hidden());
        // At once back toward the start: nothing for 220 ms.
        now += 100ms;
        // 40 px back would be enough to show the controls, but just 100 ms have passed since they
        // were hidden.
        QVERIFY(!rule.handle(true, true, 80, true, -40));
        QVERIFY(rule.hidden());
        // 100 + 130 = 230 ms, just past the 220 ms pause, so from here on a refusal has another
        // reason than the clock.
        now += 130ms;
        // Steps of 2 px never count.
        for (int i = 0; i < 30; ++i) QVERIFY(!rule.handle(true, true, 80, true, -2));
        // A fling never toggles.
        QVERIFY(!rule.handle(true, true, 60, false, -50));
        QVERIFY(!rule.handle(true, true, 60, true, -20));
        QVERIFY(!rule.handle(true, true, 50, true, 4));  // direction change resets
        // Shows that the turn really cleared the sum: without the reset, -20 + 4 - 20 would be -36
        // and would already show the controls here.
        QVERIFY(!rule.handle(true, true, 40, true, -20));
        QVERIFY(rule.handle(true, true, 20, true, -20));  // -40 ≤ -36
        QVERIFY(!rule.hidden());
        // The top always shows them, even in the cooldown.
        now += 300ms;
        // Hides the controls again with three steps of 10 px; the results are not checked here,
        // since the next line checks the state they lead to.
        for (double y : {10.0, 20.0, 30.0}) rule.handle(true, true, y + 100, true, 10);
        QVERIFY(rule.hidden());
        // Offset 0 with no drag and no step. The clock has not moved since the controls were
        // hidden, so this happens inside the pause.
        QVERIFY(rule.handle(true, true, 0, false, std::nullopt));
        QVERIFY(!rule.hidden());
        // Off: nothing changes.
        AudiobookChromeAutoHide off([&] { return now; });
        // The first argument switches the rule off: 5 * 30 = 150 px would otherwise hide the
        // controls.
        for (int i = 0; i < 5; ++i) QVERIFY(!off.handle(false, true, 100, true, 30));
        QVERIFY(!off.hidden());
    }

    // Either the role "admin" or a "manage" entry for the book's own library allows renaming, and
    // both words must match in exact lower case. A row that leaves the role or the library id
    // empty stands for a session without that piece.
    void renamePermission_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("libraryId");
        QTest::addColumn<QString>("permission");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("signed out") << false << "admin" << "lib" << "manage" << false;
        QTest::newRow("admin, no access entry") << true << "admin" << "" << "" << true;
        QTest::newRow("user with manage") << true << "user" << "lib" << "manage" << true;
        QTest::newRow("user with read") << true << "user" << "lib" << "read" << false;
        QTest::newRow("manage of another library") << true << "user" << "other" << "manage" << false;
        QTest::newRow("no role, manage") << true << "" << "lib" << "manage" << true;
        QTest::newRow("Admin in capitals") << true << "Admin" << "" << "" << false;
        QTest::newRow("MANAGE in capitals") << true << "user" << "lib" << "MANAGE" << false;
    }
    void renamePermission() {
        QFETCH(bool, signedIn);
        QFETCH(QString, role);
        QFETCH(QString, libraryId);
        QFETCH(QString, permission);
        QFETCH(bool, allowed);
        // Stays empty for a signed-out row, whatever role and access the row names, so those
        // values are there to show that they count for nothing without a session.
        std::optional<AuthSession> session;
        if (signedIn) {
            session.emplace();
            if (!role.isEmpty()) session->role = role;
            if (!libraryId.isEmpty()) session->libraries.append(AuthLibraryAccess{libraryId, "L", permission, "audiobook"});
        }
        QCOMPARE(Rules::canRenameAudiobook(session, summary("b", "t")), allowed);
    }

    void renameSubmit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("saving");
        QTest::addColumn<bool>("can");
        QTest::newRow("new title") << "新书名" << false << true;
        // The text is trimmed before it is compared with the old title, so added blanks do not
        // make a new name.
        QTest::newRow("unchanged with spaces") << "  旧书名  " << false << false;
        QTest::newRow("only spaces") << "   " << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("while saving") << "新书名" << true << false;
    }
    void renameSubmit() {
        QFETCH(QString, text);
        QFETCH(bool, saving);
        QFETCH(bool, can);
        QCOMPARE(Rules::renameCanSubmit(text, QStringLiteral("旧书名"), saving), can);
    }

    // The 201st character is cut off and the rest is kept, so the dialog can still be submitted:
    // the shortened text differs from the current title.
    void renameFieldTakesAtMost200Characters() {
        AudiobookRenameDialogModel dialog;
        dialog.setCurrentTitle(QStringLiteral("旧"));
        dialog.setText(QString(201, QLatin1Char('x')));
        QCOMPARE(dialog.text().size(), 200);
        QVERIFY(dialog.canSubmit());
    }

    // Halves round up: 87.5 becomes 88 and 12.5 becomes 13. The second value also rules out
    // rounding to the nearest even number, which would give 12.
    void confidencePercent() {
        QCOMPARE(Rules::confidencePercent(0.875), 88);
        QCOMPARE(Rules::confidencePercent(0), 0);
        QCOMPARE(Rules::confidencePercent(0.125), 13);
        QCOMPARE(Rules::confidencePercent(1), 100);
        AudiobookSearchMatch match;
        // A match with neither narrator nor reasons gives an empty line, without a separator left
        // standing.
        QCOMPARE(Rules::candidateDetailLine(match), QString());
        match.narrator = QStringLiteral("常青");
        match.reasons = QStringList{"title", "author"};
        QCOMPARE(Rules::candidateDetailLine(match), QStringLiteral("常青 · title、author"));
    }

    // Each line is put together from the parts that are present. The same objects are filled step
    // by step, so every check builds on the fields set before it.
    void downloadLines() {
        AudiobookDownloadBook book;
        QCOMPARE(Rules::downloadBookLine(book), QString());
        book.author = QStringLiteral("沈舟");
        book.chapterCount = 12;
        book.source = QStringLiteral("demo");
        QCOMPARE(Rules::downloadBookLine(book), QStringLiteral("作者: 沈舟 · 12 章 · demo"));

        AudiobookDownloadJob job;
        job.status = QStringLiteral("downloading");
        QCOMPARE(Rules::downloadJobLine(job), QStringLiteral("downloading"));
        job.progressBytes = 1;
        job.totalBytes = 3;
        // 1 of 3 bytes is 33.3 %, shown as 33. Before the byte counts were set, the status stood
        // alone.
        QCOMPARE(Rules::downloadJobLine(job), QStringLiteral("downloading · 33%"));
        job.status = QStringLiteral("failed");
        job.errorMessage = QStringLiteral("源站拒绝");
        // The byte counts are still 1 of 3, but once the job has failed with a message, the
        // message takes the place of the percentage.
        QCOMPARE(Rules::downloadJobLine(job), QStringLiteral("failed · 源站拒绝"));
        QVERIFY(!Rules::downloadJobRunning(job.status));
        for (const char *running : {"queued", "resolving", "downloading", "indexing"})
            QVERIFY(Rules::downloadJobRunning(QLatin1String(running)));

        AudiobookDownloadChapter chapter;
        // The index counts from zero while the title shown counts from one: 4 becomes chapter 5.
        chapter.chapterIndex = 4;
        QCOMPARE(Rules::downloadChapterTitle(chapter), QStringLiteral("第 5 章"));
        QCOMPARE(Rules::downloadChapterDurationLine(chapter), QString());
        // Minutes are cut, not rounded: 59 seconds give 0 and 125 give 2. An unset duration gives
        // an empty line instead, so 0 and unknown stay apart.
        chapter.durationSeconds = 59;
        QCOMPARE(Rules::downloadChapterDurationLine(chapter), QStringLiteral("0 分钟"));
        chapter.durationSeconds = 125;
        QCOMPARE(Rules::downloadChapterDurationLine(chapter), QStringLiteral("2 分钟"));
    }

    // With no choice made, the source named in the book's payload is used, and failing that the
    // first provider. value_or("-") turns a missing answer into a plain mismatch in the
    // comparison.
    void downloadSource() {
        AudiobookDownloadBook book;
        const QList<AudiobookDownloadProvider> providers{{QStringLiteral("first"), QStringLiteral("F")},
                                                         {QStringLiteral("second"), QStringLiteral("S")}};
        QCOMPARE(Rules::downloadSourceFor(QStringLiteral("second"), book, providers).value_or("-"), QStringLiteral("second"));
        QCOMPARE(Rules::downloadSourceFor(std::nullopt, book, providers).value_or("-"), QStringLiteral("first"));
        book.payload.insert(QStringLiteral("provider_plugin_id"), QStringLiteral("from-book"));
        QCOMPARE(Rules::downloadSourceFor(std::nullopt, book, providers).value_or("-"), QStringLiteral("from-book"));
        book.payload.clear();
        QVERIFY(!Rules::downloadSourceFor(std::nullopt, book, {}));
        // An empty string counts as a choice that names nothing, unlike std::nullopt: it does not
        // fall back to the first provider.
        QVERIFY(!Rules::downloadSourceFor(QString(), book, providers));
    }

    // What a failure means, in the user's words: never the reply's body, the
    // address or the client's own message (credentials in any of them).
    void failureTextIsInTheUsersWords_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("source failed upstream") << 502 << int(HttpFailureKind::badResponse)
                                                << "服务器出现问题（HTTP 状态码 502），请稍后重试。";
        QTest::newRow("refused") << 403 << int(HttpFailureKind::badResponse) << "你没有权限执行此操作，请联系服务器管理员。";
        QTest::newRow("gone") << 404 << int(HttpFailureKind::badResponse) << "服务器上已找不到该内容。";
        QTest::newRow("unreachable") << 0 << int(HttpFailureKind::connectionError)
                                     << "岚舟处于离线状态：无法连接服务器。已下载的歌曲和本地音乐仍可播放。";
    }
    void failureTextIsInTheUsersWords() {
        QFETCH(int, status);
        QFETCH(int, kind);
        QFETCH(QString, text);
        // One marker is planted in the address and another in the reply's body. The comparison
        // below is against the whole expected text, so either of them showing up would fail the
        // row.
        HttpRequestOptions options;
        options.baseUrl = QStringLiteral("http://nas.local");
        options.path = QStringLiteral("/api/v1/audiobooks/download/search?q=x&access_token=SECRET1");
        std::exception_ptr failure;
        if (status) {
            HttpResponseData reply;
            reply.statusCode = status;
            reply.body = QByteArray(R"({"message":"source failed: token=SECRET2 at upstream"})");
            failure = std::make_exception_ptr(HttpFailure(HttpFailureKind(kind), options, reply));
        } else {
            // Status 0 stands for a request that got no answer: the failure carries its kind and
            // the request, but no reply.
            failure = std::make_exception_ptr(HttpFailure(HttpFailureKind(kind), options));
        }
        QCOMPARE(Rules::failureText(failure), text);
    }
};

// Creates the application object and runs the slots above. The .moc include below it is needed
// because a class with Q_OBJECT is defined in a .cpp file; without it the class's meta-object code
// would be missing at link time.
QTEST_MAIN(AudiobookLibraryScreenRulesTest)
#include "tst_audiobook_library_screen_rules.moc"
