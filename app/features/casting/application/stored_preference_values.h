#pragma once
// Typed reads of single preference values for the output settings.

#include "core/storage/preference_store.h"

#include <QString>

#include <optional>

namespace moravine {

// The stored flag under `key`; `fallback` when none is stored or it is not a flag.
inline bool storedBool(const PreferenceStore &store, const QString &key, bool fallback) {
    const auto value = store.value(key);
    return value && value->toBool() ? *value->toBool() : fallback;
}

// The stored text under `key`, when there is one.
inline std::optional<QString> storedText(const PreferenceStore &store, const QString &key) {
    const auto value = store.value(key);
    return value ? value->toString() : std::nullopt;
}

}  // namespace moravine
