/*
 * Holds one preference record in memory and changes it through queued read-transform-save steps. A
 * setter builds a transform and passes it to update(), which runs it in turn; runUpdate() waits
 * for the record, saves the result, and only then publishes it and schedules a server push. The
 * first load starts in the constructor, and loadedRecord() is the common gate for updates and
 * synchronisation. Because the controller can be destroyed while a coroutine is suspended,
 * coroutines that use it after a wait hold a QPointer to it and test that first. Pushing also
 * needs initializeSync() to have been called.
 */
#include "features/preferences/application/player_preferences_controller.h"

#include "features/preferences/data/preferences_sync_api.h"
#include "features/preferences/domain/preference_argument_error.h"
#include "features/preferences/domain/syncable_preferences.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace moravine {

namespace {

// The argument name carried by the refusals below.
const QString kPlayerPreferencesControllerValue = QStringLiteral("value");

// The co_return makes this a coroutine, so the exception is stored in the returned task and
// surfaces where it is awaited. Without it, the function would throw straight at the caller of the
// setter.
QCoro::Task<void> failWith(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return;
}

// Keeps the concrete error type, so a caller awaiting the setter can catch PreferenceRangeError or
// PreferenceArgumentError as such.
template <typename Error>
QCoro::Task<void> reject(Error error) {
    return failWith(std::make_exception_ptr(std::move(error)));
}

// An already finished, successful task for a change that is ignored rather than refused.
QCoro::Task<void> playerPreferencesControllerDone() { co_return; }

// Fails work that was still waiting when the controller was destroyed. It needs no controller, so
// it can be built after the QPointer has become null.
std::exception_ptr disposedError() {
    return std::make_exception_ptr(std::runtime_error("the preferences controller was disposed"));
}

bool validArgb(qint64 value) { return PlayerPreferences::isValidArgb(value); }

// The bounds are passed as qint64 because 0xFFFFFFFF does not fit in a 32-bit signed int.
PreferenceRangeError argbRangeError(qint64 value) {
    return PreferenceRangeError(kPlayerPreferencesControllerValue, QVariant::fromValue(value), QVariant::fromValue(qint64(0)),
                                QVariant::fromValue(qint64(0xFFFFFFFF)));
}

PreferenceRangeError opacityRangeError(double value) {
    return PreferenceRangeError(kPlayerPreferencesControllerValue, value, 0, 1);
}

// Shared by the in-app and desktop sizes. By the stated rule 16.0 fits and 15.0 does not. The
// taskbar size has its own range and builds its own error.
PreferenceRangeError lyricsFontSizeError(double value) {
    return PreferenceRangeError(kPlayerPreferencesControllerValue, value, QStringLiteral("must be a 14.0–36.0 value in 2.0 point steps"));
}

}  // namespace

PlayerPreferencesController::PlayerPreferencesController(std::shared_ptr<PlayerPreferencesRepository> repository,
                                                         ProviderContainer *container, QObject *parent)
    : QObject(parent),
      _repository(std::move(repository)),
      _container(container),
      _loadDone(std::make_shared<Completer<void>>()) {
    // A QCoro task starts running when it is called and carries on after the returned task is
    // dropped, so nothing has to await this one. _loadDone must already exist, because runLoad()
    // takes its copy at the start.
    runLoad();
}

PlayerPreferencesController::~PlayerPreferencesController() { dispose(); }

void PlayerPreferencesController::dispose() {
    // Makes a second call harmless: the destructor calls dispose() again after an explicit call.
    // With the pointer reset, later updates still save and publish but are no longer pushed, and a
    // new syncFromServer() returns at once.
    if (!_debouncer) return;
    _debouncer->dispose();
    _debouncer.reset();
}

void PlayerPreferencesController::initializeSync() {
    if (_syncInitialized) return;
    // Stays set after dispose(), so a disposed controller does not get a new debouncer from a
    // later call.
    _syncInitialized = true;
    // _container is a QPointer, so the process-wide container is used both when none was given and
    // when the given one has since been destroyed.
    ProviderContainer &container = _container ? *_container : ProviderContainer::instance();
    auto api = container.read(preferencesSyncApiProvider);
    _debouncer = std::make_shared<PreferencesSyncDebouncer>(api, container.read(preferencesSyncClockProvider)->createTimer());
}

QCoro::Task<void> PlayerPreferencesController::syncFromServer() {
    if (!_syncInitialized || !_debouncer) co_return;
    QPointer<PlayerPreferencesController> self(this);
    // Copied before the first wait, so the fetch below does not depend on _debouncer still being
    // there.
    auto api = _debouncer->api();

    std::optional<PlayerPreferences> loaded;
    try {
        auto loading = loadedRecord();
        loaded = co_await std::move(loading);
    } catch (...) {
        // A load failure is already recorded and logged by runLoad(), so it is not reported again
        // here.
        co_return;
    }
    // The switch is read from the loaded record before any request is made, so with
    // synchronisation off the server is not contacted.
    if (!self || !loaded->syncPreferences) co_return;

    std::optional<QJsonObject> payload;
    try {
        auto fetch = api->fetch();
        payload = co_await std::move(fetch);
    } catch (...) {
        co_return;
    }
    // A missing or empty payload has nothing to merge and leaves the local record as it is.
    if (!self || !payload || payload->isEmpty()) co_return;

    QStringList rejected;
    // A trial merge against the record read earlier. It collects the refused keys for the log and
    // shows whether an update is worth queuing; its result is not saved.
    const PlayerPreferences merged = applySyncablePreferences(*loaded, *payload, &rejected);
    if (!rejected.isEmpty()) {
        DiagLog::warn(QStringLiteral("preferences"), QStringLiteral("synced_values_rejected"),
                      {{QStringLiteral("keys"), rejected.join(QLatin1Char(','))}});
    }
    if (merged == *loaded) co_return;

    // Applied to the record current when the update runs, so changes made
    // while the server was being read are kept for every key the payload
    // does not carry.
    const QJsonObject serverPayload = *payload;
    // The payload is captured by value because the transform runs later, when its turn comes. No
    // rejected list is passed this time, as those keys were logged after the trial merge. Like
    // other changes, the merged record is scheduled for a push if it still has syncPreferences on.
    auto merge = update([serverPayload](const PlayerPreferences &current) {
        return applySyncablePreferences(current, serverPayload);
    });
    // Awaited outside any try block, so a failed save reaches the caller.
    co_await std::move(merge);
}

QCoro::Task<void> PlayerPreferencesController::runLoad() {
    QPointer<PlayerPreferencesController> self(this);
    // The repository and the completer are held in locals, so both outlive the controller if it is
    // destroyed during the load.
    auto repository = _repository;
    auto finished = _loadDone;
    std::optional<PlayerPreferences> loaded;
    std::exception_ptr error;
    try {
        auto load = repository->load();
        loaded = co_await std::move(load);
    } catch (...) {
        error = std::current_exception();
    }
    // The state is updated before the completer fires, so a resumed waiter finds _loading false
    // and either a record or an error.
    if (self) {
        if (loaded) {
            _record = std::move(loaded);
            _loadError = nullptr;
        } else {
            _loadError = error;
            DiagLog::warn(QStringLiteral("preferences"), QStringLiteral("preferences_load_failed"), {}, error);
        }
        _loading = false;
        Q_EMIT stateChanged();
    }
    // Runs on success, on failure and when the controller is gone; otherwise coroutines waiting in
    // loadedRecord() would never resume. It uses the local because a stateChanged handler may have
    // destroyed the controller.
    finished->complete();
}

// Waits for the first load if it is still running, returns the record if there is one, and
// otherwise loads once more. Exceptions thrown here are stored in the returned task.
QCoro::Task<PlayerPreferences> PlayerPreferencesController::loadedRecord() {
    QPointer<PlayerPreferencesController> self(this);
    if (_loading) {
        auto finished = _loadDone;
        auto ready = finished->future();
        // This wait ends normally even when the load failed, since runLoad() completes without an
        // error. A waiter on a failed first load therefore goes on to the retry below.
        co_await std::move(ready);
        if (!self) std::rethrow_exception(disposedError());
    }
    // A copy: QCoro's promise moves from a non-const lvalue handed to
    // co_return.
    if (_record) co_return PlayerPreferences(*_record);
    // The earlier load failed: try once more, so that a passing problem
    // does not fail every change until the next start.
    _loadDone = std::make_shared<Completer<void>>();
    auto loading = runLoad();
    co_await std::move(loading);
    if (!self) std::rethrow_exception(disposedError());
    if (_record) co_return PlayerPreferences(*_record);
    // runLoad() has just stored the retry's own error here, so the caller sees that one and not
    // the first failure.
    std::rethrow_exception(_loadError);
}

// The transform does not see the record at the time of the call but the one current when its turn
// comes, so two quick changes to different fields both survive.
QCoro::Task<void> PlayerPreferencesController::update(Transform transform) {
    QPointer<PlayerPreferencesController> self(this);
    // A plain lambda that returns a task, not a coroutine itself: runUpdate() takes the transform
    // by value, so its coroutine frame owns a copy and does not depend on the lambda's captures
    // staying alive.
    return _updates.run<void>([self, transform = std::move(transform)]() -> QCoro::Task<void> {
        if (!self) return failWith(disposedError());
        return self->runUpdate(transform);
    });
}

QCoro::Task<void> PlayerPreferencesController::runUpdate(Transform transform) {
    QPointer<PlayerPreferencesController> self(this);
    auto loading = loadedRecord();
    const PlayerPreferences current = co_await std::move(loading);
    // Must come before the transform, because some transforms use the controller through their own
    // pointer without testing it.
    if (!self) std::rethrow_exception(disposedError());
    PlayerPreferences next = transform(current);
    // A transform can cancel itself by returning the record unchanged: the task succeeds with no
    // save, no signal and no push.
    if (next == current) co_return;
    auto repository = _repository;
    auto save = repository->save(next);
    // The save comes before publishing. If it throws, _record keeps its old value, stateChanged is
    // not emitted and the task carries the error.
    co_await std::move(save);
    // The record is already saved at this point, so the task ends successfully even though there
    // is nobody left to publish it.
    if (!self) co_return;
    _record = next;
    Q_EMIT stateChanged();
    // A slot connected to stateChanged may have destroyed the controller, so it is tested again
    // before _debouncer is read.
    if (!self) co_return;
    // A change that turns synchronisation off is not pushed; the server
    // keeps the last payload it received.
    if (next.syncPreferences && _debouncer) _debouncer->schedule(encodeSyncablePreferences(next));
}

// Value is deduced from both the member pointer and the argument, so the two types must match
// exactly. The field and value are captured by copy because the transform runs later.
template <typename Value>
QCoro::Task<void> PlayerPreferencesController::setField(Value PlayerPreferences::*field, Value value) {
    return update([field, value](const PlayerPreferences &current) {
        PlayerPreferences next = current;
        next.*field = value;
        return next;
    });
}

// ---- change operations ----------------------------------------------------

QCoro::Task<void> PlayerPreferencesController::setThemeMode(ThemeMode mode) {
    // Queued: runs after the controller was checked to be alive (runUpdate).
    return update([self = QPointer(this), mode](const PlayerPreferences &current) {
        PlayerPreferences next = current;
        const bool wasLight = current.themeMode == ThemeMode::light;
        const bool toLight = mode == ThemeMode::light;
        // Only a real switch touches the colour; light to light changes nothing. Entering light
        // with 0xFFFFFFFF sets that aside and shows 0xFFB39DDB, and leaving light brings
        // 0xFFFFFFFF back.
        if (toLight && !wasLight) {
            self->_lyricsColorBeforeLight = current.inAppLyricsColorArgb;
            next.inAppLyricsColorArgb = lightThemeInAppLyricsColorArgb;
        } else if (!toLight && wasLight) {
            // The colour set aside lives only in this object, not in the record. After a restart
            // in the light theme there is none, so the current colour stays.
            next.inAppLyricsColorArgb = self->_lyricsColorBeforeLight.value_or(current.inAppLyricsColorArgb);
            self->_lyricsColorBeforeLight.reset();
        }
        next.themeMode = mode;
        return next;
    });
}

QCoro::Task<void> PlayerPreferencesController::setAccentScheme(PlayerAccentScheme scheme) {
    return setField(&PlayerPreferences::accentScheme, scheme);
}

QCoro::Task<void> PlayerPreferencesController::setDesktopLyricsBackgroundOpacity(double value) {
    if (!PlayerPreferences::isValidOpacity(value)) return reject(opacityRangeError(value));
    return setField(&PlayerPreferences::desktopLyricsBackgroundOpacity, value);
}

// Not involved in the light theme swap: setThemeMode() replaces only inAppLyricsColorArgb.
QCoro::Task<void> PlayerPreferencesController::setLyricsColorArgb(qint64 value) {
    if (!validArgb(value)) return reject(argbRangeError(value));
    return setField(&PlayerPreferences::lyricsColorArgb, value);
}

QCoro::Task<void> PlayerPreferencesController::setInAppLyricsColorArgb(qint64 value) {
    if (!validArgb(value)) return reject(argbRangeError(value));
    // Queued: runs after the controller was checked to be alive (runUpdate).
    return update([self = QPointer(this), value](const PlayerPreferences &current) {
        // A colour picked in the light theme also becomes the one to restore, so 0xFF00FF00 chosen
        // there survives the switch to another theme. Picking the light theme's own colour leaves
        // the remembered one alone, so that default does not follow the user out of the theme.
        if (current.themeMode == ThemeMode::light && value != lightThemeInAppLyricsColorArgb) {
            self->_lyricsColorBeforeLight = value;
        }
        PlayerPreferences next = current;
        next.inAppLyricsColorArgb = value;
        return next;
    });
}

QCoro::Task<void> PlayerPreferencesController::setWordByWordEnabled(bool value) {
    return setField(&PlayerPreferences::wordByWordEnabled, value);
}

QCoro::Task<void> PlayerPreferencesController::setWordByWordRenderMode(WordByWordRenderMode value) {
    return setField(&PlayerPreferences::wordByWordRenderMode, value);
}

QCoro::Task<void> PlayerPreferencesController::setWordBounceEnabled(bool value) {
    return setField(&PlayerPreferences::wordBounceEnabled, value);
}

QCoro::Task<void> PlayerPreferencesController::setSynthesizeWordTimingEnabled(bool value) {
    return setField(&PlayerPreferences::synthesizeWordTimingEnabled, value);
}

QCoro::Task<void> PlayerPreferencesController::setInAppWordLyricsColorArgb(qint64 value) {
    if (!validArgb(value)) return reject(argbRangeError(value));
    return setField(&PlayerPreferences::inAppWordLyricsColorArgb, value);
}

QCoro::Task<void> PlayerPreferencesController::setDesktopWordByWordEnabled(bool value) {
    return setField(&PlayerPreferences::desktopWordByWordEnabled, value);
}

QCoro::Task<void> PlayerPreferencesController::setDesktopWordLyricsColorArgb(qint64 value) {
    if (!validArgb(value)) return reject(argbRangeError(value));
    return setField(&PlayerPreferences::desktopWordLyricsColorArgb, value);
}

QCoro::Task<void> PlayerPreferencesController::setInAppLyricsFontSize(double value) {
    if (!PlayerPreferences::isValidInAppLyricsFontSize(value)) return reject(lyricsFontSizeError(value));
    return setField(&PlayerPreferences::inAppLyricsFontSize, value);
}

QCoro::Task<void> PlayerPreferencesController::setDesktopLyricsFontSize(double value) {
    if (!PlayerPreferences::isValidDesktopLyricsFontSize(value)) return reject(lyricsFontSizeError(value));
    return setField(&PlayerPreferences::desktopLyricsFontSize, value);
}

QCoro::Task<void> PlayerPreferencesController::setDesktopLyricsAlignment(LyricsAlignment value) {
    return setField(&PlayerPreferences::desktopLyricsAlignment, value);
}

QCoro::Task<void> PlayerPreferencesController::setInAppLyricsAlignment(LyricsAlignment value) {
    // The alignment enum is shared with the desktop lyrics, whose setter accepts split, so the
    // in-app setter has to refuse it itself.
    if (value == LyricsAlignment::split) {
        return reject(PreferenceArgumentError(kPlayerPreferencesControllerValue, QStringLiteral("split alignment is only supported for desktop lyrics"),
                                              enumName(value)));
    }
    return setField(&PlayerPreferences::inAppLyricsAlignment, value);
}

QCoro::Task<void> PlayerPreferencesController::setDesktopLyricsLineMode(DesktopLyricsLineMode value) {
    return setField(&PlayerPreferences::desktopLyricsLineMode, value);
}

QCoro::Task<void> PlayerPreferencesController::setInAppLyricsLineCount(qint64 value) {
    if (!PlayerPreferences::isValidInAppLyricsLineCount(value)) {
        return reject(PreferenceRangeError(kPlayerPreferencesControllerValue, QVariant::fromValue(value), 1, 3));
    }
    // Narrowed only after the range check, and to int because setField() needs the argument to
    // have exactly the field's type.
    return setField(&PlayerPreferences::inAppLyricsLineCount, int(value));
}

QCoro::Task<void> PlayerPreferencesController::setLyricsScreenKeepAwake(bool value) {
    return setField(&PlayerPreferences::lyricsScreenKeepAwake, value);
}

QCoro::Task<void> PlayerPreferencesController::setResetPositionOnOpen(bool value) {
    return setField(&PlayerPreferences::resetPositionOnOpen, value);
}

QCoro::Task<void> PlayerPreferencesController::setDesktopLyricsPositionLocked(bool value) {
    return setField(&PlayerPreferences::desktopLyricsPositionLocked, value);
}

QCoro::Task<void> PlayerPreferencesController::setBackgroundPlaybackProtection(bool value) {
    return setField(&PlayerPreferences::backgroundPlaybackProtection, value);
}

QCoro::Task<void> PlayerPreferencesController::setSpectrumVerdictMode(SpectrumVerdictMode value) {
    return setField(&PlayerPreferences::spectrumVerdictMode, value);
}

QCoro::Task<void> PlayerPreferencesController::setAutoPlayOnLaunch(bool value) {
    return setField(&PlayerPreferences::autoPlayOnLaunch, value);
}

// With auto-play off, the call succeeds without effect for false as well as true. An auto-play
// change that is still queued does not count yet, so await setAutoPlayOnLaunch(true) before
// turning roaming on.
QCoro::Task<void> PlayerPreferencesController::setSeamlessRoaming(bool value) {
    // Roaming works only together with auto-play; checked on the record
    // published at the time of the call.
    if (!_record || !_record->autoPlayOnLaunch) return playerPreferencesControllerDone();
    return setField(&PlayerPreferences::seamlessRoaming, value);
}

// Turning this on makes the new record eligible for a push, so once initializeSync() has run, the
// current syncable values are scheduled straight away.
QCoro::Task<void> PlayerPreferencesController::setSyncPreferences(bool value) {
    return setField(&PlayerPreferences::syncPreferences, value);
}

QCoro::Task<void> PlayerPreferencesController::setAutoCheckUpdates(bool value) {
    return setField(&PlayerPreferences::autoCheckUpdates, value);
}

// One version is remembered at a time: skipping 2.1 after 2.0 replaces 2.0.
QCoro::Task<void> PlayerPreferencesController::skipUpdateVersion(QString version) {
    return setField(&PlayerPreferences::skippedUpdateVersion, std::move(version));
}

QCoro::Task<void> PlayerPreferencesController::setSeparateAlbumDiscs(bool value) {
    return setField(&PlayerPreferences::separateAlbumDiscs, value);
}

QCoro::Task<void> PlayerPreferencesController::setFoldersBrowseEnabled(bool value) {
    return setField(&PlayerPreferences::foldersBrowseEnabled, value);
}

QCoro::Task<void> PlayerPreferencesController::setMusicDownloadSearchEnabled(bool value) {
    return setField(&PlayerPreferences::musicDownloadSearchEnabled, value);
}

QCoro::Task<void> PlayerPreferencesController::setAudiobookModeEnabled(bool value) {
    return update([value](const PlayerPreferences &current) {
        PlayerPreferences next = current;
        next.audiobookModeEnabled = value;
        // Changed in the same transform, so both fields are saved and published together and no
        // reader sees the mode disabled with the player still in it. Turning the mode on leaves
        // playerMode alone.
        if (!value) next.playerMode = PlayerMode::music;
        return next;
    });
}

QCoro::Task<void> PlayerPreferencesController::setPlayerMode(PlayerMode value) {
    return setField(&PlayerPreferences::playerMode, value);
}

QCoro::Task<void> PlayerPreferencesController::setAutoHideLibraryChrome(bool value) {
    return setField(&PlayerPreferences::autoHideLibraryChrome, value);
}

// Separate from compactUiEnabled below: setting either one leaves the other as it was.
QCoro::Task<void> PlayerPreferencesController::setCompactModeEnabled(bool value) {
    return setField(&PlayerPreferences::compactModeEnabled, value);
}

QCoro::Task<void> PlayerPreferencesController::setCompactUiEnabled(bool value) {
    return setField(&PlayerPreferences::compactUiEnabled, value);
}

QCoro::Task<void> PlayerPreferencesController::setShowPlaybackInfoChips(bool value) {
    return setField(&PlayerPreferences::showPlaybackInfoChips, value);
}

QCoro::Task<void> PlayerPreferencesController::setPlayerSecondScreen(PlayerSecondScreen value) {
    return setField(&PlayerPreferences::secondScreen, value);
}

QCoro::Task<void> PlayerPreferencesController::setDesktopPlayerSidePanel(DesktopPlayerSidePanel value) {
    return setField(&PlayerPreferences::desktopSidePanel, value);
}

QCoro::Task<void> PlayerPreferencesController::toggleInfoSection(PlayerInfoSection section, bool enabled) {
    return update([section, enabled](const PlayerPreferences &current) {
        PlayerInfoSectionSet sections = current.infoSections;
        if (enabled) {
            sections.insert(section);
        } else {
            sections.remove(section);
        }
        // Removing the last section would leave an empty set, so the record is returned unchanged
        // and runUpdate() saves nothing. The task still succeeds, so a caller learns of the
        // refusal only from the record.
        if (sections.isEmpty()) return current;
        PlayerPreferences next = current;
        next.infoSections = sections;
        return next;
    });
}

QCoro::Task<void> PlayerPreferencesController::setInitialRailBackgroundOpacity(double value) {
    if (!PlayerPreferences::isValidOpacity(value)) return reject(opacityRangeError(value));
    return setField(&PlayerPreferences::initialRailBackgroundOpacity, value);
}

QCoro::Task<void> PlayerPreferencesController::setMusicVolume(double value) {
    return update([value](const PlayerPreferences &current) {
        // Out-of-range volumes are clamped, not refused as opacities are: 130 becomes 100 and -5
        // becomes 0.
        const double volume = std::clamp(value, 0.0, 100.0);
        PlayerPreferences next = current;
        next.musicVolume = volume;
        // The unified flag is read when the update runs, so a setMediaVolumeUnified() call queued
        // earlier is already taken into account.
        if (current.mediaVolumeUnified) next.audiobookVolume = volume;
        return next;
    });
}

QCoro::Task<void> PlayerPreferencesController::setAudiobookVolume(double value) {
    return update([value](const PlayerPreferences &current) {
        const double volume = std::clamp(value, 0.0, 100.0);
        PlayerPreferences next = current;
        next.audiobookVolume = volume;
        // The mirror of setMusicVolume(): while unified, either setter writes both fields, which
        // keeps the two volumes equal.
        if (current.mediaVolumeUnified) next.musicVolume = volume;
        return next;
    });
}

QCoro::Task<void> PlayerPreferencesController::setMediaVolumeUnified(bool value, PlayerMode mode) {
    return update([value, mode](const PlayerPreferences &current) {
        PlayerPreferences next = current;
        next.mediaVolumeUnified = value;
        if (value) {
            // With music at 40 and audiobooks at 70, passing audiobook sets both to 70 and passing
            // music sets both to 40. The mode is fixed at the call, while the volumes come from
            // the record current when the update runs.
            const double volume = mode == PlayerMode::audiobook ? current.audiobookVolume : current.musicVolume;
            next.musicVolume = volume;
            next.audiobookVolume = volume;
        }
        return next;
    });
}

QCoro::Task<void> PlayerPreferencesController::setConcurrentPlaybackEnabled(bool value) {
    return setField(&PlayerPreferences::concurrentPlaybackEnabled, value);
}

QCoro::Task<void> PlayerPreferencesController::setGlassNavigationEnabled(bool value) {
    return setField(&PlayerPreferences::glassNavigationEnabled, value);
}

QCoro::Task<void> PlayerPreferencesController::setLiquidGlassEnabled(bool value) {
    return setField(&PlayerPreferences::liquidGlassEnabled, value);
}

QCoro::Task<void> PlayerPreferencesController::setTaskbarLyricsEnabled(bool value) {
    return setField(&PlayerPreferences::taskbarLyricsEnabled, value);
}

// Stored independently of taskbarLyricsEnabled, so the choice is kept while the taskbar lyrics are
// off.
QCoro::Task<void> PlayerPreferencesController::setTaskbarLyricsWordByWordEnabled(bool value) {
    return setField(&PlayerPreferences::taskbarLyricsWordByWordEnabled, value);
}

QCoro::Task<void> PlayerPreferencesController::setTaskbarLyricsColorArgb(qint64 value) {
    if (!validArgb(value)) return reject(argbRangeError(value));
    return setField(&PlayerPreferences::taskbarLyricsColorArgb, value);
}

QCoro::Task<void> PlayerPreferencesController::setTaskbarLyricsFontSize(double value) {
    // Checked by a rule of its own; the message gives 10.0 to 24.0 and, unlike the other lyric
    // sizes, mentions no step.
    if (!PlayerPreferences::isValidTaskbarLyricsFontSize(value)) {
        return reject(PreferenceRangeError(kPlayerPreferencesControllerValue, value,
                                           QStringLiteral("Taskbar lyrics font size must be between 10.0 and 24.0.")));
    }
    return setField(&PlayerPreferences::taskbarLyricsFontSize, value);
}

// Leaves taskbarLyricsColorArgb as stored, so a chosen colour is still in the record when this is
// turned off again.
QCoro::Task<void> PlayerPreferencesController::setTaskbarLyricsFollowTheme(bool value) {
    return setField(&PlayerPreferences::taskbarLyricsFollowTheme, value);
}

QCoro::Task<void> PlayerPreferencesController::setOnlineLyricsEnabled(bool value) {
    return setField(&PlayerPreferences::onlineLyricsEnabled, value);
}

QCoro::Task<void> PlayerPreferencesController::setOnlineLyricsMode(OnlineLyricsMode value) {
    return setField(&PlayerPreferences::onlineLyricsMode, value);
}

QCoro::Task<void> PlayerPreferencesController::setLayoutStyle(PlayerLayoutStyle value) {
    return setField(&PlayerPreferences::layoutStyle, value);
}

// Changes this one flag only; the layout style and the other display fields keep their values.
QCoro::Task<void> PlayerPreferencesController::setDrivingModeEnabled(bool value) {
    return setField(&PlayerPreferences::drivingModeEnabled, value);
}

}  // namespace moravine
