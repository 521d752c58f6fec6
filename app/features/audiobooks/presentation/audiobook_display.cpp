/*
 * Builds the shared texts, cover addresses and cast queue of the audiobook screens, each worked
 * out anew from its arguments, with the localised words and the media token taken from the app.
 */
#include "features/audiobooks/presentation/audiobook_display.h"

#include "l10n/app_localizations.h"

#include "core/network/media_access_token.h"

#include <QUrl>

#include <algorithm>

namespace moravine {

// 3725000 ms is 3725 s and gives "1:02:05"; 59999 ms gives "0:59". Seconds are capped at 2^31, and
// hours are not padded.
QString formatAudiobookDuration(qint64 milliseconds) {
    const qint64 seconds = std::clamp<qint64>(milliseconds / 1000, 0, qint64(1) << 31);
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 r = seconds % 60;
    const QString ss = QStringLiteral("%1").arg(r, 2, 10, QLatin1Char('0'));
    if (h == 0) return QString::number(m) + QLatin1Char(':') + ss;
    return QString::number(h) + QLatin1Char(':') + QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')) +
           QLatin1Char(':') + ss;
}

QString audiobookCoverUrl(const QString &baseUrl, const QString &bookId) {
    if (bookId.isEmpty()) return QString();
    QString base = baseUrl.trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    // A slash in the id becomes %2F, so the id cannot split into two path segments. The characters
    // in the second argument stay unescaped.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(bookId, "!*'()"));
    const QUrl url(base + QStringLiteral("/api/v1/books/") + segment + QStringLiteral("/cover"));
    return appendMediaAccessToken(url).toString(QUrl::FullyEncoded);
}

// Made from the id and source instead of the address, so a new access token does not change the
// key.
QString audiobookCoverKey(const Audiobook &book) {
    return QStringLiteral("audiobook:") + book.id + QLatin1Char(':') + book.coverSource;
}

QString audiobookChapterLine(int chapterIndex, const QString &chapterTitle) {
    // Every negative index gives 0: -5 is raised to -1, then 1 is added.
    return AppLocalizations::of().text(QStringLiteral("audiobookPages.chapterLine"),
                                     {{QStringLiteral("n"), std::max(-1, chapterIndex) + 1}, {QStringLiteral("title"), chapterTitle}});
}

AudiobookCastQueue audiobookCastQueue(const std::optional<AudiobookDetail> &detail, int chapterIndex) {
    AudiobookCastQueue cast;
    // An unknown chapter returns the empty cast with index -1. Past this check chapterIndex can
    // index the queue, which holds one track per chapter in the same order.
    if (!detail || !detail->chapterAt(chapterIndex)) return cast;
    const Audiobook &book = detail->book;
    const QString artist = !book.author.isEmpty() ? book.author
                           : !book.narrator.isEmpty() ? book.narrator
                                                      : AppLocalizations::of().text(QStringLiteral("audiobookPages.audiobook"));
    for (const AudiobookChapter &chapter : detail->chapters) {
        Track track(chapter.trackId, chapter.title);
        track.artist = artist;
        track.album = book.title;
        if (!book.coverSource.isEmpty()) track.artworkUrl = book.coverSource;
        // Prefers the chapter's own range, then the rest of the duration after its start, then the
        // plain duration. With start 600000 and duration 3600000, an end of 900000 gives 300 s,
        // and an end of 0 gives 3000 s.
        qint64 length = chapter.durationMs;
        if (chapter.endMs > chapter.startMs)
            length = chapter.endMs - chapter.startMs;
        else if (chapter.durationMs - chapter.startMs > 0)
            length = chapter.durationMs - chapter.startMs;
        track.durationSeconds = int(length / 1000);
        cast.queue.append(track);
    }
    cast.index = chapterIndex;
    cast.current = cast.queue.at(chapterIndex);
    return cast;
}

}  // namespace moravine
