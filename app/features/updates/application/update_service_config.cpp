#include "features/updates/application/update_service_config.h"

#include "core/providers/provider_container.h"

#ifndef MORAVINE_UPDATE_SERVICE_URL
#define MORAVINE_UPDATE_SERVICE_URL "https://moravine.app"
#endif
#ifndef MORAVINE_LATEST_RELEASE_URL
#define MORAVINE_LATEST_RELEASE_URL "https://github.com/moravine/moravine/releases/latest"
#endif
#ifndef MORAVINE_DOWNLOAD_PAGE_URL
#define MORAVINE_DOWNLOAD_PAGE_URL "https://moravine.app/download"
#endif

namespace moravine {

namespace {
QUrl withPath(const QUrl &base, const QString &path) {
    QUrl url = base;
    QString prefix = url.path();
    while (prefix.endsWith(u'/')) prefix.chop(1);
    url.setPath(prefix + path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}
}  // namespace

QUrl UpdateServiceConfig::manifestUrl() const { return withPath(serviceUrl, QStringLiteral("/updates/latest.json")); }

QUrl UpdateServiceConfig::sponsorEventUrl() const { return withPath(serviceUrl, QStringLiteral("/api/sponsor/event")); }

UpdateServiceConfig builtInUpdateServiceConfig() {
    UpdateServiceConfig config;
    config.serviceUrl = QUrl(QStringLiteral(MORAVINE_UPDATE_SERVICE_URL));
    // A staging service (or, in tests, a local one) may stand in; it must be
    // https as well, or the build's address stays.
    const QUrl replacement(qEnvironmentVariable("MORAVINE_UPDATE_SERVICE_URL"), QUrl::StrictMode);
    if (replacement.isValid() && replacement.scheme() == u"https" && !replacement.host().isEmpty())
        config.serviceUrl = replacement;
    config.latestReleaseUri = QUrl(QStringLiteral(MORAVINE_LATEST_RELEASE_URL));
    config.downloadPageUri = QUrl(QStringLiteral(MORAVINE_DOWNLOAD_PAGE_URL));
    return config;
}

const Provider<UpdateServiceConfig> updateServiceConfigProvider(
    QStringLiteral("updateServiceConfigProvider"),
    [](ProviderRef &) { return std::make_shared<UpdateServiceConfig>(builtInUpdateServiceConfig()); },
    ProviderLifetime::keepAlive);

}  // namespace moravine
