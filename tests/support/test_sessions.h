#pragma once
// TestSessions: the signed-in session as the shared HTTP client sees it, held
// in memory. Tests set `session` and read how often the client cleared it.

#include "core/network/http_session_source.h"

#include <optional>

namespace moravine::test {

class TestSessions : public HttpSessionSource {
public:
    QCoro::Task<std::optional<HttpSessionCredentials>> readActiveSession() override {
        std::optional<HttpSessionCredentials> copy = session;  // co_return moves from members
        co_return copy;
    }
    QCoro::Task<void> clearActiveSession() override {
        ++clears;
        session.reset();
        co_return;
    }

    std::optional<HttpSessionCredentials> session;
    int clears = 0;
};

}  // namespace moravine::test
