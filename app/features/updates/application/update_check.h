#pragma once
// The update check and its dialog, as the root view reaches them.
//
// Until the update check is built, checkForUpdates() fails (no manifest can
// be fetched) and showUpdateDialog() shows nothing; each reports once that
// it is unbound.

#include <QCoroTask>
#include <QString>

#include <optional>

class QQuickItem;

namespace moravine {

enum class UpdatePlatform { macos, windows, linux, android };

// The platform this build runs on.
UpdatePlatform currentUpdatePlatform();

struct UpdatePackage {
    QString version;
};

struct UpdateCheckResult {
    // A package for this platform exists and its version is greater than the
    // running one.
    bool isNewer = false;
    std::optional<UpdatePackage> package;
};

// Fetches and reads the update manifest; throws when it cannot be fetched
// or read.
QCoro::Task<UpdateCheckResult> checkForUpdates(UpdatePlatform platform);

// Shows the update dialog over `context` (not dismissed by a click outside);
// with `prefetched` the manifest is not fetched again. Completes when the
// dialog closes.
QCoro::Task<void> showUpdateDialog(QQuickItem *context, std::optional<UpdateCheckResult> prefetched);

}  // namespace moravine
