/*
 * Defines the Qt logging category that filter rules address as moravine.storage.
 */
#include "core/storage/storage_log.h"

namespace moravine {

Q_LOGGING_CATEGORY(lcStorage, "moravine.storage")

}  // namespace moravine
