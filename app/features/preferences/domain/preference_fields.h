#pragma once
// The one table of the preference record's fields. Each row names a field
// once and says how it is kept in the preference file (its key and how a
// stored value is read), how it travels in the roaming payload (its payload
// key, whether it travels and whether a received value is taken), and how it
// is hashed. The repository, the roaming payload and qHash all walk this
// table, so a field is added in one place.

#include "features/preferences/domain/player_preferences.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace moravine {

class PreferenceBatch;
class PreferenceStore;

// Whether a field roams between devices through the server.
enum class PreferenceSync {
    deviceOnly,  // never sent
    sentOnly,    // sent, but a received value is never taken
    roams,       // sent and merged
};

// "player_preferences.<name>.v<version>", the form of every key in the
// preference file.
QString playerPreferenceStoreKey(QLatin1String name, int version = 1);

// The preference-file key of the field named `fieldName` (the record's
// member name, "themeMode"); empty when there is no such field.
QString playerPreferenceStoreKeyOf(const QString &fieldName);

// Key under which the old single lyric font size was kept: the fallback of
// both lyric sizes.
const QString &legacyLyricsFontSizeStoreKey();

// A lyric font size stored under `key`, when it is a number on the size
// grid (14..36 in steps of 2).
std::optional<double> storedLyricsFontSize(const PreferenceStore &store, const QString &key);

// The record the store holds: every field read by its row's rule; what is
// missing, damaged or out of range takes the field's default.
PlayerPreferences readStoredPlayerPreferences(const PreferenceStore &store);

// Every field of `preferences` into `batch`, in the table's order.
void writeStoredPlayerPreferences(PreferenceBatch &batch, const PlayerPreferences &preferences);

// The number of rows (one per field of the record).
int preferenceFieldCount();

// Whether the roaming payload key `key` holds a real (written with a
// fraction, "22.0").
bool isRealValuedPreferenceKey(const QString &key);

}  // namespace moravine
