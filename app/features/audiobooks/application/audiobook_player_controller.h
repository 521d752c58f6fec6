#pragma once
// The audiobook player of the process, as other features drive it.
//
// Until the audiobook player is bound to audiobookPlayerProvider, the
// provider holds this base class: a player that is not playing and whose
// operations do nothing (and which reports once that it is unbound).

#include "core/providers/provider.h"

#include <QObject>
#include <QString>

#include <chrono>

#include <qcoro/qcorotask.h>

namespace moravine {

struct AudiobookPlaybackState {
    bool isPlaying = false;
    // The loaded book (empty id: none) and the chapter that plays.
    QString bookId;
    QString bookTitle;
    QString author;
    QString narrator;
    int chapterCount = 0;
    int chapterIndex = -1;
    QString chapterTitle;
    bool isLoading = false;
    bool isBuffering = false;
    bool isSeeking = false;
    // Within the chapter.
    std::chrono::milliseconds position{0};
    std::chrono::milliseconds duration{0};
};

class AudiobookPlayerController : public QObject {
    Q_OBJECT
public:
    ~AudiobookPlayerController() override = default;

    virtual const AudiobookPlaybackState &state() const { return _idle; }

    // Resumes, or opens the current chapter at the restored position.
    virtual QCoro::Task<void> play();
    // Pauses, saves the progress and flushes the listening report.
    virtual QCoro::Task<void> pause();
    // The next / previous chapter (nothing at the last / first one).
    virtual QCoro::Task<void> next();
    virtual QCoro::Task<void> previous();
    // Within the current chapter: to `position`, or by `delta` from where it
    // is (both clamped to the chapter).
    virtual QCoro::Task<void> seek(std::chrono::milliseconds position);
    virtual QCoro::Task<void> seekBy(std::chrono::milliseconds delta);
    // Re-reads the server's progress of the loaded book while it is idle.
    virtual QCoro::Task<void> refreshRemoteProgress();
    // Marks the current chapter: at its end the player pauses instead of
    // going on to the next one. clear removes the mark.
    virtual void stopAfterCurrentChapter();
    virtual void clearStopAfterCurrentChapter();

Q_SIGNALS:
    void stateChanged();

private:
    AudiobookPlaybackState _idle;
};

extern const Provider<AudiobookPlayerController> audiobookPlayerProvider;

}  // namespace moravine
