#pragma once
// AuthApi: the server's sign-in endpoints under /api/v1/auth/ and the
// administrator's password change. HttpAuthApi sends every call through the
// shared HTTP client, which supplies the active endpoint, the stored
// session's bearer, relay headers, failover and the handling of 401.
//
// Status, sign-in, registration and the identity request with a given token
// are marked skip_authentication: they never carry the stored session and
// never count as an accepted authorised request.
//
// Every operation fails with ApiError: a reply that cannot be read with the
// Chinese text of its kind, a transport failure or rejected status with the
// HTTP status and the server's "message" (or "error") text. Failures are
// logged (module "auth", action "operation_failed"), except those of
// changePassword.

#include "core/providers/provider.h"
#include "features/auth/domain/auth_identity.h"
#include "features/auth/domain/auth_result.h"
#include "features/auth/domain/auth_status.h"
#include "features/auth/domain/qr_login_confirmation.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace moravine {

class HttpClient;
struct HttpRequest;
struct HttpResponseData;

struct AuthApiPaths {
    QString setup = QStringLiteral("/api/v1/auth/setup");
    QString login = QStringLiteral("/api/v1/auth/login");
    QString registration = QStringLiteral("/api/v1/auth/register");
    QString me = QStringLiteral("/api/v1/auth/me");
    QString mediaToken = QStringLiteral("/api/v1/auth/media-token");
    QString logout = QStringLiteral("/api/v1/auth/logout");
};

class AuthApi {
public:
    virtual ~AuthApi() = default;

    // GET setup.
    virtual QCoro::Task<AuthStatus> fetchStatus() = 0;
    // POST login {"username", "password"}; the caller trims the user name.
    virtual QCoro::Task<AuthResult> login(QString username, QString password) = 0;
    // POST register {"username", "password"}; the reply is not read.
    virtual QCoro::Task<void> registerAdmin(QString username, QString password) = 0;
    // GET me with the stored session's bearer.
    virtual QCoro::Task<AuthIdentity> fetchCurrentIdentity() = 0;
    // GET me with "Bearer " + `token` instead of the stored session.
    virtual QCoro::Task<AuthIdentity> fetchIdentityWithToken(QString token) = 0;
    // GET media-token: the short-lived token for media URLs.
    virtual QCoro::Task<QString> fetchMediaToken() = 0;
    // The token with how long the server says it lasts ("expires_in", in
    // seconds; none when it says nothing usable).
    struct MediaTokenGrant {
        QString token;
        std::optional<std::chrono::seconds> expiresIn;
    };
    virtual QCoro::Task<MediaTokenGrant> fetchMediaTokenGrant();
    // POST logout without body; with a token that is not blank, "Bearer " +
    // the trimmed token.
    virtual QCoro::Task<void> logout(std::optional<QString> token) = 0;
    // PUT /api/v1/admin/users/<id>/password {"password"}.
    virtual QCoro::Task<void> changePassword(QString userId, QString password) = 0;
    // GET /api/v1/auth/qr/sessions/<id>.
    virtual QCoro::Task<QRLoginConfirmation> fetchQRLoginConfirmation(QString sessionId) = 0;
    // POST /api/v1/auth/qr/sessions/<id>/confirm without body.
    virtual QCoro::Task<void> confirmQRLogin(QString sessionId) = 0;
};

class HttpAuthApi : public AuthApi {
public:
    HttpAuthApi(std::shared_ptr<HttpClient> client, AuthApiPaths paths = {});

    QCoro::Task<AuthStatus> fetchStatus() override;
    QCoro::Task<AuthResult> login(QString username, QString password) override;
    QCoro::Task<void> registerAdmin(QString username, QString password) override;
    QCoro::Task<AuthIdentity> fetchCurrentIdentity() override;
    QCoro::Task<AuthIdentity> fetchIdentityWithToken(QString token) override;
    QCoro::Task<QString> fetchMediaToken() override;
    QCoro::Task<MediaTokenGrant> fetchMediaTokenGrant() override;
    QCoro::Task<void> logout(std::optional<QString> token) override;
    QCoro::Task<void> changePassword(QString userId, QString password) override;
    QCoro::Task<QRLoginConfirmation> fetchQRLoginConfirmation(QString sessionId) override;
    QCoro::Task<void> confirmQRLogin(QString sessionId) override;

    // The trimmed "token" of a media-token reply; ApiError "媒体访问令牌无效"
    // when it is not text that is not blank.
    static QString mediaTokenFromJson(const QJsonValue &value);
    static MediaTokenGrant mediaTokenGrantFromJson(const QJsonValue &value);

private:
    std::shared_ptr<HttpClient> _client;
    AuthApiPaths _paths;
};

extern const Provider<AuthApiPaths> authApiPathsProvider;
// HttpAuthApi on the shared HTTP client; rebuilt when the client is.
extern const Provider<AuthApi> authApiProvider;

}  // namespace moravine
