/*
 * Serves the collection endpoints by wrapping a small action per route in one common handler. The
 * wrapper consumes scripted failures, finds the user, runs the action on that user's collection
 * and answers the whole collection. Actions just change data or return an error; the revision is
 * the wrapper's work, found by comparing the JSON before and after. The routes and the caller
 * share one backend object, so tests can inspect or prepare collections at any time between
 * requests.
 */
#include "support/fake_collection_routes.h"

#include <QJsonArray>

#include <optional>

namespace moravine::test {

namespace {

const QString kCollections = QStringLiteral("/api/v1/me/collections");
const QString kImport = QStringLiteral("/api/v1/me/collections/import");
// The placeholder names must match the strings the handlers pass to request.param().
const QString kFavorite = QStringLiteral("/api/v1/me/favorites/:track");
const QString kPlaylists = QStringLiteral("/api/v1/me/playlists");
const QString kPlaylist = QStringLiteral("/api/v1/me/playlists/:id");
const QString kPlaylistTrack = QStringLiteral("/api/v1/me/playlists/:id/tracks/:track");

using Action = std::function<HttpResponse(FakeCollection &, const RecordedRequest &)>;

HttpResponse notFound(const QString &what) { return HttpResponse::error(404, what + QStringLiteral(" not found"), QStringLiteral("not_found")); }

}  // namespace

// Serves as the answer and as the snapshot for change detection, so a field left out here would
// not raise the revision. The fixed timestamps keep time itself from counting as a change.
QJsonObject FakeCollection::toJson() const {
    QJsonArray list;
    for (const FakePlaylist &p : playlists)
        list.append(QJsonObject{{QStringLiteral("id"), p.id},
                                {QStringLiteral("name"), p.name},
                                {QStringLiteral("track_ids"), QJsonArray::fromStringList(p.trackIds)},
                                {QStringLiteral("created_at"), QStringLiteral("2024-05-01T10:00:00Z")},
                                {QStringLiteral("updated_at"), QStringLiteral("2024-05-01T10:00:00Z")}});
    return QJsonObject{{QStringLiteral("revision"), revision},
                       {QStringLiteral("favorite_track_ids"), QJsonArray::fromStringList(favorites)},
                       {QStringLiteral("playlists"), list}};
}

// Returns a pointer into the list, or nullptr for an unknown id. It must not be kept across adding
// or removing playlists, which can move the elements.
FakePlaylist *FakeCollection::playlist(const QString &id) {
    for (FakePlaylist &p : playlists)
        if (p.id == id) return &p;
    return nullptr;
}

std::shared_ptr<FakeCollectionsBackend> registerCollectionRoutes(FakeMoravineServer &server,
                                                                 std::shared_ptr<FakeAuthBackend> auth,
                                                                 std::shared_ptr<FakeCollectionsBackend> backend) {
    if (!backend) backend = std::make_shared<FakeCollectionsBackend>();
    // Each route holds this pointer, so the backend outlives the caller's own copy.
    const auto state = backend;

    // Authorises, applies and answers the whole collection (the revision
    // grows when the action changed something).
    auto handle = [state, auth](Action action) {
        return [state, auth, action](const RecordedRequest &request) {
            // Comes before authorisation, so a scripted status also reaches a request without a
            // token. One entry is used up per request and the collection stays untouched.
            if (!state->failNext.isEmpty()) {
                const int status = state->failNext.takeFirst();
                return HttpResponse::error(status, QStringLiteral("scripted failure %1").arg(status));
            }
            // Stays empty without a sign-in backend, which sends all requests to the one
            // collection under the empty id.
            QString owner;
            if (auth) {
                const auto user = auth->userForRequest(request);
                if (!user) return HttpResponse::error(401, QStringLiteral("unauthorized"), QStringLiteral("unauthorized"));
                owner = user->id;
            }
            // Creates an empty collection on a user's first request. The actions do not touch the
            // hash, so the reference stays valid while they run.
            FakeCollection &collection = state->of(owner);
            const QJsonObject before = collection.toJson();
            HttpResponse response = action(collection, request);
            // The actions check their input before changing anything, so a refusal leaves data and
            // revision alone.
            if (response.status() != 200) return response;
            // At revision 3 with favourites [a], adding a again stays at 3 and adding b gives 4.
            // An import with several additions still counts as one change.
            if (collection.toJson() != before) ++collection.revision;
            return HttpResponse::json(collection.toJson());
        };
    };
    // Signals success to the wrapper by its status; the wrapper replaces it with the collection,
    // so its body is not sent.
    const HttpResponse ok = HttpResponse::empty(200);

    server.route("GET", kCollections, handle([ok](FakeCollection &, const RecordedRequest &) { return ok; }));

    server.route("POST", kImport, handle([ok](FakeCollection &c, const RecordedRequest &request) {
        const QJsonObject body = request.jsonObject();
        // Existing favourites keep their place and new ones follow in request order; the check
        // also drops repeats within the request.
        for (const QJsonValue &id : body.value(QLatin1String("favorite_track_ids")).toArray())
            if (!c.favorites.contains(id.toString())) c.favorites << id.toString();
        for (const QJsonValue &item : body.value(QLatin1String("playlists")).toArray()) {
            const QJsonObject p = item.toObject();
            const QString id = p.value(QLatin1String("id")).toString();
            // Because each accepted playlist is added at once, the first of two equal ids in the
            // same import wins. An entry without an id is skipped, not refused.
            if (id.isEmpty() || c.playlist(id)) continue;
            QStringList tracks;
            for (const QJsonValue &t : p.value(QLatin1String("track_ids")).toArray()) tracks << t.toString();
            c.playlists << FakePlaylist{id, p.value(QLatin1String("name")).toString(), tracks};
        }
        return ok;
    }));

    server.route("PUT", kFavorite, handle([ok](FakeCollection &c, const RecordedRequest &request) {
        const QString track = request.param(QStringLiteral("track"));
        if (!c.favorites.contains(track)) c.favorites << track;
        return ok;
    }));

    server.route("DELETE", kFavorite, handle([ok](FakeCollection &c, const RecordedRequest &request) {
        // removeOne reports whether it found the track, so removing the same favourite twice gives
        // 404 the second time.
        if (!c.favorites.removeOne(request.param(QStringLiteral("track")))) return notFound(QStringLiteral("favorite"));
        return ok;
    }));

    server.route("POST", kPlaylists, handle([ok, state](FakeCollection &c, const RecordedRequest &request) {
        // Trimmed before the check, so a name of blanks counts as missing.
        const QString name = request.jsonObject().value(QLatin1String("name")).toString().trimmed();
        if (name.isEmpty()) return HttpResponse::error(400, QStringLiteral("name required"), QStringLiteral("bad_request"));
        // The counter belongs to the backend, not the collection, so two users do not get the same
        // number. A refused name returns earlier and uses none up. An id in the body is ignored.
        c.playlists << FakePlaylist{QStringLiteral("srv-%1").arg(state->nextPlaylistNumber++), name, {}};
        return ok;
    }));

    server.route("PATCH", kPlaylist, handle([ok](FakeCollection &c, const RecordedRequest &request) {
        FakePlaylist *p = c.playlist(request.param(QStringLiteral("id")));
        // An unknown playlist answers 404 even when the name is missing too.
        if (!p) return notFound(QStringLiteral("playlist"));
        const QString name = request.jsonObject().value(QLatin1String("name")).toString().trimmed();
        if (name.isEmpty()) return HttpResponse::error(400, QStringLiteral("name required"), QStringLiteral("bad_request"));
        p->name = name;
        return ok;
    }));

    server.route("DELETE", kPlaylist, handle([ok](FakeCollection &c, const RecordedRequest &request) {
        const QString id = request.param(QStringLiteral("id"));
        // removeIf returns the number removed; zero means the id was unknown.
        if (c.playlists.removeIf([&](const FakePlaylist &p) { return p.id == id; }) == 0)
            return notFound(QStringLiteral("playlist"));
        return ok;
    }));

    server.route("PUT", kPlaylistTrack, handle([ok](FakeCollection &c, const RecordedRequest &request) {
        FakePlaylist *p = c.playlist(request.param(QStringLiteral("id")));
        if (!p) return notFound(QStringLiteral("playlist"));
        const QString track = request.param(QStringLiteral("track"));
        // A repeated PUT succeeds without a second entry and so without a new revision.
        if (!p->trackIds.contains(track)) p->trackIds << track;
        return ok;
    }));

    server.route("DELETE", kPlaylistTrack, handle([ok](FakeCollection &c, const RecordedRequest &request) {
        FakePlaylist *p = c.playlist(request.param(QStringLiteral("id")));
        if (!p) return notFound(QStringLiteral("playlist"));
        // Removes all copies, since an imported track list is taken over with its repeats.
        if (p->trackIds.removeAll(request.param(QStringLiteral("track"))) == 0) return notFound(QStringLiteral("track"));
        return ok;
    }));

    return backend;
}

// Passes no sign-in backend, so no token is needed and all clients see the same data.
std::shared_ptr<FakeCollectionsBackend> registerCollectionDemoRoutes(FakeMoravineServer &server) {
    return registerCollectionRoutes(server);
}

}  // namespace moravine::test
