/*
 * Stores one preference object per user and hands it back on request. Both handlers get the user's
 * key from ownerOf and answer 401 without one, before they look at the backend. PUT fills the slot
 * that GET reads, and a test can seed or inspect the same slot through the shared backend.
 */
#include "support/fake_preference_routes.h"

#include <QDateTime>

#include <optional>

namespace moravine::test {

namespace {

const QString kPath = QStringLiteral("/api/v1/me/preferences");

// The payload slot of the request's user; nothing when it has no valid
// session.
std::optional<QString> ownerOf(const RecordedRequest &request, const std::shared_ptr<FakeAuthBackend> &auth) {
    // The empty key is a valid slot shared by every request; nullopt is kept for a failed sign-in
    // check.
    if (!auth) return QString();
    const auto user = auth->userForRequest(request);
    if (!user) return std::nullopt;
    return user->id;
}

}  // namespace

std::shared_ptr<FakePreferenceBackend> registerPreferenceRoutes(FakeMoravineServer &server,
                                                                std::shared_ptr<FakeAuthBackend> auth,
                                                                std::shared_ptr<FakePreferenceBackend> backend) {
    if (!backend) backend = std::make_shared<FakePreferenceBackend>();
    const auto state = backend;

    server.route("GET", kPath, [state, auth](const RecordedRequest &request) {
        const auto owner = ownerOf(request, auth);
        if (!owner) return HttpResponse::error(401, QStringLiteral("unauthorized"), QStringLiteral("unauthorized"));
        // contains() separates a user who stored nothing, who gets 404, from one who stored an
        // empty object, who gets it back with 200.
        if (!state->payloads.contains(*owner))
            return HttpResponse::error(404, QStringLiteral("no stored preferences"), QStringLiteral("not_found"));
        return HttpResponse::json(QJsonObject{{QStringLiteral("payload"), state->payloads.value(*owner)},
                                              {QStringLiteral("updated_at"), QDateTime::currentMSecsSinceEpoch()}});
    });

    server.route("PUT", kPath, [state, auth](const RecordedRequest &request) {
        const auto owner = ownerOf(request, auth);
        if (!owner) return HttpResponse::error(401, QStringLiteral("unauthorized"), QStringLiteral("unauthorized"));
        const QJsonValue payload = request.jsonObject().value(QLatin1String("payload"));
        // A missing, null or list payload is refused here, and the earlier one stays; an empty
        // object is accepted.
        if (!payload.isObject())
            return HttpResponse::error(400, QStringLiteral("payload must be an object"), QStringLiteral("bad_request"));
        // Replaces the whole payload without merging, so keys left out of this PUT are gone from
        // the next GET. `puts` counts only requests that get this far.
        state->payloads.insert(*owner, payload.toObject());
        ++state->puts;
        return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    return backend;
}

// The returned pointer can be dropped, since the handlers hold their own shared copies of the
// backend.
void registerPreferenceDemoRoutes(FakeMoravineServer &server) { registerPreferenceRoutes(server); }

}  // namespace moravine::test
