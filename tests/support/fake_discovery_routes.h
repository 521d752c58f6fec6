#pragma once
// The discovery and listening report endpoints of the fake Moravine server:
//
//   GET /api/v1/discovery                   answers `discoveryBody` (with `discoveryStatus`)
//   GET /api/v1/listening/report?year=YYYY  answers `reportBody` (with `reportStatus`)
//
// A status other than 200 answers {"error", "message"} instead of the body.
// Bodies are sent as they are, so tests can send any JSON shape. Each
// route may be held for `delayMs` before it answers.

#include "support/demo_library.h"
#include "support/fake_moravine_server.h"

#include <QJsonValue>

#include <memory>

namespace moravine::test {

struct FakeDiscoveryBackend {
    QJsonValue discoveryBody = QJsonObject{};
    int discoveryStatus = 200;
    QJsonValue reportBody = QJsonObject{};
    int reportStatus = 200;
    int delayMs = 0;
};

std::shared_ptr<FakeDiscoveryBackend> registerDiscoveryRoutes(FakeMoravineServer &server);

// Demo answers drawn from the demo library: a few tracks in each
// recommendation list, and a report of this year with a heatmap and the
// most played tracks.
void registerDiscoveryDemoRoutes(FakeMoravineServer &server, const std::shared_ptr<DemoLibrary> &library);

}  // namespace moravine::test
