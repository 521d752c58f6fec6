#pragma once
// Reading and writing the preference record in the key-value preference
// store, one key per field under "player_preferences.".
//
// Reading is tolerant: a missing key, a value out of its field's range or a
// name that matches no value gives that field's default. A value of the
// wrong type also gives the field's default (and a warning in the log), so
// one damaged key never costs the user every other preference. The old
// single lyric font size ("player_preferences.lyrics_font_size.v1") is the
// fallback of both lyric sizes and is copied to their keys once.
//
// Writing writes all 58 keys in one atomic commit of the store: after a
// failed save the store still holds the previous record, whole.

#include "features/preferences/domain/player_preferences.h"

#include "core/providers/provider.h"

#include <QCoroTask>

#include <memory>

namespace moravine {

class PreferenceStore;

class PlayerPreferencesRepository {
public:
    virtual ~PlayerPreferencesRepository() = default;
    // The whole record.
    virtual QCoro::Task<PlayerPreferences> load() = 0;
    // Writes every field; throws when the store cannot write (nothing of
    // the record is written then).
    virtual QCoro::Task<void> save(PlayerPreferences preferences) = 0;
};

class StoredPlayerPreferencesRepository : public PlayerPreferencesRepository {
public:
    explicit StoredPlayerPreferencesRepository(std::shared_ptr<PreferenceStore> store);

    QCoro::Task<PlayerPreferences> load() override;
    QCoro::Task<void> save(PlayerPreferences preferences) override;

    // The record the store holds, without the legacy font-size migration.
    PlayerPreferences read() const;
    // Key under which the old single lyric font size was kept.
    static const QString legacyLyricsFontSizeKey;
    // The theme mode the store holds ("light", "dark" or "system"), read at
    // once: the first frame is drawn in it before the record has loaded.
    static std::optional<QString> storedThemeModeName(const PreferenceStore &store);

private:
    void migrateLegacyLyricsFontSize(double legacySize, const PlayerPreferences &preferences);

    std::shared_ptr<PreferenceStore> _store;
};

// Built once with the process's preference store.
extern const Provider<PlayerPreferencesRepository> playerPreferencesRepositoryProvider;

}  // namespace moravine
