/*
 * Creates the capture flag that the dispatcher reads before it treats a key press as a shortcut.
 */
#include "features/shortcuts/application/shortcut_capture_active.h"

#include "core/providers/provider_container.h"

namespace moravine {

const Provider<ShortcutCaptureActive> shortcutCaptureActiveProvider(
    QStringLiteral("shortcutCaptureActiveProvider"), [](ProviderRef &) { return std::make_shared<ShortcutCaptureActive>(); },
    ProviderLifetime::keepAlive);

}  // namespace moravine
