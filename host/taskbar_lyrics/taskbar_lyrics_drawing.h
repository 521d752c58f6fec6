#pragma once
// What the tray lyric's two ways of showing share: the line's font and the
// item's widths.

#include <QFont>

namespace moravine::taskbar_lyrics {

// A line is at most this wide, and a label needs at least the narrowest width.
constexpr int kLabelMaximumWidth = 320;
constexpr int kLabelMinimumWidth = 60;
// A status notifier item's room: the line plus this, and without a line.
constexpr int kLabelPadding = 14;
constexpr int kEmptyItemWidth = 80;
// The note handed to a status notifier host, which scales it.
constexpr int kStatusIconSize = 32;

// The line in `fontSize` points at medium weight.
inline QFont lineFont(double fontSize) {
    QFont font;
    font.setPointSizeF(fontSize);
    font.setWeight(QFont::Medium);
    return font;
}

}  // namespace moravine::taskbar_lyrics
