/*
 * Sends the sidecar administration requests and turns their replies into snapshots, log text or
 * plain success. A call that names a sidecar passes guard first, then sidecarApiCall, which hands
 * the request to sendApiCall. snapshotCall adds the reading of the JSON reply, plainCall drops the
 * reply, and guardedCall puts the id check in front of plainCall. The helpers take the client and
 * the request by value, so a suspended call does not refer back to the SidecarApi.
 */
#include "features/plugins/data/sidecar_api.h"

#include "core/network/http_api_provider.h"
#include "l10n/app_localizations.h"

#include "core/network/api_call.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace moravine {

namespace {

const QString kSidecarApiBase = QStringLiteral("/api/v1/admin/sidecars");

// Slashes are encoded too: "a/b" becomes "a%2Fb" and stays one path segment. The encoded form is
// pure ASCII, so the Latin-1 conversion loses nothing.
QString sidecarApiEncoded(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// The tail is appended as it stands, so it must begin with a slash and already be encoded:
// "local_output" with "/start" gives "/api/v1/admin/sidecars/local_output/start".
QString sidecarPath(const QString &id, const QString &tail = QString()) {
    return kSidecarApiBase + u'/' + sidecarApiEncoded(id) + tail;
}

// Picks the wording of a refusal, not the rule: guard applies the same id test whatever the kind.
enum class Guard { binary, upload, plain };

void guard(const QString &id, Guard kind) {
    if (isOfficialSidecar(id)) return;
    switch (kind) {
    case Guard::binary: throw SidecarGuardError(AppLocalizations::of().text(QStringLiteral("plugins.guard.binary"), {{QStringLiteral("id"), id}}));
    case Guard::upload: throw SidecarGuardError(AppLocalizations::of().text(QStringLiteral("plugins.guard.upload"), {{QStringLiteral("id"), id}}));
    case Guard::plain: throw SidecarGuardError(AppLocalizations::of().text(QStringLiteral("plugins.guard.plain"), {{QStringLiteral("id"), id}}));
    }
}

// Any failure, the reading of the reply included, as ApiError.
QCoro::Task<HttpResponseData> sidecarApiCall(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto send = sendApiCall(std::move(client), std::move(request));
    co_return co_await std::move(send);
}

QCoro::Task<SidecarSnapshot> snapshotCall(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto send = sidecarApiCall(std::move(client), std::move(request));
    const HttpResponseData reply = co_await std::move(send);
    // A failed request has already thrown from the await above, so this covers the reading alone.
    // Without it a SidecarFormatError from the reader would reach callers that expect ApiError.
    try {
        QJsonValue json = reply.json;
        // With no parsed JSON in the reply, the raw body is parsed here. A body that is not JSON,
        // or whose top level is not an object, becomes Undefined, which SidecarSnapshot::fromJson
        // refuses.
        if (json.isUndefined()) {
            const QJsonDocument document = QJsonDocument::fromJson(reply.body);
            json = document.isObject() ? QJsonValue(document.object()) : QJsonValue(QJsonValue::Undefined);
        }
        co_return SidecarSnapshot::fromJson(json);
    } catch (...) {
        throw ApiError::fromObject(std::current_exception());
    }
}

QCoro::Task<void> plainCall(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto send = sidecarApiCall(std::move(client), std::move(request));
    co_await std::move(send);
}

// A call on one sidecar, failing (as the call) when the sidecar may not
// take it.
QCoro::Task<void> guardedCall(std::shared_ptr<HttpClient> client, QString id, Guard kind, HttpRequest request) {
    // Thrown inside the coroutine, so the refusal surfaces when the caller awaits the task. It
    // must stay ahead of plainCall, or the request would go out before the id is checked.
    guard(id, kind);
    auto run = plainCall(std::move(client), std::move(request));
    co_await std::move(run);
}

}  // namespace

SidecarApi::SidecarApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

QCoro::Task<SidecarSnapshot> SidecarApi::list() { return snapshotCall(_client, HttpRequest::get(kSidecarApiBase)); }

QCoro::Task<SidecarSnapshot> SidecarApi::checkUpdates() {
    return snapshotCall(_client, HttpRequest::post(kSidecarApiBase + QStringLiteral("/check-updates")));
}

// The id is copied into guardedCall, not moved: the same argument list builds the path from it,
// and the order in which arguments are evaluated is not fixed.
QCoro::Task<void> SidecarApi::download(QString id) {
    return guardedCall(_client, id, Guard::binary, HttpRequest::post(sidecarPath(id, QStringLiteral("/download"))));
}

QCoro::Task<void> SidecarApi::start(QString id) {
    return guardedCall(_client, id, Guard::plain, HttpRequest::post(sidecarPath(id, QStringLiteral("/start"))));
}

QCoro::Task<void> SidecarApi::stop(QString id) {
    return guardedCall(_client, id, Guard::plain, HttpRequest::post(sidecarPath(id, QStringLiteral("/stop"))));
}

QCoro::Task<void> SidecarApi::uninstall(QString id) {
    return guardedCall(_client, id, Guard::plain, HttpRequest::del(sidecarPath(id)));
}

QCoro::Task<void> SidecarApi::upgrade(QString id) {
    return guardedCall(_client, id, Guard::binary, HttpRequest::post(sidecarPath(id, QStringLiteral("/upgrade"))));
}

QCoro::Task<void> SidecarApi::upload(QString id, QString fileName, QString filePath) {
    auto request = HttpRequest::post(sidecarPath(id, QStringLiteral("/upload")));
    // A file part: streamed from disk, without the client's whole-call deadline.
    request.withMultipart({HttpMultipartField::file("file", filePath, fileName)});
    return guardedCall(_client, id, Guard::upload, std::move(request));
}

QCoro::Task<void> SidecarApi::setPort(QString id, int port) {
    auto request = HttpRequest::put(sidecarPath(id, QStringLiteral("/port"))).withJson(QJsonObject{{QStringLiteral("port"), port}});
    return guardedCall(_client, id, Guard::plain, std::move(request));
}

QCoro::Task<QString> SidecarApi::fetchLogs(QString id) {
    // guardedCall discards the reply, and the log text is needed here, so this method makes the id
    // check itself.
    guard(id, Guard::plain);
    auto request = HttpRequest::get(sidecarPath(id, QStringLiteral("/logs")));
    request.withResponseType(HttpResponseType::bytes);
    auto send = sidecarApiCall(_client, std::move(request));
    const HttpResponseData reply = co_await std::move(send);
    // Bytes that are not valid UTF-8 become replacement characters instead of failing the call.
    co_return QString::fromUtf8(reply.body);
}

QString SidecarApi::panelUrl(const QString &id, const QString &token) {
    return sidecarPath(id, QStringLiteral("/panel/t/")) + sidecarApiEncoded(token) + u'/';
}

QString SidecarApi::redactedPanelUrl(const QString &url) {
    // The token ends at the next "/", "?" or "#". panelUrl encodes those characters inside a
    // token, so its whole token is matched. The captured prefix is put back by \1, and a text
    // without "/panel/t/" comes back unchanged.
    static const QRegularExpression token(QStringLiteral("(/panel/t/)[^/?#]*"));
    QString redacted = url;
    redacted.replace(token, QStringLiteral("\\1<redacted>"));
    return redacted;
}

const Provider<SidecarApi> sidecarApiProvider(QStringLiteral("sidecarApiProvider"), madeWithHttpClient<SidecarApi>());

}  // namespace moravine
