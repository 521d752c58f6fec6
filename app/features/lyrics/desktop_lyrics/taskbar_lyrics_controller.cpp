/*
 * Feeds the host's tray with the text that fits the playback position and carries the tray's
 * commands back to the player in use. Playback, offset and preference changes arrive through the
 * provider wiring at the end, are stored in the controller, and then go through one sync pass that
 * chooses between clearing the tray, loading lyrics, a lyric line and the title. The passes share
 * the last text sent, so an unchanged line goes out again only when forced. The work runs in
 * coroutines that hold the controller alive while they wait and give up once they find it
 * disposed.
 */
#include "features/lyrics/desktop_lyrics/taskbar_lyrics_controller.h"

#include "core/diagnostics/error_text.h"
#include "core/network/api_error.h"
#include "core/providers/app_messenger_provider.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/lyrics/application/lyrics_providers.h"
#include "features/lyrics/application/lyrics_services.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"

#include <QCborArray>

namespace moravine {

using namespace std::chrono_literals;

namespace {

// duration_cast truncates toward zero, so a position of 1999.9 ms goes out as 1999 and is not
// rounded up to 2000.
qint64 wholeMs(LyricDuration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// Takes ownership of the task and drops whatever it throws. This is for calls started from signals
// and callbacks, where no caller waits that could handle a failure.
QCoro::Task<void> ignoreFailure(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

}  // namespace

QCborMap TaskbarLyricSyllableValue::toNativeMap() const {
    QCborMap map;
    map.insert(QStringLiteral("text"), text);
    map.insert(QStringLiteral("startMs"), wholeMs(start));
    map.insert(QStringLiteral("endMs"), wholeMs(end));
    return map;
}

// The position in the list is cast straight to the enum, so the list must keep the order of
// TaskbarLyricsCommand: "previous" is found at index 1, which is TaskbarLyricsCommand::previous. A
// new command has to be added at the same place in both. The match is case-sensitive, and an
// unknown or empty name gives nullopt.
std::optional<TaskbarLyricsCommand> taskbarLyricsCommandFromName(const QString &name) {
    static const QStringList names{QStringLiteral("showWindow"), QStringLiteral("previous"),
                                   QStringLiteral("playPause"), QStringLiteral("next"), QStringLiteral("close")};
    const qsizetype index = names.indexOf(name);
    if (index < 0) return std::nullopt;
    return TaskbarLyricsCommand(index);
}

// ---- channel client ---------------------------------------------------------------------------------------------

const QString NativeTaskbarLyricsOverlay::channelName = QStringLiteral("com.moravine.player/taskbar_lyrics");

// Without a messenger no handler is set, and the object still works as a silent overlay: sends
// return at once and isAvailable() answers false. The handler holds a QPointer because it can
// outlive this object; a call that comes in afterwards is still answered, with an empty success.
NativeTaskbarLyricsOverlay::NativeTaskbarLyricsOverlay(BinaryMessenger *messenger) : _messenger(messenger) {
    if (!_messenger) return;
    QPointer<NativeTaskbarLyricsOverlay> self(this);
    MethodChannel(channelName, _messenger).setMethodCallHandler([self](const MethodCall &call, MethodResult result) {
        if (self) self->_handleNativeCall(call, result);
        else result.success();
    });
}

NativeTaskbarLyricsOverlay::~NativeTaskbarLyricsOverlay() {
    // After dispose() the handler is already cleared. Clearing it a second time could take away
    // one that a newer overlay has set on the same channel name.
    if (_messenger && !_disposed) MethodChannel(channelName, _messenger).setMethodCallHandler({});
}

// Answers the host in every branch, so that it is not left waiting. Other methods, arguments that
// are not a map and calls after dispose() get an empty success without effect. A missing or null
// command reads as an empty name and an unknown one matches nothing, so both also end in success;
// only a command of another type is an error.
void NativeTaskbarLyricsOverlay::_handleNativeCall(const MethodCall &call, const MethodResult &result) {
    if (_disposed || call.method != QLatin1String("taskbarCommand") || !call.arguments.isMap()) {
        result.success();
        return;
    }
    const QCborValue name = call.arguments.toMap().value(QStringLiteral("command"));
    if (!name.isString() && !name.isUndefined() && !name.isNull()) {
        result.error(QStringLiteral("invalid_arguments"), QStringLiteral("command must be text"));
        return;
    }
    if (const auto command = taskbarLyricsCommandFromName(name.toString())) {
        const TaskbarLyricsCommand value = *command;
        // The signal is queued so that the host has its answer before a listener runs. dispose()
        // may come between queuing and delivery, hence the second look at _disposed; if the object
        // is destroyed first, Qt drops the queued call.
        QMetaObject::invokeMethod(this, [this, value] {
            if (!_disposed) Q_EMIT this->command(value);
        }, Qt::QueuedConnection);
    }
    result.success();
}

// Common path of the outgoing calls. A missing host and an error reply end quietly, while any
// other exception still reaches the awaiting caller. The arguments are taken by value because the
// coroutine may be suspended after the caller's own have gone.
QCoro::Task<void> NativeTaskbarLyricsOverlay::_send(QString method, QCborValue arguments) {
    if (_disposed || !_messenger) co_return;
    const MethodChannel channel(channelName, _messenger.data());
    try {
        auto call = channel.invoke(method, arguments);
        co_await std::move(call);
    } catch (const MissingPluginException &) {
    } catch (const PlatformException &) {
    }
}

QCoro::Task<bool> NativeTaskbarLyricsOverlay::isAvailable() {
    if (_disposed || !_messenger) co_return false;
    const MethodChannel channel(channelName, _messenger.data());
    try {
        auto call = channel.invoke(QStringLiteral("getStatus"), QCborMap());
        const QCborValue reply = co_await std::move(call);
        // A reply that is not a map becomes an empty one, and a missing or non-boolean "available"
        // is not true, so a malformed reply counts as no tray.
        co_return reply.toMap().value(QStringLiteral("available")).isTrue();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> NativeTaskbarLyricsOverlay::setEnabled(bool enabled) {
    return _send(QStringLiteral("setTaskbarLyricsEnabled"), QCborMap{{QStringLiteral("enabled"), enabled}});
}

QCoro::Task<void> NativeTaskbarLyricsOverlay::setStyle(qint64 colorArgb, bool followTheme, double fontSize) {
    return _send(QStringLiteral("setTaskbarStyle"), QCborMap{{QStringLiteral("color"), colorArgb},
                                                             {QStringLiteral("fontSize"), fontSize},
                                                             {QStringLiteral("followTheme"), followTheme}});
}

QCoro::Task<void> NativeTaskbarLyricsOverlay::updateLyricLine(QString text, QList<TaskbarLyricSyllableValue> syllables) {
    QCborArray list;
    // Without syllables the host gets an empty array, not a missing key.
    for (const auto &s : syllables) list.append(s.toNativeMap());
    return _send(QStringLiteral("updateLyricLine"),
                 QCborMap{{QStringLiteral("text"), text}, {QStringLiteral("syllables"), list}});
}

QCoro::Task<void> NativeTaskbarLyricsOverlay::updatePlaybackProgress(LyricDuration position, bool isPlaying) {
    return _send(QStringLiteral("updatePlaybackProgress"),
                 QCborMap{{QStringLiteral("positionMs"), wholeMs(position)}, {QStringLiteral("isPlaying"), isPlaying}});
}

void NativeTaskbarLyricsOverlay::dispose() {
    if (_disposed) return;
    if (_messenger) {
        MethodChannel(channelName, _messenger).setMethodCallHandler({});
        // _send() returns at once when _disposed is set, so the flag may only be raised after this
        // call. The task starts running as soon as it is created, which gets the message out
        // before the next line although nothing awaits it.
        ignoreFailure(_send(QStringLiteral("dispose"), QCborValue()));
    }
    _disposed = true;
}

// ---- controller -------------------------------------------------------------------------------------------------

std::shared_ptr<TaskbarLyricsController> TaskbarLyricsController::create(std::shared_ptr<TaskbarLyricsOverlay> overlay,
                                                                         LyricsLoader loader, Settings settings) {
    // The constructor is private, which rules out std::make_shared. The object must be owned by a
    // shared_ptr from the start, because its coroutines call shared_from_this().
    return std::shared_ptr<TaskbarLyricsController>(
        new TaskbarLyricsController(std::move(overlay), std::move(loader), settings));
}

TaskbarLyricsController::TaskbarLyricsController(std::shared_ptr<TaskbarLyricsOverlay> overlay, LyricsLoader loader,
                                                 Settings settings)
    : _overlay(std::move(overlay)), _lyricsLoader(std::move(loader)), _settings(settings) {}

TaskbarLyricsController::~TaskbarLyricsController() = default;

// The state is replaced before the signal, since directly connected slots read state() while the
// signal is being emitted.
void TaskbarLyricsController::_publish(TaskbarLyricsState next) {
    _state = std::move(next);
    emit stateChanged();
}

// A missing artist and one made of spaces count alike: "Song" with "  " gives "Song", with " Ann "
// it gives "Song - Ann". The title itself is not trimmed.
QString TaskbarLyricsController::taskbarFallbackText(const Track &track) {
    const QString artist = track.artist.value_or(QString()).trimmed();
    return artist.isEmpty() ? track.title : track.title + QStringLiteral(" - ") + artist;
}

QCoro::Task<void> TaskbarLyricsController::_sendStyle() {
    return _overlay->setStyle(_settings.colorArgb, _settings.followTheme, _settings.fontSize);
}

// Asks the host once, publishes the answer and brings the tray to the wanted state. With the
// preference on and a tray present, the host gets the style, then the switch, then the current
// line. With no tray, isEnabled stays false and nothing more is sent.
QCoro::Task<void> TaskbarLyricsController::initialize(std::optional<bool> enabledPreference) {
    auto self = shared_from_this();
    if (_disposed) co_return;
    // A setEnabled() call made before this one is the newer wish and wins over the stored
    // preference.
    if (!_enabledExplicitly && enabledPreference) _desiredEnabled = *enabledPreference;
    auto ask = _overlay->isAvailable();
    const bool available = co_await std::move(ask);
    if (self->_disposed) co_return;
    auto next = self->_state;
    next.isAvailable = available;
    next.isEnabled = available && self->_desiredEnabled;
    next.errorMessage.reset();
    self->_publish(next);
    if (!available) co_return;
    auto style = self->_sendStyle();
    co_await std::move(style);
    // With neither a preference nor an explicit choice it is not known what the user wants, so the
    // tray is not switched either way. The style has already been sent by then.
    if (!enabledPreference && !self->_enabledExplicitly) co_return;
    if (self->_desiredEnabled) {
        auto on = self->_overlay->setEnabled(true);
        co_await std::move(on);
        auto sync = self->_syncForPlayback();
        co_await std::move(sync);
    } else {
        auto off = self->_overlay->setEnabled(false);
        co_await std::move(off);
    }
}

QCoro::Task<void> TaskbarLyricsController::setEnabled(bool enabled) {
    auto self = shared_from_this();
    // The wish is recorded before the early return, so a call made while the tray is unavailable
    // is still honoured by a later initialize().
    _enabledExplicitly = true;
    _desiredEnabled = enabled;
    if (_disposed || !_state.isAvailable) co_return;
    auto next = _state;
    next.isEnabled = enabled;
    next.errorMessage.reset();
    _publish(next);
    if (enabled) {
        auto style = _sendStyle();
        co_await std::move(style);
        auto on = self->_overlay->setEnabled(true);
        co_await std::move(on);
        auto sync = self->_syncForPlayback();
        co_await std::move(sync);
    } else {
        _updateResyncTimer(false);
        // Forgetting the text makes the next switch-on send the line again; its sync is not forced
        // and would otherwise take the line as already shown.
        _lastShownText.reset();
        auto off = _overlay->setEnabled(false);
        co_await std::move(off);
    }
}

QCoro::Task<void> TaskbarLyricsController::setStyle(qint64 colorArgb, bool followTheme, double fontSize) {
    if (_disposed) co_return;
    auto self = shared_from_this();
    // The values are kept even while the tray is off, because switching it on sends the style from
    // _settings first.
    _settings.colorArgb = colorArgb;
    _settings.followTheme = followTheme;
    _settings.fontSize = fontSize;
    if (_state.isEnabled) {
        auto style = _sendStyle();
        co_await std::move(style);
    }
}

QCoro::Task<void> TaskbarLyricsController::setWordByWordEnabled(bool enabled) {
    auto self = shared_from_this();
    if (_disposed || enabled == _settings.sendWordTimings) co_return;
    _settings.sendWordTimings = enabled;
    _lastShownText.reset();
    if (_state.isEnabled) {
        // Forced, because only the syllables change here: the text is the same as before and would
        // not be sent on its own account.
        auto sync = _syncForPlayback(true);
        co_await std::move(sync);
    }
}

QCoro::Task<void> TaskbarLyricsController::setLyricsOffset(LyricDuration offset) {
    auto self = shared_from_this();
    if (_disposed || !_sync.setOffset(offset)) co_return;
    if (_state.isEnabled) {
        auto sync = _syncForPlayback(true);
        co_await std::move(sync);
    }
}

QCoro::Task<void> TaskbarLyricsController::updatePlayback(PlaybackState state) {
    auto self = shared_from_this();
    if (_disposed) co_return;
    // The playback is stored while the tray is off too, so that switching it on can show the
    // current track without waiting for the next player event.
    _sync.setPlayback(std::move(state));
    if (_state.isEnabled) {
        auto sync = _syncForPlayback();
        co_await std::move(sync);
    }
}

// Raises the flag that waiting coroutines check and drops the result of a running load. The
// overlay is not disposed here; its own provider does that. Calling this twice does no harm.
void TaskbarLyricsController::dispose() {
    _disposed = true;
    _sync.invalidateLoads();
    _updateResyncTimer(false);
}

// An empty result means the line goes out without word timings: when they are switched off, or
// when syllablesOf() gives none for this line. Syllables with empty text are left out.
QList<TaskbarLyricSyllableValue> TaskbarLyricsController::_syllablesForLine(const LyricLine &line,
                                                                            LyricDuration position) const {
    if (!_settings.sendWordTimings) return {};
    const LyricDuration lineEnd = _sync.lineEnd(_sync.activeCueIndex(position), line.time, position);
    const auto syllables = LyricOutputSync::syllablesOf(line, lineEnd, _settings.synthesizeWordTiming);
    QList<TaskbarLyricSyllableValue> result;
    if (!syllables) return result;
    for (const auto &s : *syllables)
        if (!s.text.isEmpty()) result.append({s.text, s.start, s.end});
    return result;
}

// One pass from the stored playback to the host. With force the line is sent even if its text is
// unchanged, which is needed when its timings or the offset changed. The position is reported on
// each pass that shows a line or the title.
QCoro::Task<void> TaskbarLyricsController::_syncForPlayback(bool force) {
    auto self = shared_from_this();
    if (_disposed || !_state.isEnabled) co_return;
    // A copy, because updatePlayback() can replace the stored playback while this pass waits.
    const std::optional<PlaybackState> playback = _sync.playback();
    if (_sync.showsNothing()) {
        _updateResyncTimer(false);
        _lastShownText.reset();
        auto clear = _overlay->updateLyricLine(QString(), {});
        co_await std::move(clear);
        co_return;
    }
    // The dereference relies on showsNothing() having returned true above for a missing playback
    // or track.
    const Track track = *playback->currentTrack;
    if (_sync.needsLoad(track.id)) {
        auto load = _loadLyricsForTrack(track.id);
        co_await std::move(load);
        // Nothing more to do in this pass: the load shows the title itself and, once the lyrics
        // are in, calls back here with force.
        co_return;
    }
    const bool playing = playback->status == PlaybackStatus::playing;
    // Read only before the first wait below, since another track's load may change _sync in the
    // meantime. The chosen line is copied out for the same reason.
    const auto &lyrics = _sync.lyrics();
    if (lyrics && !lyrics->cues().isEmpty()) {
        const LyricDuration position = _sync.timelinePosition(playback->position);
        std::optional<LyricLine> line;
        const auto index = _sync.activeCueIndex(position);
        // An active cue gives its first line. With no active cue the lyric's first line is shown
        // ahead of time: if that line starts at 12 s and the timeline is at 3 s with no cue
        // active, its text is sent together with position 3000. A cue without lines, or a blank
        // line, falls through to the title.
        if (index) {
            if (!lyrics->cues()[*index].lines.isEmpty()) line = lyrics->cues()[*index].lines.first();
        } else if (!lyrics->lines().isEmpty()) {
            line = lyrics->lines().first();
        }
        if (line && !line->text.trimmed().isEmpty()) {
            const auto syllables = _syllablesForLine(*line, position);
            if (force || _lastShownText != line->text) {
                // Set before waiting, so that a resync tick during the send does not send the same
                // line again.
                _lastShownText = line->text;
                auto send = _overlay->updateLyricLine(line->text, syllables);
                co_await std::move(send);
                if (self->_disposed) co_return;
            }
            auto progress = self->_overlay->updatePlaybackProgress(position, playing);
            // The timer is set before the wait, so a slow host reply does not hold up starting or
            // stopping it.
            self->_updateResyncTimer(playing);
            co_await std::move(progress);
            co_return;
        }
    }
    auto fallback = _pushFallbackLine(track, *playback, force);
    co_await std::move(fallback);
}

// Track and playback are taken by value because callers pass parts of _sync, which can change
// while this waits. The text shares _lastShownText with the lyric lines, so changing between the
// two always counts as a new text.
QCoro::Task<void> TaskbarLyricsController::_pushFallbackLine(Track track, PlaybackState playback, bool force) {
    auto self = shared_from_this();
    const QString text = taskbarFallbackText(track);
    if (force || _lastShownText != text) {
        _lastShownText = text;
        auto send = _overlay->updateLyricLine(text, {});
        co_await std::move(send);
        if (self->_disposed) co_return;
    }
    const bool playing = playback.status == PlaybackStatus::playing;
    // This is the player's own position and not the timeline position, as there is no lyric line
    // for it to match.
    auto progress = self->_overlay->updatePlaybackProgress(
        std::chrono::duration_cast<LyricDuration>(playback.position), playing);
    self->_updateResyncTimer(playing);
    co_await std::move(progress);
}

QCoro::Task<void> TaskbarLyricsController::_loadLyricsForTrack(QString trackId) {
    auto self = shared_from_this();
    // The generation marks this load. If track A is still loading when B begins, A's result fails
    // isCurrentLoad() later and is dropped, so it cannot replace B's lyrics.
    const int generation = _sync.beginLoad(trackId);
    _lastShownText.reset();
    auto loading = _state;
    loading.hasLyrics = false;
    _publish(loading);
    // While the load runs, the title and artist show.
    if (const auto &playback = _sync.playback(); playback && playback->currentTrack) {
        auto fallback = _pushFallbackLine(*playback->currentTrack, *playback, false);
        co_await std::move(fallback);
    }
    std::optional<Lyrics> lyrics;
    // C++ does not allow co_await inside a catch block, so the exception is carried out and
    // handled below, where the title can be sent.
    std::exception_ptr failure;
    try {
        auto load = self->_lyricsLoader(trackId);
        lyrics = co_await std::move(load);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self->_disposed || !self->_sync.isCurrentLoad(generation, trackId)) co_return;
    if (failure) {
        auto failed = self->_state;
        failed.hasLyrics = false;
        failed.errorMessage = errorTextOf(failure);
        self->_publish(failed);
        if (const auto playback = self->_sync.playback(); playback && playback->currentTrack) {
            auto fallback = self->_pushFallbackLine(*playback->currentTrack, *playback, true);
            co_await std::move(fallback);
        }
        co_return;
    }
    // lyrics holds a value here, as the only way to leave it empty is the failure handled above.
    self->_sync.setLyrics(*lyrics);
    auto loaded = self->_state;
    // Judged by cues, as in the sync pass: a lyric without any loads without error but leaves the
    // title showing.
    loaded.hasLyrics = !self->_sync.lyrics()->cues().isEmpty();
    self->_publish(loaded);
    auto sync = self->_syncForPlayback(true);
    co_await std::move(sync);
}

void TaskbarLyricsController::_updateResyncTimer(bool playing) {
    if (!playing) {
        _resyncTimer.reset();
        return;
    }
    // A running timer is left alone. Each pass comes through here, and restarting it every time
    // would push the next tick back whenever the player reports.
    if (_resyncTimer) return;
    _resyncTimer = std::make_unique<QTimer>();
    _resyncTimer->setInterval(resyncInterval);
    connect(_resyncTimer.get(), &QTimer::timeout, this, [this] {
        ignoreFailure(_syncForPlayback(false));
    });
    _resyncTimer->start();
}

// ---- providers --------------------------------------------------------------------------------------------------

const Provider<TaskbarLyricsOverlay> taskbarLyricsOverlayProvider(
    QStringLiteral("taskbarLyricsOverlayProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<TaskbarLyricsOverlay> {
        auto overlay = std::make_shared<NativeTaskbarLyricsOverlay>(ref.watch(appMessengerProvider)->messenger.data());
        ref.onDispose([overlay] { overlay->dispose(); });
        return overlay;
    },
    ProviderLifetime::keepAlive);

namespace {

// The track's lyric through the shared lyric provider. A free coroutine
// taking its arguments by value: a lambda coroutine keeps its captures in the
// lambda, which may be gone once it waits.
QCoro::Task<Lyrics> loadTrackLyrics(QPointer<ProviderContainer> c, QString trackId) {
    // Thrown into the controller's load, which turns it into errorMessage and the title line.
    if (!c) throw ApiError(QStringLiteral("Lyrics are unavailable"));
    // Listened to while the load runs, so that it is not released meanwhile.
    std::function<void(const std::shared_ptr<LyricsValue> &)> ignore = [](const std::shared_ptr<LyricsValue> &) {};
    ProviderSubscription keep = c->listen(lyricsProvider(trackId), ignore, false);
    auto value = c->read(lyricsProvider(trackId));
    auto wait = value->future();
    co_return co_await std::move(wait);
}

// Carries out one tray command. showWindow has no effect here. The player is chosen when the
// command arrives, by the mode in force at that moment.
QCoro::Task<void> runCommand(QPointer<ProviderContainer> c, std::weak_ptr<TaskbarLyricsController> weak,
                             TaskbarLyricsCommand command) {
    if (!c || command == TaskbarLyricsCommand::showWindow) co_return;
    if (command == TaskbarLyricsCommand::close) {
        // The preference is switched off first: if it stayed on, the next preference change would
        // switch the tray back on. A failed write is ignored, so the controller is still switched
        // off below. It is locked only after the wait, as it may have gone by then.
        if (auto preferences = c->read(playerPreferencesProvider)) {
            auto off = ignoreFailure(preferences->setTaskbarLyricsEnabled(false));
            co_await std::move(off);
        }
        if (auto self = weak.lock()) {
            auto disable = self->setEnabled(false);
            co_await std::move(disable);
        }
        co_return;
    }
    const bool audiobook = c && *c->read(effectivePlayerModeProvider) == PlayerMode::audiobook;
    if (audiobook) {
        auto book = c->read(audiobookPlayerProvider);
        // Filled by the switch and awaited once behind it; a command without a case leaves it
        // empty and nothing is awaited.
        std::optional<QCoro::Task<void>> task;
        switch (command) {
        case TaskbarLyricsCommand::previous: task.emplace(book->previous()); break;
        case TaskbarLyricsCommand::next: task.emplace(book->next()); break;
        case TaskbarLyricsCommand::playPause:
            task.emplace(book->state().isPlaying ? book->pause() : book->play());
            break;
        default: break;
        }
        if (task) {
            QCoro::Task<void> &chosen = *task;
            co_await std::move(chosen);
        }
        co_return;
    }
    auto player = c->read(playerControllerProvider);
    std::optional<QCoro::Task<void>> task;
    switch (command) {
    case TaskbarLyricsCommand::previous: task.emplace(player->previous()); break;
    case TaskbarLyricsCommand::next: task.emplace(player->next()); break;
    case TaskbarLyricsCommand::playPause:
        // Only the status playing leads to pause; in any other status the button starts playback.
        task.emplace(player->state().status == PlaybackStatus::playing ? player->pause() : player->play());
        break;
    default: break;
    }
    if (task) {
        QCoro::Task<void> &chosen = *task;
        co_await std::move(chosen);
    }
}

}  // namespace

const Provider<TaskbarLyricsController> taskbarLyricsControllerProvider(
    QStringLiteral("taskbarLyricsControllerProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<TaskbarLyricsController> {
        ref.keepAlive();
        const QPointer<ProviderContainer> c(&ref.container());
        auto overlay = ref.watch(taskbarLyricsOverlayProvider);
        // Read and not watched: later changes are applied to the living controller by the listener
        // below.
        auto preferences = ref.read(playerPreferencesProvider);
        const std::optional<PlayerPreferences> initial = preferences ? preferences->record() : std::nullopt;

        TaskbarLyricsController::Settings settings;
        if (initial) {
            settings.sendWordTimings = initial->taskbarLyricsWordByWordEnabled;
            settings.synthesizeWordTiming = initial->synthesizeWordTimingEnabled;
            settings.colorArgb = initial->taskbarLyricsColorArgb;
            settings.fontSize = initial->taskbarLyricsFontSize;
            settings.followTheme = initial->taskbarLyricsFollowTheme;
        }
        // The lambda is no coroutine itself; it passes its capture on by value, so the waiting
        // load does not depend on the lambda.
        auto loader = [c](QString trackId) { return loadTrackLyrics(c, std::move(trackId)); };
        auto controller = TaskbarLyricsController::create(overlay, loader, settings);
        ref.bindChanges(controller.get(), &TaskbarLyricsController::stateChanged);
        ref.onDispose([controller] { controller->dispose(); });
        // The callbacks below hold the controller weakly. A strong reference in a slot connected
        // to the controller's own signal would keep it alive for good.
        const std::weak_ptr<TaskbarLyricsController> weak = controller;

        auto follower = std::make_shared<LyricOutputPlayerFollower>(
            c,
            [weak](LyricDuration offset) {
                if (auto self = weak.lock()) ignoreFailure(self->setLyricsOffset(offset));
            },
            [weak](const PlaybackState &state) {
                if (auto self = weak.lock()) ignoreFailure(self->updatePlayback(state));
            });
        // The player is followed from the moment the lyric is first on: the
        // controller comes up with the app, and building the player (and
        // with it the media engine) is not for the way to the first frame.
        auto followPlayer = [weak, follower] {
            // Runs on each state change, so it must do nothing once the follower listens.
            // Switching the tray off does not stop the follower, and the stored playback stays
            // current for the next switch-on.
            auto self = weak.lock();
            if (!self || follower->isListening() || !self->state().isEnabled) return;
            follower->listen();
        };
        // Connected before the preferences are applied and initialize() runs, because either may
        // publish the first enabled state.
        QObject::connect(controller.get(), &TaskbarLyricsController::stateChanged, controller.get(), followPlayer);
        ref.onDispose([follower] { follower->reset(); });

        auto onPreferences = [weak](const std::shared_ptr<PlayerPreferencesController> &preferences) {
            auto self = weak.lock();
            if (!self || !preferences || !preferences->record()) return;
            const PlayerPreferences p = *preferences->record();
            // The lambda captures nothing and gets controller and record as arguments, which live
            // in the coroutine's frame while it waits.
            ignoreFailure([](std::shared_ptr<TaskbarLyricsController> self, PlayerPreferences p) -> QCoro::Task<void> {
                // Compared with the published state, so a change of, say, the font size does not
                // switch the tray again and only the style is sent.
                if (p.taskbarLyricsEnabled != self->state().isEnabled) {
                    auto enable = self->setEnabled(p.taskbarLyricsEnabled);
                    co_await std::move(enable);
                }
                auto style = self->setStyle(p.taskbarLyricsColorArgb, p.taskbarLyricsFollowTheme, p.taskbarLyricsFontSize);
                co_await std::move(style);
                auto words = self->setWordByWordEnabled(p.taskbarLyricsWordByWordEnabled);
                co_await std::move(words);
            }(self, p));
        };
        ref.listen<PlayerPreferencesController>(playerPreferencesProvider, onPreferences);
        // Applies a record that is already there. With the preference on, this enables the
        // controller before the host has been asked, as isAvailable starts out true; initialize()
        // then corrects the state if the host has no tray.
        onPreferences(preferences);

        // Without a loaded record nullopt is passed and the tray is left as it is, until the
        // listener above receives one.
        ignoreFailure(controller->initialize(initial ? std::optional<bool>(initial->taskbarLyricsEnabled)
                                                     : std::nullopt));

        // The controller is the connection's context, so the commands stop with it even if the
        // overlay lives on.
        QObject::connect(overlay.get(), &TaskbarLyricsOverlay::command, controller.get(),
                         [c, weak](TaskbarLyricsCommand command) { ignoreFailure(runCommand(c, weak, command)); });
        return controller;
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
