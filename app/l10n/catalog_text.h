#pragma once
// The text of a catalogue key in the current language, for C++ that names
// its keys as literals:
//
//   catalogText("login.discoveryNoNetwork")
//   catalogText("auth.welcome", {{QStringLiteral("name"), user}})

#include "l10n/app_localizations.h"

namespace moravine {

inline QString catalogText(const char *key, const QVariantMap &args = {}) {
    return AppLocalizations::of().text(QString::fromLatin1(key), args);
}

}  // namespace moravine
