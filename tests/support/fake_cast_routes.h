#pragma once
// The server's AirPlay proxy on the fake music server. The proxy lists the
// receivers its bridge found and carries playback commands to them; here a
// receiver is a record in memory that plays what it is told:
//
//   GET  /api/v1/airplay/devices[?refresh=1]   {"devices": [...]} (refreshes are counted)
//   GET  /api/v1/airplay/status[?device_id=]   the receiver's status object
//   POST /api/v1/airplay/play                  starts the track: state "playing"
//   POST /api/v1/airplay/control               "pause", "resume", "stop", "seek"
//   POST /api/v1/airplay/volume                sets the volume
//
// A command for an unknown receiver answers 404 {"error": "未知设备"}. Tests
// replace any answer with one of their own (a 401, a 503, a body of another
// shape) through the `...Response` fields, and make a command fail by its
// word ("play", "pause", ..., "volume").

#include "support/fake_moravine_server.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace moravine::test {

struct FakeAirPlayReceiver {
    QString state = QStringLiteral("stopped");
    QJsonObject track;  // track_id, title, artist, album, duration_ms as last played
    qint64 positionMs = 0;
    int volume = 0;
};

struct FakeAirPlayState {
    QJsonArray devices;  // the records listed, as sent
    QHash<QString, FakeAirPlayReceiver> receivers;  // by id; made on the first play
    std::optional<HttpResponse> devicesResponse;
    std::optional<HttpResponse> statusResponse;
    QHash<QString, HttpResponse> commandFailures;  // by command word
    int refreshes = 0;
};

class FakeAirPlayProxy {
public:
    // Installs the routes on `server`; they live as long as the server.
    explicit FakeAirPlayProxy(FakeMoravineServer &server);

    FakeAirPlayState &state() { return *_state; }
    // Adds a receiver record {"id", "name", "model", "address", "port", "protocol"}.
    void addReceiver(const QString &id, const QString &name, const QString &protocol = QStringLiteral("airplay2"));
    FakeAirPlayReceiver &receiver(const QString &id) { return _state->receivers[id]; }
    // The receiver's status object as the proxy answers it.
    QJsonObject statusOf(const QString &id) const;

private:
    std::shared_ptr<FakeAirPlayState> _state;
};

}  // namespace moravine::test

namespace moravine::test {

// HEAD and GET /api/v1/tracks/:id/cast.mp4: 200 video/mp4 for the ids in
// `withVideo`, 404 for every other track.
void installCastVideos(FakeMoravineServer &server, const QStringList &withVideo);

}  // namespace moravine::test
