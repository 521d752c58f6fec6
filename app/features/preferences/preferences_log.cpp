/*
 * Prints a preferences warning as one line of a Qt logging category.
 */
#include "features/preferences/preferences_log.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPreferences, "moravine.preferences")

namespace moravine {

void preferencesWarn(const QString &action, const PreferencesLogFields &fields, const QString &error) {
    QStringList parts;
    for (const auto &[name, value] : fields) parts << name + QStringLiteral(": ") + value;
    // noquote() prints the strings without quotes or escapes; an empty error leaves the "error="
    // label out too.
    qCWarning(lcPreferences).noquote() << "action=" + action << "fields={" + parts.join(QStringLiteral(", ")) + "}"
                                       << (error.isEmpty() ? QString() : "error=" + error);
}

}  // namespace moravine
