/*
 * Turns each administration call into one HTTP request and reads the JSON reply into the library
 * records. A public method builds the request and hands it, with a shared pointer to the client,
 * to a coroutine that sends it and reads the reply. The wrapper converted, or convertedVoid for
 * calls without a result, awaits that coroutine and rethrows whatever it throws as ApiError. The
 * coroutines work on the client they are given and never on the API object, which may therefore be
 * destroyed while a call waits.
 */
#include "features/management/data/library_management_api.h"

#include "core/json/json_text.h"
#include "core/network/api_error.h"
#include "core/network/http_api_provider.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_request.h"
#include "core/providers/provider_container.h"

#include <QJsonArray>
#include <QUrl>

namespace moravine {

namespace {

// Has no trailing slash: listing and creating use it as it stands, and libraryPath adds the slash
// before the id.
const QString kAdminLibraries = QStringLiteral("/api/v1/admin/libraries");

// Percent-encodes the UTF-8 form of the text, everything but letters, digits and "-._~". The
// result is plain ASCII, so reading it as Latin-1 loses nothing.
QString encoded(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// Rejects a reply that is an array, a plain value or null, so that it cannot pass for a record
// whose members are all missing. `what` only names the reply in the message. The status, watch and
// scan calls skip this check and leave such a body to their own readers.
QJsonObject objectBody(const HttpResponseData &reply, const char *what) {
    if (!reply.json.isObject())
        throw LibraryFormatError(QStringLiteral("%1 reply is not an object").arg(QLatin1String(what)));
    return reply.json.toObject();
}

// Takes the request by value, so a freshly built one can be passed straight in and comes back with
// its body and content type set.
HttpRequest jsonRequest(HttpRequest request, const OrderedJsonObject &body) {
    request.withBody(body.toCompactJson(), "application/json");
    return request;
}

// Every failure as ApiError; each call body runs inside this.
template <typename T>
QCoro::Task<T> converted(QCoro::Task<T> call) {
    // An exception in the wrapped call is kept in its task and comes out of the co_await. The try
    // therefore covers the sending and also the format errors thrown while the reply is read.
    try {
        co_return co_await std::move(call);
    } catch (...) {
        throw ApiError::fromObject(std::current_exception());
    }
}

// The same conversion for calls without a result, deleting a library and removing a directory:
// awaiting tells only whether they failed.
QCoro::Task<void> convertedVoid(QCoro::Task<void> call) {
    try {
        co_await std::move(call);
    } catch (...) {
        throw ApiError::fromObject(std::current_exception());
    }
}

// Every request of this file goes out here. The client is taken by value, so the coroutine holds a
// share of it until the reply has arrived.
QCoro::Task<HttpResponseData> libraryManagementApiSend(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto call = client->send(std::move(request));
    co_return co_await std::move(call);
}

// A missing "libraries" member is passed on as an undefined value; readLibrarySummaries decides
// what that means.
QCoro::Task<QList<LibrarySummary>> fetchLibrariesCall(std::shared_ptr<HttpClient> client) {
    auto call = libraryManagementApiSend(client, HttpRequest::get(kAdminLibraries));
    const HttpResponseData reply = co_await std::move(call);
    co_return readLibrarySummaries(objectBody(reply, "Libraries").value(QLatin1StringView("libraries")));
}

// Shared by creating and renaming, which both expect the library itself as the top-level object of
// the reply.
QCoro::Task<LibrarySummary> summaryCall(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto call = libraryManagementApiSend(client, std::move(request));
    const HttpResponseData reply = co_await std::move(call);
    co_return LibrarySummary::fromJson(objectBody(reply, "Library"));
}

// Nothing in the reply is looked at, so this fails only when sending does.
QCoro::Task<void> discardCall(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto call = libraryManagementApiSend(client, std::move(request));
    co_await std::move(call);
}

QCoro::Task<LibraryDirectory> directoryCall(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto call = libraryManagementApiSend(client, std::move(request));
    const HttpResponseData reply = co_await std::move(call);
    co_return LibraryDirectory::fromJson(objectBody(reply, "Library directory"));
}

QCoro::Task<QList<LibraryDirectory>> directoriesCall(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto call = libraryManagementApiSend(client, std::move(request));
    const HttpResponseData reply = co_await std::move(call);
    // The list is put into an object of its own so that the LibrarySummary reader can be used for
    // its directories alone; the rest of that summary is dropped. QJsonObject stores no undefined
    // value, so a missing list is missing for that reader too.
    const QJsonObject body = objectBody(reply, "Library directories");
    // The same list rule as a library's own directories.
    co_return LibrarySummary::fromJson(QJsonObject{{QStringLiteral("directories"),
                                                    body.value(QLatin1StringView("directories"))}})
        .directories;
}

QCoro::Task<QList<LibraryRoot>> rootsCall(std::shared_ptr<HttpClient> client) {
    auto call = libraryManagementApiSend(client, HttpRequest::get(QStringLiteral("/api/v1/admin/library-roots")));
    const HttpResponseData reply = co_await std::move(call);
    const QJsonValue list = objectBody(reply, "Library roots").value(QLatin1StringView("roots"));
    QList<LibraryRoot> roots;
    // A missing or null list means no roots; any other value that is not a list is an error.
    if (list.isUndefined() || list.isNull()) co_return roots;
    if (!list.isArray()) throw LibraryFormatError(QStringLiteral("\"roots\" is not a list"));
    // Entries that are not objects are skipped: [{"id":"a"}, 5, null] gives one root.
    for (const QJsonValue &item : list.toArray())
        if (item.isObject()) roots.append(LibraryRoot::fromJson(item.toObject()));
    co_return roots;
}

// The root id travels as a query value here and not as a path segment, so encoded is not applied
// to it.
QCoro::Task<LibraryRootBrowse> browseCall(std::shared_ptr<HttpClient> client, QString rootId, QString path) {
    auto request = HttpRequest::get(QStringLiteral("/api/v1/admin/library-roots/browse"),
                                    {{QStringLiteral("root"), rootId}, {QStringLiteral("path"), path}});
    auto call = libraryManagementApiSend(client, std::move(request));
    const HttpResponseData reply = co_await std::move(call);
    co_return LibraryRootBrowse::fromJson(objectBody(reply, "Root listing"));
}

QCoro::Task<LibraryStatus> statusCall(std::shared_ptr<HttpClient> client) {
    auto call = libraryManagementApiSend(client, HttpRequest::get(QStringLiteral("/api/v1/library/status")));
    const HttpResponseData reply = co_await std::move(call);
    // Passed on without objectBody: a body that is not an object reads as an empty status and does
    // not fail.
    co_return LibraryStatus::fromJson(reply.json);
}

// Serves both reading and switching the watcher, since both replies are read as the same record.
QCoro::Task<LibraryWatchStatus> watchCall(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto call = libraryManagementApiSend(client, std::move(request));
    const HttpResponseData reply = co_await std::move(call);
    co_return LibraryWatchStatus::fromJson(reply.json);
}

}  // namespace

// An id "a/b" gives "/api/v1/admin/libraries/a%2Fb": the slash in it does not start a new path
// segment.
QString HttpLibraryManagementApi::libraryPath(const QString &libraryId) {
    return kAdminLibraries + QLatin1Char('/') + encoded(libraryId);
}

QCoro::Task<QList<LibrarySummary>> HttpLibraryManagementApi::fetchLibraries() {
    return converted(fetchLibrariesCall(_client));
}

QCoro::Task<LibrarySummary> HttpLibraryManagementApi::createLibrary(QString name, QString kind) {
    auto request = jsonRequest(HttpRequest::post(kAdminLibraries),
                               OrderedJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("kind"), kind}});
    return converted(summaryCall(_client, std::move(request)));
}

// Sends the name alone; the kind given at creation is not part of a rename.
QCoro::Task<LibrarySummary> HttpLibraryManagementApi::renameLibrary(QString libraryId, QString name) {
    auto request = jsonRequest(HttpRequest::put(libraryPath(libraryId)), OrderedJsonObject{{QStringLiteral("name"), name}});
    return converted(summaryCall(_client, std::move(request)));
}

QCoro::Task<void> HttpLibraryManagementApi::deleteLibrary(QString libraryId) {
    return convertedVoid(discardCall(_client, HttpRequest::del(libraryPath(libraryId))));
}

// The body comes from LibraryDirectorySelection, as in the batch call, so both describe a
// directory in the same form.
QCoro::Task<LibraryDirectory> HttpLibraryManagementApi::addLibraryDirectory(QString libraryId, QString rootId,
                                                                           QString path) {
    auto request = jsonRequest(HttpRequest::post(libraryPath(libraryId) + QStringLiteral("/directories")),
                               LibraryDirectorySelection{rootId, path}.toJson());
    return converted(directoryCall(_client, std::move(request)));
}

QCoro::Task<QList<LibraryDirectory>> HttpLibraryManagementApi::addLibraryDirectories(
    QString libraryId, QList<LibraryDirectorySelection> selections) {
    // {"directories":[{"root":..,"path":..},...]} with each member in order.
    QByteArray body = "{\"directories\":[";
    // The comma goes before each element but the first. Two selections give [{..},{..}], and an
    // empty list gives {"directories":[]}, which is still sent.
    for (qsizetype i = 0; i < selections.size(); ++i) {
        if (i > 0) body += ',';
        body += selections.at(i).toJson().toCompactJson();
    }
    body += "]}";
    // The body is already text, so it is set directly and not through jsonRequest, which takes an
    // ordered object.
    auto request = HttpRequest::post(libraryPath(libraryId) + QStringLiteral("/directories/batch"));
    request.withBody(body, "application/json");
    return converted(directoriesCall(_client, std::move(request)));
}

// The directory id is an integer, so its decimal form needs no percent-encoding.
QCoro::Task<void> HttpLibraryManagementApi::removeLibraryDirectory(QString libraryId, qint64 directoryId) {
    auto request =
        HttpRequest::del(libraryPath(libraryId) + QStringLiteral("/directories/") + QString::number(directoryId));
    return convertedVoid(discardCall(_client, std::move(request)));
}

QCoro::Task<QList<LibraryRoot>> HttpLibraryManagementApi::fetchLibraryRoots() { return converted(rootsCall(_client)); }

QCoro::Task<LibraryRootBrowse> HttpLibraryManagementApi::browseLibraryRoot(QString rootId, QString path) {
    return converted(browseCall(_client, std::move(rootId), std::move(path)));
}

QCoro::Task<LibraryStatus> HttpLibraryManagementApi::fetchStatus() { return converted(statusCall(_client)); }

QCoro::Task<LibraryScanResult> HttpLibraryManagementApi::_scan(std::shared_ptr<HttpClient> client, QString path) {
    auto request = HttpRequest::post(path);
    // The whole call may take as long too (the client's own deadline is
    // shorter than a scan).
    request.withTimeouts(std::nullopt, kLibraryScanReceiveTimeout);
    // Both limits have the same length on purpose: whichever is shorter ends the scan, so change
    // them together.
    request.withDeadline(kLibraryScanReceiveTimeout);
    auto call = libraryManagementApiSend(client, std::move(request));
    const HttpResponseData reply = co_await std::move(call);
    // No objectBody check is needed: the reader demands a scan time, so a body that is not an
    // object fails there.
    co_return LibraryScanResult::fromJson(reply.json);
}

// The full, incremental and music-video scans differ only in their path; time limits and reply
// reading are those of _scan.
QCoro::Task<LibraryScanResult> HttpLibraryManagementApi::scanFullLibrary() {
    return converted(_scan(_client, QStringLiteral("/api/v1/library/scan")));
}

QCoro::Task<LibraryScanResult> HttpLibraryManagementApi::scanIncrementalLibrary() {
    return converted(_scan(_client, QStringLiteral("/api/v1/library/scan/incremental")));
}

QCoro::Task<LibraryScanResult> HttpLibraryManagementApi::scanMusicVideos() {
    return converted(_scan(_client, QStringLiteral("/api/v1/mv/scan")));
}

QCoro::Task<LibraryWatchStatus> HttpLibraryManagementApi::fetchWatchStatus() {
    return converted(watchCall(_client, HttpRequest::get(QStringLiteral("/api/v1/library/watch"))));
}

// Returns the state the server answers with, not the flag that was sent, so callers should show
// the reply.
QCoro::Task<LibraryWatchStatus> HttpLibraryManagementApi::updateWatchEnabled(bool enabled) {
    auto request = jsonRequest(HttpRequest::put(QStringLiteral("/api/v1/library/watch")),
                               OrderedJsonObject{{QStringLiteral("enabled"), enabled}});
    return converted(watchCall(_client, std::move(request)));
}

// Users of the provider see only the interface; the HTTP class is named here alone. The extern
// declaration in the header gives this constant external linkage, which a const at namespace scope
// would otherwise lack.
const Provider<LibraryManagementApi> libraryManagementApiProvider(QStringLiteral("libraryManagementApiProvider"),
                                                                  madeWithHttpClient<LibraryManagementApi, HttpLibraryManagementApi>());

}  // namespace moravine
