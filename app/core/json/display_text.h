#pragma once
// boundedDisplayText: a name or title from the server as far as a screen
// can use it. A hostile or broken reply can send titles of hundreds of
// kilobytes; laying such a text out for a one-line row holds the window up
// for seconds. Records keep at most kDisplayTextLimit characters of such a
// field, cut before a character that would be split (a surrogate pair), and
// end a cut text with "…". Texts a feature needs whole (lyrics, paths, file
// names, descriptions) are not passed through it.
//
//   track.title = boundedDisplayText(std::move(title));

#include <QString>

namespace moravine {

inline constexpr qsizetype kDisplayTextLimit = 1000;

QString boundedDisplayText(QString text, qsizetype limit = kDisplayTextLimit);

}  // namespace moravine
