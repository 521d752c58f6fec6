#pragma once
// The server's official sidecars as its administration endpoints report
// them: the XiaoAi speaker bridge, the AirPlay bridge and the sound-card
// output, each with its install and run state.
//
// Readers are strict: a key that is present with a value of another type
// than its own fails the whole reply (SidecarFormatError); a missing key or
// null takes its default.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace moravine {

enum class SidecarStatus { uninstalled, downloading, installed, starting, running, failed };
enum class SidecarAction { download, start, stop, uninstall };

// "xiaoai_bridge", "airplay_bridge" and "local_output" (exact).
bool isOfficialSidecar(const QString &id);

class SidecarFormatError : public std::runtime_error {
public:
    explicit SidecarFormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// "downloading", "installed", "starting", "running", "failed"; anything
// else (or nothing) is uninstalled.
SidecarStatus sidecarStatusFromText(const QJsonValue &value);

struct SidecarState {
    QString id;
    QString displayName;
    QString summary;
    SidecarStatus status = SidecarStatus::uninstalled;
    std::optional<QString> version;
    qint64 downloadedBytes = 0;
    qint64 totalBytes = 0;
    int percent = -1;  // -1: unknown
    std::optional<int> port;
    std::optional<QString> baseUrl;
    std::optional<QString> error;
    QStringList logTail;
    bool hasPanel = false;
    std::optional<QString> installedBy;  // "upload": an administrator's own package
    std::optional<QString> latestVersion;
    bool updateAvailable = false;
    int preferredPort = 0;  // 0: the server chooses

    // The status pill's text ("Downloading 42%", "Running (port 8090)", ...).
    QString statusLabel() const;
    static SidecarState fromJson(const QJsonObject &json);
};

struct SidecarSnapshot {
    QList<SidecarState> sidecars;  // in the server's order

    // Some sidecar is downloading or starting.
    bool hasActiveWork() const;
    // {"official": [...], "platform": "..."}; entries that are not objects
    // are skipped; no list gives an empty snapshot.
    static SidecarSnapshot fromJson(const QJsonValue &json);
};

}  // namespace moravine
