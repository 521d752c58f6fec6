#pragma once
// Where the maker's web service is: the update manifest and the support
// statistics event are fetched from it. The addresses are settings of the
// build (CMake cache variables MORAVINE_UPDATE_SERVICE_URL,
// MORAVINE_LATEST_RELEASE_URL and MORAVINE_DOWNLOAD_PAGE_URL); nothing at
// run time changes them for the user. A test process points the service at
// a loopback port of its own with replaceUpdateServiceAddress(); tests that
// serve the manifest themselves replace the provider's value.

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

// Puts another service address in place of the build's one for the rest of
// the process (test processes only; the app never calls it). Only an https
// address with a host is taken: anything else is refused with false and the
// address stays as it was.
bool replaceUpdateServiceAddress(const QUrl &serviceUrl);

extern const Provider<UpdateServiceConfig> updateServiceConfigProvider;

}  // namespace moravine
