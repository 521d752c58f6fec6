#pragma once
// How the library screens present a track: the duration text, the artist
// and detail lines of a list row, the artwork address and pixel size, the
// artwork placeholder, and the entries of the per-track menu.

#include "library/domain/track.h"

#include <QList>
#include <QString>

#include <optional>

namespace moravine {

class AppLocalizations;

// m:ss of whole seconds (minutes not padded, 62:05 for 3725); empty for none
// or a negative value.
QString formatTrackDuration(std::optional<int> seconds);

// The artist (album) is present and not blank.
bool hasArtistName(const Track &track);
bool hasAlbumName(const Track &track);

// The artist (or the unknown-artist text), then the trimmed album when
// `showAlbum` and the album is not blank, joined with " · ".
QString trackArtistLine(const Track &track, bool showAlbum, const AppLocalizations &l10n);
// The duration, then the genres, joined with " · "; empty parts dropped.
QString trackDetailLine(const Track &track);

// The artwork size to ask for: 128, 256 or 1024 by size × device pixel ratio.
int artworkPixelSize(double logicalSize, double devicePixelRatio);
// base URL without trailing "/" + "/api/v1/tracks/<encoded id>/artwork",
// with "size" and then the media access token in effect.
QString trackArtworkUrl(const QString &baseUrl, const QString &trackId, int pixelSize);

// The placeholder's text: the trimmed album when present, else the
// localised title; and which container colour pair it takes (0 primary,
// 1 secondary, 2 tertiary): the sum of the label's UTF-16 code units mod 3.
QString artworkPlaceholderLabel(const Track &track, const AppLocalizations &l10n);
int artworkPlaceholderPair(const QString &label);

// The actions of the per-track menu; their order fixes each value's index.
enum class TrackMenuAction {
    playNow,
    playNext,
    addToQueue,
    addToPlaylist,
    viewAlbum,
    viewArtist,
    information,
    toggleFavorite,
    lyrics,
    scrape,
    editMetadata,
    hideFromLibrary,
    download,
    deleteDownload,
    pushToXiaoAi,
    uploadToNas,
};
// "playNow", "playNext", ...
QString trackMenuActionName(TrackMenuAction action);
std::optional<TrackMenuAction> trackMenuActionNamed(const QString &name);

struct TrackMenuEntry {
    bool divider = false;
    TrackMenuAction action = TrackMenuAction::playNow;  // unused for the divider
    bool enabled = true;
    QString text;
};

struct TrackMenuOptions {
    bool isFavorite = false;
    bool showOfflineButton = false;
    bool canDeleteDownload = false;  // the page gave a delete-download action
    bool canUploadToNas = false;     // the page gave an upload action
};

// The menu's rows in display order, with the divider after "information".
QList<TrackMenuEntry> trackMenuEntries(const Track &track, const TrackMenuOptions &options,
                                       const AppLocalizations &l10n);

}  // namespace moravine
