/*
 * Names the platform of the build and fetches the update manifest for a given platform.
 * checkForUpdates takes the manifest address from the configured service, sends a new request for
 * each redirect it accepts, and hands the last body to parseUpdateManifest together with the
 * configured fallback pages. The address is checked before the first request and again before each
 * redirect is followed, so a refused address throws before anything is sent to it.
 */
#include "features/updates/application/update_check.h"

#include "core/network/http_client.h"
#include "core/providers/provider_container.h"
#include "features/updates/application/update_service_config.h"
#include "l10n/app_localizations.h"

namespace moravine {

UpdatePlatform currentUpdatePlatform() {
#if defined(Q_OS_MACOS)
    return UpdatePlatform::macos;
#elif defined(Q_OS_WIN)
    return UpdatePlatform::windows;
#elif defined(Q_OS_ANDROID)
    return UpdatePlatform::android;
#else
    return UpdatePlatform::linuxDesktop;
#endif
}

QCoro::Task<UpdateCheckResult> checkForUpdates(UpdatePlatform platform) {
    // Held by value, so the addresses stay the same across the suspensions below.
    const UpdateServiceConfig config = *ProviderContainer::instance().read(updateServiceConfigProvider);
    const QUrl manifestUrl = config.manifestUrl();
    if (!isSecureUpdateUrl(manifestUrl))
        throw UpdateFormatError(AppLocalizations::of().text(QStringLiteral("update.serviceNotHttps")));

    HttpClientOptions options;
    options.connectTimeout = updateCheckTimeout;
    options.sendTimeout = updateCheckTimeout;
    options.receiveTimeout = updateCheckTimeout;
    options.deadline = std::chrono::milliseconds(0);
    options.maxResponseBytes = qint64(4) * 1024 * 1024;
    // Every answer below 500 is read; its body decides.
    options.validateStatus = [](int status) { return status < 500; };
    // Redirects are followed here, not by the client: only from https to
    // https, so a hop can never take the manifest off a secure address.
    options.followRedirects = false;
    const auto client = std::make_shared<HttpClient>(options);

    QUrl url = manifestUrl;
    HttpResponseData reply;
    for (int hop = 0;; ++hop) {
        auto request = HttpRequest::get(url.toString(QUrl::FullyEncoded));
        request.withHeader("Accept", "application/json").withResponseType(HttpResponseType::bytes);
        auto send = client->send(std::move(request));
        reply = co_await std::move(send);
        const bool redirect = reply.statusCode == 301 || reply.statusCode == 302 || reply.statusCode == 303 ||
                              reply.statusCode == 307 || reply.statusCode == 308;
        const QByteArray location = reply.headers.value("Location");
        // Counting starts at 0, so with a limit of 5 up to six requests are sent. A sixth redirect
        // is not followed: its own body goes to the parser, as does that of a redirect without a
        // Location.
        if (!redirect || location.isEmpty() || hop >= maxManifestRedirects) break;
        // A relative Location is completed from the current address: "/new/latest.json" keeps the
        // scheme and host of the reply it came with.
        const QUrl next = url.resolved(QUrl(QString::fromUtf8(location)));
        if (!isSecureUpdateUrl(next))
            throw UpdateFormatError(AppLocalizations::of().text(
                QStringLiteral("update.redirectNotHttps"),
                {{QStringLiteral("url"), next.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)}}));
        url = next;
    }

    UpdateFallbackPages fallbacks;
    fallbacks.latestReleaseUri = config.latestReleaseUri;
    fallbacks.downloadPageUri = config.downloadPageUri;
    co_return parseUpdateManifest(reply.body, platform, fallbacks);
}

}  // namespace moravine
