#pragma once
// AirPlayClient: the program's side of the server's AirPlay proxy
// (/api/v1/airplay/...). The program never speaks AirPlay itself: the
// server lists the receivers its AirPlay bridge found and forwards playback
// commands to it. Every request goes through the shared server client, so
// it carries the session and the relay handling of that client.
//
//   auto airPlay = ProviderContainer::instance().read(airPlayClientProvider);
//   QList<AirPlayDevice> receivers = co_await airPlay->getDevices();
//   co_await airPlay->playTrack(receivers.first().id, track, 60);

#include "core/providers/provider.h"
#include "features/casting/domain/cast_device.h"
#include "library/domain/track.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpClient;

struct AirPlayPlaybackStatus {
    QString state = QStringLiteral("stopped");
    std::optional<QString> deviceId;
    std::optional<QString> deviceName;
    std::optional<QString> trackId;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
    int durationMs = 0;
    int positionMs = 0;
    int volume = 0;
    std::optional<QString> error;

    // Reads the proxy's status object. Numbers may be numbers (fraction cut
    // off) or decimal text; anything else is 0.
    static AirPlayPlaybackStatus fromJson(const QJsonObject &json);
    // Stand-ins for answers that are not a status object.
    static AirPlayPlaybackStatus stopped();
    static AirPlayPlaybackStatus offline();

    bool isPlaying() const { return state == QLatin1String("playing") || state == QLatin1String("buffering"); }
    bool isPaused() const { return state == QLatin1String("paused"); }
    bool isStopped() const { return state == QLatin1String("stopped") || state == QLatin1String("error"); }

    friend bool operator==(const AirPlayPlaybackStatus &, const AirPlayPlaybackStatus &) = default;
};

// A command the proxy refused or could not carry. The text form is
// "AirPlayException: <message> (status: <status or null>)".
class AirPlayException : public std::runtime_error {
public:
    AirPlayException(QString message, std::optional<int> status);
    const QString &message() const { return _message; }
    std::optional<int> status() const { return _status; }
    QString toString() const;

private:
    QString _message;
    std::optional<int> _status;
};

class AirPlayClient {
public:
    explicit AirPlayClient(std::shared_ptr<HttpClient> http);

    // The receivers the server knows, in its order; `refresh` asks for a
    // rescan. Empty when the server cannot be reached or refuses.
    QCoro::Task<QList<AirPlayDevice>> getDevices(bool refresh = false) const;
    // The playback status of one receiver (the proxy's choice for an empty
    // id). A 401 fails (the shared client has then handled the session);
    // every other failure gives the offline status.
    QCoro::Task<AirPlayPlaybackStatus> getStatus(QString deviceId) const;

    // Commands; each fails with AirPlayException.
    QCoro::Task<void> playTrack(QString deviceId, Track track, int volume) const;
    QCoro::Task<void> stop(QString deviceId) const;
    QCoro::Task<void> pause(QString deviceId) const;
    QCoro::Task<void> resume(QString deviceId) const;
    QCoro::Task<void> seek(QString deviceId, qint64 positionMs) const;
    QCoro::Task<void> setVolume(QString deviceId, int volume) const;

    // A command body: the keys in the order given.
    using Body = QList<std::pair<QString, QJsonValue>>;
    // The JSON text of `body`, keys in order.
    static QByteArray encodeBody(const Body &body);
    // The body's "error" (else "message") when its text is not blank.
    static std::optional<QString> extractError(const QJsonValue &body);

private:
    static QCoro::Task<void> post(std::shared_ptr<HttpClient> http, QString path, QByteArray body,
                                  QString fallbackMessage);
    std::shared_ptr<HttpClient> _http;
};

// Built on the shared server client; rebuilt when that provider is.
extern const Provider<AirPlayClient> airPlayClientProvider;

}  // namespace moravine
