#pragma once
// The process's playback settings as loaded values.
//
// PlaybackTranscodingController holds PlaybackTranscodingSettings and saves
// them (the quality sheet and the server settings page change them);
// AudioEffectsController holds AudioEffectsSettings and has no save. Both
// load from the preference store when they are made: the store lives in
// memory, so the value is there at once unless the store cannot be read, in
// which case the controller holds the failure and readers use defaults
// (settingsOrDefaults()).
//
//   auto transcoding = ProviderContainer::instance().read(playbackTranscodingProvider);
//   auto save = transcoding->save(transcoding->settingsOrDefaults().copyWith({.enabled = true}));
//   co_await std::move(save);

#include "core/providers/provider.h"
#include "features/player/domain/playback_settings.h"

#include <QObject>

#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class PreferenceStore;

class PlaybackTranscodingController : public QObject {
    Q_OBJECT
public:
    // `store` null: the load fails (no store could be opened).
    explicit PlaybackTranscodingController(std::shared_ptr<PreferenceStore> store, QObject *parent = nullptr);

    const std::optional<PlaybackTranscodingSettings> &settings() const { return _settings; }
    std::exception_ptr loadError() const { return _error; }
    PlaybackTranscodingSettings settingsOrDefaults() const { return _settings.value_or(PlaybackTranscodingSettings()); }

    // Refuses an invalid bit rate (PreferenceArgumentError "bitrate", "must
    // be 32k–512k") without writing; otherwise writes the seven keys in
    // order and publishes the settings (with the bit rate in its trimmed
    // lower-case form). A failing write fails the task; the keys written
    // before it stay written and nothing is published.
    QCoro::Task<void> save(PlaybackTranscodingSettings settings);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<PreferenceStore> _store;
    std::optional<PlaybackTranscodingSettings> _settings;
    std::exception_ptr _error;
};

class AudioEffectsController : public QObject {
    Q_OBJECT
public:
    explicit AudioEffectsController(std::shared_ptr<PreferenceStore> store, QObject *parent = nullptr);

    const std::optional<AudioEffectsSettings> &settings() const { return _settings; }
    std::exception_ptr loadError() const { return _error; }
    AudioEffectsSettings settingsOrDefaults() const { return _settings.value_or(AudioEffectsSettings()); }

Q_SIGNALS:
    void changed();

private:
    std::optional<AudioEffectsSettings> _settings;
    std::exception_ptr _error;
};

// Global, made on first use, kept for the process.
extern const Provider<PlaybackTranscodingController> playbackTranscodingProvider;
extern const Provider<AudioEffectsController> audioEffectsProvider;

}  // namespace moravine
