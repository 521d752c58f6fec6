// The skip rules in force for an audiobook chapter (the book's own, the
// listener's default, the book's fields), where a chapter ends, which
// segment is jumped over, and the default kept in the preferences; on
// books read from the fake server.

#include "features/audiobooks/application/audiobook_chapter_rules.h"

#include "core/network/http_client.h"
#include "core/storage/preference_store.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "support/await_task.h"
#include "support/fake_audiobook_routes.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;

namespace {

// Leaving out the segments gives rules with skips only, which is what the skip and default cases
// need; just the segment case and the saved default pass a list.
BookPlaybackRules rulesOf(qint64 intro, qint64 outro, bool keepFirstIntro, QList<BookPlaybackSegment> segments = {}) {
    BookPlaybackRules rules;
    rules.introSkipMs = intro;
    rules.outroSkipMs = outro;
    rules.keepFirstIntro = keepFirstIntro;
    rules.segments = std::move(segments);
    return rules;
}

}  // namespace

// Qt Test runs init() and cleanup() around each data row, so a row starts with a new server,
// client and store object. The temporary directory is a member and lasts for the whole run.
class AudiobookChapterRulesTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<test::FakeMoravineServer> _server;
    std::shared_ptr<test::FakeAudiobookBackend> _books;
    std::shared_ptr<AudiobookApi> _api;
    std::shared_ptr<PreferenceStore> _store;

    // Goes through the HTTP client to the fake server, so the rules work on a book as the API
    // delivers it, not on one built by hand.
    AudiobookDetail detail(const QString &id) {
        auto fetch = _api->book(id);
        return awaitTask(std::move(fetch));
    }

    // The outro is handed in ready-made instead of being worked out from rules, so the
    // end-of-chapter cases test the position arithmetic alone. A mediaMs of 0 means the engine has
    // given no length.
    AudiobookPlaybackState stateAt(const AudiobookDetail &book, int index, qint64 outro, qint64 mediaMs = 0) {
        AudiobookPlaybackState state;
        state.detail = book;
        state.bookId = book.book.id;
        state.chapterIndex = index;
        state.effectiveOutroSkipMs = outro;
        state.mediaDurationMs = mediaMs;
        return state;
    }

private slots:
    void init() {
        _server = std::make_unique<test::FakeMoravineServer>();
        // The server must be listening before its base URL is read for the client below.
        QVERIFY(_server->listen());
        _books = test::registerAudiobookRoutes(*_server);
        _books->addBook("ab-four", "四章", 4, 600000);
        // A length of 0 makes a book whose chapter end can't be told from its own data; only the
        // engine's length can supply it.
        _books->addBook("ab-open", "无长度", 1, 0);
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _api = std::make_shared<HttpAudiobookApi>(std::make_shared<HttpClient>(options));
        // The file is named after the test function, so one function's saved default does not turn
        // up in another's store.
        _store = std::make_shared<PreferenceStore>(_dir.filePath("prefs-%1.json").arg(QTest::currentTestFunction()));
    }

    // The client goes before the server it talks to. The store and the book backend are simply
    // replaced by the next init().
    void cleanup() {
        _api.reset();
        _server.reset();
    }

    void theSkipsInForce_data() {
        QTest::addColumn<bool>("bookRules");
        QTest::addColumn<bool>("globalDefault");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<qint64>("intro");
        QTest::addColumn<qint64>("outro");
        QTest::newRow("none") << false << false << 1 << qint64(0) << qint64(0);
        // keepFirstIntro turns the 30000 ms intro into 0 for chapter 0 only; the outro of 15000
        // still applies there.
        QTest::newRow("the book's: the first chapter keeps its intro") << true << false << 0 << qint64(0) << qint64(15000);
        QTest::newRow("the book's: a middle chapter") << true << false << 1 << qint64(30000) << qint64(15000);
        // Chapter 3 is the last of four, so its outro is 0 although the rules say 15000.
        QTest::newRow("the book's: the last chapter keeps its outro") << true << false << 3 << qint64(30000) << qint64(0);
        // This default is saved with keepFirstIntro off, so even chapter 0 skips its 20000 ms
        // intro.
        QTest::newRow("the default") << false << true << 0 << qint64(20000) << qint64(10000);
        QTest::newRow("the book's win over the default") << true << true << 1 << qint64(30000) << qint64(15000);
    }
    void theSkipsInForce() {
        QFETCH(bool, bookRules);
        QFETCH(bool, globalDefault);
        QFETCH(int, chapter);
        QFETCH(qint64, intro);
        QFETCH(qint64, outro);
        AudiobookChapterRules rules(_store);
        // Saving puts the default in force in this same object; no read from the store is needed
        // first.
        if (globalDefault) rules.saveGlobalDefault(rulesOf(20000, 10000, false));
        const AudiobookDetail book = detail("ab-four");
        QVERIFY(!rules.holdsRulesOf("ab-four"));
        if (bookRules) rules.hold("ab-four", rulesOf(30000, 15000, true));
        QCOMPARE(rules.holdsRulesOf("ab-four"), bookRules);
        const AudiobookChapterSkips skips = rules.skipsFor(book, chapter);
        QCOMPARE(skips.introMs, intro);
        QCOMPARE(skips.outroMs, outro);
        // bookRules carries the book's own rules and nothing else: in the default's row the skips
        // are not zero, yet this stays empty.
        QCOMPARE(skips.bookRules.has_value(), bookRules);
        // Rules held for another book are not this one's.
        rules.hold("ab-other", rulesOf(1000, 1000, false));
        // Rules are held for one book at a time, so holding another book's replaces those of
        // "ab-four".
        QVERIFY(!rules.skipsFor(book, chapter).bookRules);
    }

    void whereAChapterEnds_data() {
        QTest::addColumn<QString>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<qint64>("outro");
        QTest::addColumn<qint64>("mediaMs");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<bool>("ended");
        // "ab-long": three chapters on one 180 s file, at 0, 60 s and 120 s.
        QTest::newRow("short of a shared file's chapter end") << "ab-long" << 1 << qint64(0) << qint64(0) << qint64(119949) << false;
        // Positions count from the start of the file, not of the chapter. Chapter 1 ends at
        // 120000, and the end counts as reached 50 ms early: 119950 is in, 119949 in the row above
        // is not.
        QTest::newRow("at a shared file's chapter end") << "ab-long" << 1 << qint64(0) << qint64(0) << qint64(119950) << true;
        // The outro moves the end forward and the 50 ms still come off: 120000 - 5000 - 50 =
        // 114950.
        QTest::newRow("at the outro") << "ab-long" << 1 << qint64(5000) << qint64(0) << qint64(114950) << true;
        QTest::newRow("before the outro") << "ab-long" << 1 << qint64(5000) << qint64(0) << qint64(114000) << false;
        // With no length from the book or the engine, no position ends the chapter, however late.
        QTest::newRow("an unknown length") << "ab-open" << 0 << qint64(0) << qint64(0) << qint64(900000) << false;
        // The engine's length fills in for the missing one: 50000 - 50 = 49950.
        QTest::newRow("the engine's length") << "ab-open" << 0 << qint64(0) << qint64(50000) << qint64(49950) << true;
    }
    void whereAChapterEnds() {
        QFETCH(QString, book);
        QFETCH(int, chapter);
        QFETCH(qint64, outro);
        QFETCH(qint64, mediaMs);
        QFETCH(qint64, at);
        QFETCH(bool, ended);
        QCOMPARE(AudiobookChapterRules::reachedChapterEnd(stateAt(detail(book), chapter, outro, mediaMs), at), ended);
    }

    void segmentsAreJumpedOverOnce() {
        // Segments come from the held rules alone, so no preference store is needed here.
        AudiobookChapterRules rules(nullptr);
        const AudiobookDetail book = detail("ab-long");
        const AudiobookPlaybackState state = stateAt(book, 1, 0);
        // 70000 is 10 s into chapter 1, where the first segment below starts; it gives no target
        // yet.
        QVERIFY(!rules.segmentSkipTarget(state, 70000));  // no rules held
        // Each segment gives its chapter index, its start and end counted from that chapter's
        // start, and whether it is on. The last one belongs to chapter 2 and must not affect
        // chapter 1.
        rules.hold("ab-long", rulesOf(0, 0, false,
                                      {{1, 10000, 20000, true},
                                       {1, 30000, 35000, false},
                                       {1, 50000, 60000, true},
                                       {2, 0, 5000, true}}));
        const qint64 start = 60000;  // chapter 1's media start
        QCOMPARE(rules.segmentSkipTarget(state, start + 5000), std::nullopt);
        // The position is a file position, but the target counts from the chapter's start: 72000
        // is 12000 into the chapter, inside 10000 to 20000, so the answer is 20000 and not 80000.
        QCOMPARE(rules.segmentSkipTarget(state, start + 12000), std::optional<qint64>(20000));
        // Reports near the place jumped to do not count as the segment.
        QCOMPARE(rules.segmentSkipTarget(state, start + 19000), std::nullopt);
        QCOMPARE(rules.segmentSkipTarget(state, start + 21000), std::nullopt);
        QCOMPARE(rules.segmentSkipTarget(state, start + 31000), std::nullopt);  // switched off
        // The chapter lasts 60000 ms, exactly where this segment ends.
        QCOMPARE(rules.segmentSkipTarget(state, start + 55000), std::nullopt);  // runs to the end: the outro's
        QCOMPARE(rules.segmentSkipTarget(state, start - 1000), std::nullopt);   // before the chapter
        // A new chapter forgets the jump: the segment is jumped over again.
        rules.resetSegmentSkip();
        // The same position gave nothing above, so it was the remembered jump that held it back,
        // not the place itself.
        QCOMPARE(rules.segmentSkipTarget(state, start + 19000), std::optional<qint64>(20000));
    }

    void theDefaultIsReadBackLeniently_data() {
        QTest::addColumn<QString>("stored");  // empty: nothing stored
        QTest::addColumn<qint64>("intro");    // -1: no default
        // The exact milliseconds win over the whole seconds beside them: 30500, not 30 × 1000.
        QTest::newRow("as written") << R"({"introSeconds":30,"outroSeconds":15,"keepFirstIntro":true,"intro_skip_ms":30500,"outro_skip_ms":15000,"keep_first_intro":true})"
                                    << qint64(30500);
        QTest::newRow("milliseconds in camel case") << R"({"introSkipMs":4000,"outroSkipMs":0})" << qint64(4000);
        QTest::newRow("seconds only") << R"({"introSeconds":12})" << qint64(12000);
        QTest::newRow("not JSON") << "{intro" << qint64(-1);
        QTest::newRow("not an object") << "[1,2]" << qint64(-1);
        QTest::newRow("nothing") << "" << qint64(-1);
    }
    void theDefaultIsReadBackLeniently() {
        QFETCH(QString, stored);
        QFETCH(qint64, intro);
        // Written straight under the key, past saveGlobalDefault(), so that reading is tested on
        // text the class would not write itself.
        if (!stored.isEmpty()) _store->set(AudiobookChapterRules::defaultSkipRulesKey, stored);
        AudiobookChapterRules rules(_store);
        rules.readGlobalDefault();
        // A failed compare returns from the test, so the next line never reads an empty default.
        QCOMPARE(rules.globalDefault().has_value(), intro >= 0);
        if (intro >= 0) QCOMPARE(rules.globalDefault()->introSkipMs, intro);
    }

    void aSavedDefaultIsReadByTheNextStart() {
        {
            // The inner scope ends this object's life, so the second one can know the default only
            // through the store.
            AudiobookChapterRules rules(_store);
            // 1500 ms is not a whole number of seconds, so a default kept only in seconds would
            // not come back equal.
            rules.saveGlobalDefault(rulesOf(1500, 15000, true, {{1, 0, 1000, true}}));
            QCOMPARE(rules.globalDefault()->introSkipMs, 1500);
        }
        AudiobookChapterRules next(_store);
        next.readGlobalDefault();
        QVERIFY(next.globalDefault());
        QCOMPARE(next.globalDefault()->introSkipMs, 1500);
        QCOMPARE(next.globalDefault()->outroSkipMs, 15000);
        QVERIFY(next.globalDefault()->keepFirstIntro);
        QVERIFY(next.globalDefault()->segments.isEmpty());  // segments are never a default
    }
};

MORAVINE_TEST_CORE_MAIN(AudiobookChapterRulesTest)
#include "tst_audiobook_chapter_rules.moc"
