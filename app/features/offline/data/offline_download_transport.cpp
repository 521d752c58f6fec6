/*
 * Carries offline media and its sidecars over the shared HTTP client. A media fetch first settles
 * whether the address may carry the session token, then lets the client write the body into the
 * staged file while the caller's callbacks decide on the reply and see the chunks. The sidecar
 * fetches instead return small in-memory results. Each coroutine keeps its own reference to the
 * client across its suspension, and failures the caller can act on become values while the rest
 * are rethrown.
 */
#include "features/offline/data/offline_download_transport.h"

#include "core/network/http_client.h"
#include "core/network/http_origin.h"
#include "core/network/media_access_token.h"

#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace moravine {

namespace {

// Repeated headers are folded into one entry at the place of the first: `Vary: a` followed by
// `vary: b` becomes `vary` with `a,b`. OfflineHttpResponseHead::header relies on the lower-cased
// names stored here.
OfflineHttpResponseHead headOf(int status, const HttpHeaders &headers) {
    OfflineHttpResponseHead head;
    head.statusCode = status;
    for (const auto &[name, value] : headers.entries()) {
        const QByteArray lower = name.toLower();
        auto it = std::find_if(head.headers.begin(), head.headers.end(), [&](const auto &h) { return h.first == lower; });
        if (it == head.headers.end())
            head.headers.append({lower, value});
        else
            it->second += ',' + value;
    }
    return head;
}

}  // namespace

std::optional<QByteArray> OfflineHttpResponseHead::header(QByteArrayView name) const {
    const QByteArray lower = name.toByteArray().toLower();
    for (const auto &[key, value] : headers)
        if (key == lower) return value;
    return std::nullopt;
}

HttpOfflineDownloadTransport::HttpOfflineDownloadTransport(std::shared_ptr<HttpClient> client, TokenSource token,
                                                           ServerCheck isActiveServer)
    : _client(std::move(client)), _token(std::move(token)), _isActiveServerCheck(std::move(isActiveServer)) {}

// A supplied check decides alone. Otherwise the client's base URL is used, and the session's only
// when that is blank. With neither, no address counts as the active server, so no token is added.
bool HttpOfflineDownloadTransport::_isActiveServer(const QUrl &uri) const {
    if (_isActiveServerCheck) return _isActiveServerCheck(uri);
    QString base = _client ? _client->options().baseUrl.trimmed() : QString();
    if (base.isEmpty()) base = MediaAccessToken::sessionBaseUrl().value_or(QString());
    return !base.isEmpty() && isSameHttpOrigin(uri, QUrl(base));
}

QCoro::Task<OfflineMediaResult> HttpOfflineDownloadTransport::fetch(OfflineMediaRequest request) {
    const auto client = _client;  // the transport may go while the request runs
    QUrl uri = request.uri;
    if (_isActiveServer(uri)) {
        const std::optional<QString> token = _token ? _token() : MediaAccessToken::effectiveToken();
        if (token) uri = appendMediaAccessToken(uri, token);
    } else {
        // The session's credential belongs to the server that issued it.
        QUrlQuery query(uri);
        // The query is rebuilt only when the parameter is present, so other addresses pass through
        // untouched. Setting a null string also drops the question mark: `?access_token=x` leaves
        // the bare path, while `?a=1&access_token=x` leaves `?a=1`.
        if (query.hasQueryItem(QStringLiteral("access_token"))) {
            query.removeAllQueryItems(QStringLiteral("access_token"));
            uri.setQuery(query.isEmpty() ? QString() : query.query(QUrl::FullyEncoded));
        }
    }

    HttpRequest http = HttpRequest::get(uri.toString(QUrl::FullyEncoded));
    for (const auto &[name, value] : request.headers) http.withHeader(name, value);
    // The status rule turns replies other than 200 and 206 into a badResponse failure, which the
    // catch block below sorts out.
    http.downloadTo(request.filePath, /*append=*/true)
        .withResponseType(HttpResponseType::bytes)
        .withTimeouts(std::chrono::seconds(30), std::chrono::seconds(600))
        .withStatusRule([](int status) { return status == 200 || status == 206; });
    // This is the starting position in the file; no Range header is added here. onAccepted can
    // still choose another position, which matters when a 200 brings the whole body although a
    // later part was asked for.
    http.download->startOffset = request.startOffset;
    if (request.onAccepted) {
        // The lambda owns a copy of the callback, so it does not depend on the lifetime of
        // `request`.
        auto onAccepted = request.onAccepted;
        http.download->onAccepted = [onAccepted](int status, const HttpHeaders &headers) {
            return onAccepted(headOf(status, headers));
        };
    }
    http.download->onChunk = request.onChunk;
    if (request.cancelToken) http.withCancelToken(request.cancelToken);

    try {
        auto call = client->send(std::move(http));
        HttpResponseData response = co_await std::move(call);
        co_return OfflineMediaResult{headOf(response.statusCode, response.headers), true};
    } catch (const HttpFailure &failure) {
        const auto &response = failure.response();
        // Only a real reply with a status from 1 to 499 becomes a result: a 404 or 416 returns its
        // head with `written` false. A 503, a network failure or a cancellation is rethrown
        // unchanged, so the caller can still read its kind.
        if (failure.kind() != HttpFailureKind::badResponse || !response || response->statusCode <= 0 ||
            response->statusCode >= 500)
            throw;
        co_return OfflineMediaResult{headOf(response->statusCode, response->headers), false};
    }
}

HttpOfflineSupplementalResourceFetcher::HttpOfflineSupplementalResourceFetcher(std::shared_ptr<HttpClient> client)
    : _client(std::move(client)) {}

namespace {

// Encoding keeps an id inside one path segment: `a/b` becomes `a%2Fb`. Both values must go through
// a single arg call, which substitutes them in one pass; with chained calls the `%2` of that
// encoded slash would be taken for the second placeholder.
QString resourcePath(const QString &trackId, const char *name) {
    return QStringLiteral("/api/v1/tracks/%1/%2")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(trackId)), QLatin1String(name));
}

// A failure that carries no response, such as a lost connection, is not a missing resource and
// must reach the caller.
bool isNotFound(const HttpFailure &failure) { return failure.response() && failure.response()->statusCode == 404; }

}  // namespace

QCoro::Task<std::optional<OfflineCachedLyrics>> HttpOfflineSupplementalResourceFetcher::fetchLyrics(QString trackId) {
    const auto client = _client;
    try {
        auto call = client->send(HttpRequest::get(resourcePath(trackId, "lyrics")));
        const HttpResponseData response = co_await std::move(call);
        if (!response.json.isObject()) co_return std::nullopt;
        const QJsonObject body = response.json.toObject();
        const QJsonValue content = body.value(QLatin1String("content"));
        // Blank content counts as no lyrics, but accepted text is kept untrimmed.
        if (!content.isString() || content.toString().trimmed().isEmpty()) co_return std::nullopt;
        OfflineCachedLyrics lyrics;
        lyrics.content = content.toString();
        if (body.value(QLatin1String("path")).isString()) lyrics.path = body.value(QLatin1String("path")).toString();
        if (body.value(QLatin1String("encoding")).isString())
            lyrics.encoding = body.value(QLatin1String("encoding")).toString();
        co_return lyrics;
    } catch (const HttpFailure &failure) {
        if (isNotFound(failure)) co_return std::nullopt;
        throw;
    }
}

QCoro::Task<std::optional<OfflineArtwork>> HttpOfflineSupplementalResourceFetcher::fetchArtwork(QString trackId) {
    const auto client = _client;
    try {
        // The bytes response type is needed because the result is taken from the raw body, not
        // from parsed JSON as for lyrics.
        auto call = client->send(HttpRequest::get(resourcePath(trackId, "artwork")).withResponseType(HttpResponseType::bytes));
        const HttpResponseData response = co_await std::move(call);
        // An empty body gives nothing, the same answer as a 404, so a returned artwork has at
        // least one byte.
        if (response.body.isEmpty()) co_return std::nullopt;
        OfflineArtwork artwork{response.body, std::nullopt};
        const QByteArray type = response.headers.value("content-type");
        if (!type.isEmpty()) artwork.contentType = QString::fromUtf8(type);
        co_return artwork;
    } catch (const HttpFailure &failure) {
        if (isNotFound(failure)) co_return std::nullopt;
        throw;
    }
}

}  // namespace moravine
