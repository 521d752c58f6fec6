/*
 * Defines the logging category and the function that hands it out.
 */
#include "features/casting/application/remote_output_log.h"

namespace moravine {

Q_LOGGING_CATEGORY(lcRemoteOutputDiag, "MoravineDiag")

const QLoggingCategory &remoteOutputLog() { return lcRemoteOutputDiag(); }

}  // namespace moravine
