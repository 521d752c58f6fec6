#pragma once
// Logging category of the storage layer.

#include <QLoggingCategory>

namespace moravine {

Q_DECLARE_LOGGING_CATEGORY(lcStorage)

}  // namespace moravine
