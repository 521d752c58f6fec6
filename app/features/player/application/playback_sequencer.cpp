/*
 * Runs commands one at a time on a serial queue and decides at a command's turn, not when it is
 * asked for, whether its generation is still current.
 */
#include "features/player/application/playback_sequencer.h"

namespace moravine {

namespace {

QCoro::Task<void> skipped() { co_return; }

}  // namespace

PlaybackSequencer::PlaybackSequencer(QString name) : _name(name), _chain(std::move(name)) {}

QCoro::Task<void> PlaybackSequencer::run(Command command) { return _chain.run<void>(std::move(command)); }

QCoro::Task<void> PlaybackSequencer::runIfCurrent(quint64 generation, Command command) {
    // The lambda holds the shared state itself, so the check still works once the sequencer is
    // gone.
    return _chain.run<void>([shared = _shared, generation, command = std::move(command)]() -> QCoro::Task<void> {
        if (shared->closed || shared->generation != generation) return skipped();
        return command();
    });
}

QCoro::Task<void> PlaybackSequencer::drain() { return _chain.drain(); }

void PlaybackSequencer::restart() { _chain = SerialQueue(_name); }

}  // namespace moravine
