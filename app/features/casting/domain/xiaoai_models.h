#pragma once
// The XiaoAi bridge as the program knows it: its settings, the speakers it
// lists and what it plays now.

#include "library/domain/track.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <tuple>

namespace moravine {

struct XiaoAiConfig {
    QString baseUrl;  // the bridge's own address (direct mode); may be empty
    QString token;    // may be empty
    bool enabled = true;
    bool useServerProxy = true;
    bool autoPushEnabled = false;
    std::optional<QString> selectedDeviceId;  // none: the bridge's default speaker
    std::optional<QString> selectedDeviceName;

    bool isConfigured() const { return useServerProxy || !baseUrl.trimmed().isEmpty(); }
    bool isActive() const { return enabled && autoPushEnabled; }
    // Configured and enabled: the holders may talk to the bridge.
    bool isUsable() const { return isConfigured() && enabled; }
    // The direct address, trimmed, without trailing "/".
    QString normalizedBaseUrl() const;
    // Whether the token crosses the network over plain http: in direct mode
    // to the bridge's address, in proxy mode to the server's.
    bool sendsTokenUnencrypted(const std::optional<QString> &serverBaseUrl = std::nullopt) const;
    QString effectiveDisplayUrl(const std::optional<QString> &serverBaseUrl) const;
    // The server host on port 8090 (scheme kept, http when none), else
    // "http://127.0.0.1:8090".
    static QString deriveDefaultBaseUrl(const std::optional<QString> &serverBaseUrl);

    struct Changes {
        std::optional<QString> baseUrl;
        std::optional<QString> token;
        std::optional<bool> useServerProxy;
        std::optional<bool> autoPushEnabled;
        std::optional<QString> selectedDeviceId;
        std::optional<QString> selectedDeviceName;
        bool clearSelectedDevice = false;
    };
    XiaoAiConfig copyWith(const Changes &changes) const;

    auto tie() const {
        return std::tie(baseUrl, token, enabled, useServerProxy, autoPushEnabled, selectedDeviceId, selectedDeviceName);
    }
    friend bool operator==(const XiaoAiConfig &a, const XiaoAiConfig &b) { return a.tie() == b.tie(); }
    friend bool operator<(const XiaoAiConfig &a, const XiaoAiConfig &b) { return a.tie() < b.tie(); }
};

// A value of the wrong JSON type in a bridge reply.
class XiaoAiFormatError : public std::runtime_error {
public:
    explicit XiaoAiFormatError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

struct XiaoAiDevice {
    QString deviceId;
    QString name;  // the bridge's name; the catalogue's word for a speaker when it has none
    std::optional<QString> hardware;
    std::optional<QString> miotDid;
    bool enabled = true;
    bool isSelected = false;
    bool isUserDevice = false;
    std::optional<QString> moravineUsername;
    bool hasCustomAccount = false;
    bool isPlaying = false;
    std::optional<Track> currentTrack;
    std::optional<QString> playMode;

    // Throws XiaoAiFormatError for a flag or duration of another type.
    static XiaoAiDevice fromJson(const QJsonObject &json);
};

struct XiaoAiPlaybackStatus {
    bool isActive = false;
    std::optional<QString> deviceName;
    std::optional<QString> queueName;
    std::optional<Track> currentTrack;
    int currentIndex = 0;
    int queueCount = 0;

    // Throws XiaoAiFormatError for a value of another type.
    static XiaoAiPlaybackStatus fromJson(const QJsonObject &json);
};

// The bridge's current track, from an object whose "id" is not empty.
std::optional<Track> xiaoAiTrackFromJson(const QJsonValue &value);

}  // namespace moravine
