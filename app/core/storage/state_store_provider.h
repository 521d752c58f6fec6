#pragma once
// Stores of state that is large or changes often, each in a file of its own
// next to the preference file (<folder of preferences.json>/state/<name>.json)
// and written in the background (PreferenceWriteMode::background), so that
// the preference file keeps only preferences and a save never stalls the
// window:
//
//   playbackStateStoreProvider      the queue and the resume point
//                                   ("player.queue.*", "player.resume.*")
//   playbackPositionStateStoreProvider  the resume point's small fields
//                                   (track, position, time), saved every
//                                   few seconds while a track plays
//   localLibraryStateStoreProvider  the local library's track index, scraped
//                                   metadata and uploaded paths
//   lyricOverridesStateStoreProvider  lyrics chosen for local tracks
//   outboxStateStoreProvider        what waits for the server: listening
//                                   events (music and audiobooks), and the
//                                   collections' caches with their outbox
//                                   ("collections.*")
//
// On first use each store takes its keys over from the preference file
// (migrateStateKeys): the values are written to the new file first and
// removed from the preference file only once that write is on disk, so an
// interruption at any point loses nothing; a value already in the new store
// is newer and wins.

#include "core/providers/provider.h"
#include "core/storage/preference_store.h"

#include <QStringList>

namespace moravine {

extern const Provider<PreferenceStore> playbackStateStoreProvider;
extern const Provider<PreferenceStore> playbackPositionStateStoreProvider;
extern const Provider<PreferenceStore> localLibraryStateStoreProvider;
extern const Provider<PreferenceStore> lyricOverridesStateStoreProvider;
extern const Provider<PreferenceStore> outboxStateStoreProvider;

// The keys of each store in the preference file of older versions: exact
// keys, or prefixes when they end with '.'.
QStringList playbackStateKeys();
QStringList localLibraryStateKeys();
QStringList lyricOverridesStateKeys();
QStringList outboxStateKeys();

// <folder of the preference file>/state/<name>.json
QString stateStorePath(const PreferenceStore &preferences, const QString &name);

// Moves the values under `keys` (see above) from `preferences` into `state`.
// Returns the number of values moved; on a failed write nothing is removed
// from the preferences (and the move is tried again at the next start).
int migrateStateKeys(PreferenceStore &preferences, PreferenceStore &state, const QStringList &keys);

}  // namespace moravine
