/*
 * Implements the default clock with the steady clock and single-shot Qt timers, and builds an
 * awaitable wait on startTimer(). The Qt timer is not owned by the handle: it goes after firing or
 * on cancel().
 */
#include "features/player/application/player_clock.h"

#include "core/async/completer.h"

#include <QPointer>
#include <QTimer>

namespace moravine {

namespace {

class QtPlayerTimer : public PlayerTimer {
public:
    QtPlayerTimer(PlayerClock::Duration delay, std::function<void()> callback) {
        auto *timer = new QTimer();
        timer->setSingleShot(true);
        timer->setInterval(delay);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, callback = std::move(callback)]() {
            // Deletion waits for the event loop, so a cancel() made from inside the callback still
            // finds a live timer.
            timer->deleteLater();
            callback();
        });
        _timer = timer;
        timer->start();
    }
    ~QtPlayerTimer() override {
        // Not cancelled: the timer still fires and then deletes itself.
    }
    void cancel() override {
        if (_timer) {
            _timer->stop();
            _timer->deleteLater();
        }
        // Makes a second cancel() do nothing; the QPointer also turns null by itself once a fired
        // timer is deleted.
        _timer.clear();
    }

private:
    QPointer<QTimer> _timer;
};

}  // namespace

PlayerClock::TimePoint PlayerClock::now() const { return std::chrono::steady_clock::now(); }

std::shared_ptr<PlayerTimer> PlayerClock::startTimer(Duration delay, std::function<void()> callback) {
    return std::make_shared<QtPlayerTimer>(delay, std::move(callback));
}

QCoro::Task<void> sleepOn(std::shared_ptr<PlayerClock> clock, PlayerClock::Duration delay) {
    Completer<void> done;
    clock->startTimer(delay, [done]() mutable { done.complete(); });
    auto wait = done.future();
    co_await wait;
}

}  // namespace moravine
