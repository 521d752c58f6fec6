/*
 * Makes the decisions of the audiobook screens that need no widget: lengths, slider and marker
 * geometry, filtering, sorting, paging, folder grouping and text lines. The functions keep no
 * state; they work on their arguments, apart from the localized texts, the server configuration
 * and the media token that some of them look up. Larger ones are built from smaller ones: the
 * shelf filters by search text and then sorts, and the folder level and the cover choice share the
 * same path splitting and prefix test. Times are in milliseconds and chapter indexes count from 0
 * until they become text.
 */
#include "features/audiobooks/presentation/audiobook_screen_rules.h"

#include "l10n/app_localizations.h"
#include "l10n/failure_text.h"

#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/http_failure.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "features/audiobooks/presentation/audiobook_display.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace moravine {

QString AudiobookScreenRules::coverUrl(const QString &baseUrl, const Audiobook &book) {
    // An empty result means there is no cover to load. A source of spaces counts as none, and
    // without a book id no path can be built.
    if (book.id.isEmpty() || book.coverSource.trimmed().isEmpty()) return {};
    // Spaces and all trailing slashes go, so that the path added below starts with a single slash.
    QString base = baseUrl.trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    // Tested after the trimming, because a base made of slashes alone is empty only now.
    if (base.isEmpty()) return {};
    const QUrl url(base + QStringLiteral("/api/v1/books/") + audiobookPathSegment(book.id) + QStringLiteral("/cover"));
    if (!url.isValid()) return {};
    return appendMediaAccessToken(url).toString(QUrl::FullyEncoded);
}

// Holds neither the server address nor the access token, so the key stays the same when those
// change. A new cover source gives a new key.
QString AudiobookScreenRules::coverKey(const Audiobook &book) {
    return QStringLiteral("audiobook-cover:") + book.id + QLatin1Char(':') + book.coverSource;
}

// Falls back to the default server when there is no configuration or none is current.
QString AudiobookScreenRules::currentBaseUrl() {
    auto config = ProviderContainer::instance().read(serverConfigControllerProvider);
    if (config && config->current()) return config->current()->baseUrl;
    return resolveDefaultServerUrl();
}

QString AudiobookScreenRules::duration(qint64 ms) { return formatAudiobookDuration(ms); }


// Tries three readings in turn. Start 60000 and end 155000 give 95000. Without a usable end, the
// duration is taken as the end point: start 60000 and duration 200000 give 140000. If the duration
// is not beyond the start either, it is itself the length: start 60000 and duration 50000 give
// 50000.
qint64 AudiobookScreenRules::chapterLengthMs(const AudiobookChapter &chapter) {
    if (chapter.endMs > chapter.startMs) return chapter.endMs - chapter.startMs;
    if (chapter.durationMs - chapter.startMs > 0) return chapter.durationMs - chapter.startMs;
    return chapter.durationMs;
}

// Returns positions in the full list, in its order, so that callers can number and open chapters
// correctly after filtering. The match ignores case, and a blank query keeps every chapter.
QList<int> AudiobookScreenRules::filterChapters(const QList<AudiobookChapter> &chapters, const QString &query) {
    const QString q = query.trimmed().toLower();
    QList<int> visible;
    for (int i = 0; i < chapters.size(); ++i) {
        if (q.isEmpty() || chapters.at(i).title.toLower().contains(q)) visible.append(i);
    }
    return visible;
}

QString AudiobookScreenRules::rateLabel(double rate) {
    QString text = QString::number(rate, 'g', 6);
    // Whole rates get a decimal: 1 becomes "1.0x", while 1.25 stays "1.25x". A number in exponent
    // form is left alone, as ".0" after an exponent would make no sense.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text + QLatin1Char('x');
}

QString AudiobookScreenRules::castArtist(const Audiobook &book) {
    if (!book.author.isEmpty()) return book.author;
    if (!book.narrator.isEmpty()) return book.narrator;
    return AppLocalizations::of().text(QStringLiteral("audiobookPages.audiobook"));
}

Track AudiobookScreenRules::chapterTrack(const AudiobookDetail &detail, int index) {
    const AudiobookChapter *chapter = detail.chapterAt(index);
    // An index without a chapter gives an empty track rather than a failure.
    if (!chapter) return Track(QString(), QString());
    Track track(chapter->trackId, chapter->title);
    track.artist = castArtist(detail.book);
    track.album = detail.book.title;
    // Whole seconds, cut down: 95900 ms gives 95.
    track.durationSeconds = int(chapterLengthMs(*chapter) / 1000);
    track.artworkUrl = detail.book.coverSource;
    return track;
}

// Keeps one track for each chapter, so a chapter index can be used in the result. Leaving a
// chapter out would shift the ones after it.
QList<Track> AudiobookScreenRules::chapterTracks(const AudiobookDetail &detail) {
    QList<Track> tracks;
    for (int i = 0; i < detail.chapters.size(); ++i) tracks.append(chapterTrack(detail, i));
    return tracks;
}

// The smaller of a share of the height and a share of the width, then limited. A wide stage of
// 1000 by 800 gives min(528, 580) = 528, cut to 520; a compact one of 360 by 600 gives min(408,
// 266.4) = 266.4. The floor of 180 holds even on a stage too small for these shares.
double AudiobookScreenRules::stageCoverSide(double stageWidth, double stageHeight, bool compact) {
    const double side = std::min(stageHeight * (compact ? 0.68 : 0.66), stageWidth * (compact ? 0.74 : 0.58));
    return std::clamp(side, 180.0, compact ? 390.0 : 520.0);
}

qint64 AudiobookScreenRules::sliderValue(std::optional<qint64> dragMs, qint64 chapterPositionMs, qint64 lengthMs) {
    // The slider range is at least 1, so it is not empty while the length is unknown.
    const qint64 max = std::max<qint64>(lengthMs, 1);
    // The position is limited to the real length, not to the range above: with length 0, position
    // 5000 gives 0 and not 1. A drag value is limited by the return line alone.
    const qint64 value = dragMs ? *dragMs : std::clamp<qint64>(chapterPositionMs, 0, std::max<qint64>(lengthMs, 0));
    return std::clamp<qint64>(value, 0, max);
}

qint64 AudiobookScreenRules::dragEndTarget(double value, qint64 lengthMs) {
    // Limited before it is rounded, so the result stays within 0 and the length. A negative length
    // counts as 0.
    return qint64(std::llround(std::clamp(value, 0.0, double(std::max<qint64>(lengthMs, 0)))));
}

// Weights are thousandths of the slider. Intro 15000 and outro 10000 of 100000 give 150, 750 and
// 100. Each marker is cut at 0.4 of the width, so the gap keeps at least 0.2: an intro of 90000
// alone gives 400 and a gap of 600.
AudiobookScreenRules::MarkerWeights AudiobookScreenRules::markerWeights(qint64 introMs, qint64 outroMs,
                                                                       qint64 sliderMaxMs) {
    const double max = double(std::max<qint64>(sliderMaxMs, 1));
    const double intro = std::clamp(double(introMs) / max, 0.0, 0.4);
    const double outro = std::clamp(double(outroMs) / max, 0.0, 0.4);
    MarkerWeights weights;
    // With neither marker there is nothing to space out, so the default weights are returned,
    // without a gap.
    if (intro <= 0 && outro <= 0) return weights;
    // A weight of 0 means "not drawn", so a marker that exists gets at least 1: 30 ms of 100000
    // would round to 0.
    const auto weight = [](double fraction) { return std::max(1, int(std::lround(fraction * 1000))); };
    if (intro > 0) weights.intro = weight(intro);
    weights.gap = weight(1 - intro - outro);
    if (outro > 0) weights.outro = weight(outro);
    return weights;
}

int AudiobookScreenRules::clampSkipSeconds(qint64 seconds) {
    // Limited as a 64-bit value first; narrowing to int before that could wrap a large number into
    // the range.
    return int(std::clamp<qint64>(seconds, 0, maxSkipSeconds));
}

// No value means the text is no whole decimal number: "abc", "1.5", an empty field or one too
// large for 64 bits. A number out of range is still accepted and moved to the nearest limit, so
// "-5" gives 0.
std::optional<int> AudiobookScreenRules::parseSkipSeconds(const QString &text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return clampSkipSeconds(value);
}

void AudiobookScreenRules::sortSegments(QList<BookPlaybackSegment> &segments) {
    // Stable, so segments with the same chapter and start keep their order.
    std::stable_sort(segments.begin(), segments.end(), [](const BookPlaybackSegment &a, const BookPlaybackSegment &b) {
        if (a.chapterIndex != b.chapterIndex) return a.chapterIndex < b.chapterIndex;
        return a.startMs < b.startMs;
    });
}

std::optional<BookPlaybackSegment> AudiobookScreenRules::segmentAtPosition(int chapterIndex, qint64 positionMs,
                                                                          qint64 lengthMs) {
    const qint64 start = std::clamp<qint64>(positionMs, 0, std::max<qint64>(lengthMs, 0));
    // Proposes 30 seconds, cut at the chapter end: position 80000 of 90000 gives 80000 to 90000.
    // With an unknown length the start was already limited to 0, so the segment is 0 to 30000.
    const qint64 end = lengthMs < 1 ? start + 30000 : std::min(lengthMs, start + 30000);
    // Reached when the position is at the very end of the chapter, where no segment fits.
    if (start >= end) return std::nullopt;
    BookPlaybackSegment segment;
    segment.chapterIndex = chapterIndex;
    segment.startMs = start;
    segment.endMs = end;
    segment.enabled = true;
    return segment;
}

// A time that is not given keeps the segment's own value. The start wins over the end: moving the
// start to 50000 with the end at 40000 puts the end at 51000, so a segment is never empty or
// reversed.
BookPlaybackSegment AudiobookScreenRules::changeSegmentTime(const BookPlaybackSegment &segment,
                                                            std::optional<qint64> startMs, std::optional<qint64> endMs) {
    const qint64 start = std::max<qint64>(startMs.value_or(segment.startMs), 0);
    const qint64 wantedEnd = endMs.value_or(segment.endMs);
    const qint64 end = wantedEnd > start ? wantedEnd : start + 1000;
    return segment.copyWith(start, end, std::nullopt);
}

QString AudiobookScreenRules::segmentLabel(int chapterIndex, const QStringList &chapterTitles) {
    const QString number =
        AppLocalizations::of().text(QStringLiteral("audiobookPages.chapterNumber"), {{QStringLiteral("n"), chapterIndex + 1}});
    // An index outside the titles, or a blank title, leaves just the chapter number.
    if (chapterIndex >= 0 && chapterIndex < chapterTitles.size()) {
        const QString title = chapterTitles.at(chapterIndex).trimmed();
        if (!title.isEmpty()) return number + QStringLiteral(" · ") + title;
    }
    return number;
}

// Text that is no number counts as 0 instead of failing. "2" and "75" give 120000 + 59000 =
// 179000, because the seconds stop at 59 and do not carry into the minutes.
qint64 AudiobookScreenRules::segmentFieldValue(const QString &minutesText, const QString &secondsText) {
    bool ok = false;
    qlonglong minutes = minutesText.trimmed().toLongLong(&ok, 10);
    if (!ok) minutes = 0;
    qlonglong seconds = secondsText.trimmed().toLongLong(&ok, 10);
    if (!ok) seconds = 0;
    seconds = std::clamp<qlonglong>(seconds, 0, 59);
    return std::max<qlonglong>(minutes, 0) * 60000 + seconds * 1000;
}

// Fits a remembered page to the present chapter count. With 120 chapters, size 50 and stored page
// 7 there are 3 pages; the index becomes 2 and the range 100 to 120, end not included.
AudiobookScreenRules::ChapterPage AudiobookScreenRules::chapterPage(int chapterCount, int storedPageIndex, int pageSize) {
    // A size of 0 or less is replaced, since it divides below. The 64-bit type keeps count + size
    // - 1 from overflowing.
    const qint64 size = pageSize > 0 ? pageSize : 50;
    const qint64 count = std::max(0, chapterCount);
    ChapterPage page;
    // At least one page, even without chapters, so that the upper limit of the page index is not
    // negative. first and end are both 0 then.
    page.pages = int(std::clamp<qint64>((count + size - 1) / size, 1, 1048576));
    page.pageIndex = std::clamp(storedPageIndex, 0, page.pages - 1);
    page.first = int(std::min<qint64>(size * page.pageIndex, count));
    page.end = int(std::min<qint64>(page.first + size, count));
    return page;
}

// The counterpart of bookViewName(); the names must stay the same in both. An unknown name gives
// no value, which leaves the default to the caller.
std::optional<AudiobookScreenRules::BookView> AudiobookScreenRules::bookViewFromName(const QString &name) {
    if (name == QLatin1String("detailed")) return BookView::detailed;
    if (name == QLatin1String("list")) return BookView::list;
    if (name == QLatin1String("grid")) return BookView::grid;
    return std::nullopt;
}

QString AudiobookScreenRules::bookViewName(BookView view) {
    switch (view) {
    case BookView::detailed: return QStringLiteral("detailed");
    case BookView::list: return QStringLiteral("list");
    case BookView::grid: return QStringLiteral("grid");
    }
    return QStringLiteral("grid");
}

// The text is in lower case, so a query has to be lowered before it is compared. The parts are
// joined by spaces, and a query can match across the end of one and the start of the next.
QString AudiobookScreenRules::bookSearchText(const AudiobookSummary &summary) {
    QStringList parts{summary.book.title, summary.book.author, summary.book.narrator};
    for (const AudiobookSeries &series : summary.series) parts.append(series.title);
    return parts.join(QLatin1Char(' ')).toLower();
}

void AudiobookScreenRules::sortBooks(QList<AudiobookSummary> &books, BookSort sort, SortDirection direction) {
    const bool descending = direction == SortDirection::descending;
    std::stable_sort(books.begin(), books.end(), [&](const AudiobookSummary &a, const AudiobookSummary &b) {
        // Descending order swaps the operands instead of negating the result. Negation would call
        // equal books "less" than each other, which a sort does not allow; swapping also keeps
        // equal books in their given order in both directions.
        const AudiobookSummary &x = descending ? b : a;
        const AudiobookSummary &y = descending ? a : b;
        switch (sort) {
        case BookSort::title: return x.book.title < y.book.title;
        case BookSort::author: return x.book.author < y.book.author;
        case BookSort::chapters: return x.book.chapterCount < y.book.chapterCount;
        }
        return false;
    });
}

QList<AudiobookSummary> AudiobookScreenRules::shelfBooks(const QList<AudiobookSummary> &books,
                                                         const std::optional<QString> &libraryId, const QString &query,
                                                         BookSort sort, SortDirection direction) {
    const QString q = query.trimmed().toLower();
    QList<AudiobookSummary> kept;
    for (const AudiobookSummary &summary : books) {
        // No library id means books of all libraries.
        if (libraryId && summary.book.libraryId != *libraryId) continue;
        if (!q.isEmpty() && !bookSearchText(summary).contains(q)) continue;
        kept.append(summary);
    }
    // Sorts the filtered copy, so the caller's list keeps its order.
    sortBooks(kept, sort, direction);
    return kept;
}

// Groups the books by library id. Libraries come in the order in which their first book appears,
// and the books keep their order within each.
QList<AudiobookScreenRules::LibraryEntry> AudiobookScreenRules::libraries(const QList<AudiobookSummary> &books) {
    QList<LibraryEntry> entries;
    for (const AudiobookSummary &summary : books) {
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const LibraryEntry &e) { return e.id == summary.book.libraryId; });
        if (it == entries.end()) {
            entries.append({summary.book.libraryId, QString(), {}});
            // Appending can move the list's storage, so the iterator is taken again afterwards.
            it = entries.end() - 1;
        }
        // Set again for each book, so the last book of a library decides its name.
        it->name = summary.libraryName.isEmpty() ? AppLocalizations::of().text(QStringLiteral("audiobookScreens.unnamedLibrary")) : summary.libraryName;
        it->books.append(summary);
    }
    return entries;
}

// Each limit belongs to the wider layout: 699 gives 3 columns and 700 gives 4.
int AudiobookScreenRules::shelfColumns(double width) {
    if (width < 700) return 3;
    if (width < 1000) return 4;
    if (width < 1320) return 5;
    if (width < 1600) return 6;
    return 7;
}

int AudiobookScreenRules::folderColumns(double width) {
    if (width < 700) return 3;
    if (width < 1000) return 4;
    return 5;
}

// Takes the 32 of margin and the gaps of 12 off the width, shares out the rest and adds 86. Width
// 1000 with 5 columns gives (1000 - 32 - 48) / 5 + 86 = 270. Fewer than 1 column counts as 1, so
// there is no division by zero.
double AudiobookScreenRules::gridCellHeight(double width, int columns) {
    const int n = std::max(1, columns);
    return (width - 32 - (n - 1) * 12) / n + 86;
}

QString AudiobookScreenRules::authorNarrator(const Audiobook &book, bool untrimmedTest) {
    QStringList parts;
    for (const QString &part : {book.author, book.narrator}) {
        // The flag changes just the test, not the text: with it a part made of spaces is kept,
        // without it the part is dropped. A part that passes is added untrimmed.
        if (untrimmedTest ? !part.isEmpty() : !part.trimmed().isEmpty()) parts.append(part);
    }
    return parts.join(QStringLiteral(" · "));
}

// Gives the folders above a book: "A\\B/c" gives A and B. Both kinds of slash separate, and blank
// segments from leading or doubled slashes are skipped. A path with a single segment gives an
// empty list, which stands for the library root.
QStringList AudiobookScreenRules::bookParentPath(const QString &relPath) {
    QString path = relPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList segments;
    for (const QString &segment : path.split(QLatin1Char('/'))) {
        if (!segment.trimmed().isEmpty()) segments.append(segment);
    }
    if (segments.size() < 2) return {};
    segments.removeLast();
    return segments;
}

// Compares whole segments, so "Sci" is no prefix of "Sci-Fi". An empty prefix matches any path.
bool AudiobookScreenRules::startsWithPath(const QStringList &path, const QStringList &prefix) {
    if (path.size() < prefix.size()) return false;
    for (int i = 0; i < prefix.size(); ++i) {
        if (path.at(i) != prefix.at(i)) return false;
    }
    return true;
}

std::optional<AudiobookSummary> AudiobookScreenRules::representativeCover(const QList<AudiobookSummary> &books,
                                                                         const QStringList &prefix) {
    struct Candidate {
        qsizetype depth;
        QString path;
        QString title;
        // Points into the books argument, which stays unchanged during the call; the winner is
        // copied out at the end.
        const AudiobookSummary *summary;
    };
    QList<Candidate> candidates;
    for (const AudiobookSummary &summary : books) {
        if (summary.book.coverSource.trimmed().isEmpty()) continue;
        const QStringList parent = bookParentPath(summary.book.relPath);
        if (!startsWithPath(parent, prefix)) continue;
        // The depth counts folders below the prefix: 0 is a book directly in it.
        candidates.append({parent.size() - prefix.size(), summary.book.relPath.toLower(), summary.book.title.toLower(),
                           &summary});
    }
    if (candidates.isEmpty()) return std::nullopt;
    // The nearest book wins, then the lower path, then the lower title. Path and title were
    // lowered above, so case does not decide, and the choice does not depend on list order unless
    // all three are equal.
    const auto best = std::min_element(candidates.cbegin(), candidates.cend(), [](const Candidate &a, const Candidate &b) {
        if (a.depth != b.depth) return a.depth < b.depth;
        if (a.path != b.path) return a.path < b.path;
        return a.title < b.title;
    });
    return *best->summary;
}

AudiobookScreenRules::FolderLevel AudiobookScreenRules::folderLevel(const QList<AudiobookSummary> &libraryBooks,
                                                                   const QStringList &path) {
    FolderLevel level;
    for (const AudiobookSummary &summary : libraryBooks) {
        const QStringList parent = bookParentPath(summary.book.relPath);
        if (!startsWithPath(parent, path)) continue;
        // A book whose parent is the path itself belongs to this level; a deeper one adds only the
        // next folder. For path A, parent A lists the book, and parent A, B, C adds folder B.
        if (parent.size() == path.size()) {
            level.books.append(summary);
        } else {
            const QString child = parent.at(path.size());
            // Several books can lie below the same folder, which must be listed once.
            if (!level.folders.contains(child)) level.folders.append(child);
        }
    }
    // Only the folders are sorted; the books keep the order of the input.
    std::sort(level.folders.begin(), level.folders.end());
    return level;
}

bool AudiobookScreenRules::canRenameAudiobook(const std::optional<AuthSession> &session,
                                              const AudiobookSummary &summary) {
    if (!session) return false;
    if (session->role && *session->role == QLatin1String("admin")) return true;
    // Someone who is not an admin needs "manage" on the library of this very book; that right on
    // another library does not count.
    return std::any_of(session->libraries.cbegin(), session->libraries.cend(), [&](const AuthLibraryAccess &access) {
        return access.id == summary.book.libraryId && access.permission == QLatin1String("manage");
    });
}

bool AudiobookScreenRules::renameCanSubmit(const QString &text, const QString &currentTitle, bool saving) {
    const QString trimmed = text.trimmed();
    // Compares the trimmed text, so adding spaces around the present title is no change to submit.
    return !trimmed.isEmpty() && trimmed != currentTitle && !saving;
}

int AudiobookScreenRules::confidencePercent(double confidence) { return int(std::lround(confidence * 100)); }

QString AudiobookScreenRules::candidateDetailLine(const AudiobookSearchMatch &match) {
    QStringList parts;
    // The reasons are joined into one part first, so they use their own separator and the dot
    // stands only between the parts.
    for (const QString &part : {match.author, match.narrator, match.reasons.join(AppLocalizations::of().text(QStringLiteral("audiobookPages.listSeparator")))}) {
        if (!part.isEmpty()) parts.append(part);
    }
    return parts.join(QStringLiteral(" · "));
}

// Any other status, an unknown one included, counts as not running.
bool AudiobookScreenRules::downloadJobRunning(const QString &status) {
    return status == QLatin1String("queued") || status == QLatin1String("resolving") ||
           status == QLatin1String("downloading") || status == QLatin1String("indexing");
}

QString AudiobookScreenRules::downloadBookLine(const AudiobookDownloadBook &book) {
    QStringList parts;
    if (!book.author.isEmpty()) parts.append(AppLocalizations::of().text(QStringLiteral("audiobookScreens.downloadAuthor"), {{QStringLiteral("name"), book.author}}));
    if (!book.narrator.isEmpty()) parts.append(
        AppLocalizations::of().text(QStringLiteral("audiobookScreens.downloadNarrator"), {{QStringLiteral("name"), book.narrator}}));
    if (book.chapterCount > 0) parts.append(
            AppLocalizations::of().text(QStringLiteral("audiobookPages.chapterCount"), {{QStringLiteral("count"), book.chapterCount}}));
    if (!book.source.isEmpty()) parts.append(book.source);
    return parts.join(QStringLiteral(" · "));
}

QString AudiobookScreenRules::downloadJobLine(const AudiobookDownloadJob &job) {
    // An error message takes the place of the progress.
    if (!job.errorMessage.isEmpty()) return job.status + QStringLiteral(" · ") + job.errorMessage;
    // The total must be at least 1, as it is the divisor. 333 of 1000 bytes gives 33%; without a
    // total only the status is shown.
    if (job.totalBytes >= 1) {
        const qint64 percent = std::llround(double(job.progressBytes) * 100.0 / double(job.totalBytes));
        return job.status + QStringLiteral(" · ") + QString::number(percent) + QLatin1Char('%');
    }
    return job.status;
}

QString AudiobookScreenRules::downloadChapterTitle(const AudiobookDownloadChapter &chapter) {
    if (!chapter.title.isEmpty()) return chapter.title;
    return AppLocalizations::of().text(QStringLiteral("audiobookPages.chapterNumber"), {{QStringLiteral("n"), chapter.chapterIndex + 1}});
}

QString AudiobookScreenRules::downloadChapterDurationLine(const AudiobookDownloadChapter &chapter) {
    // No line for an unknown length. Otherwise the minutes are cut down: 150 seconds give 2.
    if (chapter.durationSeconds < 1) return {};
    return AppLocalizations::of().text(QStringLiteral("audiobookScreens.downloadMinutes"),
                                       {{QStringLiteral("count"), chapter.durationSeconds / 60}});
}

std::optional<QString> AudiobookScreenRules::downloadSourceFor(const std::optional<QString> &chosen,
                                                               const AudiobookDownloadBook &book,
                                                               const QList<AudiobookDownloadProvider> &providers) {
    std::optional<QString> source;
    // The order is the user's choice, then the plugin id in the book's payload, then the first
    // provider. A choice stops the search even when it is empty; the check at the end then gives
    // no source.
    if (chosen) {
        source = chosen;
    } else if (const QString fromBook = book.payload.value(QStringLiteral("provider_plugin_id")); !fromBook.isEmpty()) {
        source = fromBook;
    } else if (!providers.isEmpty()) {
        source = providers.first().id;
    }
    if (!source || source->isEmpty()) return std::nullopt;
    return source;
}

QString AudiobookScreenRules::failureText(const std::exception_ptr &failure) {
    // A null pointer means nothing failed, so there is no text to show.
    if (!failure) return {};
    return FailureText::of(failure);
}

}  // namespace moravine
