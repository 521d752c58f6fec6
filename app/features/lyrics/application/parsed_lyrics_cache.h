#pragma once
// One parse per lyric text, shared by every view that shows it.
//
// The lyric providers parse a text on a worker thread before they hand it
// out (parseInBackground), so that the lyrics page, the timed list, the mini
// line, the desktop and tray lyrics and the media controls all find the
// parse here (shared) instead of each parsing the same text on the GUI
// thread. A text not parsed yet is parsed by shared() on the calling thread
// (texts that did not come through a provider, such as a preview).
//
// Texts longer than maxLyricTextLength are not parsed: the providers refuse
// them with LyricsTooLargeError, and shared() answers an empty parse.
// GUI thread only, apart from the parse itself.

#include "features/lyrics/domain/parsed_lyrics.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>

namespace moravine {

// 1 MiB of UTF-16 text: far beyond any song, small enough to parse quickly.
inline constexpr qsizetype maxLyricTextLength = 1024 * 1024;

// A lyric text over the size cap; what() is the message shown to the user.
class LyricsTooLargeError : public std::runtime_error {
public:
    explicit LyricsTooLargeError(qsizetype length);
    qsizetype length() const { return _length; }

private:
    qsizetype _length;
};

class ParsedLyricsCache {
public:
    // The parse of `content` (from the cache, or made now and kept).
    static std::shared_ptr<const ParsedLyrics> shared(const QString &content);
    // Parses on a worker thread and keeps the result; an over-long text
    // throws LyricsTooLargeError.
    static QCoro::Task<std::shared_ptr<const ParsedLyrics>> parseInBackground(QString content);
    // Whether the parse of `content` is kept (tests).
    static bool contains(const QString &content);
    static void clear();
};

}  // namespace moravine
