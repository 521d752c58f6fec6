/*
 * A lone co_return makes the empty body a coroutine callers can await.
 */
#include "features/app_lifecycle/application/app_lifecycle_platform.h"

namespace moravine {

QCoro::Task<void> UnsupportedAppLifecyclePlatform::moveTaskToBack() { co_return; }

}  // namespace moravine
