/*
 * Loads two groups of playback settings once, in the controllers' constructors, and offers both
 * controllers through keep-alive providers. A store that cannot be obtained arrives as null and a
 * failed read as an exception; both end in the controller's error field, so construction goes on.
 * Only the transcoding settings can change afterwards, through a save that writes first and
 * publishes second.
 */
#include "features/player/application/playback_settings_controllers.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "features/player/data/playback_settings_storage.h"

namespace moravine {

namespace {

std::exception_ptr missingStore() {
    return std::make_exception_ptr(PreferenceStoreError("the preference store is not available"));
}

// Turns a failed provider read into a logged null, which the constructors then record as a load
// error.
std::shared_ptr<PreferenceStore> readStore(ProviderRef &ref, const char *action) {
    try {
        return ref.read(preferenceStoreProvider);
    } catch (const std::exception &error) {
        DiagLog::warn(QStringLiteral("player"), QString::fromLatin1(action), {}, error);
        return nullptr;
    }
}

}  // namespace

PlaybackTranscodingController::PlaybackTranscodingController(std::shared_ptr<PreferenceStore> store, QObject *parent)
    : QObject(parent), _store(std::move(store)) {
    if (!_store) {
        _error = missingStore();
        return;
    }
    try {
        _settings = readPlaybackTranscodingSettings(*_store);
    } catch (...) {
        _error = std::current_exception();
    }
}

QCoro::Task<void> PlaybackTranscodingController::save(PlaybackTranscodingSettings settings) {
    // Thrown inside a coroutine, so the caller meets it when awaiting the task, not at the call.
    if (!_store) std::rethrow_exception(missingStore());
    // Synchronous: the store writes before it returns, so nothing here
    // outlives an await.
    writePlaybackTranscodingSettings(*_store, settings);
    // Reached only when the write did not throw; after a failure the previous settings stay in
    // place.
    settings.bitrate = normalizeTranscodingBitrate(settings.bitrate);
    _settings = settings;
    // A successful save also clears an earlier load error, since the value is now known.
    _error = nullptr;
    emit changed();
    co_return;
}

// The store serves this single read, so no pointer to it is kept.
AudioEffectsController::AudioEffectsController(std::shared_ptr<PreferenceStore> store, QObject *parent)
    : QObject(parent) {
    if (!store) {
        _error = missingStore();
        return;
    }
    try {
        _settings = readAudioEffectsSettings(*store);
    } catch (...) {
        _error = std::current_exception();
    }
}

const Provider<PlaybackTranscodingController> playbackTranscodingProvider(
    QStringLiteral("playbackTranscodingProvider"),
    [](ProviderRef &ref) {
        auto controller =
            std::make_shared<PlaybackTranscodingController>(readStore(ref, "playback_transcoding_store_unavailable"));
        ref.bindChanges(controller.get(), &PlaybackTranscodingController::changed);
        return controller;
    },
    ProviderLifetime::keepAlive);

const Provider<AudioEffectsController> audioEffectsProvider(
    QStringLiteral("audioEffectsProvider"),
    [](ProviderRef &ref) {
        auto controller = std::make_shared<AudioEffectsController>(readStore(ref, "audio_effects_store_unavailable"));
        ref.bindChanges(controller.get(), &AudioEffectsController::changed);
        return controller;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
