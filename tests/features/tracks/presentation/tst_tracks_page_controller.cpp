// The tracks page's state against the fake server: the scroll-driven chrome
// (drag distances, direction changes, the 220 ms lock, flings, the top), the
// stored view style and grid size, a new route query going through the
// debounce, and sections that reset the chrome and leave music videos
// outside music mode.

#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "library/data/tracks_api.h"
#include "features/tracks/presentation/tracks_page_controller.h"
#include "l10n/app_localizations.h"
#include "support/demo_library.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QTemporaryDir>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

// One scroll report: position, distance, by a drag; time since the start.
struct Update {
    // Zero is the top of the page, where the chrome has to show whatever came before.
    double position;
    // Signed distance since the previous report. Positive is away from the top, as in the row that
    // goes from 50 to 60 with 10.
    double delta;
    // False stands for movement without a finger on the list, such as a fling.
    bool drag;
    int atMs;
};

}  // namespace

// The data tables below carry whole lists as column values, so both list types are declared to
// Qt's meta-type system for addColumn and QFETCH.
Q_DECLARE_METATYPE(QList<Update>)
Q_DECLARE_METATYPE(QList<bool>)

class TracksPageControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    // Holds the provider overrides that a controller built inside a test reads; no test hands them
    // over directly.
    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<FakeMoravineServer> _server;
    // Kept so that tests can take expected titles from the same data the server answers with.
    std::shared_ptr<DemoLibrary> _library;
    // The same store the controller gets through its provider, so a test can write values before
    // building one and read back what it saved.
    std::shared_ptr<PreferenceStore> _prefs;

    // Counts the track requests that carry both a limit and exactly this query text. Requests
    // without a limit don't count, so other uses of the same route leave the result alone. The
    // debounce tests compare it with 0 and 1 to tell "not sent yet" from "sent once".
    int pageRequestsWithQuery(const QString &query) const {
        int count = 0;
        for (const RecordedRequest &r : _server->requestsTo(QStringLiteral("/api/v1/tracks")))
            if (!r.queryValue("limit").isEmpty() && r.queryValue("query") == query) ++count;
        return count;
    }

private slots:
    // The tests compare visible text such as "No matching tracks", so the language is fixed before
    // the first of them runs.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    // Runs before each test function and each data row, so stored preferences, recorded requests
    // and overrides never carry over. The overrides must be in place before a test builds its
    // controller.
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        _scope = std::make_unique<ProviderScope>();
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _library = registerDemoLibraryRoutes(*_server, 120);
        HttpClientOptions options;
        // Read only after listen() has succeeded, since the client must point at the running
        // server.
        options.baseUrl = _server->baseUrl().toString();
        auto client = std::make_shared<HttpClient>(options);
        _scope->container().overrideWithValue(httpClientProvider, client);
        _scope->container().overrideWithValue(tracksApiProvider, std::make_shared<TracksApi>(client));
        _prefs = std::make_shared<PreferenceStore>(_dir->filePath(QStringLiteral("prefs.json")));
        _scope->container().overrideWithValue(preferenceStoreProvider, _prefs);
        // Auto-hide is switched on for every test here; with it off, the wait in
        // chromeFollowsDrags would time out.
        _scope->container().overrideWithValue(autoHideLibraryChromeProvider, std::make_shared<bool>(true));
    }

    // The scope goes first, because its providers hold the client that talks to the server.
    void cleanup() {
        _scope.reset();
        _server.reset();
    }

    // Each row pairs a list of scroll reports with the hidden state expected after each one, so
    // both lists must have the same length. Together the rows place the hiding distance above 20
    // and at most 24 pixels: 10 + 10 leaves the chrome shown, a single 24 hides it.
    void chromeFollowsDrags_data() {
        QTest::addColumn<QList<Update>>("updates");
        QTest::addColumn<QList<bool>>("hidden");
        QTest::newRow("2-pixel drags never hide") << QList<Update>{{50, 2, true, 0}, {52, 2, true, 10}, {54, 2, true, 20},
                                                                   {56, 2, true, 30}, {58, 2, true, 40}}
                                                  << QList<bool>{false, false, false, false, false};
        QTest::newRow("10, 10, 5 hide on the third")
            << QList<Update>{{50, 10, true, 0}, {60, 10, true, 10}, {65, 5, true, 20}}
            << QList<bool>{false, false, true};
        // Showing takes a longer way back than 20 pixels: the first -20 leaves the chrome hidden,
        // the second makes 40 and shows it. The reports start at 300 ms, past the lock that hiding
        // at 0 ms began.
        QTest::newRow("back by 20 and 20 after the lock shows again")
            << QList<Update>{{50, 24, true, 0}, {30, -20, true, 300}, {10, -20, true, 310}}
            << QList<bool>{true, true, false};
        // The two moves back add up to 80 pixels, more than enough to show the chrome, but 100 and
        // 219 ms both fall inside the lock.
        QTest::newRow("updates within 220 ms of a change are ignored")
            << QList<Update>{{50, 24, true, 0}, {10, -40, true, 100}, {5, -40, true, 219}}
            << QList<bool>{true, true, true};
        QTest::newRow("a fling never hides") << QList<Update>{{50, 30, false, 0}, {90, 40, false, 10}}
                                             << QList<bool>{false, false};
        // Reaching position 0 beats both other rules: it shows the chrome 20 ms after hiding,
        // inside the lock, and without a drag.
        QTest::newRow("the top always shows") << QList<Update>{{50, 30, true, 0}, {0, -5, false, 20}}
                                              << QList<bool>{true, false};
        // The -5 drops the 20 pixels gathered before it. The next 20 therefore isn't enough, and
        // 20 + 5 hides on the last report; without the restart the third report would already
        // hide.
        QTest::newRow("a change of direction starts counting again")
            << QList<Update>{{50, 20, true, 0}, {45, -5, true, 10}, {65, 20, true, 20}, {70, 5, true, 30}}
            << QList<bool>{false, false, false, true};
    }
    void chromeFollowsDrags() {
        QFETCH(QList<Update>, updates);
        QFETCH(QList<bool>, hidden);
        TracksPageController controller;
        std::chrono::milliseconds now{1000};
        // The lambda holds a reference, so assigning to now moves the controller's time. The lock
        // is tested with exact times and no real waiting.
        controller.setClock([&now]() { return now; });
        // The rows only make sense once the controller reports auto-hide as on, so no scroll is
        // sent before that.
        QTRY_VERIFY(controller.autoHideChrome());
        for (int i = 0; i < updates.size(); ++i) {
            now = std::chrono::milliseconds(1000 + updates[i].atMs);
            controller.handleScroll(updates[i].position, updates[i].delta, updates[i].drag);
            QVERIFY2(controller.chromeHidden() == hidden[i], qPrintable(QString::number(i)));
        }
    }

    void sectionChangeShowsTheChrome() {
        TracksPageController controller;
        std::chrono::milliseconds now{1000};
        controller.setClock([&now]() { return now; });
        // One drag of 30 pixels is past the hiding distance, so the chrome starts this test
        // hidden.
        controller.handleScroll(50, 30, true);
        QVERIFY(controller.chromeHidden());
        controller.selectSection(QStringLiteral("favorites"));
        // The clock hasn't moved since the chrome hid, so changing section shows it even within
        // the 220 ms lock.
        QVERIFY(!controller.chromeHidden());
        QCOMPARE(controller.selectedSection(), QStringLiteral("favorites"));
        // Music videos only in music mode; leaving music mode falls back to all.
        controller.selectSection(QStringLiteral("musicVideos"));
        QCOMPARE(controller.selectedSection(), QStringLiteral("musicVideos"));
        controller.setMusicMode(false);
        QCOMPARE(controller.selectedSection(), QStringLiteral("all"));
        // Without this check an empty list would let the loop below pass without looking at
        // anything.
        QVERIFY(!controller.sections().isEmpty());
        for (const QVariant &section : controller.sections())
            QVERIFY(section.toMap().value("name").toString() != QLatin1String("musicVideos"));
        // The list it falls back to answers a search again.
        const QString title = _library->track(5).value(QStringLiteral("title")).toString();
        // Searching for the title of a track the library holds makes sure there is at least one
        // match to check.
        controller.setSearchText(title);
        QTRY_COMPARE_WITH_TIMEOUT(pageRequestsWithQuery(title), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(controller.allStatus(), QStringLiteral("data"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(controller.allTracks()->count() > 0, 20000);
        // A result may match by title, artist or album, so the three are joined before looking for
        // the text, ignoring case.
        for (const Track &track : controller.allTracks()->tracks())
            QVERIFY2((track.title + track.artist.value_or(QString()) + track.album.value_or(QString()))
                         .contains(title, Qt::CaseInsensitive),
                     qPrintable(track.title));
    }

    void storedViewSettings_data() {
        QTest::addColumn<QVariant>("style");
        QTest::addColumn<QVariant>("size");
        QTest::addColumn<QString>("expectedStyle");
        QTest::addColumn<double>("expectedSize");
        // Sizes are brought into the range 100 to 190: 250 becomes 190, and 40 in the next row
        // becomes 100. A missing or wrongly typed size gives 160, and a missing or unknown style
        // gives "detailed".
        QTest::newRow("grid, too large") << QVariant("grid") << QVariant(250.0) << "grid" << 190.0;
        QTest::newRow("unknown style, too small, whole") << QVariant("tiles") << QVariant(40) << "detailed" << 100.0;
        QTest::newRow("nothing stored") << QVariant() << QVariant() << "detailed" << 160.0;
        QTest::newRow("wrong types") << QVariant(3) << QVariant("big") << "detailed" << 160.0;
    }
    void storedViewSettings() {
        QFETCH(QVariant, style);
        QFETCH(QVariant, size);
        QFETCH(QString, expectedStyle);
        QFETCH(double, expectedSize);
        // Writes the value with its own type, so a whole number, a fraction and a string reach the
        // store as such. An invalid QVariant writes nothing, which leaves the key absent for the
        // "nothing stored" row.
        const auto store = [&](const QString &key, const QVariant &value) {
            if (!value.isValid()) return;
            if (value.typeId() == QMetaType::QString) _prefs->set(key, value.toString());
            else if (value.typeId() == QMetaType::Int) _prefs->set(key, value.toInt());
            else _prefs->set(key, value.toDouble());
        };
        store(TracksPageController::viewStyleKey, style);
        store(TracksPageController::gridSizeKey, size);
        // Built after the values are stored, as a page opened with settings left from earlier
        // would be.
        TracksPageController controller;
        QCOMPARE(controller.viewStyle(), expectedStyle);
        QCOMPARE(controller.gridCellSize(), expectedSize);
        // The other direction: the setters must write through to the store, whatever the row had
        // put there.
        controller.setViewStyle(QStringLiteral("list"));
        controller.setGridSize(120);
        QCOMPARE(_prefs->getString(TracksPageController::viewStyleKey), std::optional<QString>("list"));
        QCOMPARE(_prefs->value(TracksPageController::gridSizeKey)->toNumber(), std::optional<double>(120));
    }

    void newRouteQueryGoesThroughTheDebounce() {
        TracksPageController controller;
        controller.start(QString());
        controller.firstFrameShown();
        // Waits for the first load to finish, so the request counted later can only come from the
        // new query.
        QTRY_COMPARE_WITH_TIMEOUT(controller.allStatus(), QStringLiteral("data"), 20000);
        controller.setRouteQuery(QStringLiteral("  golden "));
        // The text changes at once and without the outer spaces; only the request waits for the
        // debounce.
        QCOMPARE(controller.searchText(), QStringLiteral("golden"));
        // Must stay shorter than the debounce, or the request would already be out when the count
        // is compared with 0.
        QTest::qWait(100);
        QCOMPARE(pageRequestsWithQuery(QStringLiteral("golden")), 0);
        QTRY_COMPARE_WITH_TIMEOUT(pageRequestsWithQuery(QStringLiteral("golden")), 1, 20000);
        // The same query again changes nothing.
        controller.setRouteQuery(QStringLiteral("golden"));
        // Long enough for a second request to show up if the repeated query had started one.
        QTest::qWait(500);
        QCOMPARE(pageRequestsWithQuery(QStringLiteral("golden")), 1);
        // Typing elsewhere than all tracks sends nothing.
        controller.selectSection(QStringLiteral("favorites"));
        controller.setSearchText(QStringLiteral("amber"));
        QTest::qWait(500);
        QCOMPARE(pageRequestsWithQuery(QStringLiteral("amber")), 0);
        // The favorites section still applies the text by itself, so its empty state speaks of no
        // matches although nothing was sent.
        QCOMPARE(controller.emptyTitle(), QStringLiteral("No matching tracks"));
        // Back on all tracks, the fresh window takes the text.
        controller.selectSection(QStringLiteral("all"));
        // The text typed in favorites was kept, and going back to all tracks sends it once without
        // typing it again.
        QTRY_COMPARE_WITH_TIMEOUT(pageRequestsWithQuery(QStringLiteral("amber")), 1, 20000);
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated .moc has to be included
// after it.
MORAVINE_TEST_CORE_MAIN(TracksPageControllerTest)
#include "tst_tracks_page_controller.moc"
