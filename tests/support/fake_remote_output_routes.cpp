/*
 * Registers canned sidecar endpoints on a fake server, driven by a state object that tests edit
 * through state(). GET routes send a field of that state as it is at request time, while POST
 * routes send a fixed success body. An entry in failures overrides either kind for its path.
 */
#include "support/fake_remote_output_routes.h"

#include <QJsonArray>
#include <QJsonObject>

namespace moravine::test {

namespace {

// The pointer to member picks which state field to send, and it is read per request, so later
// edits show up. The handler shares ownership of the state, which therefore stays valid after the
// fake object is destroyed.
void answerFrom(FakeMoravineServer &server, const QByteArray &method, const QString &path,
                const std::shared_ptr<FakeSidecarState> &state, QJsonValue FakeSidecarState::*body) {
    server.route(method, path, [state, path, body](const RecordedRequest &) {
        // The key is the full registered path, such as "/api/v1/local-output/status".
        if (state->failures.contains(path)) return state->failures.value(path);
        return HttpResponse::json((*state).*body);
    });
}

// The answer is copied at registration; afterwards only a failures entry can change it.
void accept(FakeMoravineServer &server, const QString &path, const std::shared_ptr<FakeSidecarState> &state,
            const QJsonObject &answer) {
    server.route("POST", path, [state, path, answer](const RecordedRequest &) {
        if (state->failures.contains(path)) return state->failures.value(path);
        return HttpResponse::json(answer);
    });
}

}  // namespace

FakeLocalOutput::FakeLocalOutput(FakeMoravineServer &server) : _state(std::make_shared<FakeSidecarState>()) {
    _state->status = QJsonObject{{QStringLiteral("service_online"), true},
                                 {QStringLiteral("playback"), QJsonObject{{QStringLiteral("state"), QStringLiteral("idle")},
                                                                          {QStringLiteral("volume"), 35}}}};
    answerFrom(server, "GET", QStringLiteral("/api/v1/local-output/status"), _state, &FakeSidecarState::status);
    for (const char *name : {"play", "control", "volume", "test-play"})
        accept(server, QStringLiteral("/api/v1/local-output/") + QLatin1String(name), _state,
               {{QStringLiteral("success"), true}});
}

FakeXiaoAiBridge::FakeXiaoAiBridge(FakeMoravineServer &server, Mode mode)
    : _mode(mode), _state(std::make_shared<FakeSidecarState>()) {
    _state->status = QJsonObject{{QStringLiteral("is_active"), false}};
    _state->devices = QJsonObject{{QStringLiteral("devices"), QJsonArray{}}};
    _state->volume = QJsonObject{{QStringLiteral("volume"), 40}};
    answerFrom(server, "GET", path(QStringLiteral("status")), _state, &FakeSidecarState::status);
    answerFrom(server, "GET", path(QStringLiteral("devices")), _state, &FakeSidecarState::devices);
    answerFrom(server, "GET", path(QStringLiteral("volume")), _state, &FakeSidecarState::volume);
    // Health sends the status body too, so editing status changes both answers.
    answerFrom(server, "GET", path(QStringLiteral("health")), _state, &FakeSidecarState::status);
    for (const char *name : {"control", "play", "queue"})
        accept(server, path(QLatin1String(name)), _state, {{QStringLiteral("ok"), true}});
}

// The constructor registers its routes through this, so tests can use the result as a failures
// key. For example, "volume" gives "/api/v1/xiaoai/volume" through the proxy and
// "/api/player/volume" directly, while devices and health have direct paths outside
// "/api/player/".
QString FakeXiaoAiBridge::path(const QString &name) const {
    if (_mode == Mode::proxy) return QStringLiteral("/api/v1/xiaoai/") + name;
    if (name == QLatin1String("devices")) return QStringLiteral("/api/devices");
    if (name == QLatin1String("health")) return QStringLiteral("/healthz");
    return QStringLiteral("/api/player/") + name;
}

}  // namespace moravine::test
