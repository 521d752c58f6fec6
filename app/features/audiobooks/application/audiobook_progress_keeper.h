#pragma once
// AudiobookProgressKeeper: the listener's place in a book on the server.
//
// While a chapter plays its place is saved once per 5 s of position (the
// first report of each 5 s bucket), besides the saves the player asks for
// itself (pause, seek, chapter change). The time of the last save the
// server took tells progress from another device apart: progress that the
// server updated before it is older than this player's own and is not
// taken over.
//
// It also finds the places the player opens: the last book listened to
// (the first entry of "continue listening" with a track), a continue entry
// and a bookmark (by chapter index, else by track, else the first chapter).

#include "features/audiobooks/application/audiobook_player_controller.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class AudiobookApi;

// The index of the first chapter of `detail` on `trackId`; -1: none.
int audiobookChapterOfTrack(const AudiobookDetail &detail, const QString &trackId);
// `position` kept inside chapter `index`: not before its media start, and,
// when its end is known, 250 ms short of it.
qint64 audiobookStartWithin(const AudiobookDetail &detail, int index, qint64 position);

struct AudiobookProgressPoint {
    QString bookId;
    QString trackId;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
};

class AudiobookProgressKeeper {
public:
    // `now`: wall time of the saves (none: the system clock).
    explicit AudiobookProgressKeeper(std::function<std::chrono::system_clock::time_point()> now = {});

    // A position report: true when it starts a new 5 s bucket (to be saved).
    bool entersNewBucket(qint64 absoluteMs);
    // The place was set without a report (an open, a restore): the bucket
    // it is in counts as saved; none: the next report saves.
    void placedAt(std::optional<qint64> absoluteMs);

    // Sends `point` through `api`; a failure is swallowed (the next save
    // carries a newer place). Only a save the server took counts as the
    // last save.
    QCoro::Task<void> save(std::shared_ptr<AudiobookApi> api, AudiobookProgressPoint point);
    // The same, answering whether the server took it.
    QCoro::Task<bool> saveTaken(std::shared_ptr<AudiobookApi> api, AudiobookProgressPoint point);
    // Progress the server updated at `updatedAt` is older than the last
    // save this player sent.
    bool isOlderThanLastSave(const std::optional<QDateTime> &updatedAt) const;
    std::optional<QDateTime> lastSavedAt() const { return _shared->lastSavedAt; }
    // Another session: no save of this player counts any more.
    void forget();

    // The place of the last book listened to; none when there is none, or
    // when `stillWanted` turns false between the requests.
    static QCoro::Task<std::optional<AudiobookOpenTarget>> lastPlace(std::shared_ptr<AudiobookApi> api,
                                                                     std::function<bool()> stillWanted);
    static QCoro::Task<AudiobookOpenTarget> resumeTarget(std::shared_ptr<AudiobookApi> api, AudiobookContinueItem item);
    static QCoro::Task<AudiobookOpenTarget> bookmarkTarget(std::shared_ptr<AudiobookApi> api,
                                                           AudiobookUserBookmark bookmark);

private:
    struct Shared {
        std::function<std::chrono::system_clock::time_point()> now;
        std::optional<QDateTime> lastSavedAt;
    };
    static QCoro::Task<bool> send(std::shared_ptr<Shared> shared, std::shared_ptr<AudiobookApi> api,
                                  AudiobookProgressPoint point);

    std::shared_ptr<Shared> _shared = std::make_shared<Shared>();
    qint64 _bucket = -1;
};

}  // namespace moravine
