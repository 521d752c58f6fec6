#pragma once
// PlaybackSequencer: the order of a player's engine commands and the
// generation that tells a stale step from a current one. It knows nothing of
// the engine: a command is any asynchronous step, so every player with an
// engine of its own (music, audiobooks, videos) can keep its commands in
// order the same way.
//
//   const quint64 generation = sequencer.advance();     // a new open
//   auto opening = sequencer.run(openCommand);          // after earlier commands
//   co_await std::move(opening);
//   auto play = sequencer.runIfCurrent(generation, playCommand);  // skipped once stale
//
// Commands run one after another, each after the previous has finished; a
// caller sees the failure of its own command and the chain goes on. The
// generation rises with every operation that makes earlier ones stale; once
// closed, no generation is current any more.
//
// The chain's state is held by the running commands, so the sequencer may
// go while commands wait; a command must hold what it uses itself.

#include "core/async/serial_queue.h"

#include <QString>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace moravine {

class PlaybackSequencer {
public:
    using Command = std::function<QCoro::Task<void>()>;

    explicit PlaybackSequencer(QString name);

    quint64 generation() const { return _shared->generation; }
    // Makes every earlier generation stale; answers the new one.
    quint64 advance() { return ++_shared->generation; }
    bool isCurrent(quint64 generation) const { return !_shared->closed && _shared->generation == generation; }
    // No generation is current from now on.
    void close() { _shared->closed = true; }
    bool isClosed() const { return _shared->closed; }

    // Runs `command` after every command asked for before it.
    QCoro::Task<void> run(Command command);
    // The same, but the command is skipped when `generation` is no longer
    // current by the time its turn comes.
    QCoro::Task<void> runIfCurrent(quint64 generation, Command command);
    // Completes once every command asked for so far has finished.
    QCoro::Task<void> drain();
    // Starts a fresh chain: a command that hangs no longer holds the ones
    // asked for from now on (it still ends on its own).
    void restart();

private:
    struct Shared {
        quint64 generation = 0;
        bool closed = false;
    };
    QString _name;
    std::shared_ptr<Shared> _shared = std::make_shared<Shared>();
    SerialQueue _chain;
};

}  // namespace moravine
