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
}  // namespace LyricsOverlayCapabilityL10n

}  // namespace moravine
