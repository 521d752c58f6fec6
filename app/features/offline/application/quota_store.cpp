/*
 * Nothing is held in memory here: a read asks the preference store and a write goes straight to
 * it, and a read that throws falls back to the default.
 */
#include "features/offline/application/quota_store.h"

#include "core/storage/preference_store.h"

#include <exception>
#include <optional>

namespace moravine {

StoredQuotaStore::StoredQuotaStore(std::shared_ptr<PreferenceStore> prefs, QString key, qint64 defaultBytes)
    : _prefs(std::move(prefs)), _key(std::move(key)), _defaultBytes(defaultBytes) {}

qint64 StoredQuotaStore::read() {
    std::optional<qint64> stored;
    try {
        stored = _prefs->getInt(_key);
    } catch (const std::exception &) {
        stored.reset();
    }
    // Zero is a valid quota: a stored 0 comes back as 0, a stored -1 as the default.
    return stored && *stored >= 0 ? *stored : _defaultBytes;
}

void StoredQuotaStore::write(qint64 bytes) { _prefs->set(_key, bytes); }

}  // namespace moravine
