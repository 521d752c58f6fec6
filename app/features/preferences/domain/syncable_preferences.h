#pragma once
// The part of the preference record that roams between devices through the
// server: a flat JSON object (the payload) whose keys are the record's field
// names.
//
// 51 fields travel. Seven stay on this device (desktopLyricsPositionLocked,
// autoCheckUpdates, skippedUpdateVersion, closeToTray, musicVolume,
// audiobookVolume, mediaVolumeUnified). Five are sent but never taken back
// (backgroundPlaybackProtection, concurrentPlaybackEnabled,
// foldersBrowseEnabled, musicDownloadSearchEnabled, audiobookModeEnabled);
// the merge reads the other 46.
//
//   QJsonObject payload = encodeSyncablePreferences(record);
//   QStringList rejected;
//   PlayerPreferences merged = applySyncablePreferences(record, serverPayload, &rejected);

#include "features/preferences/domain/player_preferences.h"

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

namespace moravine {

// The 51 payload keys in the order they are written.
const QStringList &syncablePreferenceKeys();

// The payload of `record`: enumerations by value name, colours as integers,
// reals as numbers, infoSections as the list of section names in set order.
QJsonObject encodeSyncablePreferences(const PlayerPreferences &record);

// `record` with the 46 merged keys of `payload` applied. A value is taken
// only when it has the field's kind (a JSON boolean for switches, a number
// for reals and integers, where integers drop any fraction toward zero, an
// exact value name for enumerations, a list of section names for
// infoSections) and passes the field's validity rule, the same one the
// preference setters apply (lyric sizes 14..36 in steps of 2, taskbar size
// 10..24, opacities 0..1, colours 0..0xFFFFFFFF, line count 1..3, no split
// alignment in the app). Anything else keeps the record's value; the keys
// of such values (present and not null) are added to `rejectedKeys`.
// Last, seamlessRoaming is switched off when autoPlayOnLaunch is off.
PlayerPreferences applySyncablePreferences(const PlayerPreferences &record, const QJsonObject &payload,
                                           QStringList *rejectedKeys = nullptr);

// The payload as compact JSON text: the known keys in payload order (any
// other keys after them), the real-valued fields always with a fraction
// ("22.0").
QByteArray syncablePreferencesJson(const QJsonObject &payload);

}  // namespace moravine
