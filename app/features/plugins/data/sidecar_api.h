#pragma once
// The server's sidecar administration (/api/v1/admin/sidecars) over the
// shared HTTP client: the list, update checks, install / start / stop /
// uninstall, upgrades, package uploads, the fixed port, the logs, and the
// path of a sidecar's web panel.
//
// Every call that names a sidecar refuses an id that is not one of the
// official three before anything is sent (SidecarGuardError, shown as it
// is). Every other failure is thrown as ApiError. Ids and tokens go into
// paths percent-encoded, as one segment each.

#include "core/providers/provider.h"
#include "features/plugins/domain/sidecar_models.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpClient;

class SidecarGuardError : public std::runtime_error {
public:
    explicit SidecarGuardError(const QString &message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const { return _message; }

private:
    QString _message;
};

class SidecarApi {
public:
    explicit SidecarApi(std::shared_ptr<HttpClient> client);
    virtual ~SidecarApi() = default;

    virtual QCoro::Task<SidecarSnapshot> list();
    virtual QCoro::Task<SidecarSnapshot> checkUpdates();
    virtual QCoro::Task<void> download(QString id);
    virtual QCoro::Task<void> start(QString id);
    virtual QCoro::Task<void> stop(QString id);
    virtual QCoro::Task<void> uninstall(QString id);
    virtual QCoro::Task<void> upgrade(QString id);
    // The package file goes out as a stream (it is never held in memory):
    // only the client's connect and silence limits apply, no whole-call
    // deadline, so a large package over a slow link is not cut off.
    virtual QCoro::Task<void> upload(QString id, QString fileName, QString filePath);
    // 0 lets the server choose.
    virtual QCoro::Task<void> setPort(QString id, int port);
    virtual QCoro::Task<QString> fetchLogs(QString id);

    // "/api/v1/admin/sidecars/<id>/panel/t/<token>/" (no request, no guard).
    // The token is a credential: never log this path as it is.
    static QString panelUrl(const QString &id, const QString &token);
    // The panel path with its token replaced, for logs.
    static QString redactedPanelUrl(const QString &url);

private:
    std::shared_ptr<HttpClient> _client;
};

extern const Provider<SidecarApi> sidecarApiProvider;

}  // namespace moravine
