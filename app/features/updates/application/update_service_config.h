#pragma once
// Where the maker's web service is: the update manifest and the support
// statistics event are fetched from it. The addresses are settings of the
// build (CMake cache variables MORAVINE_UPDATE_SERVICE_URL,
// MORAVINE_LATEST_RELEASE_URL and MORAVINE_DOWNLOAD_PAGE_URL). The
// environment variable MORAVINE_UPDATE_SERVICE_URL, when it holds an https
// address, replaces the service's address at run time (a staging service;
// the tests point it at a closed loopback port). Tests that serve the
// manifest themselves replace the provider's value.

#include "core/providers/provider.h"

#include <QUrl>

namespace moravine {

struct UpdateServiceConfig {
    // Scheme and host (and optionally a port) of the maker's web service.
    QUrl serviceUrl;
    // The project's latest-release page, when the manifest names no notes page.
    QUrl latestReleaseUri;
    // The web site's download page, when the manifest names none.
    QUrl downloadPageUri;

    QUrl manifestUrl() const;       // <service>/updates/latest.json
    QUrl sponsorEventUrl() const;   // <service>/api/sponsor/event
};

// The addresses this build was configured with.
UpdateServiceConfig builtInUpdateServiceConfig();

extern const Provider<UpdateServiceConfig> updateServiceConfigProvider;

}  // namespace moravine
