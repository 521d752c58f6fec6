/*
 * Moves a payload from schedule() through a timer into _flush(), which hands it to the API. The
 * state is one pending payload, one timer and an in-flight flag. Each wait goes through _arm(), so
 * a new wait replaces the old one. Nothing here locks, so calls and timer callbacks belong on one
 * thread.
 */
#include "features/preferences/application/preferences_sync_debouncer.h"

#include "features/preferences/data/preferences_sync_api.h"

#include "core/providers/provider_container.h"

#include <QTimer>

namespace moravine {

namespace {

class QtPreferencesSyncTimer : public PreferencesSyncTimer {
public:
    QtPreferencesSyncTimer() {
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] {
            // A copy: the callback may start the timer again and replace it.
            const auto fire = _onTimeout;
            if (fire) fire();
        });
    }

    void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override {
        _onTimeout = std::move(onTimeout);
        _timer.start(delay);
    }

    void cancel() override {
        _timer.stop();
        _onTimeout = nullptr;
    }

private:
    QTimer _timer;
    std::function<void()> _onTimeout;
};

}  // namespace

std::unique_ptr<PreferencesSyncTimer> PreferencesSyncClock::createTimer() {
    return std::make_unique<QtPreferencesSyncTimer>();
}

const Provider<PreferencesSyncClock> preferencesSyncClockProvider(
    QStringLiteral("preferencesSyncClockProvider"), [](ProviderRef &) { return std::make_shared<PreferencesSyncClock>(); });

PreferencesSyncDebouncer::PreferencesSyncDebouncer(std::shared_ptr<PreferencesSyncApi> api,
                                                   std::unique_ptr<PreferencesSyncTimer> timer)
    : _api(std::move(api)), _timer(std::move(timer)) {}

void PreferencesSyncDebouncer::schedule(QJsonObject payload) {
    _pending = std::move(payload);
    _arm(delay);
}

void PreferencesSyncDebouncer::dispose() {
    _timer->cancel();
    _pending.reset();
}

void PreferencesSyncDebouncer::_arm(std::chrono::milliseconds wait) {
    // The debouncer owns the timer, which holds this callback, so a strong pointer would form a
    // cycle. The object must be owned by a shared_ptr, otherwise lock() fails and nothing is sent.
    std::weak_ptr<PreferencesSyncDebouncer> weak = weak_from_this();
    _timer->start(wait, [weak] {
        if (auto self = weak.lock()) _flush(self);
    });
}

// Static with a shared self, so the coroutine frame keeps the object alive while the push is
// awaited.
QCoro::Task<void> PreferencesSyncDebouncer::_flush(std::shared_ptr<PreferencesSyncDebouncer> self) {
    if (self->_inFlight) {
        self->_arm(inFlightRecheck);
        co_return;
    }
    if (!self->_pending) co_return;
    QJsonObject payload = *self->_pending;
    // Emptied before the await, so a payload found afterwards is one that arrived during the push.
    self->_pending.reset();
    self->_inFlight = true;
    auto api = self->_api;
    try {
        auto push = api->push(std::move(payload));
        co_await std::move(push);
    } catch (...) {
        // Dropped: the next change sends the whole state again.
    }
    // Reached after a failure too; a flag left set would make every later flush only re-arm.
    self->_inFlight = false;
    if (self->_pending) self->_arm(delay);
}

}  // namespace moravine
