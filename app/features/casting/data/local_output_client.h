#pragma once
// LocalOutputClient: the program's side of the server's local output proxy
// (/api/v1/local-output/...), through which the server plays audio on a sound
// card of its own machine. Every request goes through the shared server
// client, so it carries the session and the endpoint failover of that client.
//
//   auto client = ProviderContainer::instance().read(localOutputClientProvider);
//   LocalOutputStatus status = co_await client->getStatus();   // never fails
//   co_await client->playTrack(track, status.volume);          // HttpFailure on failure

#include "core/providers/provider.h"
#include "library/domain/track.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpClient;

struct LocalOutputStatus {
    bool online = false;
    std::optional<QString> card;
    int volume = 60;
    bool muted = false;
    std::optional<QString> state;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<QString> error;

    bool isPlaying() const { return state == QLatin1String("playing"); }
    LocalOutputStatus copyWith(int newVolume) const {
        LocalOutputStatus copy = *this;
        copy.volume = newVolume;
        return copy;
    }

    static LocalOutputStatus fromJson(const QJsonObject &json);
    static LocalOutputStatus offline(std::optional<QString> error = std::nullopt);
    friend bool operator==(const LocalOutputStatus &, const LocalOutputStatus &) = default;
};

class LocalOutputClient {
public:
    explicit LocalOutputClient(std::shared_ptr<HttpClient> http);

    // The offline status (with the failure's words) when the server cannot
    // be asked or answers something that is not an object.
    QCoro::Task<LocalOutputStatus> getStatus() const;
    // The others pass the shared client's HttpFailure on.
    QCoro::Task<void> playTrack(Track track, int volume) const;
    // `action` is sent as it stands; the position in seconds only when given.
    QCoro::Task<void> control(QString action, std::optional<double> positionSeconds = std::nullopt) const;
    QCoro::Task<void> seek(double seconds) const { return control(QStringLiteral("seek"), seconds); }
    QCoro::Task<void> setVolume(int volume) const;
    QCoro::Task<void> testPlay() const;

private:
    std::shared_ptr<HttpClient> _http;
};

// Built on the shared server client; rebuilt when that provider is.
extern const Provider<LocalOutputClient> localOutputClientProvider;

}  // namespace moravine
