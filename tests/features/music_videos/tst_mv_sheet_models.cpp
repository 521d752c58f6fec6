// The music-video sheets' models against the fake server: the manage sheet
// (the 403 text, the year sent only when it is a number, unlinking) and the
// bind sheet (the song's title first, then its artist, no request for an
// empty text).

#include "features/music_videos/presentation/mv_view_models.h"
#include "support/fake_video_routes.h"
#include "support/router_scene.h"
#include "support/test_env.h"

#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// Drives the two sheet models as their sheets would and checks both what they show and which
// requests reached the server. Each test gets a new signed-in scene from init, so request counts
// start without leftovers from another test. The models answer later, so a test calls a method,
// waits with QTRY until busy or loading has ended, and then reads texts, lists and recorded
// requests. Videos are handed over wrapped in a QVariant, which this helper builds from an id and
// a title.
QVariant videoOf(const QString &id, const QString &title = QStringLiteral("Neon Rain")) {
    MusicVideo video;
    video.mvId = id;
    video.title = title;
    return QVariant::fromValue(video);
}

}  // namespace

class MvSheetModelsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RouterScene> _scene;
    // Shared with the routes registered on the server, so a test can change how the server answers
    // in the middle of a run.
    std::shared_ptr<FakeVideoBackend> _videos;

    // Matches method and path exactly and keeps the recorded order, which the bind test relies on
    // to tell the first search from the second. The query is not part of the path and is read
    // through queryValue.
    QList<RecordedRequest> requestsTo(const char *method, const QString &path) const {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : _scene->server().requests())
            if (request.method == QByteArray(method) && request.path == path) found << request;
        return found;
    }

private slots:
    // Runs before each data row as well. If the sign-in check fails, QtTest does not run the test
    // function itself.
    void init() {
        _scene = std::make_unique<RouterScene>();
        _videos = registerVideoRoutes(_scene->server());
        QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
    }
    void cleanup() { _scene.reset(); }

    void manageWithoutPermission() {
        // Must be set before setVideo, since that call already starts loading the links, and their
        // refusal is the first thing checked.
        _videos->readOnly = {QStringLiteral("mv-1")};
        MvManageSheetModel manage;
        manage.setVideo(videoOf(QStringLiteral("mv-1")));
        QTRY_VERIFY(!manage.linksLoading());
        QCOMPARE(manage.errorText(), QStringLiteral("Requires contribute permission on this library"));
        QVERIFY(manage.links().isEmpty());

        manage.save(QStringLiteral(" Neon Rain "), QString(), QString(), QString(), QStringLiteral("1999"));
        // busy is already true when save returns. Without that, the wait below could pass before
        // the request had even started.
        QVERIFY(manage.busy());
        QTRY_VERIFY(!manage.busy());
        QCOMPARE(manage.errorText(), QStringLiteral("Requires contribute permission on this library"));
        // A refused save must leave no notice, or the sheet would show success next to the error.
        QCOMPARE(manage.noticeText(), QString());
    }

    void manageYear_data() {
        QTest::addColumn<QString>("year");
        QTest::addColumn<bool>("sent");
        QTest::newRow("1999 and a space") << "1999 " << true;
        // A year that cannot be read does not stop the save: the other fields still go out and the
        // notice is the same.
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("empty") << "" << false;
    }
    void manageYear() {
        QFETCH(QString, year);
        QFETCH(bool, sent);
        MvManageSheetModel manage;
        manage.setVideo(videoOf(QStringLiteral("mv-2")));
        QTRY_VERIFY(!manage.linksLoading());
        manage.save(QStringLiteral(" Neon Rain "), QStringLiteral("Aster Vale"), QString(), QStringLiteral("Live"), year);
        QTRY_VERIFY(!manage.busy());
        QCOMPARE(manage.noticeText(), QStringLiteral("Saved and locked against automatic rescrape"));
        const QList<RecordedRequest> patches = requestsTo("PATCH", QStringLiteral("/api/v1/mv/mv-2"));
        QCOMPARE(patches.size(), 1);
        const QJsonObject body = patches.first().jsonObject();
        QCOMPARE(body.value("title").toString(), QStringLiteral("Neon Rain"));
        // The key must be absent, not null or 0, when there is no valid year.
        QCOMPARE(body.contains("release_year"), sent);
        if (sent) QCOMPARE(body.value("release_year").toInt(), 1999);
    }

    void manageUnlinksAndRescrapes() {
        MvManageSheetModel manage;
        manage.setVideo(videoOf(QStringLiteral("mv-1")));
        QTRY_VERIFY(!manage.linksLoading());
        QCOMPARE(manage.links().size(), 1);
        // Read from the loaded link, so the DELETE path checked below must carry the very id the
        // sheet showed.
        const QString trackId = manage.links().first().toMap().value("trackId").toString();
        manage.unlink(trackId);
        QTRY_VERIFY(!manage.busy());
        QCOMPARE(manage.noticeText(), QStringLiteral("Unlinked"));
        // The list is already empty when busy ends, so the sheet does not go on showing a removed
        // link.
        QVERIFY(manage.links().isEmpty());
        QCOMPARE(requestsTo("DELETE", QStringLiteral("/api/v1/tracks/%1/mvs/link/mv-1").arg(trackId)).size(), 1);

        // A search shows the candidates; applying one fills the fields and
        // hides the candidate area.
        manage.search(QStringLiteral("Neon"));
        QTRY_VERIFY(!manage.busy());
        QVERIFY(manage.searched());
        QVERIFY(!manage.candidates().isEmpty());
        // The spy has to exist before apply is called, as it counts only signals sent after its
        // creation.
        QSignalSpy filled(&manage, &MvManageSheetModel::fieldsFilled);
        manage.apply(0);
        QTRY_VERIFY(!manage.busy());
        QCOMPARE(filled.count(), 1);
        QCOMPARE(manage.noticeText(), QStringLiteral("Candidate applied"));
        QVERIFY(!manage.searched());

        _videos->scrapeConfigured = false;
        // The setting was switched off after a search that worked, so the model has to notice the
        // change on a later search, even one without text.
        manage.search(QString());
        QTRY_VERIFY(!manage.busy());
        QVERIFY(!manage.configured());
    }

    void bindSearchesTitleThenArtist() {
        MvBindSheetModel bind;
        bind.setProperty("trackTitle", QStringLiteral("Nothing like it"));
        bind.setProperty("trackArtist", QStringLiteral(" Aster Vale "));
        bind.search(QStringLiteral("  Nothing like it "));
        QTRY_VERIFY(!bind.loading());
        // The title finds nothing, so a second request with the artist follows. Waiting for the
        // count and then for the cards avoids relying on loading staying true between the two
        // requests.
        QTRY_COMPARE(requestsTo("GET", QStringLiteral("/api/v1/mv/list")).size(), 2);
        QTRY_VERIFY(!bind.cards().isEmpty());
        const QList<RecordedRequest> lists = requestsTo("GET", QStringLiteral("/api/v1/mv/list"));
        QCOMPARE(lists.at(0).queryValue("q"), QStringLiteral("Nothing like it"));
        QCOMPARE(lists.at(0).queryValue("limit"), QStringLiteral("30"));
        // The artist was set with spaces around it and is trimmed before it is sent, like the
        // typed text.
        QCOMPARE(lists.at(1).queryValue("q"), QStringLiteral("Aster Vale"));
        for (const QVariant &card : bind.cards()) QCOMPARE(card.toMap().value("artist").toString(), QStringLiteral("Aster Vale"));

        // Emptied and submitted: no request, no results.
        _scene->server().clearRequests();
        bind.search(QStringLiteral("   "));
        QVERIFY(bind.cards().isEmpty());
        QVERIFY(!bind.loading());
        // A request that must not happen cannot be waited for, so this leaves time for a late one
        // to arrive before the check.
        QTest::qWait(100);
        QVERIFY(requestsTo("GET", QStringLiteral("/api/v1/mv/list")).isEmpty());
    }

    void bindArtistSameAsTitleAsksOnce() {
        MvBindSheetModel bind;
        bind.setProperty("trackArtist", QStringLiteral("Nobody"));
        bind.search(QStringLiteral("Nobody"));
        QTRY_VERIFY(!bind.loading());
        // loading may end before an unwanted second request is recorded, so the count is taken
        // after a pause. Repeating the same text could find nothing new.
        QTest::qWait(200);
        QCOMPARE(requestsTo("GET", QStringLiteral("/api/v1/mv/list")).size(), 1);
        QVERIFY(bind.cards().isEmpty());
    }
};

MORAVINE_TEST_MAIN(MvSheetModelsTest)
#include "tst_mv_sheet_models.moc"
