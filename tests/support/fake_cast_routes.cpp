/*
 * Answers the AirPlay proxy and cast video endpoints from records in memory. The AirPlay handlers
 * and the accessors of FakeAirPlayProxy share one FakeAirPlayState, so a value a test changes
 * between two requests shows in the next answer. A command looks first for a scripted failure,
 * then for the device among the listed records, and touches the receiver after both checks. The
 * status route and statusOf build their object with the same helper, so a test can compare them
 * directly.
 */
#include "support/fake_cast_routes.h"

namespace moravine::test {

namespace {

// The device list decides what is known, not the receivers hash: an entry made through
// receiver(id) still gets 404 on commands until a record with that id is listed.
bool knows(const FakeAirPlayState &state, const QString &id) {
    for (const QJsonValue &device : state.devices)
        if (device.toObject().value(QStringLiteral("id")).toString() == id) return true;
    return false;
}

// Starts from the last played track and lays the live fields over it. An id without a receiver
// entry is no error; it reads as stopped at position 0 with volume 0.
QJsonObject statusObject(const FakeAirPlayState &state, const QString &id) {
    // value() returns a default receiver for an unknown id without inserting it, which the const
    // state requires.
    const FakeAirPlayReceiver receiver = state.receivers.value(id);
    QJsonObject status = receiver.track;
    status.insert(QStringLiteral("state"), receiver.state);
    status.insert(QStringLiteral("active"), receiver.state == QLatin1String("playing"));
    status.insert(QStringLiteral("device_id"), id);
    // device_name stays absent when no record matches; with duplicate ids the later record's name
    // wins.
    for (const QJsonValue &device : state.devices)
        if (device.toObject().value(QStringLiteral("id")).toString() == id)
            status.insert(QStringLiteral("device_name"), device.toObject().value(QStringLiteral("name")));
    status.insert(QStringLiteral("position_ms"), receiver.positionMs);
    status.insert(QStringLiteral("volume"), receiver.volume);
    return status;
}

}  // namespace

FakeAirPlayProxy::FakeAirPlayProxy(FakeMoravineServer &server) : _state(std::make_shared<FakeAirPlayState>()) {
    // The handlers capture the shared state rather than this, so they keep working after the proxy
    // object is gone.
    const auto state = _state;
    server.route("GET", QStringLiteral("/api/v1/airplay/devices"), [state](const RecordedRequest &request) {
        // Counted before the scripted answer is considered, so a refresh that a test makes fail
        // still counts.
        if (request.queryValue(QStringLiteral("refresh")) == QLatin1String("1")) ++state->refreshes;
        if (state->devicesResponse) return *state->devicesResponse;
        return HttpResponse::json(QJsonObject{{QStringLiteral("devices"), state->devices}});
    });
    server.route("GET", QStringLiteral("/api/v1/airplay/status"), [state](const RecordedRequest &request) {
        if (state->statusResponse) return *state->statusResponse;
        return HttpResponse::json(statusObject(*state, request.queryValue(QStringLiteral("device_id"))));
    });
    server.route("POST", QStringLiteral("/api/v1/airplay/play"), [state](const RecordedRequest &request) {
        // A scripted failure wins even over an unknown device and leaves the receiver as it was.
        if (state->commandFailures.contains(QStringLiteral("play")))
            return state->commandFailures.value(QStringLiteral("play"));
        const QJsonObject body = request.jsonObject();
        const QString id = body.value(QStringLiteral("device_id")).toString();
        if (!knows(*state, id)) return HttpResponse::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("未知设备")}}, 404);
        // The first play creates the entry. The reference holds because nothing else is inserted
        // into the hash during the handler.
        FakeAirPlayReceiver &receiver = state->receivers[id];
        // Emptied first, so a key missing from this request does not survive from the previous
        // track.
        receiver.track = QJsonObject();
        for (const char *key : {"track_id", "title", "artist", "album", "duration_ms"})
            if (body.contains(QLatin1String(key))) receiver.track.insert(QLatin1String(key), body.value(QLatin1String(key)));
        receiver.state = QStringLiteral("playing");
        // A missing start_position_ms or volume reads as 0, so each play resets both.
        receiver.positionMs = body.value(QStringLiteral("start_position_ms")).toInteger();
        receiver.volume = body.value(QStringLiteral("volume")).toInt();
        return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
    server.route("POST", QStringLiteral("/api/v1/airplay/control"), [state](const RecordedRequest &request) {
        const QJsonObject body = request.jsonObject();
        const QString action = body.value(QStringLiteral("action")).toString();
        // The action word itself is the key: a scripted "pause" failure leaves "resume" working.
        if (state->commandFailures.contains(action)) return state->commandFailures.value(action);
        const QString id = body.value(QStringLiteral("device_id")).toString();
        if (!knows(*state, id)) return HttpResponse::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("未知设备")}}, 404);
        FakeAirPlayReceiver &receiver = state->receivers[id];
        // The first three words change the state and keep track and position; "seek" moves the
        // position and leaves the state alone, even when stopped.
        if (action == QLatin1String("pause")) receiver.state = QStringLiteral("paused");
        else if (action == QLatin1String("resume")) receiver.state = QStringLiteral("playing");
        else if (action == QLatin1String("stop")) receiver.state = QStringLiteral("stopped");
        else if (action == QLatin1String("seek")) receiver.positionMs = body.value(QStringLiteral("position_ms")).toInteger();
        else return HttpResponse::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("未知指令")}}, 400);
        return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
    server.route("POST", QStringLiteral("/api/v1/airplay/volume"), [state](const RecordedRequest &request) {
        if (state->commandFailures.contains(QStringLiteral("volume")))
            return state->commandFailures.value(QStringLiteral("volume"));
        const QJsonObject body = request.jsonObject();
        const QString id = body.value(QStringLiteral("device_id")).toString();
        if (!knows(*state, id)) return HttpResponse::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("未知设备")}}, 404);
        // Works before the first play by creating the entry, but a later play overwrites the
        // volume with its own.
        state->receivers[id].volume = body.value(QStringLiteral("volume")).toInt();
        return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
}

// Lists the device without creating a receiver entry; call it before sending commands for the id.
void FakeAirPlayProxy::addReceiver(const QString &id, const QString &name, const QString &protocol) {
    _state->devices.append(QJsonObject{{QStringLiteral("id"), id},
                                       {QStringLiteral("name"), name},
                                       {QStringLiteral("model"), QStringLiteral("AudioAccessory5,1")},
                                       {QStringLiteral("address"), QStringLiteral("127.0.0.1")},
                                       {QStringLiteral("port"), 7000},
                                       {QStringLiteral("protocol"), protocol}});
}

QJsonObject FakeAirPlayProxy::statusOf(const QString &id) const { return statusObject(*_state, id); }

}  // namespace moravine::test

namespace moravine::test {

void installCastVideos(FakeMoravineServer &server, const QStringList &withVideo) {
    // The id list is copied into the handler, so later changes to the caller's list have no
    // effect.
    const auto handler = [withVideo](const RecordedRequest &request) {
        if (!withVideo.contains(request.param(QStringLiteral("id"))))
            return HttpResponse::error(404, QStringLiteral("no video for this track"));
        return HttpResponse::bytes(QByteArray(64, '\0'), "video/mp4");
    };
    // One handler serves both methods, so a HEAD probe and the GET after it decide alike for the
    // same track.
    server.route("HEAD", QStringLiteral("/api/v1/tracks/:id/cast.mp4"), handler);
    server.route("GET", QStringLiteral("/api/v1/tracks/:id/cast.mp4"), handler);
}

}  // namespace moravine::test
