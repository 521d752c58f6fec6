/*
 * Turns player reports, sweep ticks and setting changes into calls on the panel overlay. Playback,
 * offset, line mode and word settings all lead to `_syncForPlayback`, which hides the panel,
 * starts a load or displays the current lyric; a finished load calls it again. `_sync` keeps the
 * playback and lyrics, `_state` is what observers see, and `_lastShownText`, `_lastFrameKey` and
 * `_forceNextDisplay` decide whether a send can be skipped. Other calls can run while a coroutine
 * waits, so coroutines that go on using the controller hold `self` and read the flags again. The
 * provider at the end wires all this to the player and the preferences.
 */
#include "features/lyrics/application/desktop_lyrics_controller.h"

#include "core/diagnostics/error_text.h"
#include "core/network/api_error.h"
#include "core/providers/provider_container.h"
#include "features/lyrics/application/lyrics_providers.h"
#include "features/lyrics/data/lyrics_api.h"
#include "features/lyrics/domain/word_by_word_effects.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"

#include <QLoggingCategory>
#include <QPointer>

#include <qcoro/qcorotimer.h>

namespace moravine {

namespace {

Q_LOGGING_CATEGORY(moravineDiag, "MoravineDiag")

using namespace std::chrono_literals;

// Used for log text only; a status that has not arrived yet prints as "null".
QString stateQualifiedName(const std::optional<LyricsOverlayStatus> &status) {
    return status ? QStringLiteral("LyricsOverlayState.") + lyricsOverlayStateName(status->state)
                  : QStringLiteral("null");
}

}  // namespace

QCoro::Task<Lyrics> loadDesktopLyricsAllowingNotFound(std::function<QCoro::Task<Lyrics>(QString)> loader,
                                                      QString trackId) {
    try {
        auto load = loader(trackId);
        co_return co_await std::move(load);
    } catch (const ApiError &e) {
        // Empty lyrics let a track without any go down the normal loaded path instead of
        // publishing an error message. Other statuses are rethrown, and exceptions of other types
        // pass through untouched.
        if (e.statusCode() == 404) co_return Lyrics{trackId, QString()};
        throw;
    }
}

std::shared_ptr<DesktopLyricsController> DesktopLyricsController::create(
    std::shared_ptr<DesktopLyricsOverlay> overlay, SendStyle sendStyle, LyricsLoader lyricsLoader, WallClock clock) {
    // `std::make_shared` cannot reach the private constructor, hence the plain `new`. Objects must
    // be born in a shared_ptr, because the coroutines call `shared_from_this()`, which throws
    // without one.
    return std::shared_ptr<DesktopLyricsController>(new DesktopLyricsController(
        std::move(overlay), std::move(sendStyle), std::move(lyricsLoader), std::move(clock)));
}

DesktopLyricsController::DesktopLyricsController(std::shared_ptr<DesktopLyricsOverlay> overlay, SendStyle sendStyle,
                                                 LyricsLoader lyricsLoader, WallClock clock)
    : _overlay(std::move(overlay)), _sendStyle(std::move(sendStyle)), _lyricsLoader(std::move(lyricsLoader)),
      _clock(clock ? std::move(clock) : WallClock([] { return std::chrono::steady_clock::now(); })) {}

DesktopLyricsController::~DesktopLyricsController() = default;

// For work that nobody awaits: an exception would otherwise have no one to receive it, so it ends
// here as a debug log entry.
QCoro::Task<void> DesktopLyricsController::_runDetached(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        qCDebug(moravineDiag) << "desktop lyrics background step failed:" << errorTextOf(std::current_exception());
    }
}

// The state is replaced as a whole before the signal goes out, so a slot reading `state()` sees a
// consistent set. Callers copy `_state`, change the copy and pass it in; the copy must be taken
// after a wait, not before it, or it would undo what was published meanwhile.
void DesktopLyricsController::_publish(DesktopLyricsState next) {
    _state = std::move(next);
    emit stateChanged();
}

void DesktopLyricsController::_setOverlayStatus(const LyricsOverlayStatus &status) {
    auto next = _state;
    next.overlayStatus = status;
    _publish(next);
}

// The state is judged before the platform flags: a missing permission rules the panel out even if
// `canDrawOverlays` is set. Android needs both drawing and notification rights, while Windows and
// macOS need drawing alone.
bool DesktopLyricsController::canShow(const LyricsOverlayStatus &status) {
    if (!status.isSuccess()) return false;
    switch (status.state) {
    case LyricsOverlayState::permissionDenied:
    case LyricsOverlayState::permissionRequestOpened:
    case LyricsOverlayState::notificationPermissionDenied: return false;
    default: break;
    }
    switch (status.platform) {
    case LyricsOverlayPlatform::windows:
    case LyricsOverlayPlatform::macos: return status.canDrawOverlays;
    case LyricsOverlayPlatform::android: return status.canDrawOverlays && status.canPostNotifications;
    case LyricsOverlayPlatform::unsupported: return false;
    }
    return false;
}

QString DesktopLyricsController::frameKey(const DesktopLyricsWordFrame &f) {
    return QStringList{f.text,
                       f.secondaryText,
                       QString::number(f.baseColor),
                       QString::number(f.wordColor),
                       QString::number(f.progress, 'f', 3),
                       QString::number(f.completedTextEnd),
                       QString::number(f.activeTextStart),
                       QString::number(f.activeTextEnd),
                       QString::number(f.activeProgress, 'f', 3),
                       f.leftToRightFill ? QStringLiteral("true") : QStringLiteral("false")}
        .join(QLatin1Char('|'));
}

// Called from coroutines that hold a keep-alive.
QCoro::Task<bool> DesktopLyricsController::_configureOverlay(bool resetPosition) {
    auto self = shared_from_this();
    auto send = self->_sendStyle(resetPosition);
    const LyricsOverlayStatus status = co_await std::move(send);
    // False stands both for a style that failed and for a controller disposed during the wait;
    // callers stop either way, but only the first case publishes a status.
    if (self->_disposed) co_return false;
    self->_setOverlayStatus(status);
    co_return status.isSuccess();
}

// The switch is published as on before the first wait, so that a `disable` arriving in between can
// turn it off again and the checks after each answer notice it. Failure to configure, or a status
// that cannot show and is not a permission matter, switches it back off.
QCoro::Task<void> DesktopLyricsController::enable() {
    auto self = shared_from_this();
    if (_disposed) co_return;
    auto next = _state;
    next.isEnabled = true;
    next.lyricsErrorMessage.reset();
    _publish(next);

    // True asks for a position reset, which this opening step alone does; later configures pass
    // false and leave the panel where it is.
    auto configure = self->_configureOverlay(true);
    const bool configured = co_await std::move(configure);
    if (self->_disposed || !self->_state.isEnabled) co_return;
    if (!configured) {
        auto off = self->_state;
        off.isEnabled = false;
        self->_publish(off);
        co_return;
    }
    // A configure that succeeds does not settle whether the panel may appear, so the status is
    // asked for separately and decides between the branches below.
    auto ask = self->_overlay->getStatus();
    const LyricsOverlayStatus status = co_await std::move(ask);
    if (self->_disposed || !self->_state.isEnabled) co_return;
    self->_setOverlayStatus(status);
    if (status.state == LyricsOverlayState::permissionDenied ||
        status.state == LyricsOverlayState::permissionRequestOpened ||
        status.state == LyricsOverlayState::notificationPermissionDenied) {
        // The switch stays on while the permission is missing, even when the request is not
        // granted at once. A later `refreshStatus` can then find the permission present and show
        // the lyric without a second `enable`.
        auto request = self->requestPermission();
        co_await std::move(request);
        co_return;
    }
    if (canShow(status)) {
        auto sync = self->_syncForPlayback();
        co_await std::move(sync);
    } else {
        auto off = self->_state;
        off.isEnabled = false;
        self->_publish(off);
    }
}

QCoro::Task<void> DesktopLyricsController::requestPermission() { return _askOverlay(true); }

QCoro::Task<void> DesktopLyricsController::refreshStatus() { return _askOverlay(false); }

// Does nothing while switched off. Unlike `enable`, an answer that cannot show is only published
// and leaves the switch on, so the question can be repeated.
QCoro::Task<void> DesktopLyricsController::_askOverlay(bool requestPermission) {
    auto self = shared_from_this();
    if (_disposed || !_state.isEnabled) co_return;
    auto ask = requestPermission ? _overlay->requestPermission() : _overlay->getStatus();
    const LyricsOverlayStatus status = co_await std::move(ask);
    if (self->_disposed || !self->_state.isEnabled) co_return;
    self->_setOverlayStatus(status);
    if (canShow(status)) {
        auto sync = self->_syncForPlayback();
        co_await std::move(sync);
    }
}

std::shared_ptr<void> DesktopLyricsController::holdListener() {
    ++_listeners;
    _hasListeners = true;
    const std::weak_ptr<DesktopLyricsController> weak = weak_from_this();
    // The token points at nothing, yet its deleter still runs when the last copy goes, so it must
    // not be tested with `if (token)`, which is false. The deleter holds a weak reference: a token
    // outliving the controller neither keeps it alive nor touches it.
    return std::shared_ptr<void>(nullptr, [weak](void *) {
        // With two tokens, dropping one takes the count from 2 to 1 and changes nothing; dropping
        // the other reaches 0 and clears the flag. The flag starts as true with a count of 0, so a
        // controller that never had a token can still be switched off.
        if (auto self = weak.lock(); self && --self->_listeners == 0) self->_hasListeners = false;
    });
}

QCoro::Task<void> DesktopLyricsController::disable() {
    auto self = shared_from_this();
    // A zero sleep returns to the event loop once, so the listener check below sees tokens that
    // were taken or released in the same turn as this call.
    auto tick = QCoro::sleepFor(0ms);
    co_await std::move(tick);
    if (self->_disposed || !self->_hasListeners) co_return;
    // Playback data, sweep and switch are all cleared before the hide is sent. A display step
    // still waiting on the overlay then finds `isEnabled` false and does not record its text as
    // shown.
    self->_sync.forget();
    self->_stopWordSweep();
    auto next = self->_state;
    next.isEnabled = false;
    next.isLoadingLyrics = false;
    next.hasLyrics = false;
    next.hasTimedLyrics = false;
    next.lyricsErrorMessage.reset();
    self->_publish(next);
    // Forced, because `_lastShownText` may be empty while a first `show` is still on its way.
    auto hide = self->_hide(true);
    co_await std::move(hide);
}

QCoro::Task<void> DesktopLyricsController::applyDesktopLyricsStyle(LyricsTextAlignment alignment, qint64 textColor,
                                                                   double backgroundOpacity, double fontSize) {
    auto self = shared_from_this();
    if (_disposed || MacosLyricsOverlay::checkStyle(textColor, backgroundOpacity, fontSize)) co_return;
    auto configure = _overlay->configure(false, alignment, textColor, backgroundOpacity, fontSize);
    const LyricsOverlayStatus status = co_await std::move(configure);
    // The style is sent even while the panel is switched off, but its status is published only
    // while it is on.
    if (!self->_disposed && self->_state.isEnabled) self->_setOverlayStatus(status);
}

QCoro::Task<void> DesktopLyricsController::updatePlayback(PlaybackState state) {
    auto self = shared_from_this();
    _sync.setPlayback(std::move(state));
    // Stamped together with the stored state: the sweep adds the time since this moment to that
    // state's position, so the two must change as a pair.
    _lastPlaybackAt = _clock();
    // Switched off: the state is kept for when the panel opens, nothing else runs per report.
    if (_disposed || !_state.isEnabled) co_return;
    _updateWordSweepTimer();
    auto sync = self->_syncForPlayback();
    co_await std::move(sync);
}

QCoro::Task<void> DesktopLyricsController::setLyricsOffset(LyricDuration offset) {
    auto self = shared_from_this();
    // `setOffset` returning false ends the call here, and the panel is not synced.
    if (_disposed || !_sync.setOffset(offset)) co_return;
    auto sync = self->_syncForPlayback();
    co_await std::move(sync);
}

QCoro::Task<void> DesktopLyricsController::setLineMode(DesktopLyricsLineMode mode) {
    auto self = shared_from_this();
    if (_disposed || mode == _lineMode) co_return;
    _lineMode = mode;
    auto sync = self->_syncForPlayback();
    co_await std::move(sync);
}

QCoro::Task<void> DesktopLyricsController::setWordByWordSettings(qint64 baseColor, bool enabled,
                                                                 WordByWordRenderMode renderMode, bool synthesize,
                                                                 qint64 wordColor) {
    auto self = shared_from_this();
    if (_disposed) co_return;
    // Preference notifications can come for unrelated changes; identical settings return here
    // without clearing the frame key or sending anything.
    if (baseColor == _baseColor && enabled == _wordFramesEnabled && renderMode == _renderMode &&
        synthesize == _synthesizeWordTiming && wordColor == _wordColor)
        co_return;
    const bool wasOn = _wordFramesEnabled;
    _baseColor = baseColor;
    _wordFramesEnabled = enabled;
    _renderMode = renderMode;
    _synthesizeWordTiming = synthesize;
    _wordColor = wordColor;
    // Without a key, the next word frame is sent even if its content matches the last one.
    _lastFrameKey.reset();
    // Word frames record their text in `_lastShownText` too. If it stayed, `_display` would find
    // the same line already visible and skip it, leaving the word fill on the panel; clearing it
    // makes the plain text go through `show`.
    if (wasOn && !enabled) _lastShownText.reset();
    _updateWordSweepTimer();
    auto sync = self->_syncForPlayback();
    co_await std::move(sync);
}

void DesktopLyricsController::dispose() {
    if (_disposed) return;
    // Set first, so coroutines that are still waiting stop at their next check, and a second
    // `dispose` returns at once.
    _disposed = true;
    _sync.invalidateLoads();
    _stopWordSweep();
    // The overlay is passed as a parameter, which the coroutine frame copies, so hiding can finish
    // after the controller is gone. A lambda capture would die with the lambda.
    _runDetached([](std::shared_ptr<DesktopLyricsOverlay> overlay) -> QCoro::Task<void> {
        auto hide = overlay->hide();
        co_await std::move(hide);
    }(_overlay));
}

QCoro::Task<void> DesktopLyricsController::_hide(bool force) {
    auto self = shared_from_this();
    // An unforced hide is skipped when no text is recorded as shown, so repeated reports without
    // anything to show do not call the overlay each time.
    if (!force && !_lastShownText) co_return;
    // Cleared before the wait, so a second unforced hide in the meantime does nothing. The next
    // display also starts with configure and `show`, not with an update.
    _lastShownText.reset();
    _lastFrameKey.reset();
    auto hide = _overlay->hide();
    const LyricsOverlayStatus status = co_await std::move(hide);
    if (!self->_disposed) self->_setOverlayStatus(status);
}

// The order of the checks matters: having nothing to show hides the panel even when the status
// would forbid showing, and lyrics are loaded only once the panel is able to appear. The sweep
// passes its extrapolated state as `override`; other callers use the stored one.
QCoro::Task<void> DesktopLyricsController::_syncForPlayback(std::optional<PlaybackState> override) {
    auto self = shared_from_this();
    if (_disposed || !_state.isEnabled) co_return;
    const std::optional<PlaybackState> playback = override ? std::move(override) : _sync.playback();
    if (LyricOutputSync::showsNothingFor(playback)) {
        auto hide = _hide();
        co_await std::move(hide);
        co_return;
    }
    if (!_state.overlayStatus || !canShow(*_state.overlayStatus)) co_return;
    const QString trackId = playback->currentTrack->id;
    if (_sync.needsLoad(trackId)) {
        // Returns after the load, which calls this method again itself once the lyrics are in.
        auto load = _loadLyricsForTrack(trackId);
        co_await std::move(load);
        co_return;
    }
    // Reports that arrive during a load end here, so the text already on the panel stays until the
    // load finishes.
    if (!_sync.lyrics() || _state.isLoadingLyrics) co_return;
    // A text is recorded as shown but the last status says the panel is not visible. Forcing makes
    // the next display configure and `show` again; the flag stays set until a display succeeds.
    if (_lastShownText && !_state.overlayStatus->isVisible) {
        qCDebug(moravineDiag).noquote() << QStringLiteral("desktop lyrics self-heal requested trackId=%1 overlayState=%2")
                                               .arg(trackId, stateQualifiedName(_state.overlayStatus));
        _forceNextDisplay = true;
    }
    const LyricDuration position = _sync.timelinePosition(playback->position);
    // No frame means word display is off or impossible at this position, and the plain text is
    // shown instead.
    if (auto frame = _wordFrameForPlayback(position)) {
        auto show = _displayWordByWord(*frame, _forceNextDisplay);
        co_await std::move(show);
    } else {
        auto show = _display(_textForPlayback(position), _forceNextDisplay);
        co_await std::move(show);
    }
    // A playback report may have come before its lyrics, when the sweep could not start; this call
    // starts it once they are there.
    self->_updateWordSweepTimer();
}

// Needs lyrics in `_sync`, which it dereferences unchecked. Outside single-line mode, a current
// cue "A" followed by "B" gives "A\nB"; the last cue, or one followed by a blank cue, stands
// alone. Before any cue is active, and for untimed lyrics, `textAt` decides.
QString DesktopLyricsController::_textForPlayback(LyricDuration position) const {
    const ParsedLyrics &lyrics = *_sync.lyrics();
    if (lyrics.hasTimestamps() && _lineMode != DesktopLyricsLineMode::singleLine) {
        if (const auto index = _sync.activeCueIndex(position)) {
            const auto &cues = lyrics.cues();
            QString text = cues[*index].text().trimmed();
            if (*index + 1 < cues.size()) {
                const QString nextText = cues[*index + 1].text().trimmed();
                if (!nextText.isEmpty()) text += QLatin1Char('\n') + nextText;
            }
            return text;
        }
    }
    return lyrics.textAt(position);
}

// Also needs lyrics in `_sync`. Returns nothing when word frames are off, no line has a time, no
// cue is active, or the primary line yields no syllables; the caller then falls back to plain
// text.
std::optional<DesktopLyricsWordFrame> DesktopLyricsController::_wordFrameForPlayback(LyricDuration position) const {
    if (!_wordFramesEnabled) return std::nullopt;
    const ParsedLyrics &lyrics = *_sync.lyrics();
    const auto &lines = lyrics.lines();
    if (std::none_of(lines.begin(), lines.end(), [](const LyricLine &l) { return l.time.has_value(); }))
        return std::nullopt;
    const auto index = _sync.activeCueIndex(position);
    if (!index) return std::nullopt;
    const auto &cues = lyrics.cues();
    const LyricCue &cue = cues[*index];
    if (cue.lines.isEmpty()) return std::nullopt;
    const LyricLine &primary = cue.lines.first();
    const bool hasNext = *index + 1 < cues.size();

    QString secondary;
    // Further lines of the same cue take the second row in either line mode, blanks dropped: lines
    // "A", "" and "B" give "B" as secondary text. Only a cue with a single line leaves room for
    // the next cue's first line, and only in double-line mode.
    if (cue.lines.size() > 1) {
        QStringList rest;
        for (qsizetype i = 1; i < cue.lines.size(); ++i) {
            const QString t = cue.lines[i].text.trimmed();
            if (!t.isEmpty()) rest.append(t);
        }
        secondary = rest.join(QLatin1Char('\n'));
    } else if (_lineMode == DesktopLyricsLineMode::doubleLine && hasNext) {
        const LyricCue &next = cues[*index + 1];
        secondary = next.lines.isEmpty() ? QString() : next.lines.first().text.trimmed();
    }

    // The line's end is needed to obtain syllables; with `_synthesizeWordTiming` off, a line
    // without word timing of its own can end in the fallback below.
    const LyricDuration lineEnd = _sync.lineEnd(index, cue.time, position);
    const std::optional<LyricSyllableList> syllables =
        LyricOutputSync::syllablesOf(primary, lineEnd, _synthesizeWordTiming);
    if (!syllables || syllables->isEmpty()) return std::nullopt;

    const WordByWordFillState fill = wordByWordFillState(position, *syllables, primary.text);
    DesktopLyricsWordFrame frame;
    frame.text = primary.text;
    frame.secondaryText = secondary;
    frame.baseColor = _baseColor;
    frame.wordColor = _wordColor;
    frame.progress = fill.lineProgress;
    frame.completedTextEnd = fill.completedTextEnd;
    frame.activeTextStart = fill.activeTextStart;
    frame.activeTextEnd = fill.activeTextEnd;
    frame.activeProgress = fill.activeProgress;
    frame.leftToRightFill = _renderMode == WordByWordRenderMode::leftToRightFill;
    return frame;
}

// Ends in one of four ways: blank text hides, an unchanged visible text sends nothing, a forced or
// first or invisible one is configured and shown, and another text on a visible panel is a plain
// update.
QCoro::Task<void> DesktopLyricsController::_display(QString text, bool force) {
    auto self = shared_from_this();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        auto hide = _hide();
        co_await std::move(hide);
        co_return;
    }
    const bool visible = _state.overlayStatus && _state.overlayStatus->isVisible;
    if (!force && _lastShownText == trimmed && visible) co_return;
    LyricsOverlayStatus status;
    if (force || !_lastShownText || !visible) {
        // The stored style goes out again before the panel appears, without moving it. The wait
        // lets other calls in, so the switch is checked again before `show`.
        auto configure = _configureOverlay(false);
        const bool configured = co_await std::move(configure);
        if (self->_disposed || !self->_state.isEnabled || !configured) co_return;
        auto show = self->_overlay->show(trimmed);
        status = co_await std::move(show);
    } else {
        auto update = self->_overlay->update(trimmed);
        status = co_await std::move(update);
    }
    if (self->_disposed || !self->_state.isEnabled) co_return;
    self->_setOverlayStatus(status);
    // Only a success is recorded. After a failure the old text and the force flag remain, so the
    // next sync tries again instead of taking the new text as shown.
    if (status.isSuccess()) {
        self->_lastShownText = trimmed;
        self->_forceNextDisplay = false;
    }
}

QCoro::Task<void> DesktopLyricsController::_displayWordByWord(DesktopLyricsWordFrame frame, bool force) {
    auto self = shared_from_this();
    frame.text = frame.text.trimmed();
    frame.secondaryText = frame.secondaryText.trimmed();
    if (frame.text.isEmpty()) {
        auto hide = _hide();
        co_await std::move(hide);
        co_return;
    }
    // Built after trimming, so it describes the frame exactly as it is sent and can be compared
    // with the stored key.
    const QString key = frameKey(frame);
    const bool visible = _state.overlayStatus && _state.overlayStatus->isVisible;
    if (!force && _lastFrameKey == key && visible) co_return;
    // A panel that is not up is first opened with the plain text, and the word frame follows as a
    // second call. A visible panel gets the frame directly.
    if (force || !_lastShownText || !visible) {
        auto configure = _configureOverlay(false);
        const bool configured = co_await std::move(configure);
        if (self->_disposed || !self->_state.isEnabled || !configured) co_return;
        auto show = self->_overlay->show(frame.text);
        const LyricsOverlayStatus shown = co_await std::move(show);
        if (!shown.isSuccess()) {
            if (!self->_disposed) self->_setOverlayStatus(shown);
            co_return;
        }
    }
    auto send = self->_overlay->updateWordByWord(frame);
    const LyricsOverlayStatus status = co_await std::move(send);
    if (self->_disposed || !self->_state.isEnabled) co_return;
    self->_setOverlayStatus(status);
    if (status.isSuccess()) {
        self->_lastShownText = frame.text;
        self->_lastFrameKey = key;
        self->_forceNextDisplay = false;
    }
}

// The generation alone does not suffice: the player may have moved to another track before a new
// load begins, so the playing track is compared as well.
bool DesktopLyricsController::_isCurrentLoad(int generation, const QString &trackId) const {
    const auto &playback = _sync.playback();
    return !_disposed && _state.isEnabled && _sync.isCurrentLoad(generation, trackId) && playback &&
           playback->currentTrack && playback->currentTrack->id == trackId;
}

QCoro::Task<void> DesktopLyricsController::_loadLyricsForTrack(QString trackId) {
    auto self = shared_from_this();
    // Taken before the wait and compared after it, which is how an answer overtaken by a newer
    // load is recognised.
    const int generation = _sync.beginLoad(trackId);
    auto loading = _state;
    loading.isLoadingLyrics = true;
    loading.hasLyrics = false;
    loading.hasTimedLyrics = false;
    loading.lyricsErrorMessage.reset();
    _publish(loading);
    qCDebug(moravineDiag).noquote() << QStringLiteral("desktop lyrics loading trackId=%1 load=%2 retainsExistingOverlay=%3")
                                           .arg(trackId)
                                           .arg(generation)
                                           .arg(_lastShownText ? QStringLiteral("true") : QStringLiteral("false"));
    std::optional<Lyrics> lyrics;
    // The exception is stored because C++ does not allow `co_await` inside a catch block, and the
    // failure path below has to await a hide.
    std::exception_ptr failure;
    try {
        auto load = loadDesktopLyricsAllowingNotFound(self->_lyricsLoader, trackId);
        lyrics = co_await std::move(load);
    } catch (...) {
        failure = std::current_exception();
    }
    // Applies to failures as well: an outdated one is logged and dropped, so its message cannot
    // appear under another track.
    if (!self->_isCurrentLoad(generation, trackId)) {
        qCDebug(moravineDiag).noquote()
            << QStringLiteral("desktop lyrics stale load %1 trackId=%2 load=%3 currentLoad=%4")
                   .arg(failure ? QStringLiteral("failure ignored") : QStringLiteral("skipped before show"), trackId)
                   .arg(generation)
                   .arg(self->_sync.loadGeneration());
        co_return;
    }
    if (failure) {
        auto failed = self->_state;
        failed.isLoadingLyrics = false;
        failed.hasLyrics = false;
        failed.hasTimedLyrics = false;
        failed.lyricsErrorMessage = errorTextOf(failure);
        self->_publish(failed);
        auto hide = self->_hide();
        co_await std::move(hide);
        co_return;
    }
    self->_sync.setLyrics(*lyrics);
    const auto &lines = self->_sync.lyrics()->lines();
    auto loaded = self->_state;
    loaded.isLoadingLyrics = false;
    loaded.hasLyrics = !lines.isEmpty();
    loaded.hasTimedLyrics = std::any_of(lines.begin(), lines.end(), [](const LyricLine &l) { return l.time.has_value(); });
    self->_publish(loaded);
    // The previous track's text may still be on the panel. Forcing sends the new first text even
    // if it reads the same, together with a fresh style.
    self->_forceNextDisplay = true;
    if (lines.isEmpty()) {
        auto hide = self->_hide();
        co_await std::move(hide);
    } else {
        auto sync = self->_syncForPlayback();
        co_await std::move(sync);
    }
}

// Safe to call repeatedly in any state: it compares what should run with what does. A running
// timer is left alone, since restarting it on each report would keep pushing back the next tick.
void DesktopLyricsController::_updateWordSweepTimer() {
    const auto &playback = _sync.playback();
    const bool run = !_disposed && _state.isEnabled && _wordFramesEnabled && playback &&
                     playback->status == PlaybackStatus::playing && _sync.lyrics().has_value();
    if (!run) {
        _stopWordSweep();
        return;
    }
    if (_sweepTimer) return;
    // The timer's existence is itself the running flag, which `isWordSweepRunning` reads.
    _sweepTimer = std::make_unique<QTimer>();
    _sweepTimer->setInterval(sweepInterval);
    connect(_sweepTimer.get(), &QTimer::timeout, this, &DesktopLyricsController::_advanceWordSweep);
    _sweepTimer->start();
}

void DesktopLyricsController::_stopWordSweep() { _sweepTimer.reset(); }

void DesktopLyricsController::_advanceWordSweep() {
    // A tick is dropped while the previous one still waits for the overlay, so slow answers do not
    // pile up. Nothing is lost, because the next tick computes its position from the clock and not
    // from a tick count.
    if (_disposed || _sweepInFlight) return;
    const auto &playback = _sync.playback();
    if (!playback || playback->status != PlaybackStatus::playing || !_lastPlaybackAt) {
        _stopWordSweep();
        return;
    }
    // A position of 10 s reported 150 ms ago becomes 10.15 s. With a track length of 10.1 s it is
    // held at 10.1 s; a length of zero sets no limit.
    const auto elapsed =
        std::chrono::duration_cast<PlaybackState::Duration>(_clock() - *_lastPlaybackAt);
    auto position = playback->position + elapsed;
    if (playback->duration.count() > 0 && playback->duration < position) position = playback->duration;
    // A copy is moved forward and the stored state stays as reported. Otherwise the elapsed time
    // would be added again on the next tick: at 200 ms the result must be 10.2 s, not 10.35 s.
    PlaybackState extrapolated = *playback;
    extrapolated.position = position;
    _sweepInFlight = true;
    _runDetached([](std::shared_ptr<DesktopLyricsController> self, PlaybackState state) -> QCoro::Task<void> {
        // Caught here and not left to `_runDetached`, so the flag below is cleared after a failure
        // too. If it stayed set, later ticks would all return early and the fill would stand
        // still.
        try {
            auto sync = self->_syncForPlayback(std::move(state));
            co_await std::move(sync);
        } catch (...) {
        }
        self->_sweepInFlight = false;
    }(shared_from_this(), std::move(extrapolated)));
}

// ---- provider ---------------------------------------------------------------------------------------------------

namespace {

// The result always holds a value, with centre for anything outside the enum's cases, so the
// `.value()` in `sendStoredStyle` does not throw.
std::optional<LyricsTextAlignment> alignmentFor(LyricsAlignment alignment) {
    switch (alignment) {
    case LyricsAlignment::left: return LyricsTextAlignment::left;
    case LyricsAlignment::center: return LyricsTextAlignment::center;
    case LyricsAlignment::right: return LyricsTextAlignment::right;
    case LyricsAlignment::split: return LyricsTextAlignment::split;
    }
    return LyricsTextAlignment::center;
}

// The provider's hooks. Free coroutines taking what they need by value: a
// lambda coroutine keeps its captures in the lambda, which may be gone once
// it waits.

QCoro::Task<Lyrics> fetchLyrics(QPointer<ProviderContainer> container, QString trackId) {
    // The QPointer turns null once the container is destroyed, so a load asked for late throws
    // instead of reading through a dead pointer.
    auto api = container ? container->read(lyricsApiProvider) : nullptr;
    if (!api) throw ApiError(QStringLiteral("Lyrics are unavailable"));
    auto fetch = api->fetchLyrics(std::move(trackId));
    co_return co_await std::move(fetch);
}

// Configures the overlay with the stored style (the defaults when the
// preferences cannot be read).
QCoro::Task<LyricsOverlayStatus> sendStoredStyle(QPointer<ProviderContainer> container,
                                                 std::shared_ptr<DesktopLyricsOverlay> overlay, bool reset) {
    auto preferences = container ? container->read(playerPreferencesProvider) : nullptr;
    PlayerPreferences p;
    if (preferences) {
        try {
            auto loaded = preferences->loadedRecord();
            p = co_await std::move(loaded);
        } catch (...) {
            p = PlayerPreferences();
        }
    }
    // The position is reset only if the caller asks and the preference allows it: opening the
    // panel with `resetPositionOnOpen` off passes false.
    auto configure = overlay->configure(reset && p.resetPositionOnOpen, alignmentFor(p.desktopLyricsAlignment).value(),
                                        p.lyricsColorArgb, p.desktopLyricsBackgroundOpacity, p.desktopLyricsFontSize);
    co_return co_await std::move(configure);
}

}  // namespace

const Provider<DesktopLyricsController> desktopLyricsControllerProvider(
    QStringLiteral("desktopLyricsControllerProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<DesktopLyricsController> {
        // Keeps the controller once built, despite the `autoDispose` lifetime given below.
        ref.keepAlive();
        const QPointer<ProviderContainer> c(&ref.container());
        auto overlay = ref.watch(desktopLyricsOverlayProvider);
        auto lyricsLoader = [c](QString trackId) { return fetchLyrics(c, std::move(trackId)); };
        auto sendStyle = [c, overlay](bool reset) { return sendStoredStyle(c, overlay, reset); };
        auto controller = DesktopLyricsController::create(overlay, sendStyle, lyricsLoader);
        ref.bindChanges(controller.get(), &DesktopLyricsController::stateChanged);
        // This callback holds the strong reference that keeps the controller alive for its
        // cleanup; the hooks below use the weak one, so they do not prolong its life.
        ref.onDispose([controller] { controller->dispose(); });
        const std::weak_ptr<DesktopLyricsController> weak = controller;

        auto follower = std::make_shared<LyricOutputPlayerFollower>(
            c,
            [weak](LyricDuration offset) {
                // The task handle is dropped on purpose. A QCoro task starts at once and runs on
                // without its handle, and the coroutine's own `self` keeps the controller alive
                // until it ends.
                if (auto self = weak.lock()) [[maybe_unused]] auto t = self->setLyricsOffset(offset);
            },
            [weak](const PlaybackState &state) {
                if (auto self = weak.lock()) [[maybe_unused]] auto t = self->updatePlayback(state);
            });
        // Capturing the follower here makes the listener its owner, so it lives as long as the
        // listener does.
        auto onPlayer = [weak, follower](const std::shared_ptr<PlayerController> &player) {
            if (weak.lock()) follower->handle(player);
        };
        ref.listen<PlayerController>(playerControllerProvider, onPlayer);
        // The listener is registered first and then fed the present player by hand, so the
        // controller does not have to wait for a change to get its first state. Line mode and
        // preferences are seeded the same way.
        onPlayer(ref.read(playerControllerProvider));

        auto onLineMode = [weak](const std::shared_ptr<DesktopLyricsLineMode> &mode) {
            if (auto self = weak.lock()) [[maybe_unused]] auto t = self->setLineMode(*mode);
        };
        ref.listen<DesktopLyricsLineMode>(desktopLyricsLineModeProvider, onLineMode);
        onLineMode(ref.read(desktopLyricsLineModeProvider));

        auto onPreferences = [weak](const std::shared_ptr<PlayerPreferencesController> &preferences) {
            auto self = weak.lock();
            // Until a record is available the controller keeps its initial colours and has word
            // frames off; a later notification brings the stored values.
            if (!self || !preferences || !preferences->record()) return;
            const PlayerPreferences &p = *preferences->record();
            // The desktop switch is enough by itself. The general word-by-word switch counts only
            // with the left-to-right fill: with `colorFade` and the desktop switch off, the panel
            // shows plain text.
            const bool enabled = p.desktopWordByWordEnabled ||
                                 (p.wordByWordEnabled && p.wordByWordRenderMode == WordByWordRenderMode::leftToRightFill);
            [[maybe_unused]] auto t = self->setWordByWordSettings(p.lyricsColorArgb, enabled, p.wordByWordRenderMode,
                                                                  p.synthesizeWordTimingEnabled,
                                                                  p.desktopWordLyricsColorArgb);
        };
        ref.listen<PlayerPreferencesController>(playerPreferencesProvider, onPreferences);
        onPreferences(ref.read(playerPreferencesProvider));
        return controller;
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
