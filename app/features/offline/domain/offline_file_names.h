#pragma once
// File names inside an owner's directory of an offline cache. Every name
// that comes from the server (a track's file name, title or extension) or
// from a stored index passes these rules, so a name can never point outside
// the owner's directory.

#include "features/offline/domain/offline_records.h"

#include <QString>

#include <optional>

namespace moravine {

// "<key>.media", "<key>.part", "<key>.part.json", "<key>.lyrics.json", "<key>.artwork".
QString offlineLegacyMediaFileName(const QString &trackId);
QString offlinePartFileName(const QString &trackId);
QString offlinePartStateFileName(const QString &trackId);
QString offlineLyricsFileName(const QString &trackId);
QString offlineArtworkFileName(const QString &trackId);

// The readable media name: "<name> (<first 8 of key>).<ext>" from the
// snapshot's file name, else its title, with a safe extension; the old
// "<key>.media" when neither gives one.
QString humanMediaFileName(const QString &trackId, const OfflineTrackSnapshot &snapshot);

// Trimmed, lower-cased, first "." removed; only 1 to 8 of [a-z0-9].
std::optional<QString> sanitizeOfflineExtension(const std::optional<QString> &extension);
// A file-name component without separators, reserved or control
// characters, trailing dots or blanks; at most 120 UTF-16 units.
std::optional<QString> sanitizeOfflineFileNameComponent(const std::optional<QString> &value);

// Matches " (xxxxxxxx).ext" at the end of a readable media name.
bool matchesHumanMediaFileNamePattern(const QString &name);
// A plain name (no separators, not "." or "..") of a media, lyrics or artwork file.
bool isSafeManagedFileName(const std::optional<QString> &name);
// Whether a listed path is a media, lyrics or artwork file.
bool isManagedOfflineFile(const QString &path);
// The last component of a path ("/" or "\").
QString offlineLastPathComponent(const QString &path);
// The managed file name of a "file:" artwork URL kept by earlier versions.
std::optional<QString> localOfflineArtworkFileName(const std::optional<QString> &url);

}  // namespace moravine
