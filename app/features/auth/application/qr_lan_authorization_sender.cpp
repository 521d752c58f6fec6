/*
 * Decides whether a QR offer's callback may receive this device's session, then encrypts and posts
 * it. sendLanQrAuthorization runs checkQrCallbackUrl before anything else, so a refused URL throws
 * before a key pair exists or the session is encrypted. The caller passes the policy in, and the
 * provider here only supplies the default one. A refused callback and an answer other than 200
 * both end as QrAuthorizationSendError with localized text.
 */
#include "features/auth/application/qr_lan_authorization_sender.h"

#include "core/crypto/crypto.h"
#include "core/json/json_text.h"
#include "core/network/http_client.h"
#include "features/auth/domain/qr_confirm_code.h"
#include "features/auth/domain/qr_session_envelope.h"
#include "l10n/app_localizations.h"

#include <QHostAddress>
#include <QUrl>

#include <memory>

namespace moravine {

const Provider<QrCallbackPolicy> qrCallbackPolicyProvider(
    "qrCallbackPolicyProvider", [](ProviderRef &) { return std::make_shared<QrCallbackPolicy>(); },
    ProviderLifetime::keepAlive);

namespace {

bool isLanAddress(const QHostAddress &address, bool allowLoopback) {
    if (allowLoopback && address.isLoopback()) return true;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = address.toIPv4Address();
        return (v4 >> 24) == 10 || (v4 >> 20) == ((172u << 4) | 1u) || (v4 >> 16) == ((192u << 8) | 168u) ||
               (v4 >> 16) == ((169u << 8) | 254u);
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        // IPv4-mapped addresses are judged as IPv4.
        bool mapped = false;
        const quint32 v4 = address.toIPv4Address(&mapped);
        // Recurses at most once, because the rebuilt address is plain IPv4.
        if (mapped) return isLanAddress(QHostAddress(v4), allowLoopback);
        return address.isUniqueLocalUnicast() || address.isLinkLocal();
    }
    return false;
}

}  // namespace

void checkQrCallbackUrl(const QString &callbackUrl, const QrCallbackPolicy &policy) {
    const QUrl url(callbackUrl.trimmed(), QUrl::StrictMode);
    QHostAddress host;
    // The order matters: setAddress fills `host` before isLanAddress reads it. It parses IP
    // literals only, so a host name is refused without a lookup. A URL without an explicit port
    // reports -1 and fails the last test.
    const bool accepted = url.isValid() && url.scheme() == QLatin1String("http") && url.userInfo().isEmpty() &&
                          host.setAddress(url.host()) && isLanAddress(host, policy.allowLoopback) &&
                          url.port() == int(policy.port);
    if (!accepted)
        throw QrAuthorizationSendError(
            AppLocalizations::of().text(QStringLiteral("qr.callbackRefused"), {{QStringLiteral("port"), policy.port}}));
}

QCoro::Task<void> sendLanQrAuthorization(AuthSession session, AuthLanQrPayload offer,
                                         std::optional<ServerConfig> config, QrCallbackPolicy policy) {
    checkQrCallbackUrl(offer.callbackUrl, policy);

    const auto keys = crypto::X25519KeyPair::generate();
    const QString envelope = encryptQrSessionEnvelope(keys, offer.publicKey, QrSessionData::from(session, config));
    const QByteArray body = OrderedJsonObject{
        {QStringLiteral("id"), offer.id},
        {QStringLiteral("challenge"), offer.challenge},
        {QStringLiteral("confirm_code"), confirmCodeForChallenge(offer.challenge)},
        {QStringLiteral("encrypted"), envelope},
    }.toCompactJson();

    HttpClientOptions options;
    options.connectTimeout = std::chrono::seconds(8);
    options.sendTimeout = std::chrono::seconds(8);
    options.receiveTimeout = std::chrono::seconds(8);
    // Lets every status come back as a response, so the code below can put status and body into
    // its own error.
    options.validateStatus = [](int) { return true; };
    // Only the checked URL may receive the envelope; a redirect could lead elsewhere, so a 3xx
    // ends as a failed send.
    options.followRedirects = false;
    auto client = std::make_shared<HttpClient>(options);

    // Trimmed just as in checkQrCallbackUrl, so the URL posted to is the one that was checked.
    HttpRequest request = HttpRequest::post(offer.callbackUrl.trimmed());
    request.withBody(body, "application/json");
    auto sending = client->send(std::move(request));
    const HttpResponseData response = co_await std::move(sending);
    if (response.statusCode == 200) co_return;
    throw QrAuthorizationSendError(AppLocalizations::of().text(
        QStringLiteral("qr.sendFailed"),
        {{QStringLiteral("status"), response.statusCode}, {QStringLiteral("body"), QString::fromUtf8(response.body)}}));
}

}  // namespace moravine
