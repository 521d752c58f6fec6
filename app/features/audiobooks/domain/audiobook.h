#pragma once
// The audiobook records: a book, its series, one entry of the book list and
// a book with its chapters.
//
// An audiobook is a folder of audio files (tracks) that the server divides
// into chapters. A chapter is a whole track or a time range of a track that
// several chapters share (one long file with chapter marks). Two position
// scales are used throughout the audiobook code and must not be mixed:
//
// - absolute (media) positions: ms from the start of the chapter's track
//   file (stream positions, saved progress, bookmarks);
// - chapter positions: ms from the chapter's media start (mediaStartMsAt):
//   skip segments and the chapter seek bar.
//
// The readers follow audiobook_json.h: a field of a JSON type its reading
// does not allow fails the whole reading with AudiobookReadError.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace moravine {

struct Audiobook {
    // The title of a book the server gives none (in the active language).
    static QString untitled();

    QString id;
    QString libraryId;
    QString relPath;  // the book's folder inside its library
    QString title = untitled();
    QString author;
    QString narrator;
    QString description;
    int chapterCount = 0;
    QString coverSource;  // the cover reference ("" when the book has none)
    qint64 skipIntroMs = 0;  // the book's own intro and outro skips
    qint64 skipOutroMs = 0;

    static Audiobook fromJson(const QJsonObject &json);
    bool operator==(const Audiobook &) const = default;
};

struct AudiobookSeries {
    QString title;

    static AudiobookSeries fromJson(const QJsonObject &json);
    bool operator==(const AudiobookSeries &) const = default;
};

// One entry of the book list.
struct AudiobookSummary {
    Audiobook book;
    QList<AudiobookSeries> series;
    QString libraryName;

    static AudiobookSummary fromJson(const QJsonObject &json);
    bool operator==(const AudiobookSummary &) const = default;
};

struct AudiobookChapter {
    // The title of a chapter the server gives none (in the active language).
    static QString untitled();

    int index = 0;  // the server's own number (not a list position)
    QString title = untitled();
    qint64 startMs = 0;  // absolute, inside the track
    qint64 endMs = 0;    // absolute; normalised by AudiobookDetail
    QString chapterKind = QStringLiteral("main");  // "main" or "extra"
    QString trackId;
    qint64 durationMs = 0;  // the whole track's length; 0 when not given
    std::optional<QString> extension;  // lower case, without the dot
    std::optional<qint64> sampleRateHz;
    std::optional<qint64> bitrateKbps;
    std::optional<qint64> sizeBytes;

    // A ".strm" file: a reference to a remote stream, played through the
    // server's proxy.
    bool isStrm() const;
    // The bitrate that may be shown instead of the player's estimate: the
    // server's bitrate, else one derived from the byte size when the chapter
    // is its whole track.
    std::optional<qint64> authoritativeBitrateKbps() const;

    static AudiobookChapter fromJson(const QJsonObject &json);
    bool operator==(const AudiobookChapter &) const = default;
};

// The extension of a file name: the text after its last "." in lower case;
// none without a "." or when the name ends in one.
std::optional<QString> audiobookExtensionFromFileName(const QString &fileName);

// A book with its chapters, in the server's order. Chapter indexes below are
// positions in `chapters`, not the server's `index` numbers.
struct AudiobookDetail : AudiobookSummary {
    QList<AudiobookChapter> chapters;
    QHash<QString, int> trackChapterCounts;  // track id -> chapters on it

    // The chapter at `index`, or nullptr outside the list.
    const AudiobookChapter *chapterAt(int index) const;
    // Whether the chapter's track holds other chapters too.
    bool sharesTrackAt(int index) const;
    // Where the chapter begins and ends in its track (absolute ms). A
    // chapter alone on its track is the whole track; 0 outside the list.
    qint64 mediaStartMsAt(int index) const;
    qint64 mediaEndMsAt(int index) const;
    // max(0, end - start); 0 when the track's length is not known and the
    // chapter is the last on its track.
    qint64 chapterDurationMsAt(int index) const;

    static AudiobookDetail fromJson(const QJsonObject &json);
    bool operator==(const AudiobookDetail &) const = default;
};

}  // namespace moravine
