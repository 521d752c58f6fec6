/*
 * Builds the snapshot that the system media controls show, either from the music player's state or
 * from the audiobook player's, and prepares lyric text for it. Both builders return nothing when
 * there is no valid item, and otherwise trim texts, substitute a title for a blank one and give
 * the item an id. The lyric helpers build on each other: white space is collapsed first, then the
 * result is cut by code points. The functions keep no state between calls apart from compiled
 * regular expressions.
 */
#include "features/system_media/domain/system_media_state.h"

#include "features/audiobooks/domain/audiobook.h"

#include <QRegularExpression>
#include <QStringList>

namespace moravine {

QString systemMediaActionName(SystemMediaAction action) {
    switch (action) {
    case SystemMediaAction::cycleMode: return QStringLiteral("cycleMode");
    case SystemMediaAction::previous: return QStringLiteral("previous");
    case SystemMediaAction::play: return QStringLiteral("play");
    case SystemMediaAction::pause: return QStringLiteral("pause");
    case SystemMediaAction::next: return QStringLiteral("next");
    case SystemMediaAction::toggleFavorite: return QStringLiteral("toggleFavorite");
    case SystemMediaAction::toggleDesktopLyrics: return QStringLiteral("toggleDesktopLyrics");
    }
    // Reached just for a value outside the enumeration. Leaving out a default label lets the
    // compiler warn when a new action has no name here.
    return {};
}

// An unset change keeps the present value. To remove the lyric, pass an empty string, which is set
// and therefore copied.
SystemMediaState SystemMediaState::copyWith(const Changes &changes) const {
    SystemMediaState copy = *this;
    if (changes.currentLyric) copy.currentLyric = *changes.currentLyric;
    if (changes.desktopLyricsEnabled) copy.desktopLyricsEnabled = *changes.desktopLyricsEnabled;
    if (changes.lyricsAboveTitle) copy.lyricsAboveTitle = *changes.lyricsAboveTitle;
    return copy;
}

bool SystemMediaState::matchesPresentation(const SystemMediaState &other) const {
    SystemMediaState a = *this;
    // Taking over the other position cancels that one difference, so the defaulted comparison
    // covers the remaining fields, including ones added later.
    a.positionMs = other.positionMs;
    return a == other;
}

namespace {

// Blank text becomes none, so the controls leave the field out instead of showing an empty one.
std::optional<QString> trimmedOrNone(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

}  // namespace

std::optional<SystemMediaState> musicSystemMediaState(const PlaybackState &state, const MusicSnapshotInputs &inputs) {
    if (!state.currentTrack) return std::nullopt;
    const Track &track = *state.currentTrack;
    SystemMediaState snapshot;
    const QString title = track.title.trimmed();
    snapshot.title = title.isEmpty() ? QString(kSystemMediaUntitledTrack) : title;
    snapshot.artist = trimmedOrNone(track.artist);
    snapshot.album = trimmedOrNone(track.album);
    snapshot.artworkUri = inputs.artworkUri;
    snapshot.status = playbackStatusName(state.status);
    // A loading track counts as buffering even if the player's own flag is not set.
    snapshot.isBuffering = state.status == PlaybackStatus::loading || state.isBuffering;
    snapshot.positionMs = state.position.count();
    snapshot.durationMs = state.duration.count();
    snapshot.canSkipPrevious = state.canSkipPrevious();
    snapshot.canSkipNext = state.canSkipNext();
    snapshot.currentLyric = inputs.currentLyric;
    snapshot.playbackMode = playbackModeName(state.playbackMode);
    snapshot.desktopLyricsEnabled = inputs.desktopLyricsEnabled;
    snapshot.mediaKind = QStringLiteral("music");
    snapshot.lyricsAboveTitle = inputs.lyricsAboveTitle;
    snapshot.mediaId = track.id;
    return snapshot;
}

std::optional<SystemMediaState> audiobookSystemMediaState(const std::optional<AudiobookNowPlaying> &book,
                                                          const std::optional<QString> &coverUri,
                                                          bool lyricsAboveTitle) {
    if (!book || book->bookId.isEmpty()) return std::nullopt;
    // Also rejects the default index of -1, so a book without a chosen chapter gives no snapshot.
    if (book->chapterIndex < 0 || book->chapterIndex >= book->chapterCount) return std::nullopt;
    SystemMediaState snapshot;
    const QString title = book->chapterTitle.trimmed();
    snapshot.title = title.isEmpty() ? AudiobookChapter::untitled() : title;
    QStringList people;
    // Author and narrator share the artist field: "A" and "B" give "A · B", one of them alone
    // appears without a separator, and with neither the artist stays none.
    for (const QString &name : {book->author.trimmed(), book->narrator.trimmed()}) {
        if (!name.isEmpty()) people << name;
    }
    if (!people.isEmpty()) snapshot.artist = people.join(QStringLiteral(" · "));
    snapshot.album = book->bookTitle.trimmed();
    snapshot.artworkUri = coverUri;
    // Playing wins over loading. A book that plays while it loads or seeks is still "playing", and
    // the buffering flag below is what holds its position still.
    snapshot.status = book->isPlaying   ? QStringLiteral("playing")
                      : book->isLoading ? QStringLiteral("loading")
                                        : QStringLiteral("paused");
    snapshot.isBuffering = book->isLoading || book->isBuffering || book->isSeeking;
    snapshot.positionMs = book->position.count();
    snapshot.durationMs = book->duration.count();
    snapshot.canSkipPrevious = book->chapterIndex > 0;
    // With 12 chapters, index 10 can still skip forward and index 11 cannot.
    snapshot.canSkipNext = book->chapterIndex + 1 < book->chapterCount;
    snapshot.playbackMode = QStringLiteral("sequential");
    snapshot.desktopLyricsEnabled = false;
    snapshot.mediaKind = QStringLiteral("audiobook");
    snapshot.lyricsAboveTitle = lyricsAboveTitle;
    // The chapter index is part of the id, so a new chapter is a new item and its restart at 0 is
    // not taken for a seek within the same one.
    snapshot.mediaId = QStringLiteral("audiobook:%1:%2").arg(book->bookId).arg(book->chapterIndex);
    return snapshot;
}

// ---- lyric texts ---------------------------------------------------------------

QString collapseLyricWhitespace(const QString &text) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QString collapsed = text;
    collapsed.replace(whitespace, QStringLiteral(" "));
    return collapsed.trimmed();
}

// Counts code points, not UTF-16 units, so a character stored as a surrogate pair is never split.
// With 140 and 137, a text of 150 code points becomes 137 plus three dots. keptLength must not
// exceed maxLength, or the read could run past the list.
QString cutToCodePoints(const QString &text, int maxLength, int keptLength) {
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() <= maxLength) return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), keptLength) +
           QStringLiteral("...");
}

QString notificationLyricLine(const QString &text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    const QStringList lines = text.split(lineBreak);
    for (const QString &line : lines) {
        // Collapsing comes before the emptiness test, so a line of mere white space is skipped,
        // and before the cut, so padding does not use up the allowed length.
        const QString collapsed = collapseLyricWhitespace(line);
        if (collapsed.isEmpty()) continue;
        return cutToCodePoints(collapsed, kNotificationLyricMaxLength, kNotificationLyricKeptLength);
    }
    return {};
}

QString systemMediaLyricLine(const ParsedLyrics &lyrics, LyricDuration timelinePosition) {
    return notificationLyricLine(lyrics.textAt(timelinePosition));
}

QString systemMediaLyricContext(const ParsedLyrics &lyrics, LyricDuration timelinePosition) {
    const QList<LyricLine> &lines = lyrics.lines();
    if (lines.isEmpty()) return {};
    qsizetype current = 0;
    // Finds the last timed line that has started, passing over untimed ones. The early break
    // relies on times in ascending order. With lines at 0, 5 and 10 s, a position of 7 s selects
    // index 1; before the first timed line, index 0 stays current.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto &time = lines[i].time;
        if (!time) continue;
        if (*time > timelinePosition) break;
        current = i;
    }
    QStringList texts;
    for (qsizetype offset = -3; offset <= 3; ++offset) {
        const qsizetype index = current + offset;
        if (index < 0 || index >= lines.size()) {
            // Blank entries stand in for lines beyond either end, so the current line is always
            // the fourth of seven. At index 0 the first three are empty.
            texts << QString();
            continue;
        }
        // Collapsing also removes line breaks inside a lyric, which would otherwise add lines to
        // the seven.
        texts << cutToCodePoints(collapseLyricWhitespace(lines[index].text), kLyricContextMaxLength,
                                 kLyricContextKeptLength);
    }
    return texts.join(QLatin1Char('\n'));
}

}  // namespace moravine
