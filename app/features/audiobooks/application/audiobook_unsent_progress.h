#pragma once
// AudiobookUnsentProgress: the place in a book that a closing player could
// not wait to send. Closing the window ends the event loop at once, so the
// player writes its last place here, synchronously, beside the listening
// outbox (one small value per server and account), and the next start sends
// it before it asks the server for the last book; it is removed once the
// server took it (unless a newer one replaced it meanwhile).
//
//   AudiobookUnsentProgress::keep(*store, owner, point);     // at close
//   if (auto point = AudiobookUnsentProgress::read(*store, owner)) ...  // next start
//   AudiobookUnsentProgress::forget(*store, owner, *point);  // the server took it

#include "features/audiobooks/application/audiobook_listening_outbox.h"
#include "features/audiobooks/application/audiobook_progress_keeper.h"

#include <optional>

namespace moravine {

class PreferenceStore;

class AudiobookUnsentProgress {
public:
    static inline const QString keyPrefix = QStringLiteral("moravine.audiobook.unsent_progress.");

    // The key of `owner`'s place (a digest of the owner, as the outbox's).
    static QString keyFor(const AudiobookOutboxOwner &owner);
    // Stores the place (the caller flushes a background store). Failures
    // are logged.
    static void keep(PreferenceStore &store, const AudiobookOutboxOwner &owner, const AudiobookProgressPoint &point);
    // None when nothing is kept or the value is unreadable.
    static std::optional<AudiobookProgressPoint> read(const PreferenceStore &store, const AudiobookOutboxOwner &owner);
    // Removes the kept place when it is still `point`.
    static void forget(PreferenceStore &store, const AudiobookOutboxOwner &owner, const AudiobookProgressPoint &point);
};

}  // namespace moravine
