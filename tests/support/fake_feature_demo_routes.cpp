/*
 * Adds the demo's endpoints for folder browsing, sidecars, metadata matching, music download and
 * clean-up, playlist import, WebDAV, accounts and casting. registerFeatureDemoRoutes() calls one
 * helper per area. A helper either answers straight from the demo library, or takes the backend
 * that a shared register function returns, fills it with sample data and pushes it into demo.held
 * to keep it alive. The library is shared by the routes, so a match applied through the scrape
 * routes also reaches the folder listings. demo.library and demo.held are used unchecked and must
 * be set before the call.
 */
#include "support/fake_feature_demo_routes.h"

#include "support/fake_cast_routes.h"
#include "support/fake_demo_media_routes.h"
#include "support/fake_local_music_routes.h"
#include "support/fake_playlist_import_routes.h"
#include "support/fake_plugin_tool_routes.h"
#include "support/fake_remote_output_routes.h"
#include "support/fake_sidecar_routes.h"
#include "support/fake_sponsor_routes.h"
#include "support/fake_webdav_routes.h"

#include <QJsonArray>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <memory>

namespace moravine::test {

namespace {

// The argument starts the message, so "Track" gives "Track not found"; the error code is the same
// for each kind of thing.
HttpResponse notFound(const QString &what) {
    return HttpResponse::error(404, what + QStringLiteral(" not found"), QStringLiteral("not_found"));
}

// --- Folders ---------------------------------------------------------------
//
// Each demo library is one mount of the demo's music folder; a level lists
// the sub-folders and the tracks that lie directly in it, from the tracks'
// own paths (a CUE album's tracks lie in the folder of their shared file).

constexpr auto kMusicRoot = "/music";

// Cuts the path at its last slash: "/music/A/B/01.flac" gives "/music/A/B". The max() matters for
// a path without a slash, where lastIndexOf() is -1 and left(-1) would return the whole string
// instead of an empty folder.
QString folderOf(const QJsonObject &track) {
    const QString path = track.value(QLatin1String("path")).toString();
    return path.left(std::max<qsizetype>(0, path.lastIndexOf(u'/')));
}

// Both libraries mount the same path, so a track's path does not tell which library it belongs to;
// select() makes that distinction. The numeric id doubles as the mount_id of the folder answers.
QJsonObject mountJson(const QString &libraryId) {
    return QJsonObject{{QStringLiteral("id"), libraryId.toInt()},
                       {QStringLiteral("name"), libraryId == QLatin1String("2") ? QStringLiteral("Archive")
                                                                               : QStringLiteral("Music")},
                       {QStringLiteral("path"), QLatin1String(kMusicRoot)}};
}

// The two routes parse their path through the same level() lambda, so browse and browse/ids agree
// on the folder a path names and on the tracks considered. The lambdas copy the shared pointer,
// which keeps the library alive as long as the routes.
void registerFolderDemoRoutes(FakeMoravineServer &server, std::shared_ptr<DemoLibrary> library) {
    // The level's folder on the server, and the ids of the library's tracks.
    const auto level = [library](const RecordedRequest &request, QString *folder, QList<int> *indexes) {
        const QString path = request.queryValue(QStringLiteral("path")).trimmed();
        // Empty segments are dropped, so "/Jazz//Live/" names /music/Jazz/Live and an empty path
        // names /music itself. Dot segments are refused rather than resolved, because the folder
        // is later compared with track paths as plain text.
        const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
        if (segments.contains(QLatin1String("..")) || segments.contains(QLatin1String("."))) return false;
        *folder = QLatin1String(kMusicRoot) + (segments.isEmpty() ? QString() : u'/' + segments.join(u'/'));
        *indexes = library->select(request.param(QStringLiteral("library")), QString(), QStringLiteral("title"),
                                   QStringLiteral("asc"));
        return true;
    };
    const auto validLibrary = [](const QString &id) { return id == QLatin1String("1") || id == QLatin1String("2"); };
    server.route("GET", QStringLiteral("/api/v1/libraries/:library/browse"),
                 [library, level, validLibrary](const RecordedRequest &request) {
        const QString libraryId = request.param(QStringLiteral("library"));
        if (!validLibrary(libraryId)) return notFound(QStringLiteral("Library"));
        // Only the presence of the mount parameter counts, not its value. Without it the client
        // gets the top level with the library's single mount; with it, even when empty, the path
        // is read and a folder level follows.
        if (!request.query.hasQueryItem(QStringLiteral("mount")))
            return HttpResponse::json(QJsonObject{{QStringLiteral("level"), QStringLiteral("mounts")},
                                                  {QStringLiteral("path"), QString()},
                                                  {QStringLiteral("mounts"), QJsonArray{mountJson(libraryId)}},
                                                  {QStringLiteral("directories"), QJsonArray{}},
                                                  {QStringLiteral("tracks"), QJsonArray{}}});
        QString folder;
        QList<int> indexes;
        if (!level(request, &folder, &indexes))
            return HttpResponse::error(400, QStringLiteral("Invalid path"), QStringLiteral("bad_request"));
        QSet<QString> seen;
        QStringList directories;
        QJsonArray trackIds;
        QJsonArray tracks;
        QJsonObject artwork;
        // One pass puts each track in one of three groups: directly in the folder, somewhere below
        // it, or elsewhere and ignored. Tracks keep the order that select() gave them.
        for (int index : std::as_const(indexes)) {
            const QJsonObject track = library->track(index);
            const QString trackFolder = folderOf(track);
            if (trackFolder == folder) {
                trackIds.append(DemoLibrary::trackId(index));
                tracks.append(track);
            } else if (trackFolder.startsWith(folder + u'/')) {
                // Takes the first step below the folder: for /music/A and a track in /music/A/B/C,
                // mid() leaves "B/C" and section() gives "B". The slash added in the test above
                // keeps /music/AB from counting as a part of /music/A.
                const QString name = trackFolder.mid(folder.size() + 1).section(u'/', 0, 0);
                if (!seen.contains(name)) {
                    seen.insert(name);
                    directories.append(name);
                    // The first track met under a sub-folder decides its cover, at whatever depth
                    // it lies. If that track has no artwork the sub-folder gets no entry, whatever
                    // later tracks have.
                    if (hasDemoArtwork(index))
                        artwork.insert(name, QStringLiteral("/api/v1/tracks/%1/artwork").arg(DemoLibrary::trackId(index)));
                }
            }
        }
        // Names were collected in the order of the tracks that revealed them, so they need a sort
        // of their own.
        directories.sort(Qt::CaseInsensitive);
        // Folders exist only as parts of track paths, so a level with nothing in it is an unknown
        // folder. The root is exempt: an empty library answers an empty level instead of 404.
        if (directories.isEmpty() && trackIds.isEmpty() && folder != QLatin1String(kMusicRoot))
            return notFound(QStringLiteral("Folder"));
        // Takes off "/music" and then the slash after it, so "/music/Jazz/Live" becomes
        // "Jazz/Live" and the root becomes empty. The client thus gets the path back in its tidied
        // form, relative to the mount.
        const QString path = folder.mid(qsizetype(qstrlen(kMusicRoot))).mid(1);
        QJsonArray breadcrumb{QJsonObject{{QStringLiteral("label"), mountJson(libraryId).value(QLatin1String("name"))},
                                          {QStringLiteral("path"), QString()},
                                          {QStringLiteral("mount_id"), libraryId.toInt()}}};
        // Grows by one segment per step: for "Jazz/Live" the crumbs carry "Jazz" and then
        // "Jazz/Live". Each of these can be sent back as the path parameter to open that folder,
        // and the first crumb's empty path opens the root.
        QString walked;
        for (const QString &segment : path.split(u'/', Qt::SkipEmptyParts)) {
            walked += (walked.isEmpty() ? QString() : QStringLiteral("/")) + segment;
            breadcrumb.append(QJsonObject{{QStringLiteral("label"), segment},
                                          {QStringLiteral("path"), walked},
                                          {QStringLiteral("mount_id"), libraryId.toInt()}});
        }
        // total counts the tracks lying directly in this folder, not those in its sub-folders, and
        // so equals the length of track_ids.
        return HttpResponse::json(QJsonObject{{QStringLiteral("level"), QStringLiteral("folders")},
                                              {QStringLiteral("path"), path},
                                              {QStringLiteral("mount_id"), libraryId.toInt()},
                                              {QStringLiteral("directories"), QJsonArray::fromStringList(directories)},
                                              {QStringLiteral("directory_artwork_urls"), artwork},
                                              {QStringLiteral("tracks"), tracks},
                                              {QStringLiteral("track_ids"), trackIds},
                                              {QStringLiteral("breadcrumb"), breadcrumb},
                                              {QStringLiteral("total"), trackIds.size()}});
    });
    server.route("GET", QStringLiteral("/api/v1/libraries/:library/browse/ids"),
                 [library, level, validLibrary](const RecordedRequest &request) {
        if (!validLibrary(request.param(QStringLiteral("library")))) return notFound(QStringLiteral("Library"));
        QString folder;
        QList<int> indexes;
        if (!level(request, &folder, &indexes))
            return HttpResponse::error(400, QStringLiteral("Invalid path"), QStringLiteral("bad_request"));
        // Unlike browse, this route needs no mount parameter and answers an unknown folder with an
        // empty list rather than 404. Tracks in sub-folders are left out here too.
        QJsonArray ids;
        for (int index : std::as_const(indexes))
            if (folderOf(library->track(index)) == folder) ids.append(DemoLibrary::trackId(index));
        return HttpResponse::json(QJsonObject{{QStringLiteral("ids"), ids}});
    });
}

// --- Sidecars ----------------------------------------------------------------

QJsonObject sidecarJson(const char *id, const char *name, const char *summary, const char *status) {
    // The fields that depend on being installed (version, installed_by, port) are left for the
    // caller to add. A preferred_port of 0 stays until a port action sets another.
    return QJsonObject{{QStringLiteral("id"), QLatin1String(id)},
                       {QStringLiteral("display_name"), QLatin1String(name)},
                       {QStringLiteral("summary"), QLatin1String(summary)},
                       {QStringLiteral("status"), QLatin1String(status)},
                       {QStringLiteral("latest_version"), QStringLiteral("1.4.0")},
                       {QStringLiteral("preferred_port"), 0}};
}

void registerSidecarDemoRoutes(FakeMoravineServer &server, const DemoServer &demo) {
    auto sidecars = registerSidecarRoutes(server);
    // The sidecar list, the log text and the action callback below all live in this backend.
    demo.held->push_back(sidecars);
    sidecars->sidecars = {
        sidecarJson("airplay_bridge", "AirPlay bridge", "Plays the server's music on AirPlay receivers.", "running"),
        sidecarJson("local_output", "Local output", "Plays music on the server's own speakers.", "installed"),
        sidecarJson("xiaoai_bridge", "XiaoAi bridge", "Plays music on XiaoAi speakers.", "uninstalled"),
    };
    // Iterates by reference, so the fields land in the backend's own list. Only sidecars that
    // begin installed or running get a version.
    for (QJsonObject &sidecar : sidecars->sidecars)
        if (sidecar.value(QLatin1String("status")) != QLatin1String("uninstalled")) {
            sidecar.insert(QStringLiteral("version"), QStringLiteral("1.4.0"));
            sidecar.insert(QStringLiteral("installed_by"), QStringLiteral("demo"));
        }
    // Index 0 is airplay_bridge, the one that starts out running, and 7100 is the port named in
    // the log text below; a change to the list's order or to the port has to be made in both
    // places.
    sidecars->sidecars[0].insert(QStringLiteral("port"), 7100);
    sidecars->logs = QStringLiteral("[demo] airplay_bridge started on port 7100\n[demo] 2 receivers found\n");
    // What an action does to the sidecar's state, as the list then shows it.
    sidecars->onAction = [weak = std::weak_ptr<FakeSidecarBackend>(sidecars)](const QString &action, const QString &id,
                                                                            const RecordedRequest &request) {
        // The callback is stored inside the backend, so a shared pointer captured here would make
        // the backend own itself and never be freed. The weak pointer avoids that cycle, and once
        // the backend is gone an action does nothing.
        const auto backend = weak.lock();
        if (!backend) return;
        for (QJsonObject &sidecar : backend->sidecars) {
            // An id that is not in the list matches nothing, and the action changes no state.
            if (sidecar.value(QLatin1String("id")).toString() != id) continue;
            if (action == QLatin1String("download") || action == QLatin1String("upload") ||
                action == QLatin1String("upgrade")) {
                // All three actions end in the same state, so upgrading a running sidecar leaves
                // it installed but not running until the next start.
                sidecar.insert(QStringLiteral("status"), QStringLiteral("installed"));
                sidecar.insert(QStringLiteral("version"), QStringLiteral("1.4.0"));
            } else if (action == QLatin1String("start")) {
                sidecar.insert(QStringLiteral("status"), QStringLiteral("running"));
                // A port from an earlier run is kept: airplay_bridge stopped and started again
                // stays on 7100. Uninstalling removes the port, so after a new download even
                // airplay_bridge starts on 7101.
                if (!sidecar.contains(QLatin1String("port"))) sidecar.insert(QStringLiteral("port"), 7101);
            } else if (action == QLatin1String("stop")) {
                // The version and port stay, which is what lets a later start reuse the port.
                sidecar.insert(QStringLiteral("status"), QStringLiteral("installed"));
            } else if (action == QLatin1String("uninstall")) {
                sidecar.insert(QStringLiteral("status"), QStringLiteral("uninstalled"));
                sidecar.remove(QStringLiteral("version"));
                sidecar.remove(QStringLiteral("port"));
            } else if (action == QLatin1String("port")) {
                const int port = request.jsonObject().value(QLatin1String("port")).toInt();
                // A missing, non-numeric, zero or negative port is ignored. The port a running
                // sidecar shows is left as it is; only the preference changes.
                if (port > 0) sidecar.insert(QStringLiteral("preferred_port"), port);
            }
        }
    };
}

// --- Metadata matching -------------------------------------------------------

QJsonArray candidatesFor(const QJsonObject &track, const QString &trackId) {
    // Candidates are derived from the track's current metadata and are not stored anywhere. Their
    // ids depend on the track id alone ("x" gives "x-c1" and "x-c2"), so the apply route can build
    // the list again and find the one the search offered. Once the second candidate's title has
    // been applied, a new search builds on it and adds " (Remastered)" again.
    const QString title = track.value(QLatin1String("title")).toString();
    const QString artist = track.value(QLatin1String("artist")).toString();
    const QString album = track.value(QLatin1String("album")).toString();
    const QJsonValue genre = track.value(QLatin1String("genres")).toArray().first();
    return QJsonArray{
        QJsonObject{{QStringLiteral("id"), trackId + QStringLiteral("-c1")},
                    {QStringLiteral("provider"), QStringLiteral("demo-db")},
                    {QStringLiteral("confidence"), 0.92},
                    {QStringLiteral("metadata"),
                     QJsonObject{{QStringLiteral("title"), title},
                                 {QStringLiteral("artist"), artist},
                                 {QStringLiteral("album"), album},
                                 {QStringLiteral("year"), 2021},
                                 {QStringLiteral("genres"), QJsonArray{genre}}}}},
        QJsonObject{{QStringLiteral("id"), trackId + QStringLiteral("-c2")},
                    {QStringLiteral("provider"), QStringLiteral("demo-db")},
                    {QStringLiteral("confidence"), 0.61},
                    {QStringLiteral("metadata"),
                     QJsonObject{{QStringLiteral("title"), title + QStringLiteral(" (Remastered)")},
                                 {QStringLiteral("artist"), artist},
                                 {QStringLiteral("album"), album + QStringLiteral(" (Deluxe)")},
                                 {QStringLiteral("year"), 2023}}}},
    };
}

void registerScrapeDemoRoutes(FakeMoravineServer &server, std::shared_ptr<DemoLibrary> library) {
    // The request body is not looked at: the answer depends on the track alone.
    server.route("POST", QStringLiteral("/api/v1/tracks/:id/scrape/search"), [library](const RecordedRequest &request) {
        const QString id = request.param(QStringLiteral("id"));
        const std::optional<int> index = library->indexOf(id);
        if (!index) return notFound(QStringLiteral("Track"));
        return HttpResponse::json(
            QJsonObject{{QStringLiteral("track_id"), id}, {QStringLiteral("candidates"), candidatesFor(library->track(*index), id)}});
    });
    // Applying a candidate writes the chosen fields to the track, as an edit
    // would (and is kept like one).
    server.route("POST", QStringLiteral("/api/v1/tracks/:id/scrape/apply"), [library](const RecordedRequest &request) {
        const QString id = request.param(QStringLiteral("id"));
        const std::optional<int> index = library->indexOf(id);
        if (!index) return notFound(QStringLiteral("Track"));
        const QJsonObject body = request.jsonObject();
        QJsonObject chosen;
        // Rebuilds the search's candidates and picks the one with the requested id. A missing or
        // unknown candidate_id matches none, which leaves chosen empty and leads to the 404 below.
        for (const QJsonValue &candidate : candidatesFor(library->track(*index), id))
            if (candidate.toObject().value(QLatin1String("id")) == body.value(QLatin1String("candidate_id")))
                chosen = candidate.toObject().value(QLatin1String("metadata")).toObject();
        if (chosen.isEmpty()) return notFound(QStringLiteral("Candidate"));
        QJsonArray fields = body.value(QLatin1String("fields")).toArray();
        // No list of fields, or an empty one, means the title, artist and album.
        if (fields.isEmpty()) fields = QJsonArray{QStringLiteral("title"), QStringLiteral("artist"), QStringLiteral("album")};
        QJsonObject edit;
        for (const QJsonValue &field : std::as_const(fields)) {
            const QString name = field.toString();
            // Candidates carry a list of genres while the edit takes a single "genre", so ["Jazz"]
            // is written as "Jazz". Apart from that only strings are copied: a requested year is a
            // number and is passed over, as is a field the candidate lacks, such as the second
            // one's genres.
            if (name == QLatin1String("genres") && chosen.value(name).isArray())
                edit.insert(QStringLiteral("genre"), chosen.value(name).toArray().first());
            else if (chosen.value(name).isString())
                edit.insert(name, chosen.value(name));
        }
        library->updateTrack(*index, edit);
        // The track is read again after the update so that the reply shows the new values.
        // applied_fields echoes the requested list, or the default one.
        return HttpResponse::json(QJsonObject{{QStringLiteral("track"), library->track(*index)},
                                              {QStringLiteral("applied_fields"), fields},
                                              {QStringLiteral("provider"), body.value(QLatin1String("provider"))},
                                              {QStringLiteral("applied_at"), QStringLiteral("2026-01-01T00:00:00Z")}});
    });
}

// --- Music download, clean-up and playlist import ----------------------------

void registerPluginToolDemoRoutes(FakeMoravineServer &server, const DemoServer &demo) {
    const std::shared_ptr<DemoLibrary> &library = demo.library;
    auto tools = registerPluginToolRoutes(server);
    demo.held->push_back(tools);
    tools->providers = QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("demo-store")},
                                              {QStringLiteral("display_name"), QStringLiteral("Demo store")}}};
    // Gives each hit the same two qualities and an empty cover. The texts go through
    // QLatin1String, so they have to be plain ASCII or Latin-1; UTF-8 literals with other
    // characters would come out garbled.
    const auto hit = [](const char *id, const char *title, const char *artist, const char *album) {
        return QJsonObject{{QStringLiteral("id"), QLatin1String(id)},
                           {QStringLiteral("title"), QLatin1String(title)},
                           {QStringLiteral("artist"), QLatin1String(artist)},
                           {QStringLiteral("album"), QLatin1String(album)},
                           {QStringLiteral("cover_url"), QString()},
                           {QStringLiteral("source"), QStringLiteral("demo-store")},
                           {QStringLiteral("qualities"),
                            QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("flac")},
                                                   {QStringLiteral("label"), QStringLiteral("FLAC")}},
                                       QJsonObject{{QStringLiteral("id"), QStringLiteral("mp3-320")},
                                                   {QStringLiteral("label"), QStringLiteral("MP3 320k")}}}}};
    };
    tools->hits = QJsonArray{hit("dl-hit-1", "Morning Ferry", "Harbour Choir", "Tide Tables"),
                             hit("dl-hit-2", "Lantern Street", "Harbour Choir", "Tide Tables"),
                             hit("dl-hit-3", "Quiet Orbit", "Nadia Serin", "Low Light")};
    // One finished job, so the download list is not empty at the start: its progress equals its
    // total and its title is that of the first hit.
    tools->jobs = {QJsonObject{{QStringLiteral("id"), QStringLiteral("job-demo-1")},
                               {QStringLiteral("status"), QStringLiteral("completed")},
                               {QStringLiteral("title"), QStringLiteral("Morning Ferry")},
                               {QStringLiteral("progress_bytes"), 4200000},
                               {QStringLiteral("total_bytes"), 4200000},
                               {QStringLiteral("error_message"), QString()}}};
    // The pair is made from tracks 0 and 2, hence the minimum of three tracks. With fewer, no
    // duplicate group is added.
    if (library->trackCount() >= 3) {
        // Two copies of one song: the clean-up tool has something to show.
        QJsonObject copy = library->track(2);
        // The copy keeps track 2's own id and path and borrows three texts from track 0, so the
        // group looks like one song stored twice while its entries still name two different
        // tracks. Only this local object changes; the library keeps track 2 as it was.
        for (const char *key : {"title", "artist", "album"}) copy.insert(QLatin1String(key), library->track(0).value(QLatin1String(key)));
        tools->duplicateGroups = {QJsonObject{{QStringLiteral("title"), library->track(0).value(QLatin1String("title"))},
                                              {QStringLiteral("artist"), library->track(0).value(QLatin1String("artist"))},
                                              {QStringLiteral("keep_track"), library->track(0)},
                                              {QStringLiteral("duplicate_tracks"), QJsonArray{copy}}}};
    }
}

void registerPlaylistImportDemoRoutes(FakeMoravineServer &server, const DemoServer &demo) {
    // Import gets the demo's own collections backend, not a new one.
    auto import = registerPlaylistImportRoutes(server, demo.collections);
    demo.held->push_back(import);
    import->providers = QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("demo-links")},
                                               {QStringLiteral("display_name"), QStringLiteral("Demo playlist links")}}};
    QJsonArray songs;
    for (int i = 0; i < std::min(8, demo.library->trackCount()); ++i) {
        // Steps through the library by threes and wraps round: 10 tracks give 0, 3, 6, 9, 2, 5, 8,
        // 1, while 12 tracks give 0, 3, 6, 9 twice over. An empty library skips the loop, so the
        // remainder is not taken by zero.
        const QJsonObject track = demo.library->track(i * 3 % demo.library->trackCount());
        import->tracksByTitle.insert(track.value(QLatin1String("title")).toString(),
                                     track.value(QLatin1String("id")).toString());
        songs.append(QJsonObject{{QStringLiteral("title"), track.value(QLatin1String("title"))},
                                 {QStringLiteral("artist"), track.value(QLatin1String("artist"))},
                                 {QStringLiteral("matched"), true},
                                 {QStringLiteral("track_id"), track.value(QLatin1String("id"))}});
    }
    // One song without a match, marked by false and an empty track_id, gives the import a miss to
    // show. songs_count includes it, so eight library tracks make nine songs.
    songs.append(QJsonObject{{QStringLiteral("title"), QStringLiteral("A Song Not In The Library")},
                             {QStringLiteral("artist"), QStringLiteral("Someone Else")},
                             {QStringLiteral("matched"), false},
                             {QStringLiteral("track_id"), QString()}});
    import->fetchReply = QJsonObject{{QStringLiteral("playlist"),
                                      QJsonObject{{QStringLiteral("name"), QStringLiteral("Shared road trip")},
                                                  {QStringLiteral("songs"), songs},
                                                  {QStringLiteral("songs_count"), songs.size()}}}};
}

// --- WebDAV, casting and the rest --------------------------------------------

void registerWebDavDemoRoutes(FakeMoravineServer &server, const DemoServer &demo) {
    auto webdav = registerWebDavRoutes(server);
    demo.held->push_back(webdav);
    webdav->acceptedPassword = QStringLiteral("demo");
    // The source is put into the list directly, without going through a route. Its loopback
    // address is sample data.
    webdav->sources = {FakeWebDavSource{QStringLiteral("dav-demo"), QStringLiteral("Home NAS"),
                                        QStringLiteral("http://127.0.0.1:5005/dav"), QStringLiteral("/music"),
                                        QStringLiteral("demo"), QStringLiteral("demo"), false, true}};
    webdav->nextId = 2;
}

void registerAccountDemoRoutes(FakeMoravineServer &server) {
    server.route("PUT", QStringLiteral("/api/v1/admin/users/:id/password"), [](const RecordedRequest &request) {
        // A missing password reads as an empty string and is refused like a short one; exactly 6
        // characters pass. The user id is not looked up, and an accepted password is answered with
        // 204 without being stored.
        if (request.jsonObject().value(QLatin1String("password")).toString().size() < 6)
            return HttpResponse::error(400, QStringLiteral("Password too short"), QStringLiteral("bad_request"));
        return HttpResponse::empty(204);
    });
    // Signing in another device by QR code needs that device: the demo has
    // no session waiting.
    server.route("GET", QStringLiteral("/api/v1/auth/qr/sessions/:id"), [](const RecordedRequest &) {
        return notFound(QStringLiteral("QR sign-in session"));
    });
    server.route("POST", QStringLiteral("/api/v1/auth/qr/sessions/:id/confirm"), [](const RecordedRequest &) {
        return notFound(QStringLiteral("QR sign-in session"));
    });
}

}  // namespace

void registerFeatureDemoRoutes(FakeMoravineServer &server, const DemoServer &demo) {
    registerFolderDemoRoutes(server, demo.library);
    registerWebDavDemoRoutes(server, demo);
    registerSidecarDemoRoutes(server, demo);
    registerPluginToolDemoRoutes(server, demo);
    registerPlaylistImportDemoRoutes(server, demo);
    // The local music backend gets no sample data here; it is held like the others.
    demo.held->push_back(registerLocalMusicRoutes(server));
    registerScrapeDemoRoutes(server, demo.library);
    registerAccountDemoRoutes(server);
    installSponsorBaseline(server, QStringLiteral("2025-06-01T00:00:00Z"), QStringLiteral("2025-06-01T00:00:00Z"));
    // The server's AirPlay proxy with one receiver, and its sound output.
    // (The routes keep their state; the objects that installed them may go.)
    FakeAirPlayProxy airPlay(server);
    airPlay.addReceiver(QStringLiteral("living-room"), QStringLiteral("Living room"));
    FakeLocalOutput localOutput(server);
    FakeXiaoAiBridge xiaoAi(server, FakeXiaoAiBridge::Mode::proxy);
}

}  // namespace moravine::test
