#pragma once
// Warnings of the shortcut feature (module "shortcuts").

#include <QString>

namespace moravine {

void shortcutLogWarn(const QString &action, const QString &error = {});

}  // namespace moravine
