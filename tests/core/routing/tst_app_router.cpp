// Route table, sign-in guard with its feature switches, route redirects,
// parameters, the page stack and unknown locations.

#include "core/routing/app_routes.h"
#include "support/test_env.h"

#include <QSignalSpy>

using namespace moravine;

// Lets the guard inputs travel in a QVariant, as the test table's addColumn and QFETCH require.
// The macro has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(moravine::RouteGuardInputs)

namespace {

// Sets the session alone and leaves each feature switch at its default, which the table rows treat
// as off.
RouteGuardInputs signedIn() {
    RouteGuardInputs in;
    in.hasSession = true;
    return in;
}

// Joins a router to guard inputs that a test can change later. The guard captures this object's
// address and reads the inputs on each call, so a copied or moved instance would leave it pointing
// at the old one. The inputs must stay declared before the router: members are initialised in that
// order, and a new router already shows a guarded location.
struct GuardedRouter {
    RouteGuardInputs inputs;
    AppRouter router;
    GuardedRouter(RouteGuardInputs initial)
        : inputs(initial), router(buildAppRoutes(), [this](const QString &path) { return authGuardRedirect(path, inputs); }) {}
};

}  // namespace

class AppRouterTest : public QObject {
    Q_OBJECT
private slots:
    // Pins the table's size and the two routes outside the shell, so adding or removing a route
    // means updating these numbers.
    void tableHasEveryRoute() {
        const auto routes = buildAppRoutes();
        QCOMPARE(int(routes.size()), 42);
        int topLevel = 0;
        for (const auto &r : routes) topLevel += r.inShell ? 0 : 1;
        QCOMPARE(topLevel, 2);
    }

    // Qt Test pairs this with guardRedirects() by the _data suffix and runs that function once per
    // row.
    void guardRedirects_data() {
        QTest::addColumn<RouteGuardInputs>("inputs");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected");

        // Loading without a session. Its rows show that loading wins over the other rules, even
        // for the login page and the legal documents.
        RouteGuardInputs loading;
        loading.authLoading = true;
        // Default inputs, neither loading nor with a session, stand for signed out.
        RouteGuardInputs out;
        RouteGuardInputs in = signedIn();
        RouteGuardInputs folders = signedIn();
        folders.foldersBrowseEnabled = true;
        // This one switch opens the plugin pages as well as the download page, as the rows for
        // /plugins and its children show.
        RouteGuardInputs downloads = signedIn();
        downloads.musicDownloadSearchEnabled = true;
        RouteGuardInputs audiobooksOffered = signedIn();
        audiobooksOffered.audiobookModeEnabled = true;
        audiobooksOffered.audiobookModeAvailable = true;
        // Switched on but not available. Audiobook pages need both flags, so this case and its
        // mirror image further down must each be turned away.
        RouteGuardInputs audiobooksNotOffered = signedIn();
        audiobooksNotOffered.audiobookModeEnabled = true;

        QTest::newRow("loading: root") << loading << "/" << "/auth/loading";
        QTest::newRow("loading: stays on loading") << loading << "/auth/loading" << "/auth/loading";
        QTest::newRow("loading: even the login") << loading << "/auth/login" << "/auth/loading";
        QTest::newRow("signed out: root") << out << "/" << "/auth/login";
        QTest::newRow("signed out: a page") << out << "/albums" << "/auth/login";
        QTest::newRow("signed out: unknown") << out << "/nowhere/at/all" << "/auth/login";
        QTest::newRow("signed out: from loading") << out << "/auth/loading" << "/auth/login";
        QTest::newRow("signed out: login stays") << out << "/auth/login" << "/auth/login";
        // The search text must not follow the user to the login page, so the result is the bare
        // path.
        QTest::newRow("signed out: query dropped for login") << out << "/tracks?q=blue" << "/auth/login";
        // The login page links the legal documents: readable signed out.
        QTest::newRow("signed out: user notice") << out << "/legal/notice" << "/legal/notice";
        QTest::newRow("signed out: privacy policy") << out << "/legal/privacy" << "/legal/privacy";
        // Starts with the same letters as the legal pages but is not below /legal, so it gets no
        // exemption.
        QTest::newRow("signed out: legal prefix is a path") << out << "/legalx" << "/auth/login";
        QTest::newRow("loading: legal waits") << loading << "/legal/notice" << "/auth/loading";
        QTest::newRow("signed in: login") << in << "/auth/login" << "/discover";
        // Unlike /legal, this prefix is matched as plain text, so /authx is caught as well.
        QTest::newRow("signed in: any /auth path") << in << "/authx" << "/discover";
        QTest::newRow("signed in: loading") << in << "/auth/loading" << "/discover";
        QTest::newRow("signed in: root") << in << "/" << "/discover";
        QTest::newRow("folders off") << in << "/folders" << "/tracks";
        QTest::newRow("folders prefix is text") << in << "/foldersx" << "/tracks";
        QTest::newRow("folders on") << folders << "/folders" << "/folders";
        QTest::newRow("plugins off") << in << "/plugins" << "/tracks";
        QTest::newRow("plugins child off") << in << "/plugins/airplay" << "/tracks";
        QTest::newRow("music-download off") << in << "/music-download" << "/tracks";
        QTest::newRow("market off") << in << "/plugins/market" << "/tracks";
        QTest::newRow("playlist import with plugins off") << in << "/plugins/playlists/import" << "/tracks";
        QTest::newRow("playlist import with plugins on") << downloads << "/plugins/playlists/import"
                                                         << "/plugins/playlists/import";
        QTest::newRow("plugins on") << downloads << "/plugins" << "/plugins";
        QTest::newRow("plugins child on") << downloads << "/plugins/airplay" << "/plugins/airplay";
        // The switches are independent: turning on folders leaves the plugin pages closed.
        QTest::newRow("folders switch does not open plugins") << folders << "/plugins" << "/tracks";
        // Even when allowed, this address is only an alias: it ends on the downloads page under
        // /plugins. With the switch off the same address ends on /tracks.
        QTest::newRow("music-download on") << downloads << "/music-download" << "/plugins/downloads";
        QTest::newRow("market on") << downloads << "/plugins/market" << "/plugins";
        QTest::newRow("audiobooks off") << in << "/audiobooks/player" << "/tracks";
        QTest::newRow("audiobooks not offered") << audiobooksNotOffered << "/audiobooks/player" << "/tracks";
        RouteGuardInputs audiobooksOfferedButOff = signedIn();
        audiobooksOfferedButOff.audiobookModeAvailable = true;
        QTest::newRow("audiobooks offered, switched off") << audiobooksOfferedButOff << "/audiobooks/books/7" << "/tracks";
        QTest::newRow("audiobooks on") << audiobooksOffered << "/audiobooks/player" << "/audiobooks/player";
        // The encoded slash must survive. Decoded, the id would split into two segments and the
        // path would no longer have the same shape.
        QTest::newRow("audiobook book on") << audiobooksOffered << "/audiobooks/books/b%2F1" << "/audiobooks/books/b%2F1";
        // The id is read as "abc def" and has to be encoded again when the new path is built, or
        // the location would hold a raw space.
        QTest::newRow("lyrics redirect re-encodes") << in << "/tracks/abc%20def/lyrics" << "/player/lyrics/abc%20def";
        QTest::newRow("query kept") << in << "/tracks?q=blue" << "/tracks?q=blue";
        // The guard does not look at the user's role; that rule sits in canAccessManagement(),
        // tested in shellRules().
        QTest::newRow("management passes the guard") << in << "/management" << "/management";
    }

    void guardRedirects() {
        QFETCH(RouteGuardInputs, inputs);
        QFETCH(QString, location);
        QFETCH(QString, expected);
        // A new router for each row, so no stack or location carries over from the row before.
        GuardedRouter g(inputs);
        g.router.go(location);
        // Compares the final location, after the guard and the routes' own redirects have both had
        // their turn.
        QCOMPARE(g.router.location(), expected);
    }

    void parametersAreDecodedAndQueriesRead() {
        GuardedRouter g(signedIn());
        g.router.go(QStringLiteral("/albums/Kind%20of%20Blue"));
        QCOMPARE(g.router.current().page, QStringLiteral("AlbumDetailPage"));
        // The parameter arrives decoded, %20 as a space, although the location was given encoded.
        QCOMPARE(g.router.current().params.value("albumName").toString(), QStringLiteral("Kind of Blue"));
        // A child route sits above its parent.
        QCOMPARE(g.router.depth(), 2);
        QCOMPARE(g.router.stack().front().page, QStringLiteral("AlbumsPage"));

        g.router.go(QStringLiteral("/tracks?q=blue"));
        QCOMPARE(g.router.current().page, QStringLiteral("TracksPage"));
        QCOMPARE(g.router.current().query.value("q").toString(), QStringLiteral("blue"));

        // The second argument rides along with the stack entry as an object and does not appear in
        // the path.
        g.router.go(QStringLiteral("/tracks/42/details"), QVariant(QStringLiteral("track-object")));
        QCOMPARE(g.router.current().params.value("trackId").toString(), QStringLiteral("42"));
        QCOMPARE(g.router.current().extra.toString(), QStringLiteral("track-object"));
    }

    void pushAndPopKeepTheStack() {
        GuardedRouter g(signedIn());
        g.router.go(QStringLiteral("/discover"));
        // go() leaves a single entry here, and the last entry cannot be popped.
        QVERIFY(!g.router.canPop());
        g.router.push(QStringLiteral("/settings"));
        g.router.push(QStringLiteral("/settings/account"));
        QCOMPARE(g.router.depth(), 3);
        QVERIFY(g.router.pop());
        QCOMPARE(g.router.location(), QStringLiteral("/settings"));
        QVERIFY(g.router.pop());
        // The third pop is refused, and the location below shows that the refusal left the stack
        // alone.
        QVERIFY(!g.router.pop());
        QCOMPARE(g.router.location(), QStringLiteral("/discover"));
    }

    void refreshRunsTheGuardOnSignInChanges() {
        RouteGuardInputs loading;
        loading.authLoading = true;
        GuardedRouter g(loading);
        // No go() has been called yet: a new router has already put its starting location through
        // the guard.
        QCOMPARE(g.router.location(), QStringLiteral("/auth/loading"));
        QSignalSpy changed(&g.router, &AppRouter::currentChanged);

        g.inputs = signedIn();
        // Changing the inputs does nothing by itself, since the router cannot see them change;
        // refresh() makes it ask the guard again.
        g.router.refresh();
        QCOMPARE(g.router.location(), QStringLiteral("/discover"));

        // Offline to online: nothing moves.
        g.router.push(QStringLiteral("/albums"));
        // Taken after the push, so that only signals caused by the refresh can alter the count.
        const int before = changed.count();
        g.router.refresh();
        QCOMPARE(g.router.location(), QStringLiteral("/albums"));
        QCOMPARE(changed.count(), before);

        // Signing out leaves the shell entirely.
        g.inputs = RouteGuardInputs{};
        g.router.refresh();
        QCOMPARE(g.router.location(), QStringLiteral("/auth/login"));
        // The stack held /discover and /albums; a depth of 1 shows that both went, so there is no
        // page to go back to after signing out.
        QCOMPARE(g.router.depth(), 1);
    }

    void unknownLocationsGoBackOrToDiscover() {
        GuardedRouter g(signedIn());
        g.router.go(QStringLiteral("/nope"));
        // An unmatched location still becomes the current entry, marked as not found, instead of
        // being refused.
        QVERIFY(!g.router.current().found);
        g.router.leaveUnknownLocation();
        // Nothing lies below the unknown entry, so leaving it falls back to /discover.
        QCOMPARE(g.router.location(), QStringLiteral("/discover"));

        // One segment deeper than an album's page, so no route matches. Pushed this time, it has
        // /discover below it, and leaving returns there with a depth of 1.
        g.router.push(QStringLiteral("/albums/x/y"));
        QVERIFY(!g.router.current().found);
        g.router.leaveUnknownLocation();
        QCOMPARE(g.router.location(), QStringLiteral("/discover"));
        QCOMPARE(g.router.depth(), 1);

        // Pushed above other pages: back to the one below.
        g.router.push(QStringLiteral("/settings"));
        g.router.push(QStringLiteral("/settings/nothing"));
        // The unknown page counts as an entry of its own: /discover, /settings and the unmatched
        // one.
        QCOMPARE(g.router.depth(), 3);
        g.router.leaveUnknownLocation();
        QCOMPARE(g.router.location(), QStringLiteral("/settings"));
        QCOMPARE(g.router.depth(), 2);

        // Signed out, an unknown location is guarded to the login page.
        g.inputs = RouteGuardInputs{};
        g.router.go(QStringLiteral("/nope"));
        QCOMPARE(g.router.location(), QStringLiteral("/auth/login"));
        // The guard's answer replaces the unknown path, so the entry that ends up current is the
        // login page, which does exist.
        QVERIFY(g.router.current().found);
    }

    void stackEntriesKeepTheirKeys() {
        GuardedRouter g(signedIn());
        g.router.go(QStringLiteral("/albums"));
        // A key names a stack entry, not a location, and zero is never expected for a real one.
        const quint64 albums = g.router.current().key;
        QVERIFY(albums != 0);
        g.router.push(QStringLiteral("/albums/a"));
        // A push must leave the entry below untouched, key included.
        QCOMPARE(g.router.stack().front().key, albums);
        const quint64 detail = g.router.current().key;
        QVERIFY(detail != albums);
        // The same location pushed again is another entry.
        g.router.push(QStringLiteral("/albums/a"));
        QVERIFY(g.router.current().key != detail);
        QVERIFY(g.router.pop());
        // Popping uncovers the earlier entry itself rather than building a new one for the same
        // location.
        QCOMPARE(g.router.current().key, detail);
        // go() to a child keeps the parent entry that is already there.
        g.router.go(QStringLiteral("/albums/b"));
        QCOMPARE(g.router.stack().front().key, albums);
        // Only the child is new: the stack goes from /albums with a on top to the same /albums
        // with b on top.
        QVERIFY(g.router.current().key != detail);
    }

    void legalRoutesNameTheirDocument() {
        GuardedRouter g(signedIn());
        g.router.go(QStringLiteral("/legal/notice"));
        QCOMPARE(g.router.current().page, QStringLiteral("LegalDocumentPage"));
        // The kind is not part of the path; the route itself supplies it, which lets both
        // documents share one page.
        QCOMPARE(g.router.current().params.value("kind").toString(), QStringLiteral("userNotice"));
        g.router.go(QStringLiteral("/legal/privacy"));
        QCOMPARE(g.router.current().params.value("kind").toString(), QStringLiteral("privacyPolicy"));
    }

    void redirectLoopsStop() {
        // This guard never settles: /a goes to /x, /x to /y, and /y back to /x. The router has to
        // give up by itself, or the test would hang.
        AppRouter router({{QStringLiteral("/a"), QStringLiteral("A"), true, {}, {}, {}}},
                         [](const QString &path) -> std::optional<QString> {
                             return path == QLatin1String("/x") ? QStringLiteral("/y") : QStringLiteral("/x");
                         });
        QSignalSpy loops(&router, &AppRouter::redirectLoop);
        router.go(QStringLiteral("/a"));
        // Asks for at least one report, so the test does not depend on how many times the router
        // signals a loop.
        QVERIFY(loops.count() >= 1);
    }

    void shellRules() {
        // The path is also passed as the failure message, since the loop would otherwise not tell
        // which one failed.
        for (const char *p : {"/player", "/player/lyrics/1", "/audiobooks/player", "/settings", "/settings/account", "/about", "/support"})
            QVERIFY2(!shouldShowDetailPlayerBar(QString::fromLatin1(p)), p);
        for (const char *p : {"/albums", "/tracks/1/details", "/management"})
            QVERIFY2(shouldShowDetailPlayerBar(QString::fromLatin1(p)), p);

        QVERIFY(canAccessManagement(QStringLiteral("admin")));
        // The role is compared exactly, so a capital letter is enough to be refused.
        QVERIFY(!canAccessManagement(QStringLiteral("Admin")));
        QVERIFY(!canAccessManagement(QStringLiteral("user")));
        // A missing role is refused like a wrong one.
        QVERIFY(!canAccessManagement(std::nullopt));

        QCOMPARE(primaryDestinationFor("/tracks", false, false), PlayerNavigationDestination::tracks);
        // The second argument is the folders switch and the third the plugins switch. With its
        // switch off a section has no destination at all, while /tracks above needs neither.
        QCOMPARE(primaryDestinationFor("/folders", false, false), std::nullopt);
        QCOMPARE(primaryDestinationFor("/folders", true, false), PlayerNavigationDestination::folders);
        QCOMPARE(primaryDestinationFor("/plugins", false, true), PlayerNavigationDestination::plugins);
        // Only the section's own page counts: a page below /tracks gives no destination even with
        // both switches on.
        QCOMPARE(primaryDestinationFor("/tracks/1/details", true, true), std::nullopt);
        QVERIFY(isPlayerRoute("/player"));
        // Matches the player page alone, whereas the detail player bar is hidden on the lyrics
        // page below it too.
        QVERIFY(!isPlayerRoute("/player/lyrics/1"));
    }
};

MORAVINE_TEST_CORE_MAIN(AppRouterTest)
#include "tst_app_router.moc"
