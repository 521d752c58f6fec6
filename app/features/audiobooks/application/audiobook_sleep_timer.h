#pragma once
// The audiobook mode's own sleep timer: a second SleepTimerController, bound
// to the audiobook player instead of the music player. Its "current item"
// is the current chapter, named by a chapter key (book id ":" chapter index),
// so the after-item stop mode pauses at the end of the current chapter.
//
// How the binding drives the player:
// - when the timer starts waiting for the chapter's end, the current chapter
//   is marked (stopAfterCurrentChapter): the player pauses at its end
//   instead of opening the next chapter;
// - the wait ends when playback stops inside the marked chapter (its end, or
//   a pause by the listener) or the chapter changes (next, previous, another
//   chapter or book); the timer is then idle;
// - after the wait: when the player still plays (the chapter changed while
//   playing) the new chapter is marked, so playback stops at its end; when
//   it has stopped, the mark is cleared, so the listener's next play goes on
//   through the chapters as usual;
// - the immediate stop mode pauses the player (which saves progress);
// - cancelling the timer clears the mark.

#include "core/providers/provider.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/player/application/sleep_timer_controller.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class AudiobookSleepTimerBinding : public QObject {
    Q_OBJECT
public:
    using StateReader = std::function<AudiobookPlaybackState()>;
    struct Actions {
        std::function<QCoro::Task<void>()> pause;
        std::function<void()> stopAfterCurrentChapter;
        std::function<void()> clearStopAfterCurrentChapter;
    };

    AudiobookSleepTimerBinding(StateReader readState, Actions actions, QObject *parent = nullptr);

    // "bookId:chapterIndex"; none without a book or chapter.
    static std::optional<QString> chapterKey(const AudiobookPlaybackState &state);

    // A timer bound to `binding` (which it keeps alive; the binding holds it
    // weakly).
    static std::shared_ptr<SleepTimerController> createTimer(const std::shared_ptr<AudiobookSleepTimerBinding> &binding,
                                                             SleepTimerController::Clock clock = {},
                                                             std::shared_ptr<SleepTimerScheduler> scheduler = {});

    // Call on every change of the player's state.
    void onPlayerStateChanged();

private:
    void attach(std::shared_ptr<SleepTimerController> timer);
    void onTimerStateChanged();
    QCoro::Task<void> afterChapterEnded();

    StateReader _readState;
    Actions _actions;
    std::weak_ptr<SleepTimerController> _timer;
    std::optional<AudiobookPlaybackState> _previous;
    bool _armed = false;
};

// audiobookSleepTimerControllerProvider (declared with the music player's
// timer in sleep_timer_controller.h) is defined here, over
// audiobookPlayerProvider.

}  // namespace moravine
