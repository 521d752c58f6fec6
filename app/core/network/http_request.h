#pragma once
// One request to the shared HTTP client (HttpClient): the options that the
// failure type carries (method, base URL, path, headers, per-request markers)
// plus what only the sending needs: the body or multipart fields, per-request
// time limits and status rule, whether to follow redirects, a file to stream
// the reply into, progress callbacks and a cancel token.
//
//   auto request = HttpRequest::get("/api/v1/tracks", {{"limit", "50"}});
//   auto login = HttpRequest::post("/api/v1/auth/login")
//                    .withJson(QJsonObject{{"username", name}})
//                    .withMarker(RequestMarker::skipAuthentication);
//   auto file = HttpRequest::get(streamPath).downloadTo(partPath, /*append=*/true);
//
// Paths are relative to the server's base URL (the client sets it on every
// request) or absolute http(s) URLs that keep their own host.

#include "core/network/http_request_options.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QSharedPointer>
#include <QUrl>
#include <QVariant>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace moravine {

// Query parameters in order; values are sent percent-encoded ("+" too).
using HttpQueryItems = QList<std::pair<QString, QString>>;

// How the reply body is handed back.
enum class HttpResponseType {
    json,   // decoded as JSON when the reply says it is JSON; the bytes are kept too
    bytes,  // raw bytes only
    // JSON the caller reads from the bytes itself; a refused reply is
    // decoded as with `json`, for its message
    rawJson,
};

// One part of a multipart/form-data body. Give `value` or `filePath` (the
// file is streamed from disk, not read into memory).
struct HttpMultipartField {
    QByteArray name;
    QByteArray value;
    QString filePath;
    QString fileName;         // sent as filename= when not empty
    QByteArray contentType;   // sent as Content-Type of the part when not empty

    static HttpMultipartField text(const QByteArray &name, const QString &value);
    static HttpMultipartField file(const QByteArray &name, const QString &filePath, const QString &fileName,
                                   const QByteArray &contentType = "application/octet-stream");
    static HttpMultipartField bytes(const QByteArray &name, const QByteArray &data, const QString &fileName,
                                    const QByteArray &contentType = "application/octet-stream");
};

// Where a streamed reply goes. The file is touched only once the reply's
// status is accepted, so a rejected reply (a 404) leaves it as it was.
// Without `append` the new content replaces the file only when the whole
// reply was written and closed without error; with `append` the file is put
// back to `startOffset` bytes at each accepted attempt, so a retry never
// leaves a broken file behind.
struct HttpDownloadTarget {
    QString path;
    bool append = false;        // keep what the file holds (ranged resume)
    qint64 startOffset = -1;    // set by the client when the call starts

    // Optional, for callers that must see the reply before any byte is
    // written (ranged resumes, size checks): called once the status of an
    // accepted reply and its headers are in, before the file is touched.
    // Answers where writing starts (0 empties an appended file,
    // `startOffset` keeps it), or nothing to refuse the reply: the call then
    // fails as cancelled and the file stays as it was. Must not throw.
    std::function<std::optional<qint64>(int status, const HttpHeaders &headers)> onAccepted;
    // Optional: each piece of the body, once it was written to the file.
    std::function<void(const QByteArray &chunk)> onChunk;
    // A target without a path only: its reply is read on the transport's
    // reading thread, not the caller's, so that the pieces keep coming while
    // the caller's thread is busy (a large body read as it arrives). The
    // callbacks above (and the request's progress callbacks) then run on
    // that thread; the call's rules (time
    // limits, size limit, status rule, redirects, errors) are the same.
    bool readOnOwnThread = false;
    // Optional, with readOnOwnThread: a reply that announces its length
    // (within the size limit) is received into one buffer of that length,
    // and its bytes are handed over where they lie instead of as pieces
    // (onChunk is then not called): the buffer, which the holder keeps
    // alive, and how many of its bytes have arrived (more at each call).
    std::function<void(const QSharedPointer<char> &whole, qint64 arrived)> onArrivedInPlace;
};

// Cancels a call from anywhere: the open request is aborted and the call
// fails with HttpFailureKind::cancel; a call cancelled before it is sent
// fails the same way without sending. Share one token between calls to
// cancel them together.
class HttpCancelToken {
public:
    void cancel();
    bool isCancelled() const { return _cancelled; }

    // For the transport: runs `onCancel` when cancel() is called (at once
    // when already cancelled) until the returned id is removed.
    quint64 subscribe(std::function<void()> onCancel);
    void unsubscribe(quint64 id);

private:
    bool _cancelled = false;
    quint64 _nextId = 1;
    std::map<quint64, std::function<void()>> _listeners;
};

using HttpProgress = std::function<void(qint64 done, qint64 total)>;
using HttpStatusRule = std::function<bool(int status)>;

struct HttpRequest {
    HttpRequestOptions options;

    QByteArray body;
    // When not empty the body is multipart/form-data built from these.
    QList<HttpMultipartField> multipart;
    HttpResponseType responseType = HttpResponseType::json;
    std::optional<HttpDownloadTarget> download;

    // Per-request limits; unset means the client's. A zero limit means none.
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    // The whole call, redirects included; unset means the client's.
    std::optional<std::chrono::milliseconds> deadline;
    // Which statuses count as success; unset means the client's rule.
    HttpStatusRule validateStatus;
    // Unset means the client's setting. Only GET and HEAD follow redirects.
    std::optional<bool> followRedirects;

    HttpProgress onSendProgress;
    HttpProgress onReceiveProgress;
    std::shared_ptr<HttpCancelToken> cancelToken;

    // Builders.
    static HttpRequest make(const QByteArray &method, const QString &path, const HttpQueryItems &query = {});
    static HttpRequest get(const QString &path, const HttpQueryItems &query = {}) { return make("GET", path, query); }
    static HttpRequest post(const QString &path, const HttpQueryItems &query = {}) { return make("POST", path, query); }
    static HttpRequest put(const QString &path, const HttpQueryItems &query = {}) { return make("PUT", path, query); }
    static HttpRequest patch(const QString &path, const HttpQueryItems &query = {}) { return make("PATCH", path, query); }
    static HttpRequest del(const QString &path, const HttpQueryItems &query = {}) { return make("DELETE", path, query); }

    HttpRequest &withJson(const QJsonValue &body);
    HttpRequest &withBody(const QByteArray &body, const QByteArray &contentType);
    HttpRequest &withMultipart(QList<HttpMultipartField> fields);
    HttpRequest &withHeader(const QByteArray &name, const QByteArray &value);
    HttpRequest &withMarker(const char *key, const QVariant &value = true);
    HttpRequest &withTimeouts(std::optional<std::chrono::milliseconds> connect,
                              std::optional<std::chrono::milliseconds> receive,
                              std::optional<std::chrono::milliseconds> send = std::nullopt);
    HttpRequest &withDeadline(std::chrono::milliseconds limit);
    HttpRequest &withStatusRule(HttpStatusRule rule);
    HttpRequest &withRedirects(bool follow);
    HttpRequest &withResponseType(HttpResponseType type);
    HttpRequest &downloadTo(const QString &path, bool append = false);
    HttpRequest &withProgress(HttpProgress onReceive, HttpProgress onSend = {});
    HttpRequest &withCancelToken(std::shared_ptr<HttpCancelToken> token);
};

// "a=1&b=x%2By": keys and values percent-encoded (only unreserved characters
// stay as they are).
QString encodeHttpQuery(const HttpQueryItems &query);

}  // namespace moravine
