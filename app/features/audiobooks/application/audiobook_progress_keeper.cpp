/*
 * Decides when a listening position is due to be sent, sends it, and turns stored places back into
 * a book, chapter and position to open. Reports pass through a bucket counter, and the time of a
 * successful save goes into a state block shared with the running request. The ways to open a
 * place all fetch the book afresh, because its chapters may have changed since the place was
 * stored. A failed save is reported as false, while errors from fetching reach the caller.
 */
#include "features/audiobooks/application/audiobook_progress_keeper.h"

#include "features/audiobooks/data/audiobook_api.h"

#include <algorithm>
#include <stdexcept>

namespace moravine {

namespace {

constexpr qint64 kBucketMs = 5000;
constexpr qint64 kAudiobookProgressKeeperEndMarginMs = 250;

// Where `bookId`, as the server has it now, opens: chapter `chapterIndex`,
// or the chapter of `trackId` when the index is negative (or, with
// `withinBook`, past the last chapter); at `positionMs`.
QCoro::Task<AudiobookOpenTarget> openTarget(std::shared_ptr<AudiobookApi> api, QString bookId, int chapterIndex,
                                            QString trackId, qint64 positionMs, bool withinBook) {
    // Opening a chosen place has no empty result to return, so a missing server is an exception
    // here, where the search for the last place answers none.
    if (!api) throw std::runtime_error("no audiobook server");
    auto fetching = api->book(bookId);
    AudiobookDetail detail = co_await std::move(fetching);
    int index = chapterIndex;
    // For a bookmark, index 12 in a book that now has 10 chapters is looked up by its track
    // instead. If the track is gone too, the lookup gives -1, which the clamp below turns into the
    // first chapter.
    if (index < 0 || (withinBook && index >= detail.chapters.size())) index = audiobookChapterOfTrack(detail, trackId);
    co_return AudiobookOpenTarget{std::move(detail), std::max(0, index), positionMs};
}

}  // namespace

int audiobookChapterOfTrack(const AudiobookDetail &detail, const QString &trackId) {
    for (qsizetype i = 0; i < detail.chapters.size(); ++i)
        if (detail.chapters.at(i).trackId == trackId) return int(i);
    return -1;
}

// With a chapter from 60000 to 90000 ms, position 89900 becomes 89750 and position 1000 becomes
// 60000. The margin keeps a resumed chapter from ending the moment it opens.
qint64 audiobookStartWithin(const AudiobookDetail &detail, int index, qint64 position) {
    const qint64 start = detail.mediaStartMsAt(index);
    position = std::max(position, start);
    const qint64 end = detail.mediaEndMsAt(index);
    std::optional<qint64> latest;
    if (start < end) {
        // The inner maximum matters for chapters shorter than the margin: from 0 to 100 ms the
        // limit would be -150, and the start is used instead.
        latest = std::max(start, end - kAudiobookProgressKeeperEndMarginMs);
    } else if (const AudiobookChapter *chapter = detail.chapterAt(index); chapter && chapter->durationMs >= 1) {
        latest = std::max(start, chapter->durationMs - kAudiobookProgressKeeperEndMarginMs);
    }
    // With neither an end nor a duration known, only the lower bound applies.
    if (latest) position = std::min(position, *latest);
    return position;
}

AudiobookProgressKeeper::AudiobookProgressKeeper(std::function<std::chrono::system_clock::time_point()> now) {
    _shared->now = std::move(now);
}

// 4999 ms is in bucket 0 and 5000 ms in bucket 1. The test is for a different bucket, not a later
// one, so a jump backwards is due for saving too. Negative positions count as 0.
bool AudiobookProgressKeeper::entersNewBucket(qint64 absoluteMs) {
    const qint64 bucket = std::max<qint64>(0, absoluteMs) / kBucketMs;
    if (bucket == _bucket) return false;
    _bucket = bucket;
    return true;
}

// -1 is a bucket no report can produce, so the next one is bound to differ. A place at 12000 ms
// sets bucket 2, and reports from 10000 to 14999 ms then save nothing.
void AudiobookProgressKeeper::placedAt(std::optional<qint64> absoluteMs) {
    _bucket = absoluteMs ? *absoluteMs / kBucketMs : -1;
}

QCoro::Task<void> AudiobookProgressKeeper::save(std::shared_ptr<AudiobookApi> api, AudiobookProgressPoint point) {
    auto sending = send(_shared, std::move(api), std::move(point));
    co_await std::move(sending);
}

QCoro::Task<bool> AudiobookProgressKeeper::saveTaken(std::shared_ptr<AudiobookApi> api, AudiobookProgressPoint point) {
    return send(_shared, std::move(api), std::move(point));
}

// Static, with the state block passed in by shared ownership, so a request still running after the
// keeper is destroyed has somewhere valid to write its time.
QCoro::Task<bool> AudiobookProgressKeeper::send(std::shared_ptr<Shared> shared, std::shared_ptr<AudiobookApi> api,
                                                AudiobookProgressPoint point) {
    if (!api) co_return false;
    try {
        auto saving = api->saveProgress(point.bookId, point.trackId, point.positionMs, point.durationMs);
        co_await std::move(saving);
    } catch (...) {
        co_return false;
    }
    // Taken after the server's answer, so a failed save leaves the earlier time in force.
    const auto now = shared->now ? shared->now() : std::chrono::system_clock::now();
    shared->lastSavedAt = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count(), Qt::UTC);
    co_return true;
}

// Without a save of its own, or without a time from the server, nothing counts as older. Equal
// times don't either.
bool AudiobookProgressKeeper::isOlderThanLastSave(const std::optional<QDateTime> &updatedAt) const {
    return _shared->lastSavedAt && updatedAt && *updatedAt < *_shared->lastSavedAt;
}

void AudiobookProgressKeeper::forget() {
    _shared->lastSavedAt.reset();
    _bucket = -1;
}

QCoro::Task<std::optional<AudiobookOpenTarget>> AudiobookProgressKeeper::lastPlace(std::shared_ptr<AudiobookApi> api,
                                                                                   std::function<bool()> stillWanted) {
    if (!api) co_return std::nullopt;
    auto listing = api->continueListening();
    const QList<AudiobookContinueItem> items = co_await std::move(listing);
    // The listener may have opened something else during the request, so the question is put again
    // after each wait. `stillWanted` must be callable.
    if (!stillWanted()) co_return std::nullopt;
    const auto entry = std::find_if(items.begin(), items.end(), [](const AudiobookContinueItem &item) {
        return !item.progress.currentTrackId.trimmed().isEmpty();
    });
    if (entry == items.end()) co_return std::nullopt;
    const AudiobookContinueItem item = *entry;
    auto fetching = api->book(item.book.id);
    AudiobookDetail detail = co_await std::move(fetching);
    if (!stillWanted()) co_return std::nullopt;
    int index = item.currentChapterIndex;
    // The stored index comes first and the track is the fallback. If neither names a chapter there
    // is no place at all, rather than the first chapter.
    if (!detail.chapterAt(index)) index = audiobookChapterOfTrack(detail, item.progress.currentTrackId);
    if (!detail.chapterAt(index)) co_return std::nullopt;
    const qint64 position = audiobookStartWithin(detail, index, item.progress.positionMs);
    // The position is worked out before this line because `detail` is moved from here.
    co_return AudiobookOpenTarget{std::move(detail), index, position};
}

QCoro::Task<AudiobookOpenTarget> AudiobookProgressKeeper::resumeTarget(std::shared_ptr<AudiobookApi> api,
                                                                       AudiobookContinueItem item) {
    return openTarget(std::move(api), item.book.id, item.currentChapterIndex, item.progress.currentTrackId,
                      item.progress.positionMs, false);
}

QCoro::Task<AudiobookOpenTarget> AudiobookProgressKeeper::bookmarkTarget(std::shared_ptr<AudiobookApi> api,
                                                                         AudiobookUserBookmark bookmark) {
    return openTarget(std::move(api), bookmark.book.id, bookmark.chapterIndex, bookmark.bookmark.trackId,
                      bookmark.bookmark.positionMs, true);
}

}  // namespace moravine
