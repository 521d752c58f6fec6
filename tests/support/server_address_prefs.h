// Points the stored server configuration at one address (the fake server's),
// as a user who typed it on the login page would leave it.

#pragma once

#include "core/storage/preference_store.h"

#include <QString>

#include <optional>

namespace moravine::test {

inline void storeServerAddress(PreferenceStore &prefs, const QString &lan,
                               const std::optional<QString> &external = std::nullopt,
                               const std::optional<QString> &identity = QStringLiteral("srv")) {
    prefs.set(QStringLiteral("server_internal_base_url"), lan);
    prefs.set(QStringLiteral("server_base_url"), lan);
    prefs.set(QStringLiteral("server_active_base_url"), lan);
    if (external) prefs.set(QStringLiteral("server_external_base_url"), *external);
    if (identity) prefs.set(QStringLiteral("server_identity"), *identity);
}

}  // namespace moravine::test
