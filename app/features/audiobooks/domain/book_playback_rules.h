#pragma once
// The listener's skip settings: per book on the server, and once more on
// the device as the global default. How much of a chapter's beginning
// (intro) and end (outro) is skipped, and which custom skip segment applies
// at a chapter position, are pure functions of these records.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace moravine {

struct Audiobook;

// A custom skip range inside one chapter, in chapter positions (ms).
struct BookPlaybackSegment {
    int chapterIndex = 0;
    qint64 startMs = 0;
    qint64 endMs = 0;
    bool enabled = true;

    BookPlaybackSegment copyWith(std::optional<qint64> start, std::optional<qint64> end,
                                 std::optional<bool> isEnabled) const;

    static BookPlaybackSegment fromJson(const QJsonObject &json);
    // {"chapter_index", "start_ms", "end_ms", "enabled"}, in this order.
    QByteArray toOrderedJson() const;
    QJsonObject toJson() const;
    bool operator==(const BookPlaybackSegment &) const = default;
};

struct BookPlaybackRules {
    QString userId;
    QString bookId;
    qint64 introSkipMs = 0;
    qint64 outroSkipMs = 0;
    bool keepFirstIntro = false;  // chapter 0 plays its intro
    QList<BookPlaybackSegment> segments;  // sorted by chapter, then start
    std::optional<QDateTime> updatedAt;   // UTC; set on rules the server stored

    bool hasRules() const;

    static const BookPlaybackRules empty;

    static BookPlaybackRules fromJson(const QJsonObject &json);
    // {"user_id", "book_id", "intro_skip_ms", "outro_skip_ms",
    // "keep_first_intro", "segments", ["updated_at"]}, in this order.
    QByteArray toOrderedJson() const;
    QJsonObject toJson() const;
    bool operator==(const BookPlaybackRules &) const = default;
};

// The rules in force for a book: its stored rules when the server stored
// them (even all zero) or they hold any rule; else the book's own skip
// fields when either is above 0; else the global default when it holds any
// rule; else the empty rules.
BookPlaybackRules resolveAudiobookSkipRules(const Audiobook &book, const std::optional<BookPlaybackRules> &globalDefault,
                                            const std::optional<BookPlaybackRules> &stored);

// The intro skip of one chapter: none on chapter 0 with keepFirstIntro; the
// whole skip on a chapter longer than intro + outro + 5 s (or of unknown
// length, 0); otherwise none when the skip is not shorter than the chapter,
// else at most 30 % of the chapter.
qint64 calculateEffectiveSkipIntro(qint64 chapterDurationMs, int chapterIndex, qint64 introSkipMs, bool keepFirstIntro,
                                   qint64 outroSkipMs);
// The outro skip of one chapter: none on the last chapter; otherwise as for
// the intro (with the configured intro, not the effective one).
qint64 calculateEffectiveSkipOutro(qint64 chapterDurationMs, int chapterIndex, qint64 introSkipMs, qint64 outroSkipMs,
                                   int chapterCount);

// The first enabled segment of the chapter whose range holds the position;
// the last 750 ms of a segment never match, so a position reached by
// skipping to a segment's end does not fall back into it.
std::optional<BookPlaybackSegment> findAudiobookSkipSegment(int chapterIndex, qint64 chapterPositionMs,
                                                            const QList<BookPlaybackSegment> &segments);

inline constexpr qint64 kAudiobookSegmentTailMs = 750;

}  // namespace moravine
