/*
 * Assembles requests for the transport and implements their cancellation; nothing is sent here. A
 * request starts in make(), and the chained calls then change that same object and return it, so a
 * later call overrides an earlier one. Raw body and multipart fields exclude each other, and
 * switching between them also adjusts Content-Type. The transport subscribes an abort to the
 * cancel token for each exchange and unsubscribes it when the exchange ends.
 */
#include "core/network/http_request.h"

#include "core/json/json_text.h"

#include <QJsonObject>

namespace moravine {

HttpMultipartField HttpMultipartField::text(const QByteArray &name, const QString &value) {
    // Values follow the struct's field order: name, value, filePath, fileName, contentType.
    return {name, value.toUtf8(), {}, {}, {}};
}

HttpMultipartField HttpMultipartField::file(const QByteArray &name, const QString &filePath, const QString &fileName,
                                            const QByteArray &contentType) {
    return {name, {}, filePath, fileName, contentType};
}

HttpMultipartField HttpMultipartField::bytes(const QByteArray &name, const QByteArray &data, const QString &fileName,
                                             const QByteArray &contentType) {
    return {name, data, {}, fileName, contentType};
}

void HttpCancelToken::cancel() {
    if (_cancelled) return;
    // Set before the listeners run, so a listener that calls cancel() again returns at once.
    _cancelled = true;
    // The listeners run from a local map, so one that leads to unsubscribe() cannot disturb the
    // loop.
    auto listeners = std::move(_listeners);
    _listeners.clear();
    for (auto &[id, listener] : listeners) listener();
}

quint64 HttpCancelToken::subscribe(std::function<void()> onCancel) {
    if (_cancelled) {
        onCancel();
        // Stored ids start at 1, so unsubscribing 0 removes nothing.
        return 0;
    }
    const quint64 id = _nextId++;
    _listeners.emplace(id, std::move(onCancel));
    return id;
}

void HttpCancelToken::unsubscribe(quint64 id) { _listeners.erase(id); }

HttpRequest HttpRequest::make(const QByteArray &method, const QString &path, const HttpQueryItems &query) {
    HttpRequest request;
    request.options.method = method;
    request.options.path = path;
    // A path with its own query is extended: "/x?a=1" with b=2 becomes "/x?a=1&b=2".
    if (!query.isEmpty())
        request.options.path += (path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
                                encodeHttpQuery(query);
    return request;
}

HttpRequest &HttpRequest::withJson(const QJsonValue &value) {
    return withBody(compactJson(value), "application/json");
}

HttpRequest &HttpRequest::withBody(const QByteArray &data, const QByteArray &contentType) {
    body = data;
    // Leftover fields would win over the new body, since startReply() looks at multipart first.
    multipart.clear();
    // An empty type leaves an earlier Content-Type header in place.
    if (!contentType.isEmpty()) options.headers.set("Content-Type", contentType);
    return *this;
}

HttpRequest &HttpRequest::withMultipart(QList<HttpMultipartField> fields) {
    multipart = std::move(fields);
    body.clear();
    options.headers.remove("Content-Type");  // the multipart boundary sets it
    return *this;
}

HttpRequest &HttpRequest::withHeader(const QByteArray &name, const QByteArray &value) {
    options.headers.set(name, value);
    return *this;
}

HttpRequest &HttpRequest::withMarker(const char *key, const QVariant &value) {
    options.extra.insert(QString::fromLatin1(key), value);
    return *this;
}

HttpRequest &HttpRequest::withTimeouts(std::optional<std::chrono::milliseconds> connect,
                                       std::optional<std::chrono::milliseconds> receive,
                                       std::optional<std::chrono::milliseconds> send) {
    // All three limits are overwritten, so leaving out send puts an earlier send limit back to
    // unset.
    connectTimeout = connect;
    receiveTimeout = receive;
    sendTimeout = send;
    return *this;
}

HttpRequest &HttpRequest::withDeadline(std::chrono::milliseconds limit) {
    deadline = limit;
    return *this;
}

HttpRequest &HttpRequest::withStatusRule(HttpStatusRule rule) {
    validateStatus = std::move(rule);
    return *this;
}

HttpRequest &HttpRequest::withRedirects(bool follow) {
    followRedirects = follow;
    return *this;
}

HttpRequest &HttpRequest::withResponseType(HttpResponseType type) {
    responseType = type;
    return *this;
}

HttpRequest &HttpRequest::downloadTo(const QString &path, bool append) {
    // This replaces the whole target, so callbacks such as onAccepted have to be set on download
    // afterwards.
    download = HttpDownloadTarget{path, append, -1};
    return *this;
}

HttpRequest &HttpRequest::withProgress(HttpProgress onReceive, HttpProgress onSend) {
    onReceiveProgress = std::move(onReceive);
    onSendProgress = std::move(onSend);
    return *this;
}

HttpRequest &HttpRequest::withCancelToken(std::shared_ptr<HttpCancelToken> token) {
    cancelToken = std::move(token);
    return *this;
}

QString encodeHttpQuery(const HttpQueryItems &query) {
    QStringList parts;
    parts.reserve(query.size());
    // Encoding each side keeps separators inside a value apart from real ones: q with a&b gives
    // q=a%26b. The result is plain ASCII, so fromLatin1 loses nothing.
    for (const auto &[key, value] : query)
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value)));
    return parts.join(QLatin1Char('&'));
}

}  // namespace moravine
