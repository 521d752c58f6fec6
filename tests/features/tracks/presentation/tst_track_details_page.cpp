// The song information page: its value texts (duration, file type, average
// bitrate by the authoritative rule, path, the sample-rate row left out),
// and the page at /tracks/:trackId/details in the signed-in shell against
// the fake server: the route's track shown until the fetch returns, the
// fetched record replacing it, the error view without one, and an extra
// that is not a track ignored. Screenshots are kept as test artifacts.

#include "core/providers/provider_container.h"
#include "core/routing/app_router.h"
#include "features/local_music/application/local_music_controller.h"
#include "features/local_music/local_audio_fixtures.h"
#include "support/await_task.h"
#include "library/application/track_route_extra.h"
#include "features/tracks/presentation/track_details_controller.h"
#include "l10n/app_localizations.h"
#include "support/fake_library_fixture.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QQmlProperty>
#include <QTemporaryDir>

using namespace moravine;
using namespace moravine::test;

namespace {

// The value shown in the information row with that label.
QString rowValue(RouterScene &scene, const QString &label) {
    // Looks up in two steps, because the value item has the same name in every row: first the row
    // by its label, then the value inside it. The label is the visible English text, so this
    // depends on the locale set in initTestCase().
    return textOf(findShown(shown(scene, QStringLiteral("track-details-row-") + label), QStringLiteral("track-details-value")));
}

// Sets just an id and a title. The other fields keep their defaults, so a test starts from the
// fallback texts and adds the values it is about.
Track makeTrack() {
    Track t(QStringLiteral("t1"), QStringLiteral("Song"));
    return t;
}

// A full server record whose numbers can be followed to the page: 10000000 bytes * 8 / 200 s =
// 400000 bit/s, shown as 400 kbps; 200 s is 3:20; 44100 is 44.1 kHz. The spaces around "flac" are
// there to be trimmed. A change here has to be carried into the expected texts of the page tests.
QJsonObject t1Record(const QString &title) {
    QJsonObject t = fixtureTrack("t1", title, QStringLiteral("Blue"), QStringLiteral("Kind"));
    t.insert(QStringLiteral("size_bytes"), 10000000);
    t.insert(QStringLiteral("duration"), 200);
    t.insert(QStringLiteral("extension"), QStringLiteral(" flac "));
    t.insert(QStringLiteral("sample_rate"), 44100);
    t.insert(QStringLiteral("genres"), QJsonArray{QStringLiteral("Jazz"), QStringLiteral("Folk")});
    t.insert(QStringLiteral("path"), QStringLiteral("/music/Blue/Kind/01 Song.flac"));
    return t;
}

}  // namespace

// The first tests call the controller's static text functions and need no scene. The others each
// build a signed-in scene with its own server, so requests and records do not mix between them.
class TrackDetailsPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    // Minutes are not carried into hours: 3600 s is 60 minutes and reads "60:00". Seconds below an
    // hour's or a minute's end keep their place after the colon, as in "0:59". A missing and a
    // negative duration both give the dash.
    void durationLabel_data() {
        QTest::addColumn<std::optional<int>>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("59 s") << std::optional<int>(59) << "0:59";
        QTest::newRow("an hour") << std::optional<int>(3600) << "60:00";
        QTest::newRow("none") << std::optional<int>() << "-";
        QTest::newRow("negative") << std::optional<int>(-4) << "-";
    }
    void durationLabel() {
        QFETCH(std::optional<int>, seconds);
        QFETCH(QString, text);
        QCOMPARE(TrackDetailsController::durationLabel(seconds), text);
    }

    void valueTexts() {
        // The extension is trimmed and put in capitals. One made of spaces counts as missing, like
        // no value at all.
        QCOMPARE(TrackDetailsController::fileTypeLabel(QStringLiteral(" flac ")), QStringLiteral("FLAC"));
        QCOMPARE(TrackDetailsController::fileTypeLabel(QStringLiteral("  ")), QStringLiteral("-"));
        QCOMPARE(TrackDetailsController::fileTypeLabel(std::nullopt), QStringLiteral("-"));

        // The format is set but the extension is not, and the label stays a dash: the format does
        // not stand in for it. The bitrate is a dash too, as size and duration are still missing.
        Track t = makeTrack();
        t.format = QStringLiteral("FLAC");
        QCOMPARE(TrackDetailsController::fileTypeLabel(t.extension), QStringLiteral("-"));
        QCOMPARE(TrackDetailsController::averageBitrateLabel(t), QStringLiteral("-"));
        // With size and duration known the average is worked out: 10000000 * 8 / 200 / 1000 = 400.
        t.sizeBytes = 10000000;
        t.durationSeconds = 200;
        QCOMPARE(TrackDetailsController::averageBitrateLabel(t), QStringLiteral("400 kbps"));
        // An offset of 0 is still an offset that is set. What counts is that the field has a
        // value, and with one the size and duration no longer give a bitrate.
        t.cueOffsetMs = 0;
        QCOMPARE(TrackDetailsController::averageBitrateLabel(t), QStringLiteral("-"));
        // A bitrate stated by the record is used as it is. It shows even with the cue offset set,
        // and in place of the 400 the size and duration would give.
        t.bitrateKbps = 320;
        QCOMPARE(TrackDetailsController::averageBitrateLabel(t), QStringLiteral("320 kbps"));

        // The order of choice is path, then file name, then the dash. A path of spaces counts as
        // missing, so the file name is used, and whichever is chosen is trimmed.
        Track p = makeTrack();
        QCOMPARE(TrackDetailsController::pathLabel(p), QStringLiteral("-"));
        p.fileName = QStringLiteral(" a.flac ");
        p.path = QStringLiteral("  ");
        QCOMPARE(TrackDetailsController::pathLabel(p), QStringLiteral("a.flac"));
        p.path = QStringLiteral(" /m/a.flac");
        QCOMPARE(TrackDetailsController::pathLabel(p), QStringLiteral("/m/a.flac"));
    }

    // Checks the rows as data, without a page. The artist is two spaces, which has to give
    // "Unknown artist" just as the unset album gives "Unknown album".
    void rowsFallBackAndLeaveOutTheSampleRate() {
        Track t = makeTrack();
        t.artist = QStringLiteral("  ");
        QStringList labels;
        QStringList values;
        QStringList actions;
        // Labels, values and actions are split into three lists of equal order, so a failing
        // comparison tells which part of a row is wrong.
        for (const QVariant &value : TrackDetailsController::informationRows(t)) {
            const QVariantMap row = value.toMap();
            labels << row.value("label").toString();
            values << row.value("value").toString();
            actions << row.value("action").toString();
        }
        // The exact list fixes both the order of the rows and the absence of "Sample rate", which
        // this track does not have. Other missing values keep their row and show a dash.
        QCOMPARE(labels, (QStringList{"Title", "Artist", "Album", "Genre", "Duration", "File type", "Average bitrate",
                                      "File path", "Track ID"}));
        QCOMPARE(values, (QStringList{"Song", "Unknown artist", "Unknown album", "-", "-", "-", "-", "-", "t1"}));
        // With no artist or album known no row leads anywhere, so every action is empty.
        QCOMPARE(actions, (QStringList{"", "", "", "", "", "", "", "", ""}));
    }

    // Opens the address without an extra, so everything on the page has to come from the fetched
    // record.
    void detailsFromTheServer() {
        RouterScene scene;
        registerFixtureLibraryRoutes(scene.server(), {t1Record(QStringLiteral("<b>Song</b>"))});
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(700, 1400));
        scene.router().go(QStringLiteral("/tracks/t1/details"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-details-content")), 20000);
        QCOMPARE(rowValue(scene, QStringLiteral("Average bitrate")), QStringLiteral("400 kbps"));
        QCOMPARE(rowValue(scene, QStringLiteral("File type")), QStringLiteral("FLAC"));
        QCOMPARE(rowValue(scene, QStringLiteral("Sample rate")), QStringLiteral("44.1 kHz"));
        // Several genres are joined into one value in the record's order.
        QCOMPARE(rowValue(scene, QStringLiteral("Genre")), QStringLiteral("Jazz · Folk"));
        QCOMPARE(rowValue(scene, QStringLiteral("Duration")), QStringLiteral("3:20"));
        // Server text is never read as markup.
        QQuickItem *heading = shown(scene, QStringLiteral("track-details-heading"));
        QCOMPARE(textOf(heading), QStringLiteral("<b>Song</b>"));
        // The text property gives back the raw string under any format, so the comparison above
        // would pass even if the tags were drawn as bold. The format has to be checked as well.
        QCOMPARE(QQmlProperty::read(heading, "textFormat").toInt(), int(Qt::PlainText));
        QVERIFY(shown(scene, QStringLiteral("track-details-row-chevron")));
        scene.settle();
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/track_details_page.png")));

        // Tapping the album row opens the album.
        QQuickItem *albumRow = shown(scene, QStringLiteral("track-details-row-Album"));
        QVERIFY(albumRow);
        // The window takes a position in its own coordinates, so the middle of the row is mapped
        // from the row to the scene. The row has to lie inside the 700 by 1400 window for the
        // click to reach it.
        const QPointF center = albumRow->mapToScene(QPointF(albumRow->width() / 2, albumRow->height() / 2));
        QTest::mouseClick(&scene.window(), Qt::LeftButton, Qt::NoModifier, center.toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/albums/Kind"), 10000);
    }

    void theRouteTrackStandsInUntilTheFetchReturns() {
        RouterScene scene;
        auto library = registerFixtureLibraryRoutes(scene.server(), {t1Record(QStringLiteral("Fetched"))});
        // Hold the lookup until the test lets it go.
        QList<HttpResponder> held;
        // The handler stores the responder and answers nothing, which leaves the request open. It
        // is set up before signing in, so a request from the landing page is held as well.
        scene.server().routeDeferred("GET", QStringLiteral("/api/v1/tracks"),
                                     [&held](const RecordedRequest &, HttpResponder responder) { held.append(responder); });
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(700, 1400));
        Track given(QStringLiteral("t1"), QStringLiteral("Given"));
        // The given track has the fetched one's id but another title, so the heading tells which
        // of the two is on screen.
        scene.router().push(QStringLiteral("/tracks/t1/details"), TrackRouteExtra::wrap(given));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-details-content")), 20000);
        // No request for tracks has been answered yet, so this title can only come from the route.
        QCOMPARE(textOf(shown(scene, QStringLiteral("track-details-heading"))), QStringLiteral("Given"));
        // The landing page behind may ask for tracks too: every held request
        // gets the fetched record.
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 20000);
        // The answer has the form of a track list with a total, as the lookup goes to the same
        // address as the list.
        for (HttpResponder &responder : held)
            responder.reply(HttpResponse::json(QJsonObject{
                {QStringLiteral("tracks"), QJsonArray{t1Record(QStringLiteral("Fetched"))}}, {QStringLiteral("total"), 1}}));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(shown(scene, QStringLiteral("track-details-heading"))), QStringLiteral("Fetched"),
                                  20000);
        // The given track has no size or duration and would show a dash here. The value shows that
        // the whole record was replaced, not the title alone.
        QCOMPARE(rowValue(scene, QStringLiteral("Average bitrate")), QStringLiteral("400 kbps"));
        held.clear();
    }

    // The library is empty, so the lookup for "gone" finds nothing. The page then keeps what the
    // route gave it instead of changing to the error view.
    void aFailedLookupKeepsTheRouteTrack() {
        RouterScene scene;
        registerFixtureLibraryRoutes(scene.server(), {});
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(700, 1000));
        scene.router().push(QStringLiteral("/tracks/gone/details"),
                            TrackRouteExtra::wrap(Track(QStringLiteral("gone"), QStringLiteral("Kept"))));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-details-content")), 20000);
        // The route's track is on screen from the start, so the checks below would pass before the
        // lookup had ended. The pause gives its failure time to arrive.
        scene.settle(800);
        QCOMPARE(textOf(shown(scene, QStringLiteral("track-details-heading"))), QStringLiteral("Kept"));
        QVERIFY(!shown(scene, QStringLiteral("async-error-state")));
    }

    // The second row passes a plain string that looks like an id. It has to be treated as if no
    // extra had been given.
    void withoutARouteTrackAGoneTrackShowsTheError_data() {
        QTest::addColumn<QVariant>("extra");
        QTest::newRow("no extra") << QVariant();
        QTest::newRow("an extra that is no track") << QVariant(QStringLiteral("t1"));
    }
    // The same address and empty library as in aFailedLookupKeepsTheRouteTrack; only the extra
    // differs, and with no usable track to fall back on the page shows the error.
    void withoutARouteTrackAGoneTrackShowsTheError() {
        QFETCH(QVariant, extra);
        RouterScene scene;
        registerFixtureLibraryRoutes(scene.server(), {});
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(700, 1000));
        scene.router().push(QStringLiteral("/tracks/gone/details"), extra);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("async-error-state")), 20000);
        QVERIFY(textOf(shown(scene, QStringLiteral("async-error-message"))).contains(QStringLiteral("no longer available")));
        QVERIFY(!shown(scene, QStringLiteral("track-details-content")));
    }

    // A local file's page reads the record the local scans made; neither the
    // page nor anything it offers sends the file's id (its path) to the
    // server. An id the scans do not know shows the error, whatever the
    // route was given.
    void localFileShowsTheScannedRecord_data() {
        QTest::addColumn<bool>("scanned");
        QTest::newRow("scanned") << true;
        QTest::newRow("not scanned") << false;
    }
    // Both rows scan the same folder and open the page with a given track; they differ in whether
    // the file lies inside that folder. The temporary directory is declared before the scene and
    // so outlives it, which keeps the file in place while the page is open.
    void localFileShowsTheScannedRecord() {
        QFETCH(bool, scanned);
        QTemporaryDir music;
        const QString folder = music.filePath(QStringLiteral("Scanned"));
        const QString path = writeFixture(scanned ? folder : music.filePath(QStringLiteral("Elsewhere")),
                                          QStringLiteral("Private Tone.wav"), wavFile(176400 * 2));
        // The file was written to the folder beside it, so the folder to scan is created here,
        // empty, and the scan still has a real directory to read.
        if (!scanned) QDir().mkpath(folder);
        RouterScene scene;
        registerFixtureLibraryRoutes(scene.server(), {t1Record(QStringLiteral("Song"))});
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        auto local = scene.container().read(localMusicControllerProvider);
        // Set before the scan starts: the file lasts about two seconds, and a higher minimum could
        // leave it out.
        local->setMinDurationSeconds(0);
        awaitTask(local->addDirectory(folder));
        QTRY_VERIFY_WITH_TIMEOUT(!local->state().isScanning, 20000);
        // Makes sure of the starting point. Without it, a scan that found nothing would only show
        // later as a puzzling error page.
        QCOMPARE(local->state().tracks.size(), scanned ? 1 : 0);

        QVERIFY(scene.show(700, 1400));
        // The id contains the file's path and with it slashes. It has to be encoded below to stay
        // a single part of the route's address.
        const QString id = QStringLiteral("local:") + path;
        scene.router().push(QStringLiteral("/tracks/") + AppRouter::encodeComponent(id) + QStringLiteral("/details"),
                            TrackRouteExtra::wrap(Track(id, QStringLiteral("Given"))));
        if (scanned) {
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-details-content")), 20000);
            // The route was given the title "Given", so this one can only come from the scan.
            QCOMPARE(textOf(shown(scene, QStringLiteral("track-details-heading"))), QStringLiteral("Private Tone"));
            QCOMPARE(rowValue(scene, QStringLiteral("File path")), path);
            QCOMPARE(rowValue(scene, QStringLiteral("Duration")), QStringLiteral("0:02"));
            // The page's controller: a child of the page, above its heading.
            QList<TrackDetailsController *> controllers;
            // Climbs from the heading through its parents until one has the controller as a direct
            // child. Reaching the top without a match leaves the list empty, which the check after
            // the loop reports.
            for (QQuickItem *item = shown(scene, QStringLiteral("track-details-heading")); item && controllers.isEmpty();
                 item = item->parentItem())
                controllers = item->findChildren<TrackDetailsController *>(QString(), Qt::FindDirectChildrenOnly);
            QVERIFY(!controllers.isEmpty());
            QStringList actions;
            for (const QVariant &entry : controllers.first()->menuEntries(id))
                actions << entry.toMap().value(QStringLiteral("action")).toString();
            QVERIFY(actions.contains(QStringLiteral("playNow")));
            // Matching looks a file up by its terms alone.
            QVERIFY(actions.contains(QStringLiteral("scrape")));
            // Actions that need a track the server knows must be missing from a local file's menu.
            // The message names the one that was found.
            for (const char *serverAction : {"hideFromLibrary", "editMetadata", "download", "lyrics"})
                QVERIFY2(!actions.contains(QLatin1String(serverAction)), serverAction);
            // Asked for anyway, they do nothing.
            for (const char *serverAction : {"hideFromLibrary", "download"})
                controllers.first()->triggerMenuAction(id, QLatin1String(serverAction));
            // Saving is called directly too, as the menu does not offer it; the request check at
            // the end covers it along with the two actions above.
            controllers.first()->saveMetadata(id, QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("b"),
                                              QString());
        } else {
            // A server track would keep showing the route's track here. For a local id the scans
            // decide alone, so the given track is not used.
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("async-error-state")), 20000);
            QVERIFY(!shown(scene, QStringLiteral("track-details-content")));
        }
        // Gives a request sent by mistake time to reach the server before its log is read.
        scene.settle(800);
        // Looks through every request of the scene, in address and body, for the id's prefix and
        // the file's name. Percent-encoding leaves letters as they are, so both words would be
        // found in an encoded id as well.
        for (const RecordedRequest &request : scene.server().requests())
            QVERIFY2(!request.target.contains("local") && !request.target.contains("Private") &&
                         !request.body.contains("Private"),
                     request.target.constData());
    }
};

MORAVINE_TEST_MAIN(TrackDetailsPageTest)
#include "tst_track_details_page.moc"
