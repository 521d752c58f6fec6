#include "features/updates/application/update_check.h"

#include "core/providers/provider_unbound.h"

#include <stdexcept>

namespace moravine {

UpdatePlatform currentUpdatePlatform() {
#if defined(Q_OS_MACOS)
    return UpdatePlatform::macos;
#elif defined(Q_OS_WIN)
    return UpdatePlatform::windows;
#elif defined(Q_OS_ANDROID)
    return UpdatePlatform::android;
#else
    return UpdatePlatform::linux;
#endif
}

QCoro::Task<UpdateCheckResult> checkForUpdates(UpdatePlatform) {
    warnProviderUnbound(QStringLiteral("updates"), QStringLiteral("checkForUpdates"));
    throw std::runtime_error("the update check is not available in this build");
    co_return UpdateCheckResult();
}

QCoro::Task<void> showUpdateDialog(QQuickItem *, std::optional<UpdateCheckResult>) {
    warnProviderUnbound(QStringLiteral("updates"), QStringLiteral("showUpdateDialog"));
    co_return;
}

}  // namespace moravine
