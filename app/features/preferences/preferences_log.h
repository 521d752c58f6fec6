#pragma once
// Warnings of the preferences feature, in module "preferences" of the
// diagnostic log.

#include <QList>
#include <QString>

#include <utility>

namespace moravine {

using PreferencesLogFields = QList<std::pair<QString, QString>>;

void preferencesWarn(const QString &action, const PreferencesLogFields &fields, const QString &error = {});

}  // namespace moravine
