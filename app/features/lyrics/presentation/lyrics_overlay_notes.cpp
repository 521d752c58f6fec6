/*
 * Picks the catalogue key of an overlay note and looks it up in the given localizations; the
 * longer overload first tries the Linux notes and otherwise hands over to the shorter one.
 */
#include "features/lyrics/presentation/lyrics_overlay_notes.h"

namespace moravine {

QString LyricsOverlayCapabilityL10n::localizedNotes(LyricsOverlayPlatform platform, const AppLocalizations &l10n) {
    switch (platform) {
    case LyricsOverlayPlatform::windows: return l10n.text(QStringLiteral("lyrics.overlayNotesWindows"));
    case LyricsOverlayPlatform::macos: return l10n.text(QStringLiteral("lyrics.overlayNotesMacos"));
    case LyricsOverlayPlatform::android: return l10n.text(QStringLiteral("lyrics.overlayNotesAndroid"));
    // Shares the final return with any value outside the enumerators.
    case LyricsOverlayPlatform::unsupported: break;
    }
    return l10n.text(QStringLiteral("lyrics.overlayNotesUnsupported"));
}

QString LyricsOverlayCapabilityL10n::localizedNotes(LyricsOverlayPlatform platform, bool drawable, bool transparent,
                                                    bool movable, const AppLocalizations &l10n) {
#if defined(Q_OS_LINUX)
    // In a Linux build the value macos selects the Linux notes. The first missing ability decides,
    // so a drawable window that is neither movable nor transparent gets the fixed note.
    if (platform == LyricsOverlayPlatform::macos) {
        if (!drawable) return l10n.text(QStringLiteral("lyrics.overlayNotesLinuxNone"));
        if (!movable) return l10n.text(QStringLiteral("lyrics.overlayNotesLinuxFixed"));
        if (!transparent) return l10n.text(QStringLiteral("lyrics.overlayNotesLinuxOpaque"));
        return l10n.text(QStringLiteral("lyrics.overlayNotesLinux"));
    }
#else
    Q_UNUSED(drawable);
    Q_UNUSED(transparent);
    Q_UNUSED(movable);
#endif
    return localizedNotes(platform, l10n);
}

}  // namespace moravine
