/*
 * Plays the library administration side of the Moravine server from plain in-memory data. A
 * request passes a guard that checks the sign-in and any scripted failure, then a handler reads or
 * edits the shared backend and builds its JSON through the backend's own helpers. The handlers and
 * the caller hold the same backend object, so a field changed between two requests shows in the
 * next answer. Folders exist only as keys in a set; libraries claim them by root id and relative
 * path. The event stream goes around the guard, does its own token check and keeps its responder
 * for later publishing.
 */
#include "support/fake_library_admin_routes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace moravine::test {

namespace {

// The line break keeps root id and path apart, as in "music", line break, "Jazz/Live".
// childrenOf() relies on this layout when it cuts off the root id plus one character.
QString treeKey(const QString &rootId, const QString &path) { return rootId + QLatin1Char('\n') + path; }

// Strips slashes at both ends only: "/Jazz/Live/" becomes "Jazz/Live", and "/" becomes the empty
// path that stands for the root itself. Doubled slashes inside a path stay, so such a path matches
// no key made by addTreePath().
QString normalizedPath(QString path) {
    while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

// Used for a signed-in user with the wrong role; a request without a known user gets
// unauthorized() instead.
HttpResponse forbidden() {
    return HttpResponse::error(403, QStringLiteral("Administrator access required"), QStringLiteral("forbidden"));
}

HttpResponse unauthorized() {
    return HttpResponse::error(401, QStringLiteral("unauthorized"), QStringLiteral("unauthorized"));
}

HttpResponse notFound(const QString &what) { return HttpResponse::error(404, what, QStringLiteral("not_found")); }

}  // namespace

// Inserts every ancestor along with the path itself, so "Jazz/Live" adds "Jazz" and then
// "Jazz/Live". Shared parents may be given repeatedly because the set drops duplicates. An empty
// path adds nothing: the root has no key, and for that reason the path checks in the routes let an
// empty path through.
void FakeLibraryAdminBackend::addTreePath(const QString &rootId, const QString &path) {
    const QStringList parts = normalizedPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current = current.isEmpty() ? part : current + QLatin1Char('/') + part;
        _tree.insert(treeKey(rootId, current));
    }
}

// Scans the whole tree and keeps the keys exactly one level below the path. The path must already
// be in normalized form.
QStringList FakeLibraryAdminBackend::childrenOf(const QString &rootId, const QString &path) const {
    // The trailing slash keeps siblings with a common beginning apart: "Jazz/" does not match
    // "Jazzy/Live". The root needs an empty prefix, since stored paths have no leading slash.
    const QString prefix = path.isEmpty() ? QString() : path + QLatin1Char('/');
    QStringList children;
    for (const QString &key : _tree) {
        if (!key.startsWith(rootId + QLatin1Char('\n'))) continue;
        const QString full = key.mid(rootId.size() + 1);
        if (!full.startsWith(prefix)) continue;
        const QString rest = full.mid(prefix.size());
        // For "Jazz", the key "Jazz/Live" leaves "Live" and is kept, while "Jazz/Live/1999" leaves
        // "Live/1999" and is a deeper level.
        if (rest.isEmpty() || rest.contains(QLatin1Char('/'))) continue;
        children.append(rest);
    }
    // A QSet has no stable order, so without the sort the answers could differ from run to run.
    children.sort();
    return children;
}

// The pointer leads into the libraries list and must not be used after a library has been added or
// removed. Returns null for an unknown id.
FakeLibrary *FakeLibraryAdminBackend::library(const QString &id) {
    for (FakeLibrary &library : libraries)
        if (library.id == id) return &library;
    return nullptr;
}

// Compares root and path exactly. A library that holds "Jazz" does not occupy "Jazz/Live", nor the
// other way round, so nested folders can go to different libraries.
const FakeLibrary *FakeLibraryAdminBackend::occupant(const QString &rootId, const QString &path) const {
    for (const FakeLibrary &library : libraries)
        for (const FakeLibraryDirectory &directory : library.directories)
            if (directory.rootId == rootId && directory.path == path) return &library;
    return nullptr;
}

// Builds the absolute path a client sees from the root's display name, not its id: root "archive"
// named "Archive" with "Vinyl rips" gives "/music/Archive/Vinyl rips". An unknown root falls back
// to its id, and an empty path ends at the root's name.
QJsonObject FakeLibraryAdminBackend::directoryJson(const FakeLibraryDirectory &directory) const {
    QString rootName = directory.rootId;
    for (const FakeLibraryRoot &root : roots)
        if (root.id == directory.rootId) rootName = root.name;
    const QString path = QStringLiteral("/music/") + rootName + (directory.path.isEmpty() ? QString() : QLatin1Char('/') + directory.path);
    return QJsonObject{{QStringLiteral("id"), directory.id},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("missing"), directory.missing},
                       {QStringLiteral("sort_order"), 0}};
}

// Adds the owner's id to each directory here, because directoryJson() knows only the directory.
// The trackCountOf callback, when set, wins over the stored count.
QJsonObject FakeLibraryAdminBackend::libraryJson(const FakeLibrary &library) const {
    QJsonArray directories;
    for (const FakeLibraryDirectory &directory : library.directories) {
        QJsonObject json = directoryJson(directory);
        json.insert(QStringLiteral("library_id"), library.id);
        directories.append(json);
    }
    return QJsonObject{{QStringLiteral("id"), library.id},
                       {QStringLiteral("name"), library.name},
                       {QStringLiteral("kind"), library.kind},
                       {QStringLiteral("track_count"), trackCountOf ? trackCountOf(library.id) : library.trackCount},
                       {QStringLiteral("directories"), directories}};
}

// Takes counts and directories from libraryJson(), so the status agrees with the library lists,
// including counts that come from trackCountOf.
QJsonObject FakeLibraryAdminBackend::statusJson() const {
    QJsonArray list;
    int total = 0;
    for (const FakeLibrary &library : libraries) {
        const QJsonObject json = libraryJson(library);
        total += json.value(QStringLiteral("track_count")).toInt();
        list.append(QJsonObject{{QStringLiteral("id"), library.id},
                                {QStringLiteral("name"), library.name},
                                {QStringLiteral("track_count"), json.value(QStringLiteral("track_count"))},
                                {QStringLiteral("directories"), json.value(QStringLiteral("directories"))}});
    }
    // Before the first scan the count is 0 whatever the libraries hold. Afterwards the larger
    // figure wins: libraries adding up to 5 with a scanned count of 8 report 8, so removing a
    // library does not lower the figure below the last scan's.
    QJsonObject status{{QStringLiteral("directory"), directory},
                       {QStringLiteral("track_count"), lastScannedAt ? std::max(total, scannedTrackCount) : 0},
                       {QStringLiteral("scanning"), scanning},
                       {QStringLiteral("libraries"), list}};
    // A default QJsonValue is null, so both keys stay in the reply even when there is no time or
    // error to report.
    status.insert(QStringLiteral("last_scanned_at"), lastScannedAt ? QJsonValue(*lastScannedAt) : QJsonValue());
    status.insert(QStringLiteral("last_error"), lastError ? QJsonValue(*lastError) : QJsonValue());
    return status;
}

// Builds one server-sent event: an event line, a data line and the blank line that ends it.
// Compact JSON has no line breaks, which lets the whole object fit on the single data line. The
// name is written as given and must not contain a line break either.
void FakeLibraryAdminBackend::publish(const QString &name, const QJsonObject &data) {
    QByteArray block = "event: " + name.toUtf8() + "\n";
    block += "data: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
    sendRaw(block);
}

// Writes the bytes without any framing, so the caller supplies the closing blank line or
// deliberately leaves an event incomplete. Closed streams are skipped but remain in the list.
void FakeLibraryAdminBackend::sendRaw(const QByteArray &bytes) {
    for (HttpResponder &stream : _streams)
        if (stream.isConnected()) stream.writeChunk(bytes);
}

void FakeLibraryAdminBackend::endStreams(bool drop) {
    // Empties the member list before any stream is closed, so the loop works on its own list and a
    // client that reconnects starts in a fresh one.
    const QList<HttpResponder> streams = std::exchange(_streams, {});
    for (HttpResponder stream : streams) {
        if (!stream.isConnected()) continue;
        if (drop)
            stream.drop();
        else
            stream.endStream();
    }
}

// Counts live connections rather than list entries, because clients that have left are not removed
// from the list.
int FakeLibraryAdminBackend::openStreams() const {
    int open = 0;
    for (const HttpResponder &stream : _streams) open += stream.isConnected() ? 1 : 0;
    return open;
}

// Creates a backend if the caller passes none, and returns the one in use so that the caller can
// script it while the server runs.
std::shared_ptr<FakeLibraryAdminBackend> registerLibraryAdminRoutes(FakeMoravineServer &server,
                                                                   std::shared_ptr<FakeLibraryAdminBackend> backend) {
    if (!backend) backend = std::make_shared<FakeLibraryAdminBackend>();
    // The routes hold the backend; it lives as long as they do.
    const std::shared_ptr<FakeLibraryAdminBackend> held = backend;
    using Answer = std::function<HttpResponse(FakeLibraryAdminBackend &, const RecordedRequest &)>;
    // Wraps a handler in the common checks. Their order matters: 401 for no user, 403 for the
    // wrong role, then a scripted failure, and only then the handler. With no auth backend the
    // first two are skipped.
    const auto guarded = [held](bool adminOnly, Answer answer) {
        return [held, adminOnly, answer](const RecordedRequest &request) {
            const std::shared_ptr<FakeLibraryAdminBackend> state = held;
            if (!state) return HttpResponse::error(503, QStringLiteral("backend gone"));
            if (state->auth) {
                const std::optional<FakeAuthUser> user = state->auth->userForRequest(request);
                if (!user) return unauthorized();
                if (adminOnly && user->role != QLatin1String("admin")) return forbidden();
            }
            // Comes after the sign-in check, so a refused request does not use up an entry. With
            // 500 and 503 queued, the next two accepted admin requests fail with those statuses
            // and the third is handled normally. Routes registered through open() leave the queue
            // alone.
            if (adminOnly && !state->failNext.isEmpty()) {
                const int status = state->failNext.takeFirst();
                return HttpResponse::error(status, QStringLiteral("scripted failure %1").arg(status));
            }
            return answer(*state, request);
        };
    };
    const auto admin = [guarded](Answer answer) { return guarded(true, std::move(answer)); };
    // Open still means signed in when an auth backend is set; only the role check and the scripted
    // failures are left out.
    const auto open = [guarded](Answer answer) { return guarded(false, std::move(answer)); };

    // Serves both lists, which differ only in their guard: the visible list is not filtered by
    // user.
    const auto librariesReply = [](FakeLibraryAdminBackend &state, const RecordedRequest &) {
        QJsonArray list;
        for (const FakeLibrary &library : state.libraries) list.append(state.libraryJson(library));
        return HttpResponse::json(QJsonObject{{QStringLiteral("libraries"), list}});
    };
    server.route("GET", QStringLiteral("/api/v1/libraries"), open(librariesReply));
    server.route("GET", QStringLiteral("/api/v1/admin/libraries"), admin(librariesReply));

    server.route("POST", QStringLiteral("/api/v1/admin/libraries"),
                 admin([](FakeLibraryAdminBackend &state, const RecordedRequest &request) {
                     const QJsonObject body = request.jsonObject();
                     const QString name = body.value(QStringLiteral("name")).toString().trimmed();
                     const QString kind = body.value(QStringLiteral("kind")).toString();
                     // Tested after trimming, so a name made of blanks is refused as well. Both
                     // checks come before an id is drawn, so a refused request does not advance
                     // the counter.
                     if (name.isEmpty()) return HttpResponse::error(400, QStringLiteral("name is required"));
                     if (kind != QLatin1String("music") && kind != QLatin1String("audiobook") &&
                         kind != QLatin1String("music_video"))
                         return HttpResponse::error(400, QStringLiteral("unknown kind"));
                     QString id;
                     // Skips ids that are already in the list: if a library "lib-1" was put there
                     // by hand, the first one created here becomes "lib-2". The counter only goes
                     // up, so deleting a library does not free its number.
                     do id = QStringLiteral("lib-%1").arg(state._nextLibrary++);
                     while (state.library(id));
                     state.libraries.append(FakeLibrary{id, name, kind, 0, {}});
                     return HttpResponse::json(state.libraryJson(state.libraries.last()), 201);
                 }));
    server.route("PUT", QStringLiteral("/api/v1/admin/libraries/:id"),
                 admin([](FakeLibraryAdminBackend &state, const RecordedRequest &request) {
                     FakeLibrary *library = state.library(request.param(QStringLiteral("id")));
                     if (!library) return notFound(QStringLiteral("library not found"));
                     // Only the name is read; other fields in the body, such as a kind, have no
                     // effect.
                     const QString name = request.jsonObject().value(QStringLiteral("name")).toString().trimmed();
                     if (name.isEmpty()) return HttpResponse::error(400, QStringLiteral("name is required"));
                     library->name = name;
                     return HttpResponse::json(state.libraryJson(*library));
                 }));
    server.route("DELETE", QStringLiteral("/api/v1/admin/libraries/:id"),
                 admin([](FakeLibraryAdminBackend &state, const RecordedRequest &request) {
                     const QString id = request.param(QStringLiteral("id"));
                     for (qsizetype i = 0; i < state.libraries.size(); ++i)
                         if (state.libraries.at(i).id == id) {
                             // Returning straight after the removal ends the loop before the
                             // shifted indexes matter. The library's directories go with it, which
                             // frees those folders for other libraries, while the folder tree
                             // stays as it was.
                             state.libraries.removeAt(i);
                             return HttpResponse::empty(204);
                         }
                     return notFound(QStringLiteral("library not found"));
                 }));

    // Adds one directory; an error reply when it cannot be added.
    const auto addDirectory = [](FakeLibraryAdminBackend &state, FakeLibrary &library, const QString &rootId,
                                 const QString &rawPath, FakeLibraryDirectory *added) -> std::optional<HttpResponse> {
        // Normalizing first makes "/Jazz/" and "Jazz" the same folder for the tree lookup, the
        // occupancy check and the stored entry.
        const QString path = normalizedPath(rawPath);
        bool knownRoot = false;
        for (const FakeLibraryRoot &root : state.roots) knownRoot = knownRoot || root.id == rootId;
        if (!knownRoot) return HttpResponse::error(400, QStringLiteral("unknown root"));
        // The root itself has no key in the tree, so an empty path skips the lookup and a whole
        // root can be assigned.
        if (!path.isEmpty() && !state._tree.contains(treeKey(rootId, path)))
            return HttpResponse::error(400, QStringLiteral("no such directory"));
        // Looks through all libraries including the target, so the same folder twice in one batch
        // also ends in 409.
        if (state.occupant(rootId, path)) return HttpResponse::error(409, QStringLiteral("directory already assigned"));
        // The id is drawn only once all checks have passed. The output parameter is likewise
        // filled only on success.
        FakeLibraryDirectory directory{state._nextDirectory++, rootId, path, false};
        library.directories.append(directory);
        *added = directory;
        return std::nullopt;
    };
    server.route("POST", QStringLiteral("/api/v1/admin/libraries/:id/directories"),
                 admin([addDirectory](FakeLibraryAdminBackend &state, const RecordedRequest &request) {
                     FakeLibrary *library = state.library(request.param(QStringLiteral("id")));
                     if (!library) return notFound(QStringLiteral("library not found"));
                     const QJsonObject body = request.jsonObject();
                     FakeLibraryDirectory added;
                     // A returned value means refusal and is sent as it is; an empty optional
                     // means the directory is now in the library.
                     if (auto refused = addDirectory(state, *library, body.value(QStringLiteral("root")).toString(),
                                                     body.value(QStringLiteral("path")).toString(), &added))
                         return *refused;
                     return HttpResponse::json(state.directoryJson(added), 201);
                 }));
    server.route("POST", QStringLiteral("/api/v1/admin/libraries/:id/directories/batch"),
                 admin([addDirectory](FakeLibraryAdminBackend &state, const RecordedRequest &request) {
                     FakeLibrary *library = state.library(request.param(QStringLiteral("id")));
                     if (!library) return notFound(QStringLiteral("library not found"));
                     const QJsonValue list = request.jsonObject().value(QStringLiteral("directories"));
                     // A missing field, another JSON type and an empty array all give 400, so the
                     // loop below has at least one entry.
                     if (!list.isArray() || list.toArray().isEmpty())
                         return HttpResponse::error(400, QStringLiteral("directories are required"));
                     // All or nothing.
                     const FakeLibrary before = *library;
                     // The counter is saved with the library so that a refused batch leaves no
                     // gap. If it stands at 5 and the third entry fails, the first two have taken
                     // 5 and 6; both are dropped and the counter returns to 5.
                     const qint64 nextBefore = state._nextDirectory;
                     QJsonArray added;
                     for (const QJsonValue &item : list.toArray()) {
                         // An entry that is not an object becomes an empty one, so its root id is
                         // empty and goes through the same root check as the others.
                         const QJsonObject selection = item.toObject();
                         FakeLibraryDirectory directory;
                         if (auto refused = addDirectory(state, *library, selection.value(QStringLiteral("root")).toString(),
                                                         selection.value(QStringLiteral("path")).toString(), &directory)) {
                             *library = before;
                             state._nextDirectory = nextBefore;
                             return *refused;
                         }
                         added.append(state.directoryJson(directory));
                     }
                     return HttpResponse::json(QJsonObject{{QStringLiteral("directories"), added}}, 201);
                 }));
    server.route("DELETE", QStringLiteral("/api/v1/admin/libraries/:id/directories/:directoryId"),
                 admin([](FakeLibraryAdminBackend &state, const RecordedRequest &request) {
                     FakeLibrary *library = state.library(request.param(QStringLiteral("id")));
                     if (!library) return notFound(QStringLiteral("library not found"));
                     // Text that is not a number turns into 0, a value the directory counter does
                     // not hand out because it starts at 1. The search covers this library only,
                     // so an id held by another library gives 404.
                     const qint64 id = request.param(QStringLiteral("directoryId")).toLongLong();
                     for (qsizetype i = 0; i < library->directories.size(); ++i)
                         if (library->directories.at(i).id == id) {
                             library->directories.removeAt(i);
                             return HttpResponse::empty(204);
                         }
                     return notFound(QStringLiteral("directory not found"));
                 }));

    server.route("GET", QStringLiteral("/api/v1/admin/library-roots"),
                 admin([](FakeLibraryAdminBackend &state, const RecordedRequest &) {
                     QJsonArray roots;
                     for (const FakeLibraryRoot &root : state.roots)
                         roots.append(QJsonObject{{QStringLiteral("id"), root.id}, {QStringLiteral("name"), root.name}});
                     return HttpResponse::json(QJsonObject{{QStringLiteral("roots"), roots}});
                 }));
    // Lists one level of a root. In the demo data the top of "archive" yields "Concerts" and
    // "Vinyl rips"; the latter is marked occupied by "Demo Archive" and has children. The flags
    // are left out when they do not apply, rather than sent as false.
    server.route("GET", QStringLiteral("/api/v1/admin/library-roots/browse"),
                 admin([](FakeLibraryAdminBackend &state, const RecordedRequest &request) {
                     const QString rootId = request.queryValue(QStringLiteral("root"));
                     const QString path = normalizedPath(request.queryValue(QStringLiteral("path")));
                     bool knownRoot = false;
                     for (const FakeLibraryRoot &root : state.roots) knownRoot = knownRoot || root.id == rootId;
                     // An unknown root or folder is 404 here, whereas addDirectory answers 400 for
                     // the same cases.
                     if (!knownRoot) return notFound(QStringLiteral("root not found"));
                     if (!path.isEmpty() && !state._tree.contains(treeKey(rootId, path)))
                         return notFound(QStringLiteral("directory not found"));
                     QJsonArray entries;
                     for (const QString &name : state.childrenOf(rootId, path)) {
                         const QString child = path.isEmpty() ? name : path + QLatin1Char('/') + name;
                         QJsonObject entry{{QStringLiteral("name"), name}, {QStringLiteral("path"), child}};
                         if (const FakeLibrary *owner = state.occupant(rootId, child)) {
                             entry.insert(QStringLiteral("occupied"), true);
                             entry.insert(QStringLiteral("library_name"), owner->name);
                         }
                         // Looks one level further down only to see whether anything is there, so
                         // a client can tell which entries can be opened.
                         if (!state.childrenOf(rootId, child).isEmpty()) entry.insert(QStringLiteral("has_children"), true);
                         entries.append(entry);
                     }
                     QJsonObject reply{{QStringLiteral("root"), rootId},
                                       {QStringLiteral("path"), path},
                                       {QStringLiteral("directories"), entries}};
                     // The listed folder reports its own occupancy too, which is the only place
                     // where an assigned root shows up, as a root is no entry of another level.
                     if (const FakeLibrary *owner = state.occupant(rootId, path)) {
                         reply.insert(QStringLiteral("occupied"), true);
                         reply.insert(QStringLiteral("library_name"), owner->name);
                     }
                     HttpResponse response = HttpResponse::json(reply);
                     // Delays successful listings only; the 404 answers above have already
                     // returned.
                     if (state.browseDelayMs > 0) response.withDelay(state.browseDelayMs);
                     return response;
                 }));

    server.route("GET", QStringLiteral("/api/v1/library/status"),
                 open([](FakeLibraryAdminBackend &state, const RecordedRequest &) {
                     return HttpResponse::json(state.statusJson());
                 }));
    // Finishes the scan within the request. It reads the scanning flag but does not set it, so the
    // conflict answer appears only while the flag is set from outside.
    const auto scan = [](FakeLibraryAdminBackend &state, const RecordedRequest &) {
        // Scripted replies come before the running check and leave the scan time and count
        // untouched.
        if (!state.scanReplies.isEmpty()) return state.scanReplies.takeFirst();
        if (state.scanning)
            return HttpResponse::error(409, QStringLiteral("A library scan is already running"), QStringLiteral("conflict"));
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        // Time and count are stored before the reply is delayed, so a status request made during
        // the delay already shows the finished scan.
        state.lastScannedAt = now;
        int total = 0;
        for (const FakeLibrary &library : state.libraries)
            total += state.trackCountOf ? state.trackCountOf(library.id) : library.trackCount;
        state.scannedTrackCount = total;
        HttpResponse response = HttpResponse::json(QJsonObject{{QStringLiteral("tracks"), QJsonArray{}},
                                                               {QStringLiteral("total"), total},
                                                               {QStringLiteral("scanned_at"), now}});
        if (state.scanDelayMs > 0) response.withDelay(state.scanDelayMs);
        return response;
    };
    server.route("POST", QStringLiteral("/api/v1/library/scan"), admin(scan));
    server.route("POST", QStringLiteral("/api/v1/library/scan/incremental"), admin(scan));
    server.route("POST", QStringLiteral("/api/v1/mv/scan"), admin(scan));

    const auto watchReply = [](FakeLibraryAdminBackend &state) {
        QJsonObject reply{{QStringLiteral("enabled"), state.watchEnabled}, {QStringLiteral("active"), state.watchActive}};
        // Left out when there is no error, unlike the scanner status, which sends null.
        if (state.watchError) reply.insert(QStringLiteral("last_error"), *state.watchError);
        return HttpResponse::json(reply);
    };
    server.route("GET", QStringLiteral("/api/v1/library/watch"),
                 admin([watchReply](FakeLibraryAdminBackend &state, const RecordedRequest &) { return watchReply(state); }));
    server.route("PUT", QStringLiteral("/api/v1/library/watch"),
                 admin([watchReply](FakeLibraryAdminBackend &state, const RecordedRequest &request) {
                     const QJsonValue enabled = request.jsonObject().value(QStringLiteral("enabled"));
                     // Takes a JSON boolean only: a missing field, 1 or the string "true" gives
                     // 400 and changes nothing.
                     if (!enabled.isBool()) return HttpResponse::error(400, QStringLiteral("enabled must be a boolean"));
                     state.watchEnabled = enabled.toBool();
                     // Each accepted PUT makes the two flags equal. A watcher that is enabled but
                     // not active has to be set on the backend after the request.
                     state.watchActive = state.watchEnabled;
                     return watchReply(state);
                 }));

    // Registered as deferred because the responder outlives the request: it is kept for publish().
    // The shared guard is not used, so queued failures do not apply and any signed-in role is
    // enough.
    server.routeDeferred("GET", QStringLiteral("/api/v1/library/events"),
                         [held](const RecordedRequest &request, HttpResponder responder) {
                             const std::shared_ptr<FakeLibraryAdminBackend> state = held;
                             if (!state) {
                                 responder.reply(HttpResponse::error(503, QStringLiteral("backend gone")));
                                 return;
                             }
                             // Counts attempts, including those refused below, so reconnects with
                             // a bad token can be observed.
                             ++state->eventConnections;
                             const QString token = request.queryValue(QStringLiteral("access_token"));
                             // The reject list applies with or without an auth backend, and it
                             // beats a token that would otherwise be valid. Without an auth
                             // backend any other token is accepted, even a missing one.
                             bool accepted = !state->rejectedTokens.contains(token);
                             // Accepts a known session token, or "media-" plus a number already
                             // issued. With 3 issued, "media-2" passes, "media-4" is too high, and
                             // "media-x" fails because its text converts to 0.
                             if (accepted && state->auth)
                                 accepted = state->auth->sessions.contains(token) ||
                                            (token.startsWith(QLatin1String("media-")) &&
                                             token.mid(6).toInt() >= 1 && token.mid(6).toInt() <= state->auth->mediaTokensIssued);
                             if (!accepted) {
                                 responder.reply(unauthorized());
                                 return;
                             }
                             // The stream is started and greeted before it joins the list, so no
                             // published event can come ahead of the headers. The greeting begins
                             // with a colon, which makes it a comment that event stream clients
                             // ignore.
                             responder.beginStream(200, "text/event-stream", {{"Cache-Control", "no-cache"}});
                             responder.writeChunk(": connected\n\n");
                             state->_streams.append(responder);
                         });
    return backend;
}

// Fills a backend with fixed data and registers the same routes on it. No auth backend is set, so
// the guard's user checks do not run here.
void registerLibraryAdminDemoRoutes(FakeMoravineServer &server, std::shared_ptr<DemoLibrary> library) {
    auto backend = std::make_shared<FakeLibraryAdminBackend>();
    backend->directory = QStringLiteral("/music");
    backend->roots = {FakeLibraryRoot{QStringLiteral("music"), QStringLiteral("Music")},
                      FakeLibraryRoot{QStringLiteral("archive"), QStringLiteral("Archive")}};
    // Only the deepest folders are named; addTreePath() creates "Jazz", "Rock" and "Soundtracks"
    // on the way.
    for (const char *path : {"Jazz/Live", "Jazz/Studio", "Rock/Classic", "Pop", "Soundtracks/Games"})
        backend->addTreePath(QStringLiteral("music"), QString::fromLatin1(path));
    for (const char *path : {"Vinyl rips/1970s", "Vinyl rips/1980s", "Concerts"})
        backend->addTreePath(QStringLiteral("archive"), QString::fromLatin1(path));
    // The video library below points at this folder, and browsing into it would give 404 if it
    // were not in the tree.
    backend->addTreePath(QStringLiteral("music"), QStringLiteral("Videos"));
    // Set directly, without the checks of the directory route, so roots and paths must match the
    // tree and be written without outer slashes for occupant() to find them.
    backend->libraries = {
        // Each library has the one mounted folder its folder pages browse
        // (the demo's music folder, whose artists are its first level).
        FakeLibrary{QStringLiteral("1"), QStringLiteral("Demo Music"), QStringLiteral("music"), 0,
                    {FakeLibraryDirectory{1, QStringLiteral("music"), QString(), false}}},
        FakeLibrary{QStringLiteral("2"), QStringLiteral("Demo Archive"), QStringLiteral("music"), 0,
                    {FakeLibraryDirectory{3, QStringLiteral("archive"), QStringLiteral("Vinyl rips"), false}}},
        FakeLibrary{QStringLiteral("3"), QStringLiteral("Demo Videos"), QStringLiteral("music_video"), 0,
                    {FakeLibraryDirectory{4, QStringLiteral("music"), QStringLiteral("Videos"), false}}},
    };
    // A time one hour back counts as a finished scan; with none set, the status would report 0
    // tracks.
    backend->lastScannedAt = QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODate);
    backend->watchEnabled = true;
    backend->watchActive = true;
    // Asks the demo library at each request, so the counts follow its current content. The video
    // library and any library created later report 0. The capture keeps the demo library alive as
    // long as the callback.
    backend->trackCountOf = [library](const QString &id) {
        if (id != QLatin1String("1") && id != QLatin1String("2")) return 0;
        return int(library->select(id, QString(), QStringLiteral("title"), QStringLiteral("asc")).size());
    };
    registerLibraryAdminRoutes(server, backend);
    // Keep-alive comments, as a real server sends them.
    auto *keepAlive = new QTimer(&server);
    keepAlive->setInterval(15'000);
    QObject::connect(keepAlive, &QTimer::timeout, &server, [backend] { backend->sendRaw(": keep-alive\n\n"); });
    keepAlive->start();
}

}  // namespace moravine::test
