#pragma once
// Small pieces the audiobook screens share: the duration text, the cover
// address and its cache key, the chapter line of a card, and the chapter
// tracks a cast starts from.

#include "features/audiobooks/domain/audiobook.h"
#include "library/domain/track.h"

#include <QList>
#include <QString>

#include <optional>

namespace moravine {

// "m:ss" below an hour, else "h:mm:ss"; whole seconds, rounded down; a
// negative value gives "0:00".
QString formatAudiobookDuration(qint64 milliseconds);

// <base>/api/v1/books/<id>/cover?access_token=<media token>, the id encoded
// as one path segment; base: the active endpoint, else the default server.
QString audiobookCoverUrl(const QString &baseUrl, const QString &bookId);
// "audiobook:<id>:<cover source>": a changed cover is a new cache entry.
QString audiobookCoverKey(const Audiobook &book);

// "第 n 章 · title", n = index + 1 (0 when the index is not known).
QString audiobookChapterLine(int chapterIndex, const QString &chapterTitle);

// A cast of the current chapter: one track per chapter (title, the book's
// author, else narrator, else "有声书", the book title as album, the cover
// source as artwork, whole seconds), the current one and its index.
struct AudiobookCastQueue {
    std::optional<Track> current;
    QList<Track> queue;
    int index = -1;
};
AudiobookCastQueue audiobookCastQueue(const std::optional<AudiobookDetail> &detail, int chapterIndex);

}  // namespace moravine
