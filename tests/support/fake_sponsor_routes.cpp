/*
 * Registers a GET answer for the sponsor baseline path, either built from two optional timestamps
 * or given whole by the test.
 */
#include "support/fake_sponsor_routes.h"

namespace moravine::test {

namespace {
const QString kPath = QStringLiteral("/api/v1/sponsor/baseline");
}

void installSponsorBaseline(FakeMoravineServer &server, std::optional<QString> instanceFirstSeenAt,
                            std::optional<QString> userCreatedAt) {
    // With both values absent the body is an empty JSON object.
    QJsonObject body;
    if (instanceFirstSeenAt) body.insert(QStringLiteral("instance_first_seen_at"), *instanceFirstSeenAt);
    if (userCreatedAt) body.insert(QStringLiteral("user_created_at"), *userCreatedAt);
    server.route("GET", kPath, HttpResponse::json(body));
}

void installSponsorBaselineResponse(FakeMoravineServer &server, const HttpResponse &response) {
    server.route("GET", kPath, response);
}

}  // namespace moravine::test
