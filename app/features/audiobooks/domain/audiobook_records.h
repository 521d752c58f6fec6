#pragma once
// The records that only the audiobook API produces (status, progress,
// continue-listening rows, bookmarks, the yearly report, metadata plug-ins
// and their search candidates) and the listening event it sends. Readers
// follow audiobook_json.h: a field of a JSON type its reading does not allow
// fails the whole reply with AudiobookReadError.

#include "features/audiobooks/domain/audiobook.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace moravine {

// Whether the server offers audiobooks.
struct AudiobookAvailability {
    bool enabled = false;    // the server's audiobook feature is on
    bool available = false;  // it has audiobooks to offer
    bool seekStream = false;  // streams can start at a time offset

    static const AudiobookAvailability none;  // a server without audiobooks

    static AudiobookAvailability fromJson(const QJsonObject &json);
    bool operator==(const AudiobookAvailability &) const = default;
};

// The server's resume point of one book for the signed-in user.
struct AudiobookProgress {
    QString currentTrackId;
    qint64 positionMs = 0;  // absolute, inside that track
    std::optional<QDateTime> updatedAt;  // UTC

    static AudiobookProgress fromJson(const QJsonObject &json);
    bool operator==(const AudiobookProgress &) const = default;
};

struct AudiobookContinueItem {
    Audiobook book;
    AudiobookProgress progress;
    int currentChapterIndex = -1;  // zero-based; -1 when not known
    QString currentChapterTitle;
    qint64 chapterPositionMs = 0;
    qint64 chapterDurationMs = 0;

    static AudiobookContinueItem fromJson(const QJsonObject &json);
    bool operator==(const AudiobookContinueItem &) const = default;
};

struct AudiobookBookmark {
    QString id;
    QString trackId;
    qint64 positionMs = 0;  // absolute, inside the track
    QString chapterTitle;
    qint64 chapterPositionMs = 0;

    static AudiobookBookmark fromJson(const QJsonObject &json);
    bool operator==(const AudiobookBookmark &) const = default;
};

// A bookmark in the list of all the user's bookmarks: the bookmark's keys
// sit beside "book" in one object.
struct AudiobookUserBookmark {
    Audiobook book;
    AudiobookBookmark bookmark;
    int chapterIndex = -1;

    static AudiobookUserBookmark fromJson(const QJsonObject &json);
    bool operator==(const AudiobookUserBookmark &) const = default;
};

struct AudiobookReportDay {
    QDateTime date;  // 1970-01-01 00:00 local time when unreadable
    qint64 listenedMs = 0;

    static AudiobookReportDay fromJson(const QJsonObject &json);
    bool operator==(const AudiobookReportDay &) const = default;
};

struct AudiobookReportBook {
    QString title;
    qint64 listenedMs = 0;
    qint64 plays = 0;

    static AudiobookReportBook fromJson(const QJsonObject &json);
    bool operator==(const AudiobookReportBook &) const = default;
};

struct AudiobookReportChapter {
    int chapterIndex = 0;  // zero-based
    QString title;
    qint64 listenedMs = 0;

    static AudiobookReportChapter fromJson(const QJsonObject &json);
    bool operator==(const AudiobookReportChapter &) const = default;
};

// The yearly listening report. The server may write its keys in snake_case
// or capitalised (TotalListenedMS); both read the same.
struct AudiobookReport {
    qint64 totalListenedMs = 0;
    qint64 totalPlays = 0;
    qint64 listeningDays = 0;
    qint64 uniqueBooks = 0;
    qint64 uniqueChapters = 0;
    qint64 finishedBooks = 0;
    QList<AudiobookReportDay> heatmap;
    QList<AudiobookReportBook> topBooks;
    QList<AudiobookReportChapter> topChapters;

    bool hasHistory() const { return totalListenedMs > 0 || totalPlays > 0 || !heatmap.isEmpty(); }

    static AudiobookReport fromJson(const QJsonObject &json);
    bool operator==(const AudiobookReport &) const = default;
};

// A metadata plug-in configured on the server.
struct AudiobookProvider {
    // The name of a plug-in the server gives none (in the active language).
    static QString defaultDisplayName();

    QString id;
    QString displayName = defaultDisplayName();
    bool enabled = false;
    QString healthStatus = QStringLiteral("unknown");
    QString adapter;

    static AudiobookProvider fromJson(const QJsonObject &json);
    bool operator==(const AudiobookProvider &) const = default;
};

// One metadata candidate a plug-in proposes for a book.
struct AudiobookSearchMatch {
    QString title;
    QString author;
    QString narrator;
    QString coverUrl;
    QString description;
    qint64 publishedYear = 0;
    QStringList series;
    QStringList genres;
    QStringList tags;
    double confidence = 0;  // the plug-in's score, 0..1
    QStringList reasons;

    static AudiobookSearchMatch fromJson(const QJsonObject &json);
    // The body the server's scrape call reads: "title", "author",
    // "narrator", "cover_url", "description", "publishedYear", "series",
    // "genres", "tags", "confidence", "reasons", in this order.
    QByteArray toOrderedJson() const;
    QJsonObject toJson() const;
    bool operator==(const AudiobookSearchMatch &) const = default;
};

// One audiobook listening event. Its id and time are fixed when the event
// is made (when it is queued), so that sending it again after a lost reply
// carries the same id and the server counts it once.
struct AudiobookListeningEvent {
    QString eventId;  // book id "_" track id "_" microseconds since 1970 (UTC)
    QString bookId;
    QString trackId;
    int chapterIndex = 0;
    qint64 listenedMs = 0;
    qint64 playedAtUs = 0;  // microseconds since 1970, UTC

    static AudiobookListeningEvent make(const QString &bookId, const QString &trackId, int chapterIndex,
                                        qint64 listenedMs, std::chrono::system_clock::time_point at);
    // ISO-8601 in UTC with "Z": milliseconds, then microseconds when they are not 0.
    QString playedAt() const;
    // {"event_id", "book_id", "track_id", "chapter_index", "listened_ms", "played_at"}.
    QByteArray toOrderedJson() const;
    // For keeping queued events; nullopt for an object that is no event.
    static std::optional<AudiobookListeningEvent> fromStored(const QJsonObject &json);
    QJsonObject toStored() const;
    bool operator==(const AudiobookListeningEvent &) const = default;
};

}  // namespace moravine
