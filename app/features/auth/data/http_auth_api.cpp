/*
 * Implements the sign-in API as three layers. A HttpAuthApi method builds the request, a helper
 * coroutine sends it and parses the reply, and asApiCall wraps that helper so that failures of
 * either step surface as ApiError. The helpers own a shared pointer to the client and their
 * request, so a call in flight does not depend on the HttpAuthApi object. Parsing has to stay
 * inside the helper: done after asApiCall, its errors would be neither logged nor converted.
 */
#include "features/auth/data/auth_api.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_request.h"
#include "core/providers/provider_container.h"
#include "l10n/app_localizations.h"

#include <QJsonObject>
#include <QUrl>

#include <exception>
#include <type_traits>

namespace moravine {

namespace {

// Awaits one call; any failure (of the request or of reading the reply) is
// logged and becomes an ApiError.
template <typename T>
QCoro::Task<T> asApiCall(QCoro::Task<T> call, const char *operation, bool log = true) {
    // Filled in the handler and used after it, where logging and conversion happen. `operation` is
    // a bare pointer read after the await, so callers must pass text that outlives the call, such
    // as a string literal.
    std::exception_ptr failure;
    try {
        // A void task has no value to hand to co_return, so it needs a branch of its own.
        if constexpr (std::is_void_v<T>) {
            co_await std::move(call);
            co_return;
        } else {
            co_return co_await std::move(call);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Switching the log off silences only the entry; the caller still gets the ApiError. The entry
    // names the operation and the failure, not the request with its credentials.
    if (log)
        DiagLog::error(QStringLiteral("auth"), QStringLiteral("operation_failed"),
                       {{QStringLiteral("operation"), QLatin1String(operation)}}, failure);
    throw ApiError::fromObject(failure);
}

// Keeps an id within one path segment: "a/b" becomes "a%2Fb" instead of adding a level to the
// path. The encoded form is plain ASCII, so fromLatin1 loses nothing.
QString encodedSegment(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

QJsonObject credentialsBody(const QString &username, const QString &password) {
    return QJsonObject{{QStringLiteral("username"), username}, {QStringLiteral("password"), password}};
}

QCoro::Task<QJsonValue> sendForJson(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto send = client->send(std::move(request));
    const HttpResponseData reply = co_await std::move(send);
    co_return reply.json;
}

// Drops only the reply's content. A request that fails still throws out of the await.
QCoro::Task<void> sendIgnoringReply(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto send = client->send(std::move(request));
    co_await std::move(send);
}

QCoro::Task<AuthStatus> requestStatus(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto sending = sendForJson(std::move(client), std::move(request));
    co_return AuthStatus::fromJson(co_await std::move(sending));
}

// Takes the user name besides the request because AuthResult::fromJson needs it along with the
// reply.
QCoro::Task<AuthResult> requestLogin(std::shared_ptr<HttpClient> client, HttpRequest request, QString username) {
    auto sending = sendForJson(std::move(client), std::move(request));
    co_return AuthResult::fromJson(co_await std::move(sending), username);
}

QCoro::Task<AuthIdentity> requestIdentity(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto sending = sendForJson(std::move(client), std::move(request));
    co_return AuthIdentity::fromJson(co_await std::move(sending));
}

// Uses the same public parser that the grant variant builds on, so both apply one rule to what
// counts as a valid token.
QCoro::Task<QString> requestMediaToken(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto sending = sendForJson(std::move(client), std::move(request));
    co_return HttpAuthApi::mediaTokenFromJson(co_await std::move(sending));
}

QCoro::Task<AuthApi::MediaTokenGrant> requestMediaTokenGrant(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto sending = sendForJson(std::move(client), std::move(request));
    co_return HttpAuthApi::mediaTokenGrantFromJson(co_await std::move(sending));
}

QCoro::Task<QRLoginConfirmation> requestQrConfirmation(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto sending = sendForJson(std::move(client), std::move(request));
    co_return QRLoginConfirmation::fromJson(co_await std::move(sending));
}

}  // namespace

const Provider<AuthApiPaths> authApiPathsProvider(
    QStringLiteral("authApiPathsProvider"), [](ProviderRef &) { return std::make_shared<AuthApiPaths>(); },
    ProviderLifetime::keepAlive);

const Provider<AuthApi> authApiProvider(
    QStringLiteral("authApiProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<AuthApi> {
        // Watching the client is what gets this object rebuilt with a new one. The paths are
        // copied in and stay fixed for the life of the object.
        return std::make_shared<HttpAuthApi>(ref.watch(httpClientProvider), *ref.read(authApiPathsProvider));
    },
    ProviderLifetime::keepAlive);

HttpAuthApi::HttpAuthApi(std::shared_ptr<HttpClient> client, AuthApiPaths paths)
    : _client(std::move(client)), _paths(std::move(paths)) {}

QString HttpAuthApi::mediaTokenFromJson(const QJsonValue &value) {
    const QJsonValue token = value.toObject().value(QLatin1String("token"));
    // toObject() gives an empty object for a reply that is null, an array or text, so those fail
    // here just like a missing token. A token of spaces only is refused too.
    if (!token.isString() || token.toString().trimmed().isEmpty()) throw ApiError(AppLocalizations::of().text(QStringLiteral("auth.invalidMediaToken")));
    return token.toString().trimmed();
}

AuthApi::MediaTokenGrant HttpAuthApi::mediaTokenGrantFromJson(const QJsonValue &value) {
    // The token is parsed first and throws when invalid, whereas an unusable lifetime merely
    // leaves expiresIn empty and keeps the token.
    MediaTokenGrant grant{mediaTokenFromJson(value), std::nullopt};
    const QJsonValue expires = value.toObject().value(QLatin1String("expires_in"));
    // Accepts numbers from 1 up to but not including 1e9, which also keeps the cast in range. The
    // fraction is cut: 3600.7 becomes 3600 s. Values such as 0, 0.5, -1 or the text "3600" leave
    // the lifetime unknown.
    if (expires.isDouble() && expires.toDouble() >= 1 && expires.toDouble() < 1e9)
        grant.expiresIn = std::chrono::seconds(qint64(expires.toDouble()));
    return grant;
}

// Fallback for implementations that supply only fetchMediaToken: the grant then carries no
// lifetime, and callers must cope with that. HttpAuthApi overrides it to read the lifetime from
// the same endpoint's reply.
QCoro::Task<AuthApi::MediaTokenGrant> AuthApi::fetchMediaTokenGrant() {
    auto fetching = fetchMediaToken();
    co_return MediaTokenGrant{co_await std::move(fetching), std::nullopt};
}

QCoro::Task<AuthStatus> HttpAuthApi::fetchStatus() {
    return asApiCall(
        requestStatus(_client, HttpRequest::get(_paths.setup).withMarker(RequestMarker::skipAuthentication)),
        "fetchStatus");
}

QCoro::Task<AuthResult> HttpAuthApi::login(QString username, QString password) {
    auto request = HttpRequest::post(_paths.login)
                       .withJson(credentialsBody(username, password))
                       .withMarker(RequestMarker::skipAuthentication);
    // The name is used twice, in the request body and again when the reply is parsed, so it is
    // copied here rather than moved.
    return asApiCall(requestLogin(_client, std::move(request), username), "login");
}

QCoro::Task<void> HttpAuthApi::registerAdmin(QString username, QString password) {
    auto request = HttpRequest::post(_paths.registration)
                       .withJson(credentialsBody(username, password))
                       .withMarker(RequestMarker::skipAuthentication);
    return asApiCall(sendIgnoringReply(_client, std::move(request)), "registerAdmin");
}

QCoro::Task<AuthIdentity> HttpAuthApi::fetchCurrentIdentity() {
    return asApiCall(requestIdentity(_client, HttpRequest::get(_paths.me)), "fetchCurrentIdentity");
}

QCoro::Task<AuthIdentity> HttpAuthApi::fetchIdentityWithToken(QString token) {
    // The token goes out exactly as given; unlike in logout, it is neither trimmed nor checked for
    // being blank. The marker keeps the stored session out of a request that brings its own
    // bearer.
    auto request = HttpRequest::get(_paths.me)
                       .withHeader("Authorization", "Bearer " + token.toUtf8())
                       .withMarker(RequestMarker::skipAuthentication);
    return asApiCall(requestIdentity(_client, std::move(request)), "fetchIdentityWithToken");
}

QCoro::Task<QString> HttpAuthApi::fetchMediaToken() {
    return asApiCall(requestMediaToken(_client, HttpRequest::get(_paths.mediaToken)), "fetchMediaToken");
}

QCoro::Task<AuthApi::MediaTokenGrant> HttpAuthApi::fetchMediaTokenGrant() {
    // Logged under the same operation name as fetchMediaToken, so a log entry does not tell which
    // of the two calls failed.
    return asApiCall(requestMediaTokenGrant(_client, HttpRequest::get(_paths.mediaToken)), "fetchMediaToken");
}

QCoro::Task<void> HttpAuthApi::logout(std::optional<QString> token) {
    auto request = HttpRequest::post(_paths.logout);
    // A missing token and one of spaces only both end up empty here, and then no header is set.
    // The request carries no skipAuthentication marker, so the shared client's handling of the
    // stored session still applies.
    const QString trimmed = token.value_or(QString()).trimmed();
    if (!trimmed.isEmpty()) request.withHeader("Authorization", "Bearer " + trimmed.toUtf8());
    return asApiCall(sendIgnoringReply(_client, std::move(request)), "logout");
}

QCoro::Task<void> HttpAuthApi::changePassword(QString userId, QString password) {
    auto request =
        HttpRequest::put(QStringLiteral("/api/v1/admin/users/") + encodedSegment(userId) + QStringLiteral("/password"))
            .withJson(QJsonObject{{QStringLiteral("password"), password}});
    // The one call here that turns logging off; its failure reaches the user interface or other
    // caller only as the ApiError.
    return asApiCall(sendIgnoringReply(_client, std::move(request)), "changePassword", /*log=*/false);
}

QCoro::Task<QRLoginConfirmation> HttpAuthApi::fetchQRLoginConfirmation(QString sessionId) {
    // The QR paths, like the password path above, are fixed in the code, so overriding
    // AuthApiPaths does not move them.
    auto request = HttpRequest::get(QStringLiteral("/api/v1/auth/qr/sessions/") + encodedSegment(sessionId));
    return asApiCall(requestQrConfirmation(_client, std::move(request)), "fetchQRLoginConfirmation");
}

QCoro::Task<void> HttpAuthApi::confirmQRLogin(QString sessionId) {
    auto request =
        HttpRequest::post(QStringLiteral("/api/v1/auth/qr/sessions/") + encodedSegment(sessionId) + QStringLiteral("/confirm"));
    // Completing without an exception is the only sign of success, since the reply is not read.
    return asApiCall(sendIgnoringReply(_client, std::move(request)), "confirmQRLogin");
}

}  // namespace moravine
