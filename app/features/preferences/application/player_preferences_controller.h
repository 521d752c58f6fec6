#pragma once
// PlayerPreferencesController: owns the process's one preference record.
//
// It loads the record through the repository when it is created and
// publishes it: loading, then the record (or the load error). Every change
// goes through one of the change operations below. Each checks its argument
// at once (a refused argument fails the returned task with
// PreferenceArgumentError / PreferenceRangeError and queues nothing), then
// runs one update on a first-in-first-out chain: the update applies its
// change to the latest record, and only when the result differs saves the
// whole record, publishes it (stateChanged) and hands it to the server push
// when synchronisation is on.
//
// A failed load is published, and the next update tries the load again, so
// a passing problem does not leave every change failing until a restart.
//
// Synchronisation with the server: nothing is pushed until initializeSync()
// has been called (once a session exists); from then on every saved change
// is pushed, debounced (PreferencesSyncDebouncer), while the new record's
// syncPreferences is on. syncFromServer() merges the server's copy into the
// record through one update. bootstrapPreferenceSync()
// (player_preferences_providers.h) does both when a session begins.
//
// Views read the record through the `preferences` property (defaults while
// none is loaded); C++ readers use playerPreferencesProvider or one of the
// single-field view providers in player_preferences_providers.h.

#include "features/preferences/application/preferences_sync_debouncer.h"
#include "features/preferences/data/player_preferences_repository.h"
#include "features/preferences/domain/player_preferences.h"

#include "core/async/completer.h"
#include "core/async/serial_queue.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class ProviderContainer;

class PlayerPreferencesController : public QObject {
    Q_OBJECT
    Q_PROPERTY(moravine::PlayerPreferences preferences READ preferences NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)

public:
    // The in-app lyric colour used while the light theme is on.
    static constexpr qint64 lightThemeInAppLyricsColorArgb = 0xFFB39DDB;

    // `container` is where the synchronisation finds its API and clock
    // (the process-wide one when none is given).
    explicit PlayerPreferencesController(std::shared_ptr<PlayerPreferencesRepository> repository,
                                         ProviderContainer *container = nullptr, QObject *parent = nullptr);
    ~PlayerPreferencesController() override;

    // Stops synchronisation: the pending push is dropped (a PUT already out
    // completes). The provider calls it when it is disposed.
    void dispose();

    // ---- synchronisation ----
    // Prepares the push (once per controller; later calls do nothing).
    void initializeSync();
    bool isSyncInitialized() const { return _syncInitialized; }
    // Merges the server's copy into the record when synchronisation was
    // initialised and the loaded record has syncPreferences on. Ends quietly
    // when the record cannot be loaded or the server cannot be read; fails
    // only when saving the merged record fails. Values the server holds that
    // the setters would refuse are skipped and logged.
    QCoro::Task<void> syncFromServer();
    // The push debouncer; none before initializeSync() or after dispose().
    const std::shared_ptr<PreferencesSyncDebouncer> &syncDebouncer() const { return _debouncer; }

    // ---- published value ----
    bool isLoading() const { return _loading; }
    bool hasError() const { return !_loading && !_record && _loadError; }
    // The loaded record; nothing while loading or after a failed load.
    const std::optional<PlayerPreferences> &record() const { return _record; }
    std::exception_ptr loadError() const { return _record ? nullptr : _loadError; }
    // The record, or every field's default while there is none.
    PlayerPreferences preferences() const { return _record.value_or(PlayerPreferences()); }
    // Waits for the loaded record; throws the load error when loading
    // failed (after one more try).
    QCoro::Task<PlayerPreferences> loadedRecord();

    // ---- change operations (field order) ----
    QCoro::Task<void> setThemeMode(ThemeMode mode);
    QCoro::Task<void> setAccentScheme(PlayerAccentScheme scheme);
    QCoro::Task<void> setDesktopLyricsBackgroundOpacity(double value);
    QCoro::Task<void> setLyricsColorArgb(qint64 value);
    QCoro::Task<void> setInAppLyricsColorArgb(qint64 value);
    QCoro::Task<void> setWordByWordEnabled(bool value);
    QCoro::Task<void> setWordByWordRenderMode(WordByWordRenderMode value);
    QCoro::Task<void> setWordBounceEnabled(bool value);
    QCoro::Task<void> setSynthesizeWordTimingEnabled(bool value);
    QCoro::Task<void> setInAppWordLyricsColorArgb(qint64 value);
    QCoro::Task<void> setDesktopWordByWordEnabled(bool value);
    QCoro::Task<void> setDesktopWordLyricsColorArgb(qint64 value);
    QCoro::Task<void> setInAppLyricsFontSize(double value);
    QCoro::Task<void> setDesktopLyricsFontSize(double value);
    QCoro::Task<void> setDesktopLyricsAlignment(LyricsAlignment value);
    QCoro::Task<void> setInAppLyricsAlignment(LyricsAlignment value);
    QCoro::Task<void> setDesktopLyricsLineMode(DesktopLyricsLineMode value);
    QCoro::Task<void> setInAppLyricsLineCount(qint64 value);
    QCoro::Task<void> setLyricsScreenKeepAwake(bool value);
    QCoro::Task<void> setResetPositionOnOpen(bool value);
    QCoro::Task<void> setDesktopLyricsPositionLocked(bool value);
    QCoro::Task<void> setBackgroundPlaybackProtection(bool value);
    QCoro::Task<void> setSpectrumVerdictMode(SpectrumVerdictMode value);
    // Leaves seamlessRoaming as it is.
    QCoro::Task<void> setAutoPlayOnLaunch(bool value);
    // Does nothing unless a record is loaded with autoPlayOnLaunch on at the
    // time of the call.
    QCoro::Task<void> setSeamlessRoaming(bool value);
    QCoro::Task<void> setSyncPreferences(bool value);
    QCoro::Task<void> setAutoCheckUpdates(bool value);
    QCoro::Task<void> skipUpdateVersion(QString version);
    QCoro::Task<void> setSeparateAlbumDiscs(bool value);
    QCoro::Task<void> setFoldersBrowseEnabled(bool value);
    QCoro::Task<void> setMusicDownloadSearchEnabled(bool value);
    // Turning audiobook mode off also sets playerMode to music.
    QCoro::Task<void> setAudiobookModeEnabled(bool value);
    QCoro::Task<void> setPlayerMode(PlayerMode value);
    QCoro::Task<void> setAutoHideLibraryChrome(bool value);
    QCoro::Task<void> setCompactModeEnabled(bool value);
    QCoro::Task<void> setCompactUiEnabled(bool value);
    QCoro::Task<void> setShowPlaybackInfoChips(bool value);
    QCoro::Task<void> setPlayerSecondScreen(PlayerSecondScreen value);
    QCoro::Task<void> setDesktopPlayerSidePanel(DesktopPlayerSidePanel value);
    // Adds or removes one section; the last section is never removed.
    QCoro::Task<void> toggleInfoSection(PlayerInfoSection section, bool enabled);
    QCoro::Task<void> setInitialRailBackgroundOpacity(double value);
    // Clamped to 0..100; moves the other volume too while they are unified.
    QCoro::Task<void> setMusicVolume(double value);
    QCoro::Task<void> setAudiobookVolume(double value);
    // On: both volumes take the current volume of `mode` (pass the record's
    // playerMode). Off: the volumes stay.
    QCoro::Task<void> setMediaVolumeUnified(bool value, PlayerMode mode);
    QCoro::Task<void> setConcurrentPlaybackEnabled(bool value);
    QCoro::Task<void> setGlassNavigationEnabled(bool value);
    QCoro::Task<void> setLiquidGlassEnabled(bool value);
    QCoro::Task<void> setTaskbarLyricsEnabled(bool value);
    QCoro::Task<void> setTaskbarLyricsWordByWordEnabled(bool value);
    QCoro::Task<void> setTaskbarLyricsColorArgb(qint64 value);
    QCoro::Task<void> setTaskbarLyricsFontSize(double value);
    QCoro::Task<void> setTaskbarLyricsFollowTheme(bool value);
    QCoro::Task<void> setOnlineLyricsEnabled(bool value);
    QCoro::Task<void> setOnlineLyricsMode(OnlineLyricsMode value);
    QCoro::Task<void> setLayoutStyle(PlayerLayoutStyle value);
    QCoro::Task<void> setDrivingModeEnabled(bool value);

Q_SIGNALS:
    // The published value changed (loaded, failed, or a new record).
    void stateChanged();

private:
    using Transform = std::function<PlayerPreferences(const PlayerPreferences &)>;

    // Queues one update on the chain; the task carries its own outcome.
    QCoro::Task<void> update(Transform transform);
    QCoro::Task<void> runUpdate(Transform transform);
    QCoro::Task<void> runLoad();
    template <typename Value>
    QCoro::Task<void> setField(Value PlayerPreferences::*field, Value value);

    std::shared_ptr<PlayerPreferencesRepository> _repository;
    QPointer<ProviderContainer> _container;
    bool _syncInitialized = false;
    std::shared_ptr<PreferencesSyncDebouncer> _debouncer;
    SerialQueue _updates{QStringLiteral("preferences")};
    bool _loading = true;
    std::optional<PlayerPreferences> _record;
    std::exception_ptr _loadError;
    // Completed when the running load ends; replaced for a retry.
    std::shared_ptr<Completer<void>> _loadDone;
    // The in-app lyric colour to restore when the light theme is left.
    std::optional<qint64> _lyricsColorBeforeLight;
};

}  // namespace moravine
