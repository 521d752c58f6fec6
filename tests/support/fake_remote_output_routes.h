#pragma once
// Two of the server's sidecars on the fake music server, and the XiaoAi
// bridge on a port of its own:
//
//   FakeLocalOutput (the server's sound output proxy):
//     GET  /api/v1/local-output/status      `status` as it stands
//     POST /api/v1/local-output/play        {"success": true}
//     POST /api/v1/local-output/control     {"success": true}
//     POST /api/v1/local-output/volume      {"success": true}
//     POST /api/v1/local-output/test-play   {"success": true}
//
//   FakeXiaoAiBridge, through the server (/api/v1/xiaoai/status, devices,
//   volume, control, play, queue, health) or direct (the bridge's own
//   /api/player/status, /api/devices, /api/player/volume, /api/player/control,
//   /api/player/play, /api/player/queue, /healthz):
//     the GETs answer `status`, `devices` and `volume` as they stand; the
//     POSTs {"ok": true}.
//
// `failures` replaces the answer of one path (e.g. a 500 with an "error").
// Requests are read back through the server's requestsTo().

#include "support/fake_moravine_server.h"

#include <QHash>
#include <QJsonValue>
#include <QString>

#include <memory>

namespace moravine::test {

struct FakeSidecarState {
    QJsonValue status;
    QJsonValue devices;
    QJsonValue volume;
    QHash<QString, HttpResponse> failures;  // by path
};

class FakeLocalOutput {
public:
    explicit FakeLocalOutput(FakeMoravineServer &server);
    FakeSidecarState &state() { return *_state; }

private:
    std::shared_ptr<FakeSidecarState> _state;
};

class FakeXiaoAiBridge {
public:
    enum class Mode { proxy, direct };
    FakeXiaoAiBridge(FakeMoravineServer &server, Mode mode);
    FakeSidecarState &state() { return *_state; }
    // The path of one of "status", "devices", "volume", "control", "play",
    // "queue", "health" in this mode.
    QString path(const QString &name) const;

private:
    Mode _mode;
    std::shared_ptr<FakeSidecarState> _state;
};

}  // namespace moravine::test
