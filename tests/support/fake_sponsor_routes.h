#pragma once
// The usage baseline of the support prompt on the fake music server:
// GET /api/v1/sponsor/baseline answers what the test sets.

#include "support/fake_moravine_server.h"

#include <optional>

namespace moravine::test {

// {"instance_first_seen_at": ..., "user_created_at": ...}; an absent value
// leaves its key out.
void installSponsorBaseline(FakeMoravineServer &server, std::optional<QString> instanceFirstSeenAt,
                            std::optional<QString> userCreatedAt);
// Any other answer (an older server's 404, a failing 500, a broken body).
void installSponsorBaselineResponse(FakeMoravineServer &server, const HttpResponse &response);

}  // namespace moravine::test
