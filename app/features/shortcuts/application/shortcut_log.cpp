/*
 * Writes one unquoted warning line through Qt's logging, with the error part left out when empty.
 */
#include "features/shortcuts/application/shortcut_log.h"

#include <QDebug>

namespace moravine {

void shortcutLogWarn(const QString &action, const QString &error) {
    qWarning().noquote() << "module=shortcuts action=" + action << (error.isEmpty() ? QString() : "error=" + error);
}

}  // namespace moravine
