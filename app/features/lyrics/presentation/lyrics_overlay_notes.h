#pragma once
// The note a settings page shows on the desktop lyric overlay of a platform,
// in the active catalogue.

#include "features/lyrics/domain/lyrics_overlay_platform.h"
#include "l10n/app_localizations.h"

#include <QString>

namespace moravine {

namespace LyricsOverlayCapabilityL10n {
// A note on the desktop lyric overlay of `platform`.
QString localizedNotes(LyricsOverlayPlatform platform, const AppLocalizations &l10n);
// The note on the overlay this build's host offers, from what it reported:
// on Linux the host's floating lyrics window (it answers on the desktop
// overlay channel) is described as what it is, by whether it can be drawn,
// drawn transparent and moved; elsewhere the platform's note.
QString localizedNotes(LyricsOverlayPlatform platform, bool drawable, bool transparent, bool movable,
                       const AppLocalizations &l10n);
}  // namespace LyricsOverlayCapabilityL10n

}  // namespace moravine
