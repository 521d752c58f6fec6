#pragma once
// XiaoAiBridgeApi: the requests to the XiaoAi bridge, the sidecar that plays
// the server's tracks on XiaoAi speakers. Two ways to reach it:
// - through the server (the default): the shared server client, paths under
//   /api/v1/xiaoai/, with the signed-in user's own authorisation;
// - directly: a client of its own (4 s to connect, 6 s to answer, no
//   session, no server headers) on the bridge's own paths under the
//   configured address.
// Over plain http (to the bridge, or to the server in proxy mode) its token
// travels unencrypted; the settings say so (XiaoAiConfig::sendsTokenUnencrypted).
// No stream URL or media token is ever sent: tracks are named by their
// server id with their display facts.
//
//   auto api = ProviderContainer::instance().read(xiaoAiBridgeApiProvider)->forConfig(config);
//   co_await api->playTrack(config.selectedDeviceId, track);

#include "core/providers/provider.h"
#include "features/player/application/remote_outputs.h"
#include "features/casting/domain/xiaoai_models.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpClient;

// The text form is "XiaoAiBridgeException: <message> (status: <status or null>)".
class XiaoAiBridgeException : public std::runtime_error {
public:
    XiaoAiBridgeException(QString message, std::optional<int> status = std::nullopt);
    const QString &message() const { return _message; }
    std::optional<int> status() const { return _status; }
    QString toString() const { return QString::fromUtf8(what()); }

private:
    QString _message;
    std::optional<int> _status;
};

class XiaoAiBridgeApi {
public:
    // `shared` is the server client; `direct` the bridge's own (made when null).
    XiaoAiBridgeApi(XiaoAiConfig config, std::shared_ptr<HttpClient> shared, std::shared_ptr<HttpClient> direct = {});
    ~XiaoAiBridgeApi();

    const XiaoAiConfig &config() const;

    // Fail with XiaoAiBridgeException (XiaoAiFormatError for a status of the
    // wrong shape).
    QCoro::Task<XiaoAiPlaybackStatus> getStatus() const;
    QCoro::Task<void> control(XiaoAiControlAction action, std::optional<QString> deviceId = std::nullopt) const;
    QCoro::Task<void> setVolume(std::optional<QString> deviceId, int volume) const;
    // A track, or else a keyword that is not empty.
    QCoro::Task<void> playTrack(std::optional<QString> deviceId, std::optional<Track> track,
                                std::optional<QString> keyword = std::nullopt) const;
    // Track ids when there are any, else the tracks.
    QCoro::Task<void> playQueue(std::optional<QString> deviceId, std::optional<QString> queueName, int startIndex,
                                QStringList trackIds, QList<Track> tracks) const;
    // Never fail: an empty list, none or false.
    QCoro::Task<QList<XiaoAiDevice>> getDevices() const;
    QCoro::Task<std::optional<int>> getVolume(std::optional<QString> deviceId = std::nullopt) const;
    QCoro::Task<bool> checkHealth() const;

    struct Transport;

private:
    std::shared_ptr<Transport> _transport;
};

// Bridge clients for settings: the same client for equal settings; a new
// one (and a closed direct client for the old) when the settings or the
// shared server client change. A running request keeps its client.
class XiaoAiBridgeApiCache {
public:
    explicit XiaoAiBridgeApiCache(std::shared_ptr<HttpClient> shared) : _shared(std::move(shared)) {}
    std::shared_ptr<XiaoAiBridgeApi> forConfig(const XiaoAiConfig &config);

private:
    std::shared_ptr<HttpClient> _shared;
    std::shared_ptr<XiaoAiBridgeApi> _last;
};

// Watches the shared server client.
extern const Provider<XiaoAiBridgeApiCache> xiaoAiBridgeApiProvider;

}  // namespace moravine
