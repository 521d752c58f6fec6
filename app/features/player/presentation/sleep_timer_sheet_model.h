#pragma once
// SleepTimerSheetModel: the sleep timer sheet's form and the running timer's
// view, for QML. Each sheet makes its own model, so every opening starts from
// the defaults: duration mode, the custom field at "30", pause immediately,
// the end time 30 minutes from the opening.
//
//   SleepTimerSheetModel { id: form }
//   onClicked: { const error = form.start(); if (error === "") sheet.close(); else showMessage(error) }
//
// A timer counts as running while its end is set or it waits for the end of
// the current track; the running view follows the timer's state.

#include "features/player/application/sleep_timer_controller.h"

#include "core/providers/provider_container.h"

#include <QDateTime>
#include <QObject>
#include <QTime>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class SleepTimerSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "duration" or "endTime".
    Q_PROPERTY(QString inputMode READ inputMode WRITE setInputMode NOTIFY formChanged)
    // 15, 20, 30 or 45; 0 while the custom field is used.
    Q_PROPERTY(int presetMinutes READ presetMinutes NOTIFY formChanged)
    Q_PROPERTY(QString durationText READ durationText WRITE setDurationText NOTIFY formChanged)
    // "immediately" or "afterCurrentTrack".
    Q_PROPERTY(QString stopMode READ stopMode WRITE setStopMode NOTIFY formChanged)
    Q_PROPERTY(bool hasEndTime READ hasEndTime NOTIFY formChanged)
    Q_PROPERTY(int endHour READ endHour NOTIFY formChanged)
    Q_PROPERTY(int endMinute READ endMinute NOTIFY formChanged)
    // "HH:mm", or the end-time error text while none is chosen.
    Q_PROPERTY(QString endTimeLabel READ endTimeLabel NOTIFY formChanged)
    Q_PROPERTY(QString endTimeHint READ endTimeHint NOTIFY formChanged)
    // Label overrides (the audiobook player's chapter wording); empty: the song wording.
    Q_PROPERTY(QString afterCurrentLabel READ afterCurrentLabel WRITE setAfterCurrentLabel NOTIFY formChanged)
    Q_PROPERTY(QString waitingLabel READ waitingLabel WRITE setWaitingLabel NOTIFY timerChanged)

    // Which timer the model drives: "" the music player's, "audiobook" the
    // audiobook player's.
    Q_PROPERTY(QString timer READ timerName WRITE setTimerName NOTIFY timerChanged)
    Q_PROPERTY(bool running READ running NOTIFY timerChanged)
    Q_PROPERTY(bool waiting READ waiting NOTIFY timerChanged)
    Q_PROPERTY(QString activeLine READ activeLine NOTIFY timerChanged)
    Q_PROPERTY(QString activeModeLine READ activeModeLine NOTIFY timerChanged)
    Q_PROPERTY(QString buttonTooltip READ buttonTooltip NOTIFY timerChanged)

public:
    using Clock = std::function<QDateTime()>;

    // The music player's timer and the system clock.
    explicit SleepTimerSheetModel(QObject *parent = nullptr);
    SleepTimerSheetModel(std::shared_ptr<SleepTimerController> timer, Clock clock, QObject *parent = nullptr);

    QString timerName() const { return _timerName; }
    void setTimerName(const QString &name);

    QString inputMode() const { return _endTimeMode ? QStringLiteral("endTime") : QStringLiteral("duration"); }
    void setInputMode(const QString &mode);
    int presetMinutes() const { return _presetMinutes.value_or(0); }
    QString durationText() const { return _durationText; }
    // Keeps only the digits 0-9.
    void setDurationText(const QString &text);
    QString stopMode() const;
    void setStopMode(const QString &mode);
    bool hasEndTime() const { return _endTime.has_value(); }
    int endHour() const { return _endTime ? _endTime->hour() : -1; }
    int endMinute() const { return _endTime ? _endTime->minute() : -1; }
    QString endTimeLabel() const;
    QString endTimeHint() const;
    QString afterCurrentLabel() const;
    void setAfterCurrentLabel(const QString &label);
    QString waitingLabel() const;
    void setWaitingLabel(const QString &label);

    bool running() const;
    bool waiting() const;
    QString activeLine() const;
    QString activeModeLine() const;
    QString buttonTooltip() const;

    Q_INVOKABLE void choosePreset(int minutes);
    Q_INVOKABLE void chooseCustom();
    // A negative hour clears the choice.
    Q_INVOKABLE void setEndTime(int hour, int minute);
    // Starts the timer from the form: "" when it started, else the error text
    // to show (the form keeps its values).
    Q_INVOKABLE QString start();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void formChanged();
    void timerChanged();

private:
    QDateTime now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }
    SleepTimerState timerState() const;

    std::shared_ptr<SleepTimerController> _timer;
    QString _timerName;
    Clock _clock;
    bool _endTimeMode = false;
    std::optional<int> _presetMinutes;
    QString _durationText = QStringLiteral("30");
    SleepTimerStopMode _stopMode = SleepTimerStopMode::immediately;
    std::optional<QTime> _endTime;
    QString _afterCurrentLabel;
    QString _waitingLabel;
};

}  // namespace moravine
