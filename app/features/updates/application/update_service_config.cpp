#include "features/updates/application/update_service_config.h"

#include "core/providers/provider_container.h"

#include <QHostAddress>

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

namespace {
// Set only by replaceUpdateServiceAddress (a test process's own service).
QUrl &replacedServiceUrl() {
    static QUrl url;
    return url;
}
}  // namespace

bool replaceUpdateServiceAddress(const QUrl &serviceUrl) {
    if (!serviceUrl.isValid() || serviceUrl.scheme() != u"https" || serviceUrl.host().isEmpty()) return false;
    replacedServiceUrl() = serviceUrl;
    return true;
}

// MORAVINE_UPDATE_SERVICE_URL in the environment may move the service to
// this machine only (an https address on loopback; anything else is
// ignored, so the environment can never send the update check and its
// packages to another host): the demo points it at a closed local port, so
// that a demo run talks to nothing but this machine.
namespace {
QUrl environmentServiceUrl() {
    const QUrl url(qEnvironmentVariable("MORAVINE_UPDATE_SERVICE_URL"), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty()) return QUrl();
    const QHostAddress host(url.host());
    if (host.isNull() || !host.isLoopback()) return QUrl();
    return url;
}
}  // namespace

UpdateServiceConfig builtInUpdateServiceConfig() {
    UpdateServiceConfig config;
    const QUrl fromEnvironment = environmentServiceUrl();
    config.serviceUrl = !fromEnvironment.isEmpty()      ? fromEnvironment
                        : !replacedServiceUrl().isEmpty() ? replacedServiceUrl()
                                                          : QUrl(QStringLiteral(MORAVINE_UPDATE_SERVICE_URL));
    config.latestReleaseUri = QUrl(QStringLiteral(MORAVINE_LATEST_RELEASE_URL));
    config.downloadPageUri = QUrl(QStringLiteral(MORAVINE_DOWNLOAD_PAGE_URL));
    return config;
}

const Provider<UpdateServiceConfig> updateServiceConfigProvider(
    QStringLiteral("updateServiceConfigProvider"),
    [](ProviderRef &) { return std::make_shared<UpdateServiceConfig>(builtInUpdateServiceConfig()); },
    ProviderLifetime::keepAlive);

}  // namespace moravine
