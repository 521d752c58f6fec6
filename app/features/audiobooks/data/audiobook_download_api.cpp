/*
 * Sends the audiobook download requests and turns the replies into records. The class methods hand
 * their arguments and a share of the HTTP client to coroutines in the anonymous namespace, so a
 * running request depends on neither the api object nor the caller's variables. Requests whose
 * reply matters pass through one helper that yields a JSON object, from which the lists or the
 * enqueue count are read; job actions only wait for the send to succeed. Source files take a
 * separate route, with an address check and a different client.
 */
#include "features/audiobooks/data/audiobook_download_api.h"

#include "core/json/json_reader.h"
#include "core/network/http_api_provider.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_request.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "features/audiobooks/domain/audiobook_json.h"

#include <QUrl>

#include <climits>

namespace moravine {

namespace aj = audiobook_json;

namespace {

const QString kBase = QStringLiteral("/api/v1/audiobooks/download");

// `what` stays a bare pointer across the wait, so it must point to text that outlives the request;
// the callers pass string literals. The client is taken by value so that the coroutine frame keeps
// it alive.
QCoro::Task<QJsonObject> audiobookDownloadApiCallForObject(std::shared_ptr<HttpClient> client, HttpRequest request, const char *what) {
    auto send = client->send(std::move(request));
    const HttpResponseData response = co_await std::move(send);
    QJsonValue reply = response.json;
    // The client may leave the JSON undefined although the reply has text; the body is then parsed
    // here. Text that does not parse stays undefined, so replyObject treats it like an empty
    // reply.
    if (reply.isUndefined() && !response.body.trimmed().isEmpty())
        reply = json::tryParseBody(response.body).value_or(QJsonValue(QJsonValue::Undefined));
    co_return aj::replyObject(reply, what);
}

// Keeps the reply's order. Nothing is caught here, so one item that T::fromJson refuses fails the
// whole list instead of being left out.
template <typename T>
QList<T> listAt(const QJsonObject &reply, const char *key) {
    QList<T> items;
    for (const QJsonObject &item : aj::objectItems(reply, {key})) items.append(T::fromJson(item));
    return items;
}

QCoro::Task<QList<AudiobookDownloadProvider>> audiobookDownloadApiFetchProviders(std::shared_ptr<HttpClient> client) {
    auto send = audiobookDownloadApiCallForObject(std::move(client), HttpRequest::get(kBase + QStringLiteral("/providers")),
                              "the download source list");
    const QJsonObject reply = co_await std::move(send);
    co_return listAt<AudiobookDownloadProvider>(reply, "providers");
}

QCoro::Task<QList<AudiobookDownloadBook>> fetchSearch(std::shared_ptr<HttpClient> client, QString query,
                                                      std::optional<QString> providerId) {
    HttpQueryItems items{{QStringLiteral("q"), query}};
    // An absent provider and an empty one both leave the parameter out: the query "dune" alone
    // sends q=dune, page=1 and page_size=20.
    if (providerId && !providerId->isEmpty()) items.append({QStringLiteral("provider"), *providerId});
    items.append({QStringLiteral("page"), QStringLiteral("1")});
    items.append({QStringLiteral("page_size"), QStringLiteral("20")});
    auto send = audiobookDownloadApiCallForObject(std::move(client), HttpRequest::get(kBase + QStringLiteral("/search"), items),
                              "the download search");
    const QJsonObject reply = co_await std::move(send);
    co_return listAt<AudiobookDownloadBook>(reply, "books");
}

QCoro::Task<QList<AudiobookDownloadChapter>> fetchChapters(std::shared_ptr<HttpClient> client, QString bookId,
                                                           QString providerId, QString source) {
    HttpQueryItems items;
    if (!providerId.isEmpty()) items.append({QStringLiteral("provider"), providerId});
    if (!source.isEmpty()) items.append({QStringLiteral("source"), source});
    // Only the id is encoded, not the joined path, whose own slashes must stay: the id "a/b" gives
    // ".../books/a%2Fb/chapters".
    const QString path = kBase + QStringLiteral("/books/") + audiobookPathSegment(bookId) + QStringLiteral("/chapters");
    auto send = audiobookDownloadApiCallForObject(std::move(client), HttpRequest::get(path, items), "the chapter list");
    const QJsonObject reply = co_await std::move(send);
    co_return listAt<AudiobookDownloadChapter>(reply, "chapters");
}

QCoro::Task<int> postEnqueue(std::shared_ptr<HttpClient> client, QByteArray body, int sent) {
    auto send = audiobookDownloadApiCallForObject(std::move(client),
                              HttpRequest::post(kBase + QStringLiteral("/jobs")).withBody(body, "application/json"),
                              "the enqueue reply");
    const QJsonObject reply = co_await std::move(send);
    const std::optional<qint64> enqueued = aj::optionalInteger(reply, {"enqueued"});
    // Presence decides, not the value: a reported 0 stays 0, and `sent` stands in only when no
    // number was read. The clamp keeps the narrowing to int in range, so 3000000000 becomes
    // 2147483647 instead of wrapping to a negative count.
    co_return enqueued ? int(std::clamp<qint64>(*enqueued, INT_MIN, INT_MAX)) : sent;
}

QCoro::Task<QList<AudiobookDownloadJob>> fetchJobs(std::shared_ptr<HttpClient> client) {
    auto send = audiobookDownloadApiCallForObject(std::move(client), HttpRequest::get(kBase + QStringLiteral("/jobs")), "the job list");
    const QJsonObject reply = co_await std::move(send);
    co_return listAt<AudiobookDownloadJob>(reply, "jobs");
}

// The reply is dropped unread, so unlike the other server calls this one accepts a body that is no
// JSON object. A failed send still throws out of the co_await.
QCoro::Task<void> sendJobAction(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto send = client->send(std::move(request));
    co_await std::move(send);
}

// `bare` is a client without the server's interceptors: no session token,
// no relay cookies, no failover to the server's other endpoints.
QCoro::Task<QByteArray> fetchFile(std::shared_ptr<HttpClient> bare, QString url) {
    // StrictMode rejects malformed addresses instead of repairing them, so surrounding blanks are
    // cut first. "/covers/1.jpg" fails for want of a host and "//host/1.jpg" for want of a scheme.
    // The throw happens inside the coroutine, before any request is made, and reaches the caller
    // when the task is awaited.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw AudiobookReadError(QStringLiteral("Not a web address of a download source"));
    auto request = HttpRequest::get(parsed.toString(QUrl::FullyEncoded)).withResponseType(HttpResponseType::bytes);
    auto send = bare->send(std::move(request));
    const HttpResponseData response = co_await std::move(send);
    co_return response.body;
}

// Ends without a slash: remove uses the path as it is, while cancel appends its own "/cancel".
QString jobPath(const QString &jobId) { return kBase + QStringLiteral("/jobs/") + audiobookPathSegment(jobId); }

}  // namespace

AudiobookDownloadApi::AudiobookDownloadApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

QCoro::Task<QList<AudiobookDownloadProvider>> AudiobookDownloadApi::providers() const { return audiobookDownloadApiFetchProviders(_client); }

QCoro::Task<QList<AudiobookDownloadBook>> AudiobookDownloadApi::search(QString query,
                                                                       std::optional<QString> providerId) const {
    return fetchSearch(_client, std::move(query), std::move(providerId));
}

QCoro::Task<QList<AudiobookDownloadChapter>> AudiobookDownloadApi::chapters(QString bookId, QString providerId,
                                                                            QString source) const {
    return fetchChapters(_client, std::move(bookId), std::move(providerId), std::move(source));
}

// An ordered writer is used because QJsonObject sorts its keys and would lose the fixed order. The
// quality word is repeated in each chapter object and does not appear at the top level.
QByteArray AudiobookDownloadApi::enqueueBody(const AudiobookDownloadBook &book,
                                             const QList<AudiobookDownloadChapter> &chapters,
                                             const QString &providerId, const QString &quality) {
    QList<QByteArray> items;
    for (const AudiobookDownloadChapter &chapter : chapters) {
        items.append(OrderedJsonWriter()
                         .add(QStringLiteral("id"), chapter.id)
                         .add(QStringLiteral("chapter_index"), chapter.chapterIndex)
                         .add(QStringLiteral("title"), chapter.title)
                         .add(QStringLiteral("quality"), quality)
                         .addRaw(QStringLiteral("payload"), OrderedJsonWriter::textMap(chapter.payload))
                         .bytes());
    }
    // With an empty author the narrator goes out under "author"; with both empty the value is an
    // empty string.
    return OrderedJsonWriter()
        .add(QStringLiteral("provider_id"), providerId)
        .add(QStringLiteral("book_id"), book.id)
        .add(QStringLiteral("book_title"), book.title)
        .add(QStringLiteral("author"), book.author.isEmpty() ? book.narrator : book.author)
        .add(QStringLiteral("cover_url"), book.coverUrl)
        .addRaw(QStringLiteral("chapters"), OrderedJsonWriter::array(items))
        .bytes();
}

QCoro::Task<int> AudiobookDownloadApi::enqueue(AudiobookDownloadBook book, QList<AudiobookDownloadChapter> chapters,
                                               QString providerId, QString quality) const {
    // The body is finished before the request starts, so the book and chapters need not outlive
    // this call. The number of chapters goes along as the answer for a reply without a count.
    return postEnqueue(_client, enqueueBody(book, chapters, providerId, quality), int(chapters.size()));
}

QCoro::Task<QList<AudiobookDownloadJob>> AudiobookDownloadApi::jobs() const { return fetchJobs(_client); }

QCoro::Task<void> AudiobookDownloadApi::cancel(QString jobId) const {
    return sendJobAction(_client, HttpRequest::post(jobPath(jobId) + QStringLiteral("/cancel")));
}

QCoro::Task<void> AudiobookDownloadApi::remove(QString jobId) const {
    return sendJobAction(_client, HttpRequest::del(jobPath(jobId)));
}

QCoro::Task<QByteArray> AudiobookDownloadApi::fetchSourceFile(QString url) const {
    return fetchFile(_client->retryClient(), std::move(url));
}

const Provider<AudiobookDownloadApi> audiobookDownloadApiProvider(QStringLiteral("audiobookDownloadApiProvider"),
                                                                  madeWithHttpClient<AudiobookDownloadApi>(),
                                                                  ProviderLifetime::keepAlive);

}  // namespace moravine
