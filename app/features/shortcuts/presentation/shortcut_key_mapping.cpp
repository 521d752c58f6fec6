/*
 * Translates a Qt key code and modifier flags into the ids that bindings are compared by. A code
 * is looked up in a fixed map of special keys, then taken as a character, and otherwise moved into
 * a range of its own. Matching and recording both use logicalKeyIdFromQt(), so a key recorded in
 * the settings gets the same id when it is pressed later.
 */
#include "features/shortcuts/presentation/shortcut_key_mapping.h"

#include "features/shortcuts/domain/shortcut_keys.h"

#include <QHash>

namespace moravine::shortcut_keys {

namespace {

const QHash<int, qint64> &specialKeys() {
    static const QHash<int, qint64> map = [] {
        const auto named = [](const char *name) { return *idForName(QLatin1String(name)); };
        // Several Qt codes may share one id: Play, Pause and the toggle key all become
        // MediaPlayPause. Qt reports Shift+Tab as Backtab, which maps to Tab so that it matches a
        // binding of Tab with shift.
        QHash<int, qint64> keys{
            {Qt::Key_MediaTogglePlayPause, named("MediaPlayPause")},
            {Qt::Key_MediaPlay, named("MediaPlayPause")},
            {Qt::Key_MediaPause, named("MediaPlayPause")},
            {Qt::Key_MediaNext, named("MediaTrackNext")},
            {Qt::Key_MediaPrevious, named("MediaTrackPrevious")},
            {Qt::Key_MediaStop, named("MediaStop")},
            {Qt::Key_VolumeUp, named("AudioVolumeUp")},
            {Qt::Key_VolumeDown, named("AudioVolumeDown")},
            {Qt::Key_VolumeMute, named("AudioVolumeMute")},
            {Qt::Key_Left, named("ArrowLeft")},
            {Qt::Key_Right, named("ArrowRight")},
            {Qt::Key_Up, named("ArrowUp")},
            {Qt::Key_Down, named("ArrowDown")},
            {Qt::Key_Return, named("Enter")},
            {Qt::Key_Enter, named("Enter")},
            {Qt::Key_Escape, escape},
            {Qt::Key_Tab, named("Tab")},
            {Qt::Key_Backtab, named("Tab")},
            {Qt::Key_Backspace, named("Backspace")},
            {Qt::Key_Delete, named("Delete")},
            {Qt::Key_Home, named("Home")},
            {Qt::Key_End, named("End")},
            {Qt::Key_PageUp, named("PageUp")},
            {Qt::Key_PageDown, named("PageDown")},
            {Qt::Key_Insert, named("Insert")},
            {Qt::Key_Control, controlLeft},
            {Qt::Key_Shift, shiftLeft},
            {Qt::Key_Alt, altLeft},
            {Qt::Key_AltGr, altRight},
            {Qt::Key_Meta, metaLeft},
            {Qt::Key_Super_L, metaLeft},
            {Qt::Key_Super_R, metaRight},
            {Qt::Key_CapsLock, capsLock},
            {Qt::Key_NumLock, numLock},
            {Qt::Key_ScrollLock, scrollLock},
        };
        for (int i = 0; i < 12; ++i) keys.insert(Qt::Key_F1 + i, 0x100000801 + i);
        return keys;
    }();
    return map;
}

}  // namespace

qint64 logicalKeyIdFromQt(int qtKey) {
    if (const auto it = specialKeys().constFind(qtKey); it != specialKeys().constEnd()) return *it;
    // Codes below Key_Escape are characters, with letters in upper case: Key_P, 0x50, becomes
    // 0x70, the id of KeyP.
    if (qtKey >= 0 && qtKey < Qt::Key_Escape) return qint64(QChar::toLower(char32_t(qtKey)));
    // F13 (0x0100003C) has no map entry and becomes 0x100100003C.
    return qtSpecialKeyBase + qtKey;
}

QList<qint64> heldModifierKeys(Qt::KeyboardModifiers modifiers) {
    QList<qint64> held;
    if (modifiers & Qt::ControlModifier) held << controlLeft;
    if (modifiers & Qt::AltModifier) held << altLeft;
    if (modifiers & Qt::ShiftModifier) held << shiftLeft;
    if (modifiers & Qt::MetaModifier) held << metaLeft;
    return held;
}

ShortcutKeyPress keyPressFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
    // The held list names modifiers only; the pressed key is carried in keyId alone.
    return ShortcutKeyPress{logicalKeyIdFromQt(qtKey), heldModifierKeys(modifiers)};
}

}  // namespace moravine::shortcut_keys
