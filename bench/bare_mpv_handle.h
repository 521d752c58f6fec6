// A bare libmpv handle pumped from the Qt loop, with audio to null: the
// baseline the player benches measure their own open against.
#pragma once

#include "core/media/media_engine.h"
#include "features/player/data/mpv_audio_player_backend.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <stdexcept>

namespace moravine::bench {

// The player's own engine options, with audio to null.
inline QList<std::pair<QByteArray, QByteArray>> nullAudioEngineOptions() {
    auto options = MpvAudioPlayerBackend::defaultEngineOptions();
    options.append(std::make_pair(QByteArray("ao"), QByteArray("null")));
    return options;
}

// Runs the loop until `done` holds, for at most 20 s.
inline void waitUntil(QEventLoop &loop, const std::function<bool()> &done) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(20000);
    while (!done() && guard.isActive()) loop.exec();
    if (!done()) throw std::runtime_error("no position within 20 s");
}

// A QObject, so that a drain still queued when it goes is dropped with it.
struct BareMpvHandle : QObject {
    const LibmpvApi &api = MediaEngine::libmpv();
    mpv_handle *handle = nullptr;
    std::atomic<bool> queued{false};
    QEventLoop *loop = nullptr;
    bool gotPosition = false;

    BareMpvHandle() {
        handle = api.create();
        for (const auto &[name, value] : nullAudioEngineOptions())
            api.setOptionString(handle, name.constData(), value.constData());
        if (api.initialize(handle) < 0) throw std::runtime_error("mpv_initialize failed");
        api.observeProperty(handle, 1, "time-pos", MPV_FORMAT_DOUBLE);
        api.setWakeupCallback(handle, &BareMpvHandle::wakeup, this);
    }
    ~BareMpvHandle() override {
        api.setWakeupCallback(handle, nullptr, nullptr);
        api.terminateDestroy(handle);
    }
    BareMpvHandle(const BareMpvHandle &) = delete;
    BareMpvHandle &operator=(const BareMpvHandle &) = delete;

    static void wakeup(void *context) {
        auto *self = static_cast<BareMpvHandle *>(context);
        if (self->queued.exchange(true)) return;
        QMetaObject::invokeMethod(self, [self] { self->drain(); }, Qt::QueuedConnection);
    }
    void drain() {
        queued = false;
        while (mpv_event *event = api.waitEvent(handle, 0)) {
            if (event->event_id == MPV_EVENT_NONE) break;
            if (event->event_id != MPV_EVENT_PROPERTY_CHANGE) continue;
            const auto *property = static_cast<mpv_event_property *>(event->data);
            if (property->format == MPV_FORMAT_DOUBLE && !gotPosition) {
                gotPosition = true;
                if (loop) loop->quit();
            }
        }
    }
};

// A new bare handle loads the URL: seconds from the load to its first position.
inline double timeBareLoad(const QByteArray &url) {
    BareMpvHandle bare;
    QEventLoop loop;
    bare.loop = &loop;
    QElapsedTimer timer;
    timer.start();
    const char *argv[] = {"loadfile", url.constData(), "replace", nullptr};
    if (bare.api.command(bare.handle, argv) < 0) throw std::runtime_error("loadfile failed");
    waitUntil(loop, [&] { return bare.gotPosition; });
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    bare.loop = nullptr;
    return seconds;
}

}  // namespace moravine::bench
