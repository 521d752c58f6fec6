#include "support/fake_playlist_import_routes.h"

namespace moravine::test {

std::shared_ptr<FakePlaylistImportBackend> registerPlaylistImportRoutes(
    FakeMoravineServer &server, std::shared_ptr<FakeCollectionsBackend> collections,
    std::shared_ptr<FakePlaylistImportBackend> backend) {
    if (!backend) backend = std::make_shared<FakePlaylistImportBackend>();
    const auto state = backend;
    using Answer = std::function<HttpResponse(const RecordedRequest &)>;
    // Wraps an answer with the shared first steps. The body is recorded before `failNext` is
    // looked at, so failed requests are in `bodies` too. The list is common to all four routes and
    // each request takes one status: with 500 and 503 in it, the next two requests fail, whichever
    // routes they hit, and the third is answered normally. A failed commit changes no playlist.
    const auto handle = [state](Answer answer) {
        return [state, answer](const RecordedRequest &request) {
            state->bodies.append(request.jsonObject());
            if (!state->failNext.isEmpty()) {
                const int status = state->failNext.takeFirst();
                return HttpResponse::error(status, QStringLiteral("scripted failure %1").arg(status));
            }
            return answer(request);
        };
    };

    server.route("GET", QStringLiteral("/api/v1/playlist-import/providers"), handle([state](const RecordedRequest &) {
        if (state->omitPlugins) return HttpResponse::json(QJsonObject{});
        return HttpResponse::json(QJsonObject{{QStringLiteral("plugins"), state->providers}});
    }));
    server.route("POST", QStringLiteral("/api/v1/playlist-import/fetch"), handle([state](const RecordedRequest &) {
        // Without a scripted reply this is an empty object with status 200, not an error.
        return HttpResponse::json(state->fetchReply.value_or(QJsonObject{}));
    }));
    server.route("POST", QStringLiteral("/api/v1/playlist-import/parse"), handle([state](const RecordedRequest &request) {
        if (state->parseReply) return HttpResponse::json(*state->parseReply);
        QJsonArray songs;
        const QString content = request.jsonObject().value(QStringLiteral("content")).toString();
        for (const QString &raw : content.split(QLatin1Char('\n'))) {
            // Trimming also removes the carriage return that splitting CRLF text at the newline
            // leaves behind.
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
            // The lookup is exact, case included. An unknown title gives an empty id, which is
            // also what makes "matched" false.
            const QString id = state->tracksByTitle.value(line);
            songs.append(QJsonObject{{QStringLiteral("title"), line},
                                     {QStringLiteral("artist"), QString()},
                                     {QStringLiteral("matched"), !id.isEmpty()},
                                     {QStringLiteral("track_id"), id}});
        }
        QString name = request.jsonObject().value(QStringLiteral("name")).toString();
        // Keeps the text before the first dot, so "Road.trip.m3u" becomes "Road"; a name without a
        // dot stays whole.
        name = name.section(QLatin1Char('.'), 0, 0);
        return HttpResponse::json(QJsonObject{
            {QStringLiteral("playlist"), QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("songs"), songs}}}});
    }));
    server.route("POST", QStringLiteral("/api/v1/playlist-import/commit"),
                 handle([state, collections](const RecordedRequest &request) {
                     const QJsonObject body = request.jsonObject();
                     FakeCollection &collection = collections->of();
                     const QString wanted = body.value(QStringLiteral("playlist_id")).toString();
                     // A null target stands for two cases: no id was given, so a playlist is
                     // created below, or the given id is unknown, which the next check answers
                     // with 404 before anything changes.
                     FakePlaylist *target = wanted.isEmpty() ? nullptr : collection.playlist(wanted);
                     if (!wanted.isEmpty() && !target)
                         return HttpResponse::error(404, QStringLiteral("playlist not found"), QStringLiteral("not_found"));
                     if (!target) {
                         collection.playlists.append(FakePlaylist{
                             QStringLiteral("imp-%1").arg(state->nextPlaylistNumber++),
                             body.value(QStringLiteral("name")).toString(), {}});
                         // The pointer is taken after the append, because growing the list may
                         // move its elements. Nothing may be added to `playlists` between here and
                         // the reply, which still reads through it.
                         target = &collection.playlists.last();
                     }
                     // Ids already in the playlist are skipped, and so are repeats within the
                     // request: adding b, c, c to a, b gives a, b, c.
                     for (const QJsonValue &id : body.value(QStringLiteral("track_ids")).toArray())
                         if (!target->trackIds.contains(id.toString())) target->trackIds.append(id.toString());
                     // Goes up on every successful commit, even one that adds no new id.
                     ++collection.revision;
                     return HttpResponse::json(QJsonObject{{QStringLiteral("playlist_id"), target->id},
                                                           {QStringLiteral("playlist_name"), target->name}});
                 }));
    return backend;
}

}  // namespace moravine::test
