/*
 * Turns the preference store into a PlayerPreferences record and back, leaving the field-by-field
 * work to shared helper functions. load() reads the record first and then, if the old font size is
 * still stored, fills in the newer size keys from that record. save() passes the whole record to a
 * single batch. The theme mode can also be read alone, without a repository object.
 */
#include "features/preferences/data/player_preferences_repository.h"

#include "core/providers/container_bound.h"
#include "features/preferences/domain/preference_fields.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"

namespace moravine {

const QString StoredPlayerPreferencesRepository::legacyLyricsFontSizeKey = legacyLyricsFontSizeStoreKey();

StoredPlayerPreferencesRepository::StoredPlayerPreferencesRepository(std::shared_ptr<PreferenceStore> store)
    : _store(std::move(store)) {}

PlayerPreferences StoredPlayerPreferencesRepository::read() const { return readStoredPlayerPreferences(*_store); }

QCoro::Task<PlayerPreferences> StoredPlayerPreferencesRepository::load() {
    PlayerPreferences preferences = read();
    if (const auto legacy = storedLyricsFontSize(*_store, legacyLyricsFontSizeKey)) {
        migrateLegacyLyricsFontSize(*legacy, preferences);
    }
    co_return preferences;
}

// Writes the sizes from the record already read; legacySize serves only the log entry.
void StoredPlayerPreferencesRepository::migrateLegacyLyricsFontSize(double legacySize,
                                                                    const PlayerPreferences &preferences) {
    static const QString inAppKey = playerPreferenceStoreKeyOf(QStringLiteral("inAppLyricsFontSize"));
    static const QString desktopKey = playerPreferenceStoreKeyOf(QStringLiteral("desktopLyricsFontSize"));
    // Each key is judged alone: if the in-app size is stored and the desktop size is not, only the
    // desktop size is written.
    const bool writeInApp = !storedLyricsFontSize(*_store, inAppKey);
    const bool writeDesktop = !storedLyricsFontSize(*_store, desktopKey);
    // The legacy key is not removed here, so later loads come this way again. This return keeps
    // them from writing.
    if (!writeInApp && !writeDesktop) return;
    try {
        _store->batch([&](PreferenceBatch &batch) {
            if (writeInApp) batch.set(inAppKey, preferences.inAppLyricsFontSize);
            if (writeDesktop) batch.set(desktopKey, preferences.desktopLyricsFontSize);
        });
    } catch (const std::exception &error) {
        // The record is complete in memory; the copy is tried again on the
        // next start.
        DiagLog::warn(QStringLiteral("preferences"), QStringLiteral("legacy_font_size_migration_failed"),
                      {{QStringLiteral("legacySize"), legacySize}}, error);
    }
}

QCoro::Task<void> StoredPlayerPreferencesRepository::save(PlayerPreferences p) {
    // A failed batch is not caught here, so the exception reaches whoever awaits the task.
    _store->batch([&p](PreferenceBatch &b) { writeStoredPlayerPreferences(b, p); });
    co_return;
}

const Provider<PlayerPreferencesRepository> playerPreferencesRepositoryProvider(
    QStringLiteral("playerPreferencesRepositoryProvider"),
    madeOver<PlayerPreferencesRepository, StoredPlayerPreferencesRepository>(preferenceStoreProvider));

std::optional<QString> StoredPlayerPreferencesRepository::storedThemeModeName(const PreferenceStore &store) {
    static const QString themeKey = playerPreferenceStoreKeyOf(QStringLiteral("themeMode"));
    const std::optional<PreferenceValue> value = store.value(themeKey);
    const std::optional<QString> stored = value ? value->toString() : std::nullopt;
    if (!stored) return std::nullopt;
    const QString text = *stored;
    // The match is exact and case-sensitive: "Dark" gives no value, just like a missing key, and
    // the caller has to choose a mode.
    if (text == QLatin1String("light") || text == QLatin1String("dark") || text == QLatin1String("system")) return text;
    return std::nullopt;
}

}  // namespace moravine
