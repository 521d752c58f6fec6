#include "features/lyrics/presentation/lyrics_overlay_notes.h"

namespace moravine {

QString LyricsOverlayCapabilityL10n::localizedNotes(LyricsOverlayPlatform platform, const AppLocalizations &l10n) {
    switch (platform) {
    case LyricsOverlayPlatform::windows: return l10n.text(QStringLiteral("lyrics.overlayNotesWindows"));
    case LyricsOverlayPlatform::macos: return l10n.text(QStringLiteral("lyrics.overlayNotesMacos"));
    case LyricsOverlayPlatform::android: return l10n.text(QStringLiteral("lyrics.overlayNotesAndroid"));
    case LyricsOverlayPlatform::unsupported: break;
    }
    return l10n.text(QStringLiteral("lyrics.overlayNotesUnsupported"));
}

}  // namespace moravine
