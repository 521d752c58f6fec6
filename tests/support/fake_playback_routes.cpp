/*
 * Serves a playback point and an event list per user from one in-memory backend. Each handler
 * first asks ownerOf for the user's key and answers 401 before it touches the backend when there
 * is none. PUT and POST check the whole body before they write, so a refused request leaves the
 * stored data as it was. The handlers and the caller share the backend, which lets a test seed it
 * and read it back between requests.
 */
#include "support/fake_playback_routes.h"

#include <QJsonArray>
#include <QSet>

#include <optional>

namespace moravine::test {

namespace {

const QString kProgressPath = QStringLiteral("/api/v1/me/playback-progress");
const QString kEventsPath = QStringLiteral("/api/v1/listening/events");
constexpr int kMaxEventBatch = 50;

// Keeps two cases apart: without a sign-in backend the key is the empty string, a valid shared
// slot, while nullopt means that no user was found. Callers must test the optional, not the string
// in it.
std::optional<QString> ownerOf(const RecordedRequest &request, const std::shared_ptr<FakeAuthBackend> &auth) {
    if (!auth) return QString();
    const auto user = auth->userForRequest(request);
    if (!user) return std::nullopt;
    return user->id;
}

HttpResponse unauthorized() {
    return HttpResponse::error(401, QStringLiteral("unauthorized"), QStringLiteral("unauthorized"));
}

HttpResponse badRequest(const QString &message) {
    return HttpResponse::error(400, message, QStringLiteral("bad_request"));
}

}  // namespace

std::shared_ptr<FakePlaybackBackend> registerPlaybackRoutes(FakeMoravineServer &server,
                                                            std::shared_ptr<FakeAuthBackend> auth,
                                                            std::shared_ptr<FakePlaybackBackend> backend) {
    if (!backend) backend = std::make_shared<FakePlaybackBackend>();
    const auto state = backend;

    server.route("GET", kProgressPath, [state, auth](const RecordedRequest &request) {
        const auto owner = ownerOf(request, auth);
        if (!owner) return unauthorized();
        if (!state->progress.contains(*owner)) return HttpResponse::json(QJsonObject{});
        // This is a copy, so the stored point does not gain "updated_at". A test that seeds
        // `progress` by hand should fill `progressUpdatedAt` too, since a missing time comes out
        // as an empty string.
        QJsonObject body = state->progress.value(*owner);
        body.insert(QStringLiteral("updated_at"),
                    state->progressUpdatedAt.value(*owner).toUTC().toString(Qt::ISODateWithMs));
        return HttpResponse::json(body);
    });

    server.route("PUT", kProgressPath, [state, auth](const RecordedRequest &request) {
        const auto owner = ownerOf(request, auth);
        if (!owner) return unauthorized();
        const QJsonObject body = request.jsonObject();
        const QJsonValue trackId = body.value(QLatin1String("track_id"));
        // isDouble holds for any JSON number, so position 0 passes, while a missing position or
        // one sent as text is refused.
        if (!trackId.isString() || trackId.toString().trimmed().isEmpty() ||
            !body.value(QLatin1String("position_ms")).isDouble())
            return badRequest(QStringLiteral("track_id and position_ms are required"));
        const QJsonArray queue = body.value(QLatin1String("queue_track_ids")).toArray();
        // With a limit of 3, three ids pass and four get 413. A queue that is absent or not a list
        // counts as empty here.
        if (state->maxQueueTrackIds > 0 && queue.size() > state->maxQueueTrackIds)
            return HttpResponse::error(413, QStringLiteral("queue too large"), QStringLiteral("payload_too_large"));
        QJsonObject stored;
        // Other keys in the body are dropped. An absent key yields an undefined value, which
        // QJsonObject does not store, so it stays absent in a later GET.
        for (const char *key : {"track_id", "position_ms", "queue_track_ids", "current_index"})
            stored.insert(QLatin1String(key), body.value(QLatin1String(key)));
        state->progress.insert(*owner, stored);
        state->progressUpdatedAt.insert(*owner, QDateTime::currentDateTimeUtc());
        ++state->progressPuts;
        return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    server.route("DELETE", kProgressPath, [state, auth](const RecordedRequest &request) {
        const auto owner = ownerOf(request, auth);
        if (!owner) return unauthorized();
        // Removing an absent key does nothing, so a DELETE with no stored point also gets 204.
        state->progress.remove(*owner);
        state->progressUpdatedAt.remove(*owner);
        return HttpResponse::empty(204);
    });

    server.route("POST", kEventsPath, [state, auth](const RecordedRequest &request) {
        const auto owner = ownerOf(request, auth);
        if (!owner) return unauthorized();
        const QJsonValue events = request.jsonObject().value(QLatin1String("events"));
        if (!events.isArray()) return badRequest(QStringLiteral("events must be a list"));
        const QJsonArray batch = events.toArray();
        if (batch.size() > kMaxEventBatch) return badRequest(QStringLiteral("at most 50 events per request"));
        // This pass ends before anything is stored, so one bad event refuses the whole batch.
        for (const QJsonValue &event : batch) {
            const QJsonObject object = event.toObject();
            if (object.value(QLatin1String("event_id")).toString().isEmpty() ||
                object.value(QLatin1String("track_id")).toString().isEmpty())
                return badRequest(QStringLiteral("every event needs event_id and track_id"));
        }
        QList<QJsonObject> &stored = state->events[*owner];
        // Starts with the stored ids and grows in the loop, which also catches repeats inside one
        // batch. With e1 stored, a batch of e1, e2, e2 stores one event and answers accepted 1.
        QSet<QString> known;
        for (const QJsonObject &event : stored) known.insert(event.value(QLatin1String("event_id")).toString());
        int accepted = 0;
        for (const QJsonValue &event : batch) {
            const QJsonObject object = event.toObject();
            const QString id = object.value(QLatin1String("event_id")).toString();
            if (known.contains(id)) continue;
            known.insert(id);
            stored << object;
            ++accepted;
        }
        // Counts the batch as sent, duplicates included: the batch e1, e2, e2 adds 3 here.
        state->eventBatchSizes << int(batch.size());
        return HttpResponse::json(QJsonObject{{QStringLiteral("accepted"), accepted}});
    });

    return backend;
}

void registerPlaybackDemoRoutes(FakeMoravineServer &server) { registerPlaybackRoutes(server); }

}  // namespace moravine::test
