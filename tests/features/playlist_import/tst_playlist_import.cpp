// Playlist import against the fake server: the plug-in list and its names,
// reading a parsed playlist (counts, importable songs), a local file with a
// bad UTF-8 byte sent with replacement characters, the commit into a new or
// an existing playlist followed by a synchronisation and the playlist's
// page, and the failure texts; and the page in a shown window, where the
// target drop-down shows the target the import will use.

#include "core/network/http_client.h"
#include "l10n/app_localizations.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "features/auth/domain/auth_session.h"
#include "features/collections/application/collections_controller.h"
#include "features/collections/data/collections_api.h"
#include "features/collections/data/collections_repository.h"
#include "features/playlist_import/data/playlist_import_api.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/playlist_import/presentation/playlist_import_controller.h"
#include "support/await_task.h"
#include "support/fake_collection_routes.h"
#include "support/fake_moravine_server.h"
#include "support/fake_playlist_import_routes.h"
#include "support/router_scene.h"
#include "support/test_env.h"

#include <QQmlProperty>
#include <QQuickItem>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// Bound handed to awaitTask for the collections controller's start, settling and sync; the polling
// macros below carry their own timeouts.
constexpr std::chrono::seconds kLong{60};

// Builds a fetch reply whose first `matched` songs carry ids: parsed("Road", 4, 3) gives S0 to S3
// with t0, t1 and t2, while S3 is unmatched with an empty id. Song 0 has an empty artist, which
// lets the preview test look for the placeholder artist.
QJsonObject parsed(const QString &name, int songs, int matched, std::optional<int> count = std::nullopt) {
    QJsonArray list;
    for (int i = 0; i < songs; ++i)
        list.append(QJsonObject{{"title", QStringLiteral("S%1").arg(i)},
                                {"artist", i == 0 ? QString() : QStringLiteral("A")},
                                {"matched", i < matched},
                                {"track_id", i < matched ? QStringLiteral("t%1").arg(i) : QString()}});
    QJsonObject playlist{{"name", name}, {"songs", list}};
    // Without a count the key is left out altogether, so the page has to count the songs in the
    // list itself.
    if (count) playlist.insert("songs_count", *count);
    return QJsonObject{{"playlist", playlist}};
}

// The desktop portal's file chooser on the test's session bus: records the
// filters it was offered and answers with one file.
class FakeFilePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    // The connection is kept because the Response signal has to leave from the same connection
    // that owns the portal's service name.
    explicit FakeFilePortal(QDBusConnection bus) : m_bus(std::move(bus)) {}

    // Set this before the dialog is opened: OpenFile takes its value at the moment of the call.
    QString chosenUri;
    // Overwritten by each filter offered, so the last label stays, while the patterns of all
    // filters pile up in one list.
    QString filterLabel;
    QStringList filterPatterns;

public slots:
    // A portal call answers in two steps: the method returns a request path at once, and the
    // chosen file follows as a Response signal on that path. The trailing QDBusMessage is filled
    // in by Qt D-Bus and is not an argument the caller sends; it is needed here for the sender's
    // bus name.
    QDBusObjectPath OpenFile(const QString &, const QString &, const QVariantMap &requestOptions,
                             const QDBusMessage &message) {
        // The argument is an array of (label, array of (type, pattern)), so every begin call needs
        // its matching end in the same nesting. It is held const because only the const overloads
        // of beginStructure and its kin read; the non-const ones write.
        const QDBusArgument filters = requestOptions.value(QStringLiteral("filters")).value<QDBusArgument>();
        filters.beginArray();
        while (!filters.atEnd()) {
            filters.beginStructure();
            filters >> filterLabel;
            filters.beginArray();
            while (!filters.atEnd()) {
                // The type is not checked, but it has to be read because the fields of a structure
                // come strictly in order and the pattern is the second.
                uint type = 0;
                QString pattern;
                filters.beginStructure();
                filters >> type >> pattern;
                filters.endStructure();
                filterPatterns << pattern;
            }
            filters.endArray();
            filters.endStructure();
        }
        filters.endArray();
        // The portal's request path holds the caller's unique bus name without its colon and with
        // underscores for dots: ":1.42" becomes "1_42". Together with the caller's own
        // handle_token this lets the caller work out the path and listen on it before the answer
        // comes.
        QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                   .arg(sender, requestOptions.value(QStringLiteral("handle_token")).toString());
        // Copied now, so a later change of chosenUri does not alter an answer that is already on
        // its way.
        const QString uri = chosenUri;
        // The zero timer puts the signal off until control is back in the event loop, after this
        // slot has returned the handle. With `this` as context, the timer does nothing once the
        // portal object is gone.
        QTimer::singleShot(0, this, [this, handle, uri] {
            QDBusMessage response = QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"),
                                                               QStringLiteral("Response"));
            // A response code of 0 means the user confirmed the dialog; any other code would make
            // the caller drop the uris.
            response << uint(0) << QVariantMap{{QStringLiteral("uris"), QStringList{uri}}};
            m_bus.send(response);
        });
        return QDBusObjectPath(handle);
    }

private:
    QDBusConnection m_bus;
};

// Clicks the middle of the item. For a null item the QVERIFY marks the test as failed but leaves
// only this function, so the caller's next lines still run.
void clickAt(QQuickWindow &window, QQuickItem *item) {
    QVERIFY(item);
    // Scene coordinates are the window's own coordinates, which is what mouseClick expects; the
    // item's x and y would be relative to its parent.
    const QPointF center = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, center.toPoint());
}

// The visible item under `root` whose text reads `text` and that takes
// clicks as a list entry (a drop-down's popup row).
QQuickItem *visibleEntry(QQuickItem *root, const QString &text) {
    // A hidden item ends the search of its whole branch, so the rows of a closed popup are not
    // found. This is what lets callers poll until the popup is open.
    if (!root || !root->isVisible()) return nullptr;
    // The `highlighted` property tells a list row from a plain text item that reads the same. An
    // item that fails the test is not the end: its children are searched next, depth first, and
    // the first hit wins.
    if (root->property("highlighted").isValid() && QQmlProperty::read(root, "text").toString() == text) return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = visibleEntry(child, text)) return found;
    return nullptr;
}

}  // namespace

// Two kinds of test share this class. Most drive the page's controller directly against the server
// and controllers made in init(); the ones with a RouterScene click through the real page and must
// ask the scene's server for requests, as nothing they do reaches _server.
class PlaylistImportTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    // Holds the overrides for the HTTP client and the collections controller; it is made before
    // the page and torn down after it.
    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<FakeMoravineServer> _server;
    // The import routes are registered with this same backend, so a commit changes the playlists
    // that the collections routes then serve to a synchronisation.
    std::shared_ptr<FakeCollectionsBackend> _collections;
    std::shared_ptr<FakePlaylistImportBackend> _import;
    std::shared_ptr<CollectionsController> _controller;
    std::unique_ptr<PlaylistImportController> _page;

    // `what` is the last part of the path: "fetch" for a link, "parse" for a file's content,
    // "commit" for the import itself.
    QList<RecordedRequest> importRequests(const QString &what) const {
        return _server->requestsTo(QStringLiteral("/api/v1/playlist-import/") + what);
    }

    // The same count for a test with its own scene. The cast to int is there because QCOMPARE
    // wants both sides of one type, and the callers compare with a plain 1 or 2.
    static int importRequestsOf(RouterScene &scene, const char *what) {
        return int(scene.server().requestsTo(QStringLiteral("/api/v1/playlist-import/") + QLatin1String(what)).size());
    }

private slots:
    // Its messages are checked in the Chinese catalogue.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    // Runs before every test and every data row, so nothing but the temporary directory is carried
    // over. The page controller takes no arguments, so the overrides have to be in place before it
    // is made on the last line.
    void init() {
        _scope = std::make_unique<ProviderScope>();
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _collections = registerCollectionRoutes(*_server);
        _import = registerPlaylistImportRoutes(*_server, _collections);
        // Four entries for the ways a name is found: a display name, a null display name that
        // falls back to the kind "tune", neither of them, which gives an empty name, and a bare
        // number that is no plug-in and is dropped. The page thus lists three.
        _import->providers = QJsonArray{QJsonObject{{"id", "go"}, {"display_name", "GoMusic"}, {"kind", "gomusic"}},
                                        QJsonObject{{"id", "tm"}, {"display_name", QJsonValue()}, {"kind", "tune"}},
                                        QJsonObject{{"id", "x"}}, 5};
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        auto client = std::make_shared<HttpClient>(options);
        _scope->container().overrideWithValue(httpClientProvider, client);

        // The directory lives as long as the test object, so each test needs its own file or it
        // would start with the former one's stored state. A data row is named by its tag, as in
        // "prefs-no playlist.json", and a test without rows by its function.
        auto prefs = std::make_shared<PreferenceStore>(_tmp.filePath(QStringLiteral("prefs-%1.json").arg(QTest::currentDataTag() ? QTest::currentDataTag() : QTest::currentTestFunction())));
        AuthSession session;
        session.serverBaseUrl = options.baseUrl;
        session.username = QStringLiteral("ann");
        session.token = QStringLiteral("token-ann");
        // One shared API object is captured by the factory below, so each call of the factory
        // hands out the same one over the same client.
        std::shared_ptr<CollectionsApi> api = std::make_shared<HttpCollectionsApi>(client);
        _controller = CollectionsController::create(std::make_shared<StoredCollectionsRepository>(prefs),
                                                    [api]() { return api; }, session);
        // Both waits end before the page is made, so requests and state changes from the start do
        // not mix with those of the test.
        awaitTask(_controller->started(), kLong);
        awaitTask(_controller->settled(), kLong);
        // A local copy lets the provider's function capture the shared pointer itself and not
        // `this`, so it holds the controller whatever happens to the member.
        auto controller = _controller;
        _scope->container().overrideProvider(collectionsControllerProvider, [controller](ProviderRef &ref) {
            // Ties the provider to the controller's stateChanged signal, so that what reads the
            // controller through the container hears of changes made inside it.
            ref.bindChanges(controller.get(), &CollectionsController::stateChanged);
            return controller;
        });
        _page = std::make_unique<PlaylistImportController>();
    }

    void cleanup() {
        // The reverse of init(): the page goes first because it works on all the rest, and the
        // controller is disposed while the scope and the server still exist. The null check covers
        // an init() that stopped early, for instance when the server could not listen.
        _page.reset();
        if (_controller) _controller->dispose();
        _controller.reset();
        _scope.reset();
        _server.reset();
    }

    void pluginsAreListedByName() {
        _page->loadProviders();
        QTRY_VERIFY(!_page->loadingProviders());
        const QVariantList providers = _page->providers();
        QCOMPARE(providers.size(), 3);
        QCOMPARE(providers.at(0).toMap().value("name").toString(), QStringLiteral("GoMusic"));
        QCOMPARE(providers.at(1).toMap().value("name").toString(), QStringLiteral("tune"));
        QCOMPARE(providers.at(2).toMap().value("name").toString(), QString());
        // A first load chooses the first plug-in by itself; the empty list further down takes the
        // choice back to -1.
        QCOMPARE(_page->chosenProvider(), 0);

        // A failed reload keeps the list and says what failed in the user's
        // words, not the reply's body.
        _import->failNext = {503};
        _page->loadProviders();
        QTRY_VERIFY(!_page->loadingProviders());
        QCOMPARE(_page->providers().size(), 3);
        QCOMPARE(_page->errorText(), AppLocalizations::of().text(QStringLiteral("failure.busy")));

        // A reply without plugins: none offered; the error is cleared.
        _import->omitPlugins = true;
        _page->loadProviders();
        QTRY_VERIFY(!_page->loadingProviders());
        QVERIFY(_page->providers().isEmpty());
        QCOMPARE(_page->chosenProvider(), -1);
        QVERIFY(_page->errorText().isEmpty());
    }

    // The summary reads "total songs, matched songs". The rows set apart the three numbers a reply
    // can hold: its stated count, the length of its list and the songs that can be imported.
    void aParsedLinkIsCountedAndPreviewed_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("previewed");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("name");
        // The stated count of 120 wins over the 20 songs listed. The preview is not cut, because
        // cutting is judged by the listed songs, and all 20 fit.
        QTest::newRow("count from the reply") << parsed("Road", 20, 5, 120) << "共 120 首 · 已匹配 5 首" << 20 << false << "Road";
        // The preview stops at 20, so 25 songs are cut while the summary still counts 25. The
        // empty name is replaced by a default one.
        QTest::newRow("count of the songs, unnamed") << parsed("", 25, 25) << "共 25 首 · 已匹配 25 首" << 20 << true << "导入的歌单";
        QJsonObject emptyId = parsed("E", 2, 2);
        // Qt's JSON objects and arrays are values, so each step here takes out a copy. The changed
        // song has to be put back into the list, the list into the playlist and the playlist into
        // the reply, or the change is lost.
        QJsonObject playlist = emptyId.value("playlist").toObject();
        QJsonArray songs = playlist.value("songs").toArray();
        QJsonObject first = songs.at(0).toObject();
        // The song keeps matched = true and only loses its id, so of two matched songs one counts
        // as importable.
        first.insert("track_id", "");
        songs.replace(0, first);
        playlist.insert("songs", songs);
        emptyId.insert("playlist", playlist);
        QTest::newRow("matched without id is not importable") << emptyId << "共 2 首 · 已匹配 1 首" << 2 << false << "E";
        // A reply without a playlist is still a result, with nothing in it, and not an error.
        QTest::newRow("no playlist") << QJsonObject{} << "共 0 首 · 已匹配 0 首" << 0 << false << "导入的歌单";
    }
    void aParsedLinkIsCountedAndPreviewed() {
        QFETCH(QJsonObject, reply);
        _import->fetchReply = reply;
        _page->loadProviders();
        QTRY_VERIFY(!_page->loadingProviders());
        // The blanks around the link must be gone in the request checked below. The plug-ins are
        // loaded first because a fetch without a chosen one sends nothing.
        _page->fetchLink(QStringLiteral("  https://music.example/p/1  "));
        QTRY_VERIFY(_page->hasResult());
        QVERIFY(!_page->parsing());
        // The whole body is compared, so an extra or missing key fails as well as a wrong value.
        QCOMPARE(importRequests("fetch").last().jsonObject(),
                 (QJsonObject{{"plugin_id", "go"}, {"url", "https://music.example/p/1"}, {"detailed", true}}));
        QTEST(_page->resultSummary(), "summary");
        QTEST(int(_page->previewSongs().size()), "previewed");
        QTEST(_page->previewCut(), "cut");
        QTEST(_page->nameText(), "name");
        if (!_page->previewSongs().isEmpty())
            QCOMPARE(_page->previewSongs().first().toMap().value("artist").toString(), QStringLiteral("未知艺术家"));
    }

    void nothingIsParsedWithoutAPluginOrLink() {
        _page->fetchLink(QStringLiteral("https://x"));  // plug-ins not loaded
        _page->loadProviders();
        QTRY_VERIFY(!_page->loadingProviders());
        _page->fetchLink(QStringLiteral("   "));
        // Nothing signals that a request was not sent, so the event loop runs for a moment to let
        // a wrongly sent one reach the server.
        QTest::qWait(50);
        QVERIFY(importRequests("fetch").isEmpty());
        QVERIFY(!_page->parsing());
    }

    void aFileWithABadUtf8ByteIsSentWithReplacements() {
        const QString path = _tmp.filePath(QStringLiteral("Mix.m3u8"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The literal is split after \xff because a hex escape takes every hex digit that follows
        // and would swallow the "a" of "avo". The last three bytes are the valid UTF-8 form of 中
        // and must come through unchanged next to the bad byte.
        file.write("#EXTM3U\nAlpha\nBr\xff" "avo\n\xe4\xb8\xad\n");
        file.close();
        // Only Alpha is known to the server, hence one match among three songs; the #EXTM3U line
        // is not counted as a song.
        _import->tracksByTitle.insert(QStringLiteral("Alpha"), QStringLiteral("t-alpha"));
        _page->parseFile(QUrl::fromLocalFile(path).toString());
        QTRY_VERIFY(_page->hasResult());
        const QJsonObject body = importRequests("parse").last().jsonObject();
        QCOMPARE(body.value("name").toString(), QStringLiteral("Mix.m3u8"));
        QCOMPARE(body.value("format").toString(), QStringLiteral("auto"));
        QCOMPARE(body.value("content").toString(),
                 QStringLiteral("#EXTM3U\nAlpha\nBr") + QChar(0xFFFD) + QStringLiteral("avo\n中\n"));
        QCOMPARE(_page->resultSummary(), QStringLiteral("共 3 首 · 已匹配 1 首"));
        // The request carries the full file name, but the playlist's suggested name drops the
        // extension.
        QCOMPARE(_page->nameText(), QStringLiteral("Mix"));
    }

    // The file dialog offers playlist files (JSON, M3U, M3U8); the chosen
    // one is parsed.
    void theFileDialogOffersPlaylistFiles() {
        if (!QDBusConnection::sessionBus().isConnected()) QSKIP("no session bus");
        const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
        // A real portal would own the service name, the fake could not register it, and the call
        // would open a dialog for the user.
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(service))
            QSKIP("a desktop portal runs on this bus");
        // A private, named connection gives the fake its own unique name on the bus, so the page's
        // call goes over the bus as it would to a separate process.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
        FakeFilePortal portal(bus);
        const QString path = _tmp.filePath(QStringLiteral("Chosen.m3u"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#EXTM3U\nAlpha\n");
        file.close();
        portal.chosenUri = QUrl::fromLocalFile(path).toString();
        // The object is registered before the service name, so a caller that sees the name also
        // finds the object behind it.
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(service));
        // A failing check returns from the test at once, so the names are released by a guard. It
        // is declared after the portal and therefore runs before the portal is destroyed.
        const auto unregister = qScopeGuard([&] {
            bus.unregisterService(service);
            bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        });
        _page->pickFile();
        // The parse request is the last link of the chain from dialog call to Response signal to
        // file read, so waiting for it covers them all.
        QTRY_COMPARE_WITH_TIMEOUT(importRequests("parse").size(), 1, 20000);
        QCOMPARE(portal.filterLabel, QStringLiteral("歌单文件"));
        QCOMPARE(portal.filterPatterns, (QStringList{"*.json", "*.m3u", "*.m3u8"}));
        QCOMPARE(importRequests("parse").last().jsonObject().value("name").toString(), QStringLiteral("Chosen.m3u"));
    }

    void anUnreadableFileShowsAnError() {
        // Given as a plain path here, where the test above passes a file URL. The failure shows up
        // before anything is sent, so the server sees no parse request.
        _page->parseFile(_tmp.filePath(QStringLiteral("missing.m3u")));
        QTRY_VERIFY(!_page->errorText().isEmpty());
        QVERIFY(!_page->parsing());
        QVERIFY(importRequests("parse").isEmpty());
    }

    void commitCreatesSyncsAndOpensThePlaylist() {
        _import->fetchReply = parsed("Road", 4, 3);
        _page->loadProviders();
        QTRY_VERIFY(!_page->loadingProviders());
        _page->fetchLink(QStringLiteral("https://x/1"));
        QTRY_VERIFY(_page->hasResult());
        _page->setNameText(QStringLiteral("   "));  // blank: the parsed name is sent
        QSignalSpy messages(_page.get(), &PlaylistImportController::messageRequested);
        QSignalSpy routes(_page.get(), &PlaylistImportController::replaceRequested);
        // The spies record that signals came, not what the state was at that time. The handler
        // below runs while the message is being emitted and notes whether the new playlist had
        // already been synchronised.
        bool syncedFirst = false;
        connect(_page.get(), &PlaylistImportController::messageRequested, this,
                [&] { syncedFirst = _controller->state().playlistById(QStringLiteral("imp-1")).has_value(); });
        _page->commit();
        // The route request comes at the end of the import, after the message, so once it is there
        // the other checks need no waiting.
        QTRY_COMPARE_WITH_TIMEOUT(routes.size(), 1, 30000);
        // Of the four songs, S3 has no match and is left out; the other ids keep their order.
        QCOMPARE(importRequests("commit").last().jsonObject(),
                 (QJsonObject{{"name", "Road"}, {"track_ids", QJsonArray{"t0", "t1", "t2"}}}));
        QCOMPARE(messages.first().first().toString(), QStringLiteral("已导入 3 首歌曲到「Road」。"));
        QVERIFY(syncedFirst);
        QCOMPARE(routes.first().first().toString(), QStringLiteral("/collections/imp-1"));
        QVERIFY(!_page->committing());
    }

    void commitIntoAnExistingPlaylist() {
        // The slash in the id is deliberate: it would split the playlist's route in two if it were
        // not escaped.
        _collections->of().playlists.append(FakePlaylist{QStringLiteral("p/1"), QStringLiteral("Old"), {QStringLiteral("t9")}});
        // The playlist was added behind the controller's back, so the page can offer it only after
        // a sync.
        awaitTask(_controller->sync(), kLong);
        _import->fetchReply = parsed("Road", 2, 2);
        _page->loadProviders();
        QTRY_VERIFY(!_page->loadingProviders());
        _page->fetchLink(QStringLiteral("https://x/1"));
        QTRY_VERIFY(_page->hasResult());
        QSignalSpy messages(_page.get(), &PlaylistImportController::messageRequested);
        QSignalSpy routes(_page.get(), &PlaylistImportController::replaceRequested);
        _page->setIntoExisting(true);
        // With no target chosen the commit is refused on the spot, which is why the message is
        // compared without waiting and no request is expected.
        _page->commit();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("请选择要加入的歌单。"));
        QVERIFY(importRequests("commit").isEmpty());

        QCOMPARE(_page->playlists().size(), 1);
        _page->setTargetPlaylistId(_page->playlists().first().toMap().value("id").toString());
        _page->commit();
        QTRY_COMPARE_WITH_TIMEOUT(routes.size(), 1, 30000);
        QCOMPARE(importRequests("commit").last().jsonObject().value("playlist_id").toString(), QStringLiteral("p/1"));
        // The id is one route segment.
        QCOMPARE(routes.first().first().toString(), QStringLiteral("/collections/p%2F1"));
        // The imported ids go after the track that was already there, in the order of the parsed
        // songs.
        QCOMPARE(_collections->of().playlist(QStringLiteral("p/1"))->trackIds, (QStringList{"t9", "t0", "t1"}));
    }

    // Choose a playlist, parse again: the new result has no target, and the
    // drop-down shows none (not the former choice the import would refuse).
    void theTargetDropDownShowsTheTarget() {
        RouterScene scene;
        auto collections = registerCollectionRoutes(scene.server());
        auto imports = registerPlaylistImportRoutes(scene.server(), collections);
        imports->providers = QJsonArray{QJsonObject{{"id", "go"}, {"display_name", "GoMusic"}}};
        imports->fetchReply = parsed("Road", 2, 2);
        // Added before signing in, so the playlist is on the server when the scene's user first
        // loads the collections.
        collections->of().playlists.append(FakePlaylist{QStringLiteral("p1"), QStringLiteral("Old"), {QStringLiteral("t9")}});
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(960, 1000));
        // A plug-in page: open while the plug-in preference is on.
        scene.setMusicDownloadSearchEnabled(true);
        scene.router().go(QStringLiteral("/plugins/playlists/import"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("playlist-import-parse")), 20000);
        QWindow &window = scene.window();

        clickAt(scene.window(), scene.findVisible(QStringLiteral("playlist-import-link")));
        // Sent as single key presses to whatever has the focus, so the click into the field has to
        // come first.
        for (const char c : QByteArrayLiteral("https://x/1")) QTest::keyClick(&window, c);
        clickAt(scene.window(), scene.findVisible(QStringLiteral("playlist-import-parse")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("playlist-import-result")), 20000);
        // The result can be visible while the page is still marked busy; the next clicks wait
        // until that is over.
        QTRY_VERIFY(!scene.findVisible(QStringLiteral("playlist-import-parse-busy")));

        clickAt(scene.window(), scene.findVisible(QStringLiteral("playlist-import-existing")));
        QQuickItem *target = nullptr;
        QTRY_VERIFY((target = scene.findVisible(QStringLiteral("playlist-import-target"))));
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(target, "count").toInt(), 1, 20000);
        // One playlist is listed, yet none is chosen: the drop-down must not settle on its first
        // entry, as the import would have no target for it.
        QCOMPARE(QQmlProperty::read(target, "currentIndex").toInt(), -1);
        clickAt(scene.window(), target);
        QQuickItem *entry = nullptr;
        QTRY_VERIFY((entry = visibleEntry(scene.window().contentItem(), QStringLiteral("Old"))));
        // The entry counts as visible as soon as the popup starts to open, and the click point is
        // worked out from where it stands. The pause lets it reach its final place.
        scene.settle(300);
        clickAt(scene.window(), entry);
        QTRY_COMPARE(QQmlProperty::read(target, "displayText").toString(), QStringLiteral("Old"));

        clickAt(scene.window(), scene.findVisible(QStringLiteral("playlist-import-parse")));
        QTRY_COMPARE_WITH_TIMEOUT(importRequestsOf(scene, "fetch"), 2, 20000);
        // The new result goes back to importing into a new playlist, which hides the drop-down, so
        // "existing" has to be clicked again.
        QTRY_VERIFY(!scene.findVisible(QStringLiteral("playlist-import-target")));
        clickAt(scene.window(), scene.findVisible(QStringLiteral("playlist-import-existing")));
        // Looked up afresh, since the item found earlier need not be the one shown now.
        QTRY_VERIFY((target = scene.findVisible(QStringLiteral("playlist-import-target"))));
        QCOMPARE(QQmlProperty::read(target, "currentIndex").toInt(), -1);
        QCOMPARE(QQmlProperty::read(target, "displayText").toString(), QString());
    }

    // The new playlist's name is typed into its field by a click and keys and
    // is the one the import sends. The field is as tall as the buttons and
    // drawn in the theme: on the dark theme its fill stays close to the page
    // (not a white box) and the typed text stands out from it.
    void theTypedNameIsTheOneImported_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theTypedNameIsTheOneImported() {
        QFETCH(bool, dark);
        RouterScene scene;
        auto collections = registerCollectionRoutes(scene.server());
        auto imports = registerPlaylistImportRoutes(scene.server(), collections);
        imports->providers = QJsonArray{QJsonObject{{"id", "go"}, {"display_name", "GoMusic"}}};
        imports->fetchReply = parsed("Road", 3, 2);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(960, 1000));
        auto prefs = scene.container().read(playerPreferencesProvider);
        { auto set = prefs->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light); }
        // The theme is set through the preferences the page reads; checking the colours before the
        // change has arrived would measure the former theme.
        QTRY_COMPARE(prefs->preferences().themeMode, dark ? ThemeMode::dark : ThemeMode::light);
        scene.setMusicDownloadSearchEnabled(true);
        scene.router().go(QStringLiteral("/plugins/playlists/import"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("playlist-import-parse")), 20000);
        QWindow &window = scene.window();

        // A typed field's box stays close to the page colour and its text
        // stands out from the box (the stock fields draw dark text on the
        // dark theme).
        const auto checkReadable = [&scene](QQuickItem *field, const QString &what) {
            // Works on a picture of the window, since colours as drawn cannot be read from the
            // item's properties. Its checks leave only this lambda when they fail, so each caller
            // has to ask currentTestFailed() before it goes on.
            const QImage picture = scene.grab();
            const QRectF box = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
            // The picture is in device pixels and the item in logical ones: at a ratio of 2, x =
            // 100 is pixel 200.
            const qreal dpr = picture.devicePixelRatio();
            const auto grey = [&](qreal x, qreal y) { return qGray(picture.pixel(int(x * dpr), int(y * dpr))); };
            // The page is sampled 4 units left of the box and the fill 20 units inside its right
            // edge, beyond the short texts typed here.
            const int page = grey(box.left() - 4, box.center().y());
            const int fill = grey(box.right() - 20, box.center().y());
            // Keeps the greatest distance in grey from the fill over a strip near the left edge,
            // where the text starts. The margins at the left, top and bottom keep the field's
            // border from being taken for text.
            int ink = 0;
            for (qreal x = box.left() + 4; x < box.left() + 60; x += 1)
                for (qreal y = box.top() + 6; y < box.bottom() - 6; y += 1) ink = qMax(ink, qAbs(grey(x, y) - fill));
            // On a scale of 0 to 255, a fill of 45 on a page of 20 differs by 25 and passes; a
            // white box on that page differs by 235 and fails.
            QVERIFY2(qAbs(fill - page) <= 40, qPrintable(QStringLiteral("%1: fill %2, page %3").arg(what).arg(fill).arg(page)));
            QVERIFY2(ink >= 90, qPrintable(QStringLiteral("%1: text stands out by %2").arg(what).arg(ink)));
        };

        QQuickItem *link = scene.findVisible(QStringLiteral("playlist-import-link"));
        QVERIFY(link);
        clickAt(scene.window(), link);
        // Key presses sent before the field has the focus would go elsewhere and the text would
        // lack its first letters.
        QTRY_VERIFY(link->hasActiveFocus());
        for (const char c : QByteArrayLiteral("https://x/1")) QTest::keyClick(&window, c);
        QTRY_COMPARE(QQmlProperty::read(link, "text").toString(), QStringLiteral("https://x/1"));
        scene.settle(300);
        checkReadable(link, QStringLiteral("link"));
        if (QTest::currentTestFailed()) return;
        clickAt(scene.window(), scene.findVisible(QStringLiteral("playlist-import-parse")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("playlist-import-result")), 20000);
        QTRY_VERIFY(!scene.findVisible(QStringLiteral("playlist-import-parse-busy")));

        QQuickItem *name = nullptr;
        QTRY_VERIFY((name = scene.findVisible(QStringLiteral("playlist-import-name"))));
        QCOMPARE(name->height(), 40.0);
        clickAt(scene.window(), name);
        QTRY_VERIFY(name->hasActiveFocus());
        // The field already holds the parsed name "Road"; selecting it all makes the first key
        // replace it, where otherwise "Trip" would be mixed into it.
        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
        for (const char c : QByteArrayLiteral("Trip")) QTest::keyClick(&window, c);
        QTRY_COMPARE(QQmlProperty::read(name, "text").toString(), QStringLiteral("Trip"));
        scene.settle(300);
        checkReadable(name, QStringLiteral("name"));
        if (QTest::currentTestFailed()) return;

        clickAt(scene.window(), scene.findVisible(QStringLiteral("playlist-import-commit")));
        QTRY_COMPARE_WITH_TIMEOUT(importRequestsOf(scene, "commit"), 1, 20000);
        QCOMPARE(scene.server().requestsTo(QStringLiteral("/api/v1/playlist-import/commit")).last().jsonObject().value("name").toString(),
                 QStringLiteral("Trip"));
    }

    // The plug-in drop-down: a click on an entry of its list, or the arrow
    // keys on the field, choose the plug-in the next parse is sent to.
    void thePluginIsChosenInItsDropDown() {
        RouterScene scene;
        auto collections = registerCollectionRoutes(scene.server());
        auto imports = registerPlaylistImportRoutes(scene.server(), collections);
        imports->providers = QJsonArray{QJsonObject{{"id", "go"}, {"display_name", "GoMusic"}},
                                        QJsonObject{{"id", "tm"}, {"display_name", "TuneBox"}}};
        imports->fetchReply = parsed("Road", 2, 2);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(960, 1000));
        scene.setMusicDownloadSearchEnabled(true);
        scene.router().go(QStringLiteral("/plugins/playlists/import"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("playlist-import-parse")), 20000);
        QWindow &window = scene.window();
        QQuickItem *plugin = nullptr;
        QTRY_VERIFY((plugin = scene.findVisible(QStringLiteral("playlist-import-plugin"))));
        QTRY_COMPARE(QQmlProperty::read(plugin, "displayText").toString(), QStringLiteral("GoMusic"));
        clickAt(scene.window(), scene.findVisible(QStringLiteral("playlist-import-link")));
        for (const char c : QByteArrayLiteral("https://x/1")) QTest::keyClick(&window, c);
        // Asks the server anew at each call, so it tells the plug-in of the newest fetch; it is
        // only meaningful once the expected number of fetches has arrived.
        const auto pluginOfLastFetch = [&] {
            const QList<RecordedRequest> fetches = scene.server().requestsTo(QStringLiteral("/api/v1/playlist-import/fetch"));
            return fetches.isEmpty() ? QString() : fetches.last().jsonObject().value("plugin_id").toString();
        };

        clickAt(scene.window(), plugin);
        QQuickItem *entry = nullptr;
        QTRY_VERIFY((entry = visibleEntry(scene.window().contentItem(), QStringLiteral("TuneBox"))));
        scene.settle(300);
        clickAt(scene.window(), entry);
        QTRY_COMPARE(QQmlProperty::read(plugin, "displayText").toString(), QStringLiteral("TuneBox"));
        clickAt(scene.window(), scene.findVisible(QStringLiteral("playlist-import-parse")));
        QTRY_COMPARE_WITH_TIMEOUT(importRequestsOf(scene, "fetch"), 1, 20000);
        QCOMPARE(pluginOfLastFetch(), QStringLiteral("tm"));

        // The second half waits until the first parse has let go of the drop-down, since a
        // disabled item does not take the focus.
        QTRY_VERIFY(plugin->isEnabled());
        plugin->forceActiveFocus();
        QTRY_VERIFY(plugin->hasActiveFocus());
        // TuneBox is the second entry, so one step up lands on GoMusic, with the list left closed.
        QTest::keyClick(&window, Qt::Key_Up);
        QTRY_COMPARE(QQmlProperty::read(plugin, "displayText").toString(), QStringLiteral("GoMusic"));
        clickAt(scene.window(), scene.findVisible(QStringLiteral("playlist-import-parse")));
        QTRY_COMPARE_WITH_TIMEOUT(importRequestsOf(scene, "fetch"), 2, 20000);
        QCOMPARE(pluginOfLastFetch(), QStringLiteral("go"));
    }

    void aFailedCommitKeepsTheResult() {
        _import->fetchReply = parsed("Road", 2, 2);
        _page->loadProviders();
        QTRY_VERIFY(!_page->loadingProviders());
        _page->fetchLink(QStringLiteral("https://x/1"));
        QTRY_VERIFY(_page->hasResult());
        QSignalSpy messages(_page.get(), &PlaylistImportController::messageRequested);
        QSignalSpy routes(_page.get(), &PlaylistImportController::replaceRequested);
        // Set only after the link has been fetched, so that the commit is the request that meets
        // the 500.
        _import->failNext = {500};
        _page->commit();
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(),
                 AppLocalizations::of().text(QStringLiteral("failure.serverProblem"), {{QStringLiteral("code"), 500}}));
        QVERIFY(!_page->committing());
        // With the result kept and the committing state cleared, the user can try again without
        // parsing once more; no route is requested because there is no playlist to open.
        QVERIFY(_page->hasResult());
        QCOMPARE(routes.size(), 0);
    }
};

MORAVINE_TEST_MAIN(PlaylistImportTest)
#include "tst_playlist_import.moc"
