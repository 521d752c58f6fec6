// The desktop volume control's throttle and delayed save on a hand-moved
// clock, and the sleep timer sheet's form: fresh defaults, the digits-only
// field, the duration and end-time rules and errors, the running view.

#include "features/player/presentation/desktop_volume_model.h"
#include "features/player/presentation/sleep_timer_sheet_model.h"
#include "l10n/app_localizations.h"
#include "support/manual_sleep_scheduler.h"
#include "support/test_env.h"

#include <QSignalSpy>

#include <stdexcept>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

// The engine and the preference store as the control sees them.
struct VolumeWorld {
    // Starts at its own zero, apart from the fixture's clock: the volume tests move time only
    // through this scheduler, so throttle windows and delayed saves fire only when a test advances
    // it.
    std::shared_ptr<ManualSleepScheduler> scheduler = std::make_shared<ManualSleepScheduler>();
    // Engine values in the order they went out, duplicates included; the throttle tests compare
    // this whole list, so a value sent once too often fails them.
    QList<double> sent;
    QList<double> saved;
    // Stands for the saved preference. Only a successful save changes it, which lets a test tell a
    // slider showing the stored value from one still holding the dragged value.
    double stored = 100;
    bool failSaves = false;

    // The hooks capture this object by pointer, so it has to outlive the model; the tests declare
    // it before the model, which is therefore destroyed first.
    DesktopVolumeModel::Hooks hooks() {
        DesktopVolumeModel::Hooks h;
        // The body never suspends, so the value is already in the list when the call returns. That
        // is why tests can check the list right after handleChanged() without running the event
        // loop.
        h.setEngineVolume = [this](double v) -> QCoro::Task<void> {
            sent << v;
            co_return;
        };
        h.saveVolume = [this](double v) -> QCoro::Task<void> {
            // Thrown inside a coroutine, the error is kept in the task and reaches whoever awaits
            // it, not the plain call. It comes before both writes, so a failed save leaves the
            // saved list and the stored value as they were.
            if (failSaves) throw std::runtime_error("disk full");
            saved << v;
            stored = v;
            co_return;
        };
        // Reads the member on every call instead of a copy, so the model sees what the last save
        // or the test itself put there.
        h.readStoredVolume = [this]() { return stored; };
        h.scheduler = scheduler;
        return h;
    }
};

}  // namespace

// The volume tests build their own VolumeWorld; the sheet tests share the timer and clock that
// init() makes anew for each test, so no running timer is carried from one test or data row to the
// next.
class PlayerSheetModelsTest : public QObject {
    Q_OBJECT

    std::shared_ptr<ManualSleepScheduler> _clock;
    // Shared by every sheet a test makes, while the form's fields belong to the sheet. Tests read
    // the end time here to check what start() really set.
    std::shared_ptr<SleepTimerController> _timer;
    int _pauses = 0;

    // Makes a new form over the same timer. The time source holds the clock by shared pointer and
    // reads it when asked, so advancing the clock changes the remaining time of a form already
    // made.
    std::unique_ptr<SleepTimerSheetModel> sheet() {
        auto clock = _clock;
        return std::make_unique<SleepTimerSheetModel>(_timer, [clock]() { return clock->now; });
    }

private slots:
    void init() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        _clock = std::make_shared<ManualSleepScheduler>();
        // A fixed evening hour that the expected labels rest on: 30 minutes later is 22:30, and an
        // end time of 22:00 falls on the current minute.
        _clock->now = QDateTime(QDate(2026, 3, 1), QTime(22, 0, 0));
        _pauses = 0;
        auto clock = _clock;
        // The controller takes the time and its wake-ups from the same manual clock, so the end
        // time and the moment it fires move together. The track callback answers with the same id
        // every time, so the current track never changes during a test.
        _timer = std::make_shared<SleepTimerController>(
            []() { return std::optional<QString>(QStringLiteral("t1")); },
            [this]() -> QCoro::Task<void> {
                ++_pauses;
                co_return;
            },
            [this]() -> QCoro::Task<void> {
                ++_pauses;
                co_return;
            },
            nullptr, [clock]() { return clock->now; }, _clock);
    }
    // Runs after a failed test too, so the locale that waitingViewAndChapterWording() switches to
    // Chinese does not leak into the next test.
    void cleanup() {
        _timer->dispose();
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }

    // ---- volume ----

    void fastDragIsThrottledAndSavedOnceAtTheEnd() {
        VolumeWorld w;
        DesktopVolumeModel volume(w.hooks());
        volume.handleChanged(20);
        QCOMPARE(w.sent, QList<double>({20}));  // the first value at once
        for (int v = 30; v <= 80; v += 10) {
            // The clock moves before the value is handed in, so a window due within this step
            // closes first, with the older value: on the way to 30 ms it sends 40, and only then
            // does 50 arrive.
            w.scheduler->advance(10ms, 10ms);
            volume.handleChanged(v);
        }
        // A value every 10 ms: the window closing at 24 ms sends the newest
        // value (40); the next movement opens a new window and goes out at
        // once (50); that window closes at 54 ms with 70, and 80 opens the next.
        QCOMPARE(w.sent, QList<double>({20, 40, 50, 70, 80}));
        QCOMPARE(volume.shownVolume(), 80.0);
        // The end of the drag saves without waiting for the rest delay; the clock is not moved
        // between this call and the check of the saved list.
        volume.handleChangeEnd(80);
        QCOMPARE(w.sent.last(), 80.0);
        QCOMPARE(w.saved, QList<double>({80}));
        // Neither the pending window nor the delayed save fires afterwards.
        const auto sentBefore = w.sent.size();
        w.scheduler->advance(1s);
        QCOMPARE(w.sent.size(), sentBefore);
        QCOMPARE(w.saved, QList<double>({80}));
        // With no drag value left, the shown volume comes from the store, which the save has set
        // to 80.
        QVERIFY(!volume.dragValue());
        QCOMPARE(volume.shownVolume(), 80.0);
    }

    void changeWithoutEndIsSavedAfterRest() {
        VolumeWorld w;
        DesktopVolumeModel volume(w.hooks());
        volume.handleChanged(40);
        QCOMPARE(w.sent, QList<double>({40}));
        // One millisecond short of the 300 ms rest delay, to pin its exact length: nothing is
        // saved at 299 ms, and the next millisecond saves 40.
        w.scheduler->advance(299ms, 1ms);
        QVERIFY(w.saved.isEmpty());
        QCOMPARE(volume.shownVolume(), 40.0);  // the slider follows the pointer
        w.scheduler->advance(1ms, 1ms);
        QCOMPARE(w.saved, QList<double>({40}));
        QVERIFY(!volume.dragValue());
        // A movement restarts the delay.
        volume.handleChanged(45);
        w.scheduler->advance(200ms, 1ms);
        volume.handleChanged(47);
        // 400 ms after 45 but only 200 ms after 47. Had the second movement not restarted the
        // delay, a save would have come at 300 ms; instead 45 is never saved, and 47 is once its
        // own 300 ms are over.
        w.scheduler->advance(200ms, 1ms);
        QCOMPARE(w.saved, QList<double>({40}));
        w.scheduler->advance(100ms, 1ms);
        QCOMPARE(w.saved, QList<double>({40, 47}));
    }

    // A save that fails leaves the slider on the value the engine plays at,
    // not on the stored one; a later successful save hands it back.
    void failedSaveKeepsTheSliderValue() {
        VolumeWorld w;
        // Differs from every dragged value below, so a slider that fell back to the store would
        // show 64 and fail the checks.
        w.stored = 64;
        w.failSaves = true;
        DesktopVolumeModel volume(w.hooks());
        volume.handleChanged(12);
        QCOMPARE(volume.shownVolume(), 12.0);
        w.scheduler->advance(300ms, 1ms);
        // Lets the event loop run, so that a late reaction to the failed save would show before
        // the value is checked again.
        QTest::qWait(50);
        QCOMPARE(volume.shownVolume(), 12.0);
        QCOMPARE(w.sent.last(), 12.0);
        // A drag end whose save fails does the same.
        volume.handleChanged(30);
        volume.handleChangeEnd(30);
        QTest::qWait(50);
        QCOMPARE(volume.shownVolume(), 30.0);
        QCOMPARE(w.sent.last(), 30.0);
        // Saving works again: the slider follows the stored value.
        w.failSaves = false;
        volume.handleChanged(40);
        volume.handleChangeEnd(40);
        QTRY_VERIFY(!volume.dragValue());
        QCOMPARE(volume.shownVolume(), 40.0);
    }

    void muteRestoresLastAudibleVolume_data() {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("tooltipBefore");
        QTest::addColumn<double>("restored");
        QTest::newRow("73.6") << 73.6 << "Mute (now 74%)" << 73.6;
        // Slightly above zero, yet it counts as muted. No audible volume has been seen in this
        // row, so unmuting falls back to 50 instead of returning to 0.0005.
        QTest::newRow("nearly zero, nothing known") << 0.0005 << "Unmute (now 0%)" << 50.0;
    }
    void muteRestoresLastAudibleVolume() {
        QFETCH(double, stored);
        QFETCH(QString, tooltipBefore);
        QFETCH(double, restored);
        VolumeWorld w;
        w.stored = stored;
        DesktopVolumeModel volume(w.hooks());
        QCOMPARE(volume.tooltip(), tooltipBefore);
        // The 73.6 row mutes first and then restores; the nearly zero row starts out muted, so its
        // only toggle is the one after this block.
        if (!volume.muted()) {
            QCOMPARE(volume.iconName(), stored >= 50 ? QStringLiteral("volumeUp") : QStringLiteral("volumeDown"));
            volume.toggleMute();
            QCOMPARE(w.stored, 0.0);
            QCOMPARE(volume.shownVolume(), 0.0);
            QCOMPARE(volume.iconName(), QStringLiteral("volumeOff"));
        } else {
            QCOMPARE(volume.iconName(), QStringLiteral("volumeOff"));
        }
        volume.toggleMute();
        QCOMPARE(w.stored, restored);
        QCOMPARE(w.sent.last(), restored);
    }

    void draggingToZeroKeepsAudibleVolume() {
        VolumeWorld w;
        DesktopVolumeModel volume(w.hooks());
        volume.handleChanged(35);
        volume.handleChanged(0);
        volume.handleChangeEnd(0);
        // The zero that ends the drag does not replace the 35 passed on the way, and 35 rather
        // than the initial stored 100 is what unmuting brings back.
        QCOMPARE(volume.lastAudibleVolume(), 35.0);
        QVERIFY(volume.muted());
        volume.toggleMute();
        QCOMPARE(w.stored, 35.0);
    }

    // ---- sleep timer sheet ----

    void freshSheetStartsThirtyMinutes() {
        auto form = sheet();
        QCOMPARE(form->inputMode(), QStringLiteral("duration"));
        // Zero means that no preset is chosen and the typed duration counts.
        QCOMPARE(form->presetMinutes(), 0);
        QCOMPARE(form->durationText(), QStringLiteral("30"));
        QCOMPARE(form->stopMode(), QStringLiteral("immediately"));
        QCOMPARE(form->endTimeLabel(), QStringLiteral("22:30"));
        QVERIFY(!form->running());
        // An empty string means the timer started; otherwise start() returns the error text to
        // show.
        QCOMPARE(form->start(), QString());
        QCOMPARE(_timer->state().endAt, _clock->now.addSecs(30 * 60));
        QVERIFY(form->running());
        QCOMPARE(form->activeLine(), QStringLiteral("30:00 remaining"));
        QCOMPARE(form->activeModeLine(), QStringLiteral("Pause immediately"));
        QCOMPARE(form->buttonTooltip(), QStringLiteral("Sleep timer active"));
        _clock->advance(61s);
        // 30:00 less 61 seconds is 28:59.
        QCOMPARE(form->activeLine(), QStringLiteral("28:59 remaining"));
        form->cancel();
        QVERIFY(!form->running());
        // A new sheet starts from the defaults again.
        form->setDurationText(QStringLiteral("5"));
        // The typed 5 stays with the old form; a second sheet over the same timer begins at 30
        // again.
        QCOMPARE(sheet()->durationText(), QStringLiteral("30"));
    }

    void durationRules_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<qint64>("minutes");  // 0: the duration error
        QTest::newRow("leading zeros") << "007" << "007" << qint64(7);
        QTest::newRow("empty") << "" << "" << qint64(0);
        QTest::newRow("zero") << "0" << "0" << qint64(0);
        QTest::newRow("non-digits dropped") << "1a5 -" << "15" << qint64(15);
        // More digits than a 64-bit integer can hold, so the conversion fails, though the field
        // keeps the text as typed.
        QTest::newRow("beyond 64 bits") << "99999999999999999999999" << "99999999999999999999999" << qint64(0);
        // Fits in 64 bits as minutes, but as milliseconds it is 5.4e20, past the limit of about
        // 9.2e18, so it has to be refused before an end time is computed from it.
        QTest::newRow("beyond the clock") << "9000000000000000" << "9000000000000000" << qint64(0);
    }
    void durationRules() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(qint64, minutes);
        auto form = sheet();
        form->setDurationText(typed);
        QCOMPARE(form->durationText(), kept);
        const QString error = form->start();
        if (minutes == 0) {
            QCOMPARE(error, QStringLiteral("Enter a duration greater than zero."));
            QVERIFY(!form->running());
            QCOMPARE(form->durationText(), kept);  // the form keeps its values
        } else {
            QCOMPARE(error, QString());
            QCOMPARE(_timer->state().endAt, _clock->now.addSecs(minutes * 60));
        }
    }

    void presetWinsOverCustomField() {
        auto form = sheet();
        // The field is left empty on purpose: on its own it would be an error, so a successful
        // start shows that the preset alone decides.
        form->setDurationText(QString());
        form->choosePreset(45);
        QCOMPARE(form->presetMinutes(), 45);
        QCOMPARE(form->start(), QString());
        QCOMPARE(_timer->state().endAt, _clock->now.addSecs(45 * 60));
        _timer->cancel();
        // Going back to the custom field drops the preset but does not fill the field, so the
        // empty text is an error again.
        form->chooseCustom();
        QCOMPARE(form->start(), QStringLiteral("Enter a duration greater than zero."));
    }

    void endTimeRules() {
        auto form = sheet();
        form->setInputMode(QStringLiteral("endTime"));
        // A negative hour leaves the form with no end time, and start() then refuses with the same
        // text the label shows.
        form->setEndTime(-1, 0);
        QCOMPARE(form->endTimeLabel(), QStringLiteral("Select an end time."));
        QCOMPARE(form->start(), QStringLiteral("Select an end time."));
        // The current minute means tomorrow.
        form->setEndTime(22, 0);
        QCOMPARE(form->endTimeHint(), QStringLiteral("Will stop at tomorrow 22:00 (in ~24h )"));
        form->setStopMode(QStringLiteral("afterCurrentTrack"));
        QCOMPARE(form->start(), QString());
        // Now is 1 March 22:00, so the timer ends on 2 March 22:00, the 24 hours the hint
        // announced.
        QCOMPARE(_timer->state().endAt, _clock->now.addDays(1));
        QCOMPARE(_timer->state().stopMode, SleepTimerStopMode::afterCurrentTrack);
        QCOMPARE(form->activeModeLine(), QStringLiteral("Pause after the current song"));
    }

    void waitingViewAndChapterWording() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        auto form = sheet();
        // Both labels are handed to the form by its user, here with chapter wording; the first
        // shows as the mode line and the second once the timer waits.
        form->setAfterCurrentLabel(QStringLiteral("当前章节播放完后暂停"));
        form->setWaitingLabel(QStringLiteral("等待当前章节播放完毕"));
        form->setStopMode(QStringLiteral("afterCurrentTrack"));
        form->choosePreset(15);
        QCOMPARE(form->start(), QString());
        QCOMPARE(form->activeLine(), QStringLiteral("剩余 15:00"));
        // One second past the end. In this stop mode the timer then waits for the track instead of
        // finishing, so the form is waiting and still counts as running.
        _clock->advance(15min + 1s);
        QTRY_VERIFY(form->waiting());
        QVERIFY(form->running());
        QCOMPARE(form->activeLine(), QStringLiteral("等待当前章节播放完毕"));
        QCOMPARE(form->activeModeLine(), QStringLiteral("当前章节播放完后暂停"));
        QCOMPARE(form->buttonTooltip(), QStringLiteral("睡眠定时器已启用"));
    }
};

MORAVINE_TEST_MAIN(PlayerSheetModelsTest)
#include "tst_player_sheet_models.moc"
