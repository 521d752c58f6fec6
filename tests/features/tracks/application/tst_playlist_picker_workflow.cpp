// Adding tracks to playlists through the track workflow, with a real
// collections controller (stored cache, synchronised with the fake server):
// the sheet's two forms and what they list, the added / already-there
// messages, a new playlist named, filled and opened, names that create
// nothing, failures that show the update-failed text, the batch counts with
// local files kept off the server, and a view that closes while a question
// is open.

#include "features/collections/application/collections_controller.h"
#include "features/collections/data/collections_api.h"
#include "features/collections/data/collections_repository.h"
#include "library/application/playlist_prompts.h"
#include "library/application/track_workflow.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/http_client.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/fake_collection_routes.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <functional>

using namespace moravine;
using namespace moravine::test;

namespace {

// Wait limit passed to awaitTask wherever the awaited work runs through the controller or the
// workflow.
constexpr std::chrono::seconds kLong{60};

// The exact English message texts, which match only because initTestCase() sets the active locale
// to "en".
const QString kAdded = QStringLiteral("Added to playlist.");
const QString kAlreadyThere = QStringLiteral("This track is already in that playlist.");
const QString kFailed = QStringLiteral("Could not update the playlist or favorites.");

Track track(const QString &id) { return Track(id, QStringLiteral("Song ") + id); }

// Counts matches in the whole exported log, which keeps entries from earlier steps, so callers
// take the count before and after and compare the two.
int logged(const QString &action) {
    return int(DiagLog::exportText().count(QStringLiteral("action=") + action));
}

// A controller without storage: every change fails.
class BrokenCollections : public CollectionsController {
public:
    BrokenCollections() = default;
};

}  // namespace

// Each test sets _onPicker and _onName to play the user, awaits a workflow call, then checks three
// places: the signals caught by the spies, the controller's local state and, after settle(), what
// reached the fake server. Qt Test runs all the functions on one object, so init() and cleanup()
// rebuild and release the fields each time.
class PlaylistPickerWorkflowTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<FakeMoravineServer> _server;
    // The playlists as the server side holds them, read through serverTracksOf().
    std::shared_ptr<FakeCollectionsBackend> _backend;
    // The controller now bound to the provider. The failure test swaps in a broken one here, while
    // _synced keeps the one that talks to the server.
    std::shared_ptr<CollectionsController> _collections;
    std::shared_ptr<CollectionsController> _synced;  // the one on the server
    // A guarded pointer, because a test may delete the workflow itself. It then turns null, and
    // the delete in cleanup() does nothing.
    QPointer<TrackWorkflow> _workflow;
    std::unique_ptr<QSignalSpy> _routes;
    std::unique_ptr<QSignalSpy> _messages;

    // What the view does with each question, answered from the event loop
    // as a sheet or a dialog would; the requests are kept to look at.
    std::function<void(PlaylistPickerRequest *)> _onPicker;
    // An empty handler leaves the question unanswered, so a test that expects a question must set
    // the matching one.
    std::function<void(PlaylistNameRequest *)> _onName;
    int _pickers = 0;
    int _names = 0;
    // Copied while the request signal is being handled, so it shows the sheet as it was before the
    // answer changed any playlist.
    QVariantList _lastEntries;
    bool _lastOffersNew = false;
    QStringList _lastNameTexts;

    ProviderContainer &container() { return _scope->container(); }

    // Can be called again within a test to replace the controller. The provider function captures
    // the shared pointer, so the override keeps the controller alive, and stateChanged is bound as
    // the provider's change signal.
    void bindCollections(std::shared_ptr<CollectionsController> controller) {
        _collections = controller;
        container().overrideProvider(collectionsControllerProvider, [controller](ProviderRef &ref) {
            ref.bindChanges(controller.get(), &CollectionsController::stateChanged);
            return controller;
        });
    }

    void makeWorkflow() {
        _workflow = new TrackWorkflow(this);
        _routes = std::make_unique<QSignalSpy>(_workflow.data(), &TrackWorkflow::routeRequested);
        _messages = std::make_unique<QSignalSpy>(_workflow.data(), &TrackWorkflow::messageRequested);
        connect(_workflow, &TrackWorkflow::playlistPickerRequested, this, [this](PlaylistPickerRequest *request) {
            ++_pickers;
            _lastEntries = request->entries();
            _lastOffersNew = request->offersNewPlaylist();
            // The answer runs later from the event loop, and the request may be deleted by then.
            // The guarded pointer makes the queued call do nothing in that case.
            QPointer<PlaylistPickerRequest> asked(request);
            // Queued, so that the signal returns to the workflow before the answer arrives. A
            // direct call would answer, or even delete the workflow, in the middle of its own
            // emit.
            QMetaObject::invokeMethod(
                this, [this, asked]() { if (asked && _onPicker) _onPicker(asked); }, Qt::QueuedConnection);
        });
        connect(_workflow, &TrackWorkflow::playlistNameRequested, this, [this](PlaylistNameRequest *request) {
            ++_names;
            // The order here, from title to initial value, is the order in which
            // newPlaylistIsCreatedFilledAndOpened() lists the expected texts.
            _lastNameTexts = {request->title(), request->confirmLabel(), request->fieldLabel(),
                              request->cancelLabel(), request->initialValue()};
            QPointer<PlaylistNameRequest> asked(request);
            QMetaObject::invokeMethod(
                this, [this, asked]() { if (asked && _onName) _onName(asked); }, Qt::QueuedConnection);
        });
    }

    QStringList routes() const {
        QStringList list;
        for (const auto &call : *_routes) list << call.at(0).toString();
        return list;
    }
    QStringList messages() const {
        QStringList list;
        for (const auto &call : *_messages) list << call.at(0).toString();
        return list;
    }

    // Adds the tracks one after another so their order is fixed, then reads the playlist back from
    // the state, because the copy returned by createPlaylist() was made before the tracks were
    // added.
    Playlist newPlaylist(const QString &name, const QStringList &trackIds = {}) {
        Playlist created = awaitTask(_collections->createPlaylist(name), kLong);
        for (const QString &id : trackIds) awaitTask(_collections->addTrackToPlaylist(created.id, id), kLong);
        return *_collections->state().playlistById(created.id);
    }
    // Needed before looking at the server: a finished change is visible in the local state, but
    // its synchronisation may still be running.
    void settle() { awaitTask(_collections->settled(), kLong); }
    // A missing playlist gives a marker text instead of an empty list, so it can't pass for a
    // playlist without tracks, and the failed comparison prints the name.
    QStringList serverTracksOf(const QString &name) {
        for (const FakePlaylist &playlist : _backend->of().playlists)
            if (playlist.name == name) return playlist.trackIds;
        return {QStringLiteral("<no playlist named ") + name + QLatin1Char('>')};
    }

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void init() {
        _scope = std::make_unique<ProviderScope>();
        _server = std::make_unique<FakeMoravineServer>();
        // Must come before baseUrl() is read below, since the client and the session are both
        // built from that address.
        QVERIFY(_server->listen());
        _backend = registerCollectionRoutes(*_server);
        // One file per test function. The rows of a data-driven test share it, so a later row
        // starts with the cache stored by the row before, but with a new server.
        auto prefs = std::make_shared<PreferenceStore>(
            _tmp.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction())));
        auto repository = std::make_shared<StoredCollectionsRepository>(prefs);
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        std::shared_ptr<CollectionsApi> api = std::make_shared<HttpCollectionsApi>(std::make_shared<HttpClient>(options));
        AuthSession session;
        session.serverBaseUrl = options.baseUrl;
        session.username = QStringLiteral("ann");
        session.token = QStringLiteral("token-ann");
        auto controller = CollectionsController::create(repository, [api]() { return api; }, session);
        // Waits for the start and then for the first synchronisation, so that no test begins with
        // requests still under way.
        awaitTask(controller->started(), kLong);
        awaitTask(controller->settled(), kLong);
        _synced = controller;
        bindCollections(controller);
        // Clears the answers of the previous test, which would otherwise reply to this test's
        // questions.
        _onPicker = nullptr;
        _onName = nullptr;
        _pickers = _names = 0;
        _lastEntries.clear();
        _lastNameTexts.clear();
        makeWorkflow();
    }

    // The order matters: the workflow goes first so it can't start new work, then the synchronised
    // controller finishes while the server can still answer, and the server goes last.
    void cleanup() {
        _routes.reset();
        _messages.reset();
        delete _workflow;
        // _synced is null if init() stopped at its check before the controller was created.
        if (_synced) awaitTask(_synced->settled(), kLong);
        _synced.reset();
        _collections.reset();
        _scope.reset();
        _server.reset();
    }

    void chosenPlaylistGetsTheTrackOnce() {
        const Playlist road = newPlaylist(QStringLiteral("Road"), {QStringLiteral("t9")});
        newPlaylist(QStringLiteral("Night"));
        // The index counts into the listed entries. Road was created first and is entry 0, which
        // the id check below confirms.
        _onPicker = [](PlaylistPickerRequest *request) { request->choose(0); };

        awaitTask(_workflow->showPlaylistPicker(track(QStringLiteral("t1"))), kLong);
        QCOMPARE(messages(), QStringList{kAdded});
        QVERIFY(_lastOffersNew);
        QCOMPARE(_lastEntries.size(), 2);
        const QVariantMap first = _lastEntries.at(0).toMap();
        QCOMPARE(first.value("id").toString(), road.id);
        QCOMPARE(first.value("name").toString(), QStringLiteral("Road"));
        // Only t9, since the entries were taken before t1 was added.
        QCOMPARE(first.value("trackCount").toInt(), 1);
        QCOMPARE(first.value("containsTrack").toBool(), false);

        // Chosen again: the sheet marks it, and the track is not added twice.
        awaitTask(_workflow->showPlaylistPicker(track(QStringLiteral("t1"))), kLong);
        QCOMPARE(messages(), (QStringList{kAdded, kAlreadyThere}));
        QCOMPARE(_lastEntries.at(0).toMap().value("containsTrack").toBool(), true);
        // t9 and t1. This sheet was listed after the first choice, and the track list below shows
        // that the second choice added nothing.
        QCOMPARE(_lastEntries.at(0).toMap().value("trackCount").toInt(), 2);
        QCOMPARE(_lastEntries.at(1).toMap().value("containsTrack").toBool(), false);
        QCOMPARE(_collections->state().playlistById(road.id)->trackIds, (QStringList{"t9", "t1"}));
        QVERIFY(routes().isEmpty());
        QCOMPARE(_names, 0);

        settle();
        QCOMPARE(serverTracksOf(QStringLiteral("Road")), (QStringList{"t9", "t1"}));
    }

    void dismissedSheetChangesNothing() {
        const Playlist road = newPlaylist(QStringLiteral("Road"));
        _onPicker = [](PlaylistPickerRequest *request) {
            request->choose(7);  // no such entry: ignored
            request->dismiss();
            request->choose(0);  // too late: the first answer counts
        };
        awaitTask(_workflow->showPlaylistPicker(track(QStringLiteral("t1"))), kLong);
        QCOMPARE(_pickers, 1);
        QVERIFY(_collections->state().playlistById(road.id)->trackIds.isEmpty());
        QVERIFY(messages().isEmpty());
        QVERIFY(routes().isEmpty());
    }

    void newPlaylistIsCreatedFilledAndOpened() {
        _onPicker = [](PlaylistPickerRequest *request) { request->chooseNewPlaylist(); };
        // The spaces at both ends are trimmed, while the inner ones and the slash stay: the
        // playlist is named "Night / Day". A failed QVERIFY here leaves only the lambda, but still
        // marks the test as failed.
        _onName = [](PlaylistNameRequest *request) { QVERIFY(request->submit(QStringLiteral("  Night / Day "))); };

        awaitTask(_workflow->showPlaylistPicker(track(QStringLiteral("t4"))), kLong);
        QCOMPARE(_lastEntries.size(), 0);  // no playlists yet: only the new-playlist entry
        QCOMPARE(_lastNameTexts, (QStringList{"New playlist", "Create", "Playlist name", "Cancel", ""}));
        QCOMPARE(_collections->state().playlists.size(), 1);
        const Playlist created = _collections->state().playlists.first();
        QCOMPARE(created.name, QStringLiteral("Night / Day"));
        QCOMPARE(created.trackIds, QStringList{"t4"});
        QCOMPARE(messages(), QStringList{kAdded});
        // The route is built from the id and not from the name. It is percent-encoded, so a
        // reserved character in an id can't split the path.
        QCOMPARE(routes(), QStringList{QStringLiteral("/collections/") + QString::fromLatin1(QUrl::toPercentEncoding(created.id))});

        settle();
        QCOMPARE(serverTracksOf(QStringLiteral("Night / Day")), QStringList{"t4"});
    }

    void newPlaylistNeedsAName_data() {
        QTest::addColumn<QString>("answer");
        // "cancel" is a marker for the handler, which calls cancel(). The other rows are submitted
        // as typed.
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("confirmed blank") << "   ";
        QTest::newRow("confirmed empty") << "";
    }
    // This dialog has no message for an empty name, so submit() accepts a blank text and returns
    // true, and the workflow then treats it like a cancel.
    void newPlaylistNeedsAName() {
        QFETCH(QString, answer);
        _onPicker = [](PlaylistPickerRequest *request) { request->chooseNewPlaylist(); };
        _onName = [answer](PlaylistNameRequest *request) {
            if (answer == QLatin1String("cancel"))
                request->cancel();
            else
                QVERIFY(request->submit(answer));  // no empty message: closes with nothing
            QVERIFY(request->errorText().isEmpty());
        };
        awaitTask(_workflow->showPlaylistPicker(track(QStringLiteral("t4"))), kLong);
        QCOMPARE(_names, 1);
        QVERIFY(_collections->state().playlists.isEmpty());
        QVERIFY(messages().isEmpty());
        QVERIFY(routes().isEmpty());
    }

    void nameRequestWithEmptyMessageStaysOpen() {
        // The fifth text is the message for an empty name. Having one is what makes submit()
        // refuse a blank name.
        PlaylistNameRequest request({QStringLiteral("Rename"), QStringLiteral("Save"), QStringLiteral("Name"),
                                     QStringLiteral("Cancel"), QStringLiteral("Must not be empty"),
                                     QStringLiteral("Old")});
        QSignalSpy errors(&request, &PlaylistNameRequest::errorTextChanged);
        QVERIFY(!request.submit(QStringLiteral("  ")));
        QCOMPARE(request.errorText(), QStringLiteral("Must not be empty"));
        QVERIFY(!request.answered());
        // The refused attempt leaves the request open, so a second submit still counts, and " New
        // " is trimmed to "New".
        QVERIFY(request.submit(QStringLiteral(" New ")));
        QCOMPARE(awaitTask(request.name()), std::optional<QString>(QStringLiteral("New")));
        // One change, from the refused attempt. The accepted name doesn't emit the signal again.
        QCOMPARE(errors.size(), 1);
    }

    void failuresShowTheUpdateFailedText_data() {
        QTest::addColumn<bool>("createNew");
        QTest::newRow("adding to a playlist") << false;
        QTest::newRow("creating a playlist") << true;
    }
    void failuresShowTheUpdateFailedText() {
        QFETCH(bool, createNew);
        bindCollections(std::make_shared<BrokenCollections>());
        Playlist listed;
        listed.id = QStringLiteral("p1");
        listed.name = QStringLiteral("Road");
        // The list is overridden by hand so that the sheet has an entry 0 to choose, although the
        // broken controller has stored no playlist.
        container().overrideWithValue(playlistsProvider, std::make_shared<QList<Playlist>>(QList<Playlist>{listed}));
        _onPicker = [createNew](PlaylistPickerRequest *request) {
            if (createNew)
                request->chooseNewPlaylist();
            else
                request->choose(0);
        };
        // Set for both rows, but reached only when the picker asks for a new playlist.
        _onName = [](PlaylistNameRequest *request) { request->submit(QStringLiteral("Fresh")); };
        const int warnings = logged(QStringLiteral("fallback_after_error"));

        awaitTask(_workflow->showPlaylistPicker(track(QStringLiteral("t1"))), kLong);
        QCOMPARE(messages(), QStringList{kFailed});
        QVERIFY(routes().isEmpty());
        // Exactly one more entry: the error is logged once as well as shown to the user.
        QCOMPARE(logged(QStringLiteral("fallback_after_error")), warnings + 1);
    }

    void batchCountsAddedSkippedAndFailed() {
        newPlaylist(QStringLiteral("Mix"), {QStringLiteral("t1")});
        _onPicker = [](PlaylistPickerRequest *request) { request->choose(0); };
        const QString local = QStringLiteral("local:/home/ann/Music/a.mp3");
        // Mix already holds t1, and the blank id can't be added; these two give the skipped and
        // the failed count. t2, the local file and t3 are the three added, so the counts sum to
        // the five tracks given.
        const QList<Track> tracks{track(QStringLiteral("t1")), track(QStringLiteral("t2")), track(local),
                                  track(QStringLiteral("  ")), track(QStringLiteral("t3"))};

        const auto result = awaitTask(_workflow->showPlaylistPickerForTracks(tracks), kLong);
        QVERIFY(result.has_value());
        QCOMPARE(*result, (TrackBatchResult{3, 1, 1}));
        // The batch form: no new-playlist entry, no marks.
        QVERIFY(!_lastOffersNew);
        // Mix does contain t1, yet the entry isn't marked, because a batch has no single track to
        // mark for.
        QCOMPARE(_lastEntries.at(0).toMap().value("containsTrack").toBool(), false);
        QVERIFY(messages().isEmpty());

        // The file on this computer stays off the server.
        settle();
        QCOMPARE(serverTracksOf(QStringLiteral("Mix")), (QStringList{"t1", "t2", "t3"}));
        // Comparing the playlist alone would miss a request that the server turned down, so every
        // recorded target is checked too.
        for (const RecordedRequest &request : _server->requests())
            QVERIFY2(!request.target.contains("local"), request.target.constData());
    }

    // Two outcomes that must stay apart: a dismissed sheet gives no result, while an empty list
    // gives a result whose counts are all zero.
    void batchWithoutAChoiceGivesNothing() {
        const Playlist mix = newPlaylist(QStringLiteral("Mix"));
        _onPicker = [](PlaylistPickerRequest *request) {
            request->chooseNewPlaylist();  // not offered in this form: ignored
            request->dismiss();
        };
        const auto dismissed = awaitTask(_workflow->showPlaylistPickerForTracks({track(QStringLiteral("t1"))}), kLong);
        QVERIFY(!dismissed.has_value());
        QCOMPARE(_names, 0);
        QVERIFY(_collections->state().playlistById(mix.id)->trackIds.isEmpty());

        // Nothing to add: zero counts at once, without a sheet.
        const auto empty = awaitTask(_workflow->showPlaylistPickerForTracks({}), kLong);
        QCOMPARE(empty, std::optional<TrackBatchResult>(TrackBatchResult{}));
        // Still the one sheet from the dismissed call above.
        QCOMPARE(_pickers, 1);
        QVERIFY(messages().isEmpty());
    }

    void closingTheViewEndsTheQuestion_data() {
        QTest::addColumn<bool>("duringName");
        QTest::addColumn<bool>("batch");
        QTest::newRow("sheet open") << false << false;
        QTest::newRow("name dialog open") << true << false;
        QTest::newRow("batch sheet open") << false << true;
    }
    // Deletes the workflow while its own task waits for an answer. The task must still finish,
    // with no result for a batch, and leave playlists, messages and routes untouched.
    void closingTheViewEndsTheQuestion() {
        QFETCH(bool, duringName);
        QFETCH(bool, batch);
        const Playlist road = newPlaylist(QStringLiteral("Road"));
        QPointer<QObject> request;
        // Records the latest request next to the handlers from makeWorkflow(). In the name dialog
        // row the second connection replaces the sheet's request, so the check at the end is about
        // the dialog.
        connect(_workflow, &TrackWorkflow::playlistPickerRequested, this,
                [&request](PlaylistPickerRequest *r) { request = r; });
        connect(_workflow, &TrackWorkflow::playlistNameRequested, this,
                [&request](PlaylistNameRequest *r) { request = r; });
        if (duringName)
            _onPicker = [](PlaylistPickerRequest *r) { r->chooseNewPlaylist(); };
        // The view closes while the question is on screen.
        auto closeView = [this]() { delete _workflow; };
        // Runs only in the name dialog row, the one row whose picker answer leads on to that
        // question.
        _onName = [closeView](PlaylistNameRequest *) { closeView(); };
        if (!duringName) _onPicker = [closeView](PlaylistPickerRequest *) { closeView(); };

        if (batch) {
            const auto result = awaitTask(_workflow->showPlaylistPickerForTracks({track(QStringLiteral("t1"))}), kLong);
            QVERIFY(!result.has_value());
        } else {
            awaitTask(_workflow->showPlaylistPicker(track(QStringLiteral("t1"))), kLong);
        }
        // Also proves that the closing handler really ran, since nothing else in the test deletes
        // the workflow.
        QVERIFY(!_workflow);
        QVERIFY(!request);  // gone with the view
        QCOMPARE(_collections->state().playlists.size(), 1);
        QVERIFY(_collections->state().playlistById(road.id)->trackIds.isEmpty());
        // The spies keep what they recorded after their sender is deleted, so they can still be
        // read here.
        QVERIFY(messages().isEmpty());
        QVERIFY(routes().isEmpty());
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
MORAVINE_TEST_CORE_MAIN(PlaylistPickerWorkflowTest)
#include "tst_playlist_picker_workflow.moc"
