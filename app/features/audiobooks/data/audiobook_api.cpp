/*
 * Sends the audiobook requests to the server and turns the JSON replies into domain records. Each
 * public method of HttpAudiobookApi hands the client and its arguments to a coroutine in the
 * unnamed namespace, which builds the path and body, sends them and reads the reply. Most go
 * through call, or through a wrapper that expects an object, reads a record or accepts certain
 * error statuses; the book list sends by itself because its decoding moves to a worker. Failed
 * requests leave as exceptions, except for the statuses a caller has named as missing.
 */
#include "features/audiobooks/data/audiobook_api.h"

#include "core/async/on_worker.h"
#include "core/json/json_reader.h"
#include "core/network/http_api_provider.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_failure.h"
#include "core/network/http_request.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/domain/audiobook_json.h"

#include <QUrl>

#include <algorithm>

namespace moravine {

namespace aj = audiobook_json;

// Encodes an id so that it stays one path segment: "a/b" becomes "a%2Fb" instead of adding a
// level. The second argument lists characters left as they are, besides the letters, digits and
// "-._~" that Qt leaves anyway. The result is pure ASCII, so fromLatin1 loses nothing.
QString audiobookPathSegment(const QString &id) { return QString::fromLatin1(QUrl::toPercentEncoding(id, "!*'()")); }

namespace {

const QByteArray kAudiobookApiJsonType = QByteArrayLiteral("application/json");

QString bookPath(const QString &bookId) { return QStringLiteral("/api/v1/books/") + audiobookPathSegment(bookId); }
// Only the id is encoded; rest is appended as it stands, so it must be a finished suffix with its
// leading slash, such as "/progress".
QString myBookPath(const QString &bookId, const char *rest) {
    return QStringLiteral("/api/v1/me/books/") + audiobookPathSegment(bookId) + QLatin1String(rest);
}
QString providerPath(const QString &providerId, const char *rest) {
    return QStringLiteral("/api/v1/admin/audiobook/providers/") + audiobookPathSegment(providerId) + QLatin1String(rest);
}

// The reply body as JSON: decoded by the client when the reply said it is
// JSON, else parsed here; undefined when it is none.
QJsonValue bodyJson(const HttpResponseData &response) {
    if (!response.json.isUndefined()) return response.json;
    // A body that is empty or only whitespace counts as a reply without JSON and is not given to
    // the parser.
    if (response.body.trimmed().isEmpty()) return QJsonValue(QJsonValue::Undefined);
    // A body that does not parse ends up undefined too, so callers have a single case for a reply
    // without JSON.
    return json::tryParseBody(response.body).value_or(QJsonValue(QJsonValue::Undefined));
}

// The base of the other requests. A reply without JSON is no error here: it comes out as
// undefined, and the caller decides what that means. The client is taken by value, so the
// coroutine keeps it alive while the request runs.
QCoro::Task<QJsonValue> call(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto send = client->send(std::move(request));
    const HttpResponseData response = co_await std::move(send);
    co_return bodyJson(response);
}

// For endpoints that must answer with an object; what names the reply for replyObject. The pointer
// is used after the wait, so it has to outlive the request, which the string literals passed here
// do.
QCoro::Task<QJsonObject> audiobookApiCallForObject(std::shared_ptr<HttpClient> client, HttpRequest request, const char *what) {
    auto send = call(std::move(client), std::move(request));
    const QJsonValue reply = co_await std::move(send);
    co_return aj::replyObject(reply, what);
}

// The object the server answers to `request`, read as a `T`.
template <typename T>
QCoro::Task<T> callForRecord(std::shared_ptr<HttpClient> client, HttpRequest request, const char *what) {
    auto send = audiobookApiCallForObject(std::move(client), std::move(request), what);
    const QJsonObject reply = co_await std::move(send);
    co_return T::fromJson(reply);
}

// The book under "book", or the whole reply when it has none.
Audiobook bookOf(const QJsonObject &reply) {
    if (aj::present(aj::first(reply, {"book"}))) return Audiobook::fromJson(aj::object(reply, {"book"}));
    return Audiobook::fromJson(reply);
}

// Reads a bare JSON array and keeps its order. Elements that are not objects are skipped, so an
// object, null and another object give two items. A reply that is no array gives an empty list,
// which the caller cannot tell from a list that is really empty.
template <typename T>
QList<T> listOf(const QJsonValue &reply) {
    QList<T> items;
    if (!reply.isArray()) return items;
    for (const QJsonValue &item : reply.toArray())
        if (item.isObject()) items.append(T::fromJson(item.toObject()));
    return items;
}

QCoro::Task<AudiobookAvailability> fetchStatus(std::shared_ptr<HttpClient> client) {
    auto send = callForRecord<AudiobookAvailability>(
        std::move(client), HttpRequest::get(QStringLiteral("/api/v1/audiobook/status")), "the audiobook status");
    co_return co_await std::move(send);
}

QCoro::Task<QList<AudiobookSummary>> fetchBooks(std::shared_ptr<HttpClient> client) {
    // The raw response type leaves the decoding to bodyJson inside the worker; decoded by the
    // client, the reply would already be parsed before the worker starts.
    auto request = HttpRequest::get(QStringLiteral("/api/v1/books")).withResponseType(HttpResponseType::rawJson);
    auto send = client->send(std::move(request));
    HttpResponseData response = co_await std::move(send);
    // A shelf of thousands of books is megabytes of JSON: decoded and read
    // on a worker, so the window keeps drawing.
    auto reading = onWorker([response = std::move(response)]() {
        // The response was moved into the lambda, so the worker has its own data and shares
        // nothing with the waiting coroutine.
        const QJsonObject reply = aj::replyObject(bodyJson(response), "the book list");
        QList<AudiobookSummary> books;
        for (const QJsonObject &item : aj::objectItems(reply, {"books"})) books.append(AudiobookSummary::fromJson(item));
        return books;
    });
    co_return co_await std::move(reading);
}

QCoro::Task<AudiobookDetail> fetchBook(std::shared_ptr<HttpClient> client, QString bookId) {
    auto send = callForRecord<AudiobookDetail>(std::move(client), HttpRequest::get(bookPath(bookId)), "the book");
    co_return co_await std::move(send);
}

// Sends the title alone, exactly as given: it is neither trimmed nor checked for being empty. The
// result is built from the server's reply, so the caller gets the book as the server reports it
// after the change.
QCoro::Task<Audiobook> patchBook(std::shared_ptr<HttpClient> client, QString bookId, QString title) {
    auto request = HttpRequest::patch(bookPath(bookId))
                       .withBody(OrderedJsonWriter().add(QStringLiteral("title"), title).bytes(), kAudiobookApiJsonType);
    auto send = audiobookApiCallForObject(std::move(client), std::move(request), "the renamed book");
    const QJsonObject reply = co_await std::move(send);
    co_return bookOf(reply);
}

// This endpoint answers with a bare array, unlike the book list, which wraps its items in an
// object; hence call and listOf instead of audiobookApiCallForObject.
QCoro::Task<QList<AudiobookContinueItem>> fetchContinue(std::shared_ptr<HttpClient> client) {
    auto send = call(std::move(client), HttpRequest::get(QStringLiteral("/api/v1/me/books/continue")));
    const QJsonValue reply = co_await std::move(send);
    co_return listOf<AudiobookContinueItem>(reply);
}

QCoro::Task<std::optional<AudiobookProgress>> fetchProgress(std::shared_ptr<HttpClient> client, QString bookId) {
    auto send = call(std::move(client), HttpRequest::get(myBookPath(bookId, "/progress")));
    const QJsonValue reply = co_await std::move(send);
    // An empty body, a null or anything else that is no object means there is no progress to
    // report; a failed request still throws, so the two cases stay distinct.
    if (!reply.isObject()) co_return std::nullopt;
    co_return AudiobookProgress::fromJson(reply.toObject());
}

// Completes normally only when the request did; the reply body is ignored, but a failure reaches
// the caller, who can then keep the place and send it again.
QCoro::Task<void> putProgress(std::shared_ptr<HttpClient> client, QString bookId, QString trackId, qint64 positionMs,
                              qint64 durationMs) {
    // is_finished is false in every save, even when positionMs equals durationMs, so this call
    // never reports a book as finished.
    const QByteArray body = OrderedJsonWriter()
                                .add(QStringLiteral("current_track_id"), trackId)
                                .add(QStringLiteral("position_ms"), positionMs)
                                .add(QStringLiteral("duration_ms"), durationMs)
                                .add(QStringLiteral("is_finished"), false)
                                .bytes();
    auto send = call(std::move(client), HttpRequest::put(myBookPath(bookId, "/progress")).withBody(body, kAudiobookApiJsonType));
    co_await std::move(send);
}

QCoro::Task<QList<AudiobookBookmark>> fetchBookmarks(std::shared_ptr<HttpClient> client, QString bookId) {
    auto send = call(std::move(client), HttpRequest::get(myBookPath(bookId, "/bookmarks")));
    const QJsonValue reply = co_await std::move(send);
    co_return listOf<AudiobookBookmark>(reply);
}

// The note goes out as an empty string because createBookmark takes none. The returned bookmark is
// read from the reply, not put together from the arguments.
QCoro::Task<AudiobookBookmark> postBookmark(std::shared_ptr<HttpClient> client, QString bookId, QString trackId,
                                            qint64 positionMs) {
    const QByteArray body = OrderedJsonWriter()
                                .add(QStringLiteral("track_id"), trackId)
                                .add(QStringLiteral("position_ms"), positionMs)
                                .add(QStringLiteral("note"), QString())
                                .bytes();
    auto send = callForRecord<AudiobookBookmark>(
        std::move(client), HttpRequest::post(myBookPath(bookId, "/bookmarks")).withBody(body, kAudiobookApiJsonType),
        "the new bookmark");
    co_return co_await std::move(send);
}

QCoro::Task<void> removeBookmark(std::shared_ptr<HttpClient> client, QString bookId, QString bookmarkId) {
    // Both ids are encoded separately and the slashes between them are not: book "b1" and bookmark
    // "7/2" give /api/v1/me/books/b1/bookmarks/7%2F2.
    const QString path = myBookPath(bookId, "/bookmarks/") + audiobookPathSegment(bookmarkId);
    auto send = call(std::move(client), HttpRequest::del(path));
    co_await std::move(send);
}

// The reply to `request`, or nothing when the server answers with one of
// the `missing` statuses (an endpoint or a record it does not have).
QCoro::Task<std::optional<QJsonValue>> callUnlessMissing(std::shared_ptr<HttpClient> client, HttpRequest request,
                                                         QList<int> missing) {
    // Stays empty only for a missing status. A reply without JSON is a filled optional holding
    // undefined, so callers still have to check the value's type.
    std::optional<QJsonValue> reply;
    try {
        auto send = call(std::move(client), std::move(request));
        reply = co_await std::move(send);
    } catch (const HttpFailure &failure) {
        // With {404} as missing, a 404 gives an empty result while a 500 is thrown on. A failure
        // without a response, such as a lost connection, has no status to compare and is thrown on
        // as well, so being offline never looks like a missing record.
        if (!failure.response() || !missing.contains(failure.response()->statusCode)) throw;
    }
    co_return reply;
}

// Both 404 and 405 count as an endpoint the server does not offer, and the caller then gets an
// empty list instead of an error.
QCoro::Task<QList<AudiobookUserBookmark>> fetchUserBookmarks(std::shared_ptr<HttpClient> client) {
    auto send = callUnlessMissing(std::move(client), HttpRequest::get(QStringLiteral("/api/v1/me/audiobook/bookmarks")),
                                  {404, 405});
    const std::optional<QJsonValue> reply = co_await std::move(send);
    if (!reply) co_return QList<AudiobookUserBookmark>{};
    co_return listOf<AudiobookUserBookmark>(*reply);
}

// Nothing is returned for a 404 and also for a reply that is no object. Other statuses throw,
// including the 405 that fetchUserBookmarks accepts.
QCoro::Task<std::optional<BookPlaybackRules>> fetchRules(std::shared_ptr<HttpClient> client, QString bookId) {
    auto send = callUnlessMissing(std::move(client), HttpRequest::get(myBookPath(bookId, "/playback-rules")), {404});
    const std::optional<QJsonValue> reply = co_await std::move(send);
    if (!reply || !reply->isObject()) co_return std::nullopt;
    co_return BookPlaybackRules::fromJson(reply->toObject());
}

// Sends the complete rules in one request: both skips, the intro choice and the whole segment
// list. The segments field is written even for an empty list. The caller gets back the rules read
// from the reply, which may differ from those sent.
QCoro::Task<BookPlaybackRules> putRules(std::shared_ptr<HttpClient> client, QString bookId, qint64 introSkipMs,
                                        qint64 outroSkipMs, bool keepFirstIntro, QList<BookPlaybackSegment> segments) {
    // toOrderedJson already yields JSON bytes, so the segments are joined as an array and inserted
    // with addRaw rather than add.
    QList<QByteArray> items;
    for (const BookPlaybackSegment &segment : segments) items.append(segment.toOrderedJson());
    const QByteArray body = OrderedJsonWriter()
                                .add(QStringLiteral("intro_skip_ms"), introSkipMs)
                                .add(QStringLiteral("outro_skip_ms"), outroSkipMs)
                                .add(QStringLiteral("keep_first_intro"), keepFirstIntro)
                                .addRaw(QStringLiteral("segments"), OrderedJsonWriter::array(items))
                                .bytes();
    auto send = callForRecord<BookPlaybackRules>(
        std::move(client), HttpRequest::put(myBookPath(bookId, "/playback-rules")).withBody(body, kAudiobookApiJsonType),
        "the saved playback rules");
    co_return co_await std::move(send);
}

// The endpoint takes a list of events, and exactly one is put in it, so success or failure of the
// request speaks for that single event.
QCoro::Task<void> postListening(std::shared_ptr<HttpClient> client, AudiobookListeningEvent event) {
    const QByteArray body =
        OrderedJsonWriter().addRaw(QStringLiteral("events"), OrderedJsonWriter::array({event.toOrderedJson()})).bytes();
    auto send = call(std::move(client),
                     HttpRequest::post(QStringLiteral("/api/v1/audiobook/listening/events")).withBody(body, kAudiobookApiJsonType));
    co_await std::move(send);
}

// The year goes into the query as plain digits, 2024 as year=2024, and is not checked for a range
// here.
QCoro::Task<AudiobookReport> fetchReport(std::shared_ptr<HttpClient> client, int year) {
    auto send = callForRecord<AudiobookReport>(std::move(client),
                                               HttpRequest::get(QStringLiteral("/api/v1/audiobook/report"),
                                                                {{QStringLiteral("year"), QString::number(year)}}),
                                               "the listening report");
    co_return co_await std::move(send);
}

QCoro::Task<QList<AudiobookProvider>> fetchProviders(std::shared_ptr<HttpClient> client) {
    auto send = audiobookApiCallForObject(std::move(client), HttpRequest::get(QStringLiteral("/api/v1/admin/audiobook/providers")),
                              "the plug-in list");
    const QJsonObject reply = co_await std::move(send);
    QList<AudiobookProvider> providers;
    for (const QJsonObject &item : aj::objectItems(reply, {"providers"})) providers.append(AudiobookProvider::fromJson(item));
    co_return providers;
}

// Returns the reply object unread, so the caller picks out the fields it needs; only its being an
// object is left to replyObject.
QCoro::Task<QJsonObject> postProviderTest(std::shared_ptr<HttpClient> client, QString providerId) {
    auto send = audiobookApiCallForObject(std::move(client), HttpRequest::post(providerPath(providerId, "/test")),
                              "the plug-in test");
    const QJsonObject reply = co_await std::move(send);
    co_return reply;
}

QCoro::Task<QList<AudiobookSearchMatch>> fetchMatches(std::shared_ptr<HttpClient> client, QString providerId,
                                                      QString query, QString author) {
    HttpQueryItems items{{QStringLiteral("query"), query}};
    // A blank author is left out of the query. Trimming serves this test only: a name with
    // surrounding spaces is sent with them.
    if (!author.trimmed().isEmpty()) items.append({QStringLiteral("author"), author});
    auto send = audiobookApiCallForObject(std::move(client), HttpRequest::get(providerPath(providerId, "/search"), items),
                              "the plug-in search");
    const QJsonObject reply = co_await std::move(send);
    QList<AudiobookSearchMatch> matches;
    for (const QJsonObject &item : aj::objectItems(reply, {"matches"})) matches.append(AudiobookSearchMatch::fromJson(item));
    // Best match first. The sort is stable, so equal confidences keep the server's order: 0.5,
    // 0.9, 0.5 becomes 0.9 followed by the two 0.5 entries in their old sequence.
    std::stable_sort(matches.begin(), matches.end(), [](const AudiobookSearchMatch &a, const AudiobookSearchMatch &b) {
        return a.confidence > b.confidence;
    });
    co_return matches;
}

QCoro::Task<Audiobook> postScrape(std::shared_ptr<HttpClient> client, QString bookId, AudiobookSearchMatch match) {
    // The path hangs on the book, not on a plug-in, so providerPath does not fit; the chosen match
    // travels whole in the body.
    const QString path = QStringLiteral("/api/v1/admin/books/") + audiobookPathSegment(bookId) +
                         QStringLiteral("/metadata/scrape");
    auto send = audiobookApiCallForObject(std::move(client), HttpRequest::post(path).withBody(match.toOrderedJson(), kAudiobookApiJsonType),
                              "the scraped book");
    const QJsonObject reply = co_await std::move(send);
    co_return bookOf(reply);
}

}  // namespace

// The coroutines above use the client without a null check, so it must not be null.
HttpAudiobookApi::HttpAudiobookApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

// These methods are no coroutines themselves: they copy the client pointer into the inner task and
// return that task, so a running request does not depend on this object staying alive.
QCoro::Task<AudiobookAvailability> HttpAudiobookApi::status() { return fetchStatus(_client); }
QCoro::Task<QList<AudiobookSummary>> HttpAudiobookApi::books() { return fetchBooks(_client); }
QCoro::Task<AudiobookDetail> HttpAudiobookApi::book(QString bookId) { return fetchBook(_client, std::move(bookId)); }
QCoro::Task<Audiobook> HttpAudiobookApi::updateBook(QString bookId, QString title) {
    return patchBook(_client, std::move(bookId), std::move(title));
}
QCoro::Task<QList<AudiobookContinueItem>> HttpAudiobookApi::continueListening() { return fetchContinue(_client); }
QCoro::Task<std::optional<AudiobookProgress>> HttpAudiobookApi::progress(QString bookId) {
    return fetchProgress(_client, std::move(bookId));
}
QCoro::Task<void> HttpAudiobookApi::saveProgress(QString bookId, QString trackId, qint64 positionMs, qint64 durationMs) {
    return putProgress(_client, std::move(bookId), std::move(trackId), positionMs, durationMs);
}
QCoro::Task<QList<AudiobookBookmark>> HttpAudiobookApi::bookmarks(QString bookId) {
    return fetchBookmarks(_client, std::move(bookId));
}
QCoro::Task<AudiobookBookmark> HttpAudiobookApi::createBookmark(QString bookId, QString trackId, qint64 positionMs) {
    return postBookmark(_client, std::move(bookId), std::move(trackId), positionMs);
}
QCoro::Task<void> HttpAudiobookApi::deleteBookmark(QString bookId, QString bookmarkId) {
    return removeBookmark(_client, std::move(bookId), std::move(bookmarkId));
}
QCoro::Task<QList<AudiobookUserBookmark>> HttpAudiobookApi::userBookmarks() { return fetchUserBookmarks(_client); }
QCoro::Task<std::optional<BookPlaybackRules>> HttpAudiobookApi::playbackRules(QString bookId) {
    return fetchRules(_client, std::move(bookId));
}
QCoro::Task<BookPlaybackRules> HttpAudiobookApi::updatePlaybackRules(QString bookId, qint64 introSkipMs,
                                                                     qint64 outroSkipMs, bool keepFirstIntro,
                                                                     QList<BookPlaybackSegment> segments) {
    return putRules(_client, std::move(bookId), introSkipMs, outroSkipMs, keepFirstIntro, std::move(segments));
}
QCoro::Task<void> HttpAudiobookApi::recordListening(AudiobookListeningEvent event) {
    return postListening(_client, std::move(event));
}
QCoro::Task<AudiobookReport> HttpAudiobookApi::report(int year) { return fetchReport(_client, year); }
QCoro::Task<QList<AudiobookProvider>> HttpAudiobookApi::providers() { return fetchProviders(_client); }
QCoro::Task<QJsonObject> HttpAudiobookApi::testProvider(QString providerId) {
    return postProviderTest(_client, std::move(providerId));
}
QCoro::Task<QList<AudiobookSearchMatch>> HttpAudiobookApi::searchProvider(QString providerId, QString query,
                                                                          QString author) {
    return fetchMatches(_client, std::move(providerId), std::move(query), std::move(author));
}
// Takes a match in the form searchProvider returns it and sends it back to the server as JSON; the
// result is the book from the reply.
QCoro::Task<Audiobook> HttpAudiobookApi::applyScrape(QString bookId, AudiobookSearchMatch match) {
    return postScrape(_client, std::move(bookId), std::move(match));
}

// Typed by the AudiobookApi interface, so code that reads the provider does not depend on the HTTP
// class behind it.
const Provider<AudiobookApi> audiobookApiProvider(QStringLiteral("audiobookApiProvider"),
                                                  madeWithHttpClient<AudiobookApi, HttpAudiobookApi>(),
                                                  ProviderLifetime::keepAlive);

}  // namespace moravine
