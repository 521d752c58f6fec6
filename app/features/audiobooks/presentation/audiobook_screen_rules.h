#pragma once
// The rules behind the audiobook screens (player page, chapter panel, skip
// settings sheet, book page, shelf, folders, scrape, rename and download
// search): pure functions of the records, so every page shows and decides
// the same way and each rule can be tested on its own.

#include "features/audiobooks/domain/audiobook.h"
#include "features/audiobooks/domain/audiobook_download_records.h"
#include "features/audiobooks/domain/audiobook_records.h"
#include "features/audiobooks/domain/book_playback_rules.h"
#include "features/auth/domain/auth_session.h"
#include "library/domain/track.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace moravine {

class AudiobookScreenRules {
public:
    // ---- covers ----

    // The book's cover on the server ("/api/v1/books/{id}/cover" with the
    // media token), or "" when the book has none; the cache key is the book
    // id with its cover source.
    static QString coverUrl(const QString &baseUrl, const Audiobook &book);
    static QString coverKey(const Audiobook &book);
    // The active server's base URL.
    static QString currentBaseUrl();

    // ---- player page, chapter panel, controls ----

    // formatAudiobookDuration: "m:ss" below one hour, else "h:mm:ss".
    static QString duration(qint64 ms);

    // A chapter's own length: end - start when the end lies after the start;
    // else the track's length - start when positive; else the track's length.
    static qint64 chapterLengthMs(const AudiobookChapter &chapter);
    // The chapter indexes (in book order) whose lower-cased title holds the
    // trimmed, lower-cased query; all of them for an empty query.
    static QList<int> filterChapters(const QList<AudiobookChapter> &chapters, const QString &query);
    // "1.0x", "0.75x", "2.0x": the shortest decimal form, at least one decimal.
    static QString rateLabel(double rate);
    // Author, else narrator, else "有声书".
    static QString castArtist(const Audiobook &book);
    // One chapter as a track for the cast sheet.
    static Track chapterTrack(const AudiobookDetail &detail, int index);
    static QList<Track> chapterTracks(const AudiobookDetail &detail);
    // The cover's side on the player stage.
    static double stageCoverSide(double stageWidth, double stageHeight, bool compact);

    // The slider's shown value: the drag value while dragging, else the
    // chapter position within 0 .. max(length, 0); then within 0 .. max(length, 1).
    static qint64 sliderValue(std::optional<qint64> dragMs, qint64 chapterPositionMs, qint64 lengthMs);
    // The seek target at a drag's end: the value within 0 .. length, rounded.
    static qint64 dragEndTarget(double value, qint64 lengthMs);

    // The skip markers drawn behind the slider: the weights of the intro part,
    // the empty middle and the outro part (0: that part is not drawn).
    struct MarkerWeights {
        int intro = 0;
        int gap = 0;
        int outro = 0;
        bool visible() const { return intro > 0 || outro > 0; }
    };
    static MarkerWeights markerWeights(qint64 introMs, qint64 outroMs, qint64 sliderMaxMs);

    // ---- skip settings sheet ----

    static constexpr int maxSkipSeconds = 600;
    static int clampSkipSeconds(qint64 seconds);
    // The field's text, trimmed, as a decimal integer clamped to 0 .. 600;
    // none when it does not parse.
    static std::optional<int> parseSkipSeconds(const QString &text);
    // By chapter index, then start (stable).
    static void sortSegments(QList<BookPlaybackSegment> &segments);
    // A new 30-second segment at the current position; none at the chapter's end.
    static std::optional<BookPlaybackSegment> segmentAtPosition(int chapterIndex, qint64 positionMs, qint64 lengthMs);
    // A changed start and/or end: start at least 0, end after start (else start + 1 s).
    static BookPlaybackSegment changeSegmentTime(const BookPlaybackSegment &segment, std::optional<qint64> startMs,
                                                 std::optional<qint64> endMs);
    // "第 {i+1} 章 · {title}", or "第 {i+1} 章" without a title.
    static QString segmentLabel(int chapterIndex, const QStringList &chapterTitles);
    // The value of a minutes and a seconds field (unparsable: 0; seconds 0 .. 59).
    static qint64 segmentFieldValue(const QString &minutesText, const QString &secondsText);

    // ---- book page ----

    struct ChapterPage {
        int pages = 1;
        int pageIndex = 0;  // the page shown
        int first = 0;      // first chapter index shown
        int end = 0;        // one past the last
    };
    static ChapterPage chapterPage(int chapterCount, int storedPageIndex, int pageSize);

    // ---- shelf and folders ----

    enum class BookSort { title, author, chapters };
    enum class SortDirection { ascending, descending };
    enum class BookView { detailed, list, grid };
    static std::optional<BookView> bookViewFromName(const QString &name);
    static QString bookViewName(BookView view);

    // Title, author, narrator and series titles, joined by spaces, lower case.
    static QString bookSearchText(const AudiobookSummary &summary);
    static void sortBooks(QList<AudiobookSummary> &books, BookSort sort, SortDirection direction);
    // The shelf's filter (library, query) and sort.
    static QList<AudiobookSummary> shelfBooks(const QList<AudiobookSummary> &books,
                                              const std::optional<QString> &libraryId, const QString &query,
                                              BookSort sort, SortDirection direction);
    struct LibraryEntry {
        QString id;
        QString name;
        QList<AudiobookSummary> books;
    };
    // Libraries in order of first appearance; the name of the last book of
    // each (or "未命名书库").
    static QList<LibraryEntry> libraries(const QList<AudiobookSummary> &books);
    static int shelfColumns(double width);
    static int folderColumns(double width);
    static double gridCellHeight(double width, int columns);
    // Author and narrator joined by " · ": the non-blank ones (trimmed
    // test) or, with `untrimmedTest`, the non-empty ones.
    static QString authorNarrator(const Audiobook &book, bool untrimmedTest = false);

    // The folders above a book: its relative path with backslashes read as
    // slashes, blank segments dropped, the last segment (the book) left out.
    static QStringList bookParentPath(const QString &relPath);
    static bool startsWithPath(const QStringList &path, const QStringList &prefix);
    // The shallowest book under the prefix that has a cover.
    static std::optional<AudiobookSummary> representativeCover(const QList<AudiobookSummary> &books,
                                                               const QStringList &prefix);
    struct FolderLevel {
        QStringList folders;  // child folder names, code-unit order
        QList<AudiobookSummary> books;  // books directly in the folder, list order
    };
    static FolderLevel folderLevel(const QList<AudiobookSummary> &libraryBooks, const QStringList &path);

    // ---- rename ----

    // Administrators, and users whose access to the book's library is "manage".
    static bool canRenameAudiobook(const std::optional<AuthSession> &session, const AudiobookSummary &summary);
    static bool renameCanSubmit(const QString &text, const QString &currentTitle, bool saving);

    // ---- scrape ----

    // confidence × 100, halves away from zero.
    static int confidencePercent(double confidence);
    static QString candidateDetailLine(const AudiobookSearchMatch &match);

    // ---- download search ----

    static bool downloadJobRunning(const QString &status);
    static QString downloadBookLine(const AudiobookDownloadBook &book);
    static QString downloadJobLine(const AudiobookDownloadJob &job);
    static QString downloadChapterTitle(const AudiobookDownloadChapter &chapter);
    static QString downloadChapterDurationLine(const AudiobookDownloadChapter &chapter);
    // The chosen source, else the book payload's "provider_plugin_id", else
    // the first source; none when that is empty.
    static std::optional<QString> downloadSourceFor(const std::optional<QString> &chosen,
                                                    const AudiobookDownloadBook &book,
                                                    const QList<AudiobookDownloadProvider> &providers);
    // A failure as shown, in the user's words (what it means, never the
    // reply's body, an address or a system message).
    static QString failureText(const std::exception_ptr &failure);
};

}  // namespace moravine
