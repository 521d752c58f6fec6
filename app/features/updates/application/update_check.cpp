#include "features/updates/application/update_check.h"

#include "core/network/http_client.h"
#include "core/providers/provider_container.h"
#include "features/updates/application/update_service_config.h"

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
    const UpdateServiceConfig config = *ProviderContainer::instance().read(updateServiceConfigProvider);
    const QUrl manifestUrl = config.manifestUrl();
    if (!isSecureUpdateUrl(manifestUrl))
        throw UpdateFormatError(QStringLiteral("更新服务地址不是 HTTPS 地址，已拒绝"));

    HttpClientOptions options;
    options.connectTimeout = updateCheckTimeout;
    options.sendTimeout = updateCheckTimeout;
    options.receiveTimeout = updateCheckTimeout;
    options.deadline = std::chrono::milliseconds(0);
    options.maxResponseBytes = qint64(4) * 1024 * 1024;
    // Every answer below 500 is read; its body decides.
    options.validateStatus = [](int status) { return status < 500; };
    // A redirect could lead off https; the manifest is read where it is.
    options.followRedirects = false;
    const auto client = std::make_shared<HttpClient>(options);

    auto request = HttpRequest::get(manifestUrl.toString(QUrl::FullyEncoded));
    request.withHeader("Accept", "application/json").withResponseType(HttpResponseType::bytes);
    auto send = client->send(std::move(request));
    const HttpResponseData reply = co_await std::move(send);

    UpdateFallbackPages fallbacks;
    fallbacks.latestReleaseUri = config.latestReleaseUri;
    fallbacks.downloadPageUri = config.downloadPageUri;
    co_return parseUpdateManifest(reply.body, platform, fallbacks);
}

}  // namespace moravine
