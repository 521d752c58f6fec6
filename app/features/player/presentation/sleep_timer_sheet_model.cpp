/*
 * Keeps the input of a sleep timer form and turns it into a call on a SleepTimerController. The
 * setters store a field and emit formChanged or timerChanged when its value differs; start() then
 * checks the chosen input mode and hands the controller a duration or an end time. The view of a
 * running timer keeps no copy: its getters read the controller's state on each call, and the
 * controller's stateChanged is passed on as timerChanged. Changing the timer name swaps the
 * controller and leaves the form as it is.
 */
#include "features/player/presentation/sleep_timer_sheet_model.h"

#include "features/player/domain/player_errors.h"
#include "features/player/presentation/player_display_format.h"
#include "l10n/app_localizations.h"

#include <limits>

namespace moravine {

namespace {

QString text(const char *key, const QVariantMap &args = {}) {
    return AppLocalizations::of().text(QString::fromLatin1(key), args);
}

}  // namespace

SleepTimerSheetModel::SleepTimerSheetModel(QObject *parent)
    : SleepTimerSheetModel(ProviderContainer::instance().read(sleepTimerControllerProvider), {}, parent) {}

SleepTimerSheetModel::SleepTimerSheetModel(std::shared_ptr<SleepTimerController> timer, Clock clock, QObject *parent)
    : QObject(parent), _timer(std::move(timer)), _clock(std::move(clock)) {
    const QTime later = now().addSecs(30 * 60).time();
    // Date and seconds are dropped: opened at 23:45:20, the form offers 00:15.
    _endTime = QTime(later.hour(), later.minute());
    if (_timer) connect(_timer.get(), &SleepTimerController::stateChanged, this, &SleepTimerSheetModel::timerChanged);
}

void SleepTimerSheetModel::setTimerName(const QString &name) {
    if (name == _timerName) return;
    _timerName = name;
    // The old controller can live on in the container, and its changes would still be passed on as
    // timerChanged if it stayed connected.
    if (_timer) disconnect(_timer.get(), nullptr, this, nullptr);
    auto &container = ProviderContainer::instance();
    // Any name other than "audiobook" selects the music player's timer.
    _timer = name == QLatin1String("audiobook") ? container.read(audiobookSleepTimerControllerProvider)
                                                : container.read(sleepTimerControllerProvider);
    if (_timer) connect(_timer.get(), &SleepTimerController::stateChanged, this, &SleepTimerSheetModel::timerChanged);
    Q_EMIT timerChanged();
}

void SleepTimerSheetModel::setInputMode(const QString &mode) {
    // Any text other than "endTime" means duration mode.
    const bool endTime = mode == QLatin1String("endTime");
    if (endTime == _endTimeMode) return;
    _endTimeMode = endTime;
    Q_EMIT formChanged();
}

void SleepTimerSheetModel::setDurationText(const QString &value) {
    QString digits;
    for (QChar c : value)
        if (c >= u'0' && c <= u'9') digits.append(c);
    if (digits == _durationText) return;
    _durationText = digits;
    Q_EMIT formChanged();
}

QString SleepTimerSheetModel::stopMode() const {
    return _stopMode == SleepTimerStopMode::immediately ? QStringLiteral("immediately")
                                                        : QStringLiteral("afterCurrentTrack");
}

void SleepTimerSheetModel::setStopMode(const QString &mode) {
    // An unknown mode falls back to stopping immediately.
    const auto next = mode == QLatin1String("afterCurrentTrack") ? SleepTimerStopMode::afterCurrentTrack
                                                                 : SleepTimerStopMode::immediately;
    if (next == _stopMode) return;
    _stopMode = next;
    Q_EMIT formChanged();
}

QString SleepTimerSheetModel::endTimeLabel() const {
    if (!_endTime) return text("playerBar.sleepEndTimeError");
    return _endTime->toString(QStringLiteral("HH:mm"));
}

QString SleepTimerSheetModel::endTimeHint() const {
    if (!_endTime) return {};
    return sleepTimerEndTimeHint(*_endTime, now());
}

QString SleepTimerSheetModel::afterCurrentLabel() const {
    return _afterCurrentLabel.isEmpty() ? text("playerBar.sleepAfterCurrent") : _afterCurrentLabel;
}

void SleepTimerSheetModel::setAfterCurrentLabel(const QString &label) {
    if (label == _afterCurrentLabel) return;
    _afterCurrentLabel = label;
    // Two signals, because afterCurrentLabel is notified by formChanged while activeModeLine,
    // which can show the same label, is notified by timerChanged.
    Q_EMIT formChanged();
    Q_EMIT timerChanged();
}

QString SleepTimerSheetModel::waitingLabel() const {
    return _waitingLabel.isEmpty() ? text("playerBar.sleepWaiting") : _waitingLabel;
}

void SleepTimerSheetModel::setWaitingLabel(const QString &label) {
    if (label == _waitingLabel) return;
    _waitingLabel = label;
    Q_EMIT timerChanged();
}

// Without a controller the getters see a default state, so none of them needs its own null check.
SleepTimerState SleepTimerSheetModel::timerState() const { return _timer ? _timer->state() : SleepTimerState{}; }

bool SleepTimerSheetModel::running() const {
    const SleepTimerState state = timerState();
    return state.endAt.has_value() || state.waitingForTrackEnd;
}

bool SleepTimerSheetModel::waiting() const { return timerState().waitingForTrackEnd; }

QString SleepTimerSheetModel::activeLine() const {
    const SleepTimerState state = timerState();
    // Waiting for the track's end takes precedence over the remaining time.
    if (state.waitingForTrackEnd) return waitingLabel();
    return text("playerBar.sleepRemaining", {{QStringLiteral("time"), formatSleepTimerRemaining(state.remaining)}});
}

QString SleepTimerSheetModel::activeModeLine() const {
    return timerState().stopMode == SleepTimerStopMode::immediately ? text("playerBar.sleepPauseImmediately")
                                                                    : afterCurrentLabel();
}

QString SleepTimerSheetModel::buttonTooltip() const {
    return running() ? text("playerBar.sleepTimerActive") : text("playerBar.sleepTimer");
}

void SleepTimerSheetModel::choosePreset(int minutes) {
    // Other values are ignored and leave the present choice in place, custom field included.
    if (minutes != 15 && minutes != 20 && minutes != 30 && minutes != 45) return;
    if (_presetMinutes == minutes) return;
    _presetMinutes = minutes;
    Q_EMIT formChanged();
}

void SleepTimerSheetModel::chooseCustom() {
    if (!_presetMinutes) return;
    // An empty preset is what makes start() read the typed text; presetMinutes() then reports 0.
    _presetMinutes.reset();
    Q_EMIT formChanged();
}

void SleepTimerSheetModel::setEndTime(int hour, int minute) {
    std::optional<QTime> next;
    if (hour >= 0) {
        const QTime time(hour, minute);
        // An impossible time such as 24:00 or 12:60 leaves the old choice standing, unlike a
        // negative hour, which clears it.
        if (!time.isValid()) return;
        next = time;
    }
    if (next == _endTime) return;
    _endTime = next;
    Q_EMIT formChanged();
}

QString SleepTimerSheetModel::start() {
    // Shared by the checks of duration mode, a missing controller and a rejected argument.
    const QString durationError = text("playerBar.sleepDurationError");
    if (!_timer) return durationError;
    try {
        if (!_endTimeMode) {
            qint64 minutes = 0;
            if (_presetMinutes) {
                // A preset wins over the typed text, which may still hold an older number.
                minutes = *_presetMinutes;
            } else {
                // A checked conversion: a number too large for 64 bits is no
                // duration, and neither is one whose end the clock cannot
                // represent.
                bool ok = false;
                minutes = _durationText.toLongLong(&ok);
                if (!ok) return durationError;
            }
            // Typed text can be "0", which parses but is no duration.
            if (minutes <= 0) return durationError;
            constexpr qint64 msPerMinute = 60'000;
            // Tested by division before multiplying, since signed overflow is undefined. The
            // largest number that passes is 153722867280912 minutes.
            if (minutes > std::numeric_limits<qint64>::max() / msPerMinute) return durationError;
            const qint64 ms = minutes * msPerMinute;
            const QDateTime from = now();
            const QDateTime end = from.addMSecs(ms);
            // Counting back from the end must give the same milliseconds, which also catches an
            // end that is valid but was shifted.
            if (!end.isValid() || end <= from || from.msecsTo(end) != ms) return durationError;
            // The controller gets the duration itself; the end computed above serves the check
            // alone.
            _timer->startFor(std::chrono::milliseconds(ms), _stopMode);
        } else {
            if (!_endTime) return text("playerBar.sleepEndTimeError");
            // The form holds a time of day without a date, so the present moment is passed along
            // to find the end.
            _timer->startUntil(nextSleepTimerEndAt(*_endTime, now()), _stopMode);
        }
    } catch (const PlayerArgumentError &) {
        // An argument the controller rejects becomes text for the sheet, in either input mode.
        // Other exceptions pass through to the caller.
        return durationError;
    }
    return {};
}

void SleepTimerSheetModel::cancel() {
    if (_timer) _timer->cancel();
}

}  // namespace moravine
