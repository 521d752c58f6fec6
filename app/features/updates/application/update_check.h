#pragma once
// The update check and its dialog, as the root view and the About page reach
// them.
//
//   auto check = checkForUpdates(currentUpdatePlatform());
//   const UpdateCheckResult result = co_await std::move(check);
//   if (result.isNewer()) ...
//
// The manifest is fetched from the maker's web service
// (updateServiceConfigProvider) with an HTTP client of its own: no sign-in
// header or token of the music server goes with it.

#include "features/updates/domain/update_models.h"

#include <QCoroTask>

#include <chrono>
#include <optional>

class QQuickItem;

namespace moravine {

// The platform this build runs on.
UpdatePlatform currentUpdatePlatform();

inline constexpr std::chrono::milliseconds updateCheckTimeout{12000};
inline constexpr int maxManifestRedirects = 5;

// Fetches and reads the update manifest. Throws HttpFailure when it cannot be
// fetched (no connection, a time-out, a status of 500 or more) and
// UpdateFormatError when it cannot be read.
QCoro::Task<UpdateCheckResult> checkForUpdates(UpdatePlatform platform);

// Shows the update dialog over `context` (not dismissed by a click outside);
// with `prefetched` the manifest is not fetched again. Completes when the
// dialog closes; closing it cancels a download it started.
QCoro::Task<void> showUpdateDialog(QQuickItem *context, std::optional<UpdateCheckResult> prefetched);

}  // namespace moravine
