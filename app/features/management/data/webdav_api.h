#pragma once
// The server's WebDAV sources: shares on a NAS or a cloud drive that the
// server indexes. An administrator lists, creates, updates and deletes
// them, and asks the server to test a share's connection before or after
// saving it. The server never returns a stored password, only whether one
// is set; the app keeps nothing.
//
// Every call goes through the shared HTTP client and throws ApiError for
// every failure (a record that cannot be read included, without status).
// A connection test the server could run but that failed is not a failure:
// it is a result with ok false and the server's reason.

#include "core/providers/provider.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpClient;

// A WebDAV record could not be read.
class WebDavFormatError : public std::runtime_error {
public:
    explicit WebDavFormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

struct WebDavSource {
    QString id;
    QString name;
    QString baseUrl;
    QString rootPath;
    QString username;
    bool hasPassword = false;
    bool insecureSkipVerify = false;
    bool enabled = false;

    // Texts in their text form (missing or null: empty); flags only for the
    // JSON literal true. A body that is not a map reads as defaults.
    static WebDavSource fromJson(const QJsonValue &body);
};

struct WebDavTestResult {
    bool ok = false;
    int latencyMs = 0;
    QString error;

    // "latency" must be a number when present (truncated); otherwise the
    // read fails with WebDavFormatError.
    static WebDavTestResult fromJson(const QJsonValue &body);
};

// The fields of an update; only those given are sent.
struct WebDavSourceChanges {
    std::optional<QString> name;
    std::optional<QString> baseUrl;
    std::optional<QString> rootPath;
    std::optional<QString> username;
    // Sent only when given and not empty: an empty password field keeps the
    // stored password.
    std::optional<QString> password;
    std::optional<bool> insecureSkipVerify;
    std::optional<bool> enabled;
};

struct WebDavConnection {
    QString baseUrl;
    QString rootPath;
    QString username;
    QString password;
    bool insecureSkipVerify = false;
};

inline constexpr std::chrono::milliseconds kWebDavTestReceiveTimeout{20'000};

class WebDavApi {
public:
    explicit WebDavApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

    // GET /api/v1/admin/webdav/sources
    QCoro::Task<QList<WebDavSource>> list();
    // POST /api/v1/admin/webdav/sources (always enabled; the password is
    // always sent, also when empty)
    QCoro::Task<WebDavSource> create(QString name, WebDavConnection connection);
    // PATCH /api/v1/admin/webdav/sources/<id>
    QCoro::Task<WebDavSource> update(QString id, WebDavSourceChanges changes);
    // DELETE /api/v1/admin/webdav/sources/<id>
    QCoro::Task<void> remove(QString id);
    // POST /api/v1/admin/webdav/sources/test (20 s); "id" first when given
    // and not empty.
    QCoro::Task<WebDavTestResult> test(WebDavConnection connection, std::optional<QString> sourceId = std::nullopt);

    // "/api/v1/admin/webdav/sources/<id>", the id percent-encoded.
    static QString sourcePath(const QString &id);

private:
    std::shared_ptr<HttpClient> _client;
};

// A WebDavApi on the shared HTTP client; a new one whenever the client is
// replaced.
extern const Provider<WebDavApi> webDavApiProvider;

}  // namespace moravine
