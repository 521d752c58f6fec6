#pragma once
// Display helpers that turn shared values into text of a catalogue.

#include "core/network/api_error.h"
#include "l10n/app_localizations.h"

#include <QString>

#include <optional>

namespace moravine {

namespace ApiErrorL10n {
// The error's message, with the three transport messages of the HTTP client
// replaced by user texts, then the HTTP status suffix when a status is known.
QString localizedMessage(const ApiError &error, const AppLocalizations &l10n);
}  // namespace ApiErrorL10n

namespace TrackL10n {
// The title as stored, or the untitled placeholder when it is blank or
// (trimmed) exactly "Untitled track".
QString localizedTitle(const QString &title, const AppLocalizations &l10n);
// The artist as stored, or the unknown-artist placeholder when it is absent
// or blank.
QString localizedArtist(const std::optional<QString> &artist, const AppLocalizations &l10n);
QString localizedArtist(const QString &artist, const AppLocalizations &l10n);

// For a track record with fields `title` and `artist`.
template <typename Track>
    requires requires(const Track &t) { t.title; }
QString localizedTitle(const Track &track, const AppLocalizations &l10n) {
    return localizedTitle(track.title, l10n);
}
template <typename Track>
    requires requires(const Track &t) { t.artist; }
QString localizedArtist(const Track &track, const AppLocalizations &l10n) {
    return localizedArtist(track.artist, l10n);
}
}  // namespace TrackL10n

}  // namespace moravine
