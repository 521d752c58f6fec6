/*
 * Opens one background-written store per kind of state and first moves the matching keys out of
 * the preference store. Each provider hands a file name and a key list to openStateStore, which
 * derives the path, creates the store and runs migrateStateKeys before the store is handed out.
 * The move must go copy, flush, remove: removing earlier could lose values.
 */
#include "core/storage/state_store_provider.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store_provider.h"

#include <QFileInfo>

namespace moravine {

namespace {

const QString kStateStoreProviderModule = QStringLiteral("storage");

// An entry ending in a dot matches by prefix: "player.queue." takes "player.queue.items". Any
// other entry matches only itself, so "local_music_lyrics_v1" does not take
// "local_music_lyrics_v1_old".
bool matches(const QString &key, const QStringList &keys) {
    for (const QString &k : keys) {
        if (k.endsWith(QLatin1Char('.')) ? key.startsWith(k) : key == k) return true;
    }
    return false;
}

// Reading the preference provider opens the preference store first if nothing has yet. With an
// empty key list nothing matches, and the store starts with what its own file holds.
std::shared_ptr<PreferenceStore> openStateStore(ProviderRef &ref, const QString &name, const QStringList &keys) {
    const auto preferences = ref.read(preferenceStoreProvider);
    auto store = std::make_shared<PreferenceStore>(stateStorePath(*preferences, name), PreferenceWriteMode::background);
    migrateStateKeys(*preferences, *store, keys);
    return store;
}

}  // namespace

QStringList playbackStateKeys() { return {QStringLiteral("player.queue."), QStringLiteral("player.resume.")}; }

QStringList localLibraryStateKeys() {
    return {QStringLiteral("local_music_cached_tracks_v1"), QStringLiteral("local_music_scraped_metadata_v1"),
            QStringLiteral("local_music_uploaded_paths_v1")};
}

QStringList lyricOverridesStateKeys() { return {QStringLiteral("local_music_lyrics_v1")}; }

QStringList outboxStateKeys() {
    return {QStringLiteral("listening_event_outbox."), QStringLiteral("collections."),
            QStringLiteral("moravine.audiobook.listening_outbox.")};
}

// For a preference file /data/app/preferences.json the name "playback" gives
// /data/app/state/playback.json. The folder follows the store's actual path, so a test with its
// own preference file also gets its own state folder.
QString stateStorePath(const PreferenceStore &preferences, const QString &name) {
    return QFileInfo(preferences.filePath()).absolutePath() + QStringLiteral("/state/") + name +
           QStringLiteral(".json");
}

int migrateStateKeys(PreferenceStore &preferences, PreferenceStore &state, const QStringList &keys) {
    QStringList moving;
    for (const QString &key : preferences.keys())
        if (matches(key, keys)) moving.append(key);
    // The normal case once the keys have been moved: neither store is written.
    if (moving.isEmpty()) return 0;
    try {
        state.batch([&](PreferenceBatch &batch) {
            // The value is dereferenced unchecked because its key was listed by keys() just above
            // and nothing is removed in between.
            for (const QString &key : moving)
                if (!state.contains(key)) batch.set(key, *preferences.value(key));
        });
        // The state store writes in the background, so the end of the batch does not mean the file
        // is written. flush() has to confirm it before the originals go; the throw skips the
        // removal.
        if (!state.flush()) throw PreferenceWriteError("the state file could not be written");
        preferences.batch([&](PreferenceBatch &batch) {
            for (const QString &key : moving) batch.remove(key);
        });
    } catch (const std::exception &error) {
        DiagLog::warn(kStateStoreProviderModule, QStringLiteral("state_migration_failed"), {{QStringLiteral("file"), state.filePath()}},
                      error);
        // If only the removal failed, the copies are already in the state store: the next run
        // leaves them as they are and repeats the removal.
        return 0;
    }
    DiagLog::diagnostic(kStateStoreProviderModule, QStringLiteral("state_migrated"),
                  {{QStringLiteral("file"), state.filePath()}, {QStringLiteral("keys"), int(moving.size())}});
    // Counts every key taken out of the preferences, including one whose value was not copied
    // because the state store already had it.
    return int(moving.size());
}

const Provider<PreferenceStore> playbackStateStoreProvider(
    QStringLiteral("playbackStateStoreProvider"),
    [](ProviderRef &ref) { return openStateStore(ref, QStringLiteral("playback"), playbackStateKeys()); },
    ProviderLifetime::keepAlive);

// Nothing to take over: the resume repository reads what an older version
// left in the playback store until its next save.
const Provider<PreferenceStore> playbackPositionStateStoreProvider(
    QStringLiteral("playbackPositionStateStoreProvider"),
    [](ProviderRef &ref) { return openStateStore(ref, QStringLiteral("playback_position"), {}); },
    ProviderLifetime::keepAlive);

const Provider<PreferenceStore> localLibraryStateStoreProvider(
    QStringLiteral("localLibraryStateStoreProvider"),
    [](ProviderRef &ref) { return openStateStore(ref, QStringLiteral("local_library"), localLibraryStateKeys()); },
    ProviderLifetime::keepAlive);

const Provider<PreferenceStore> lyricOverridesStateStoreProvider(
    QStringLiteral("lyricOverridesStateStoreProvider"),
    [](ProviderRef &ref) { return openStateStore(ref, QStringLiteral("lyric_overrides"), lyricOverridesStateKeys()); },
    ProviderLifetime::keepAlive);

const Provider<PreferenceStore> outboxStateStoreProvider(
    QStringLiteral("outboxStateStoreProvider"),
    [](ProviderRef &ref) { return openStateStore(ref, QStringLiteral("outboxes"), outboxStateKeys()); },
    ProviderLifetime::keepAlive);

}  // namespace moravine
