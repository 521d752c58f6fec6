/*
 * Holds the skip settings being edited, apart from the player, until they are saved. load() fills
 * the working fields from an Input and keeps a save action; the setters, the typed or chosen
 * seconds and the segment edits then change only those fields and emit changed(). save() passes
 * copies of them to the stored action in a coroutine, which reports its end through _saving and
 * closeRequested(). loadFromPlayer() connects both ends of this path to the audiobook player. Row
 * numbers given to the segment methods refer to the current order of _segments, which is sorted
 * again after an addition or a time change.
 */
#include "features/audiobooks/presentation/audiobook_skip_settings_model.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/audiobooks/presentation/audiobook_screen_rules.h"
#include "l10n/app_localizations.h"

#include <QVariantMap>

namespace moravine {

namespace {
using Rules = AudiobookScreenRules;

// Anything below one second gets the no-skip wording, so 0 never appears as a number of seconds.
QString heading(const char *key, int seconds) {
    const AppLocalizations &l10n = AppLocalizations::of();
    const QString value = seconds < 1 ? l10n.text(QStringLiteral("audiobookScreens.noSkip"))
                                      : l10n.text(QStringLiteral("audiobookScreens.secondsValue"),
                                                  {{QStringLiteral("seconds"), seconds}});
    return l10n.text(QLatin1String(key)) + value;
}
}  // namespace

AudiobookSkipSettingsModel::AudiobookSkipSettingsModel(QObject *parent) : QObject(parent) {}

void AudiobookSkipSettingsModel::load(Input input, SaveAction save) {
    _input = std::move(input);
    _saveAction = std::move(save);
    _intro = Rules::clampSkipSeconds(_input.introSeconds);
    _outro = Rules::clampSkipSeconds(_input.outroSeconds);
    _introText = QString::number(_input.introSeconds);
    _outroText = QString::number(_input.outroSeconds);
    _keepFirstIntro = _input.keepFirstIntro;
    _segments = _input.segments;
    _saveAsDefault = false;
    _saving = false;
    Q_EMIT introTextChanged();
    Q_EMIT outroTextChanged();
    Q_EMIT changed();
}

void AudiobookSkipSettingsModel::loadFromPlayer() {
    auto player = ProviderContainer::instance().read(audiobookPlayerProvider);
    if (!player) return;
    const AudiobookPlaybackState &s = player->state();
    Input input;
    // Integer division drops the part below a second, so 12,700 ms becomes 12; a negative skip
    // becomes 0.
    input.introSeconds = int(std::max<qint64>(0, s.effectiveIntroSkipMs / 1000));
    input.outroSeconds = int(std::max<qint64>(0, s.effectiveOutroSkipMs / 1000));
    if (s.playbackRules) {
        input.keepFirstIntro = s.playbackRules->keepFirstIntro;
        input.segments = s.playbackRules->segments;
    }
    if (s.detail) {
        for (const AudiobookChapter &chapter : s.detail->chapters) input.chapterTitles.append(chapter.title);
    }
    input.chapterIndex = s.chapterIndex;
    input.positionMs = s.chapterPositionMs();
    input.chapterLengthMs = s.chapterDurationMs();
    // The stored action outlives this call, so it holds the player weakly and does not keep it
    // alive. If the player has gone by the time of the save, the action returns a task that ends
    // at once.
    const std::weak_ptr<AudiobookPlayerController> weak = player;
    load(std::move(input), [weak](int intro, int outro, bool keep, bool asDefault,
                                  QList<BookPlaybackSegment> segments) -> QCoro::Task<void> {
        auto p = weak.lock();
        if (!p) return []() -> QCoro::Task<void> { co_return; }();
        // The argument order differs from the action's own: the keep flag stands between the two
        // skips. Seconds are widened to qint64 before they become milliseconds.
        return p->updatePlaybackRules(qint64(intro) * 1000, keep, qint64(outro) * 1000, asDefault, std::move(segments));
    });
}

QVariantList AudiobookSkipSettingsModel::segmentRows() const {
    QVariantList rows;
    for (const BookPlaybackSegment &segment : _segments) {
        // Times go out as double, the number type of QML, and come back the same way through
        // setSegmentStart and setSegmentEnd. A segment whose end lies before its start shows a
        // duration of zero.
        rows.append(QVariantMap{{QStringLiteral("label"), Rules::segmentLabel(segment.chapterIndex, _input.chapterTitles)},
                                {QStringLiteral("startMs"), double(segment.startMs)},
                                {QStringLiteral("endMs"), double(segment.endMs)},
                                {QStringLiteral("enabled"), segment.enabled},
                                {QStringLiteral("chapterIndex"), segment.chapterIndex},
                                {QStringLiteral("durationText"),
                                 Rules::duration(std::max<qint64>(0, segment.endMs - segment.startMs))}});
    }
    return rows;
}

QString AudiobookSkipSettingsModel::introHeading() const { return heading("audiobookScreens.introHeading", _intro); }

QString AudiobookSkipSettingsModel::outroHeading() const { return heading("audiobookScreens.outroHeading", _outro); }

void AudiobookSkipSettingsModel::setKeepFirstIntro(bool value) {
    // An unchanged value emits nothing, which keeps a two-way binding from signalling back and
    // forth.
    if (_keepFirstIntro == value) return;
    _keepFirstIntro = value;
    Q_EMIT changed();
}

void AudiobookSkipSettingsModel::setSaveAsDefault(bool value) {
    if (_saveAsDefault == value) return;
    _saveAsDefault = value;
    Q_EMIT changed();
}

// Unlike typeIntro, this also rewrites the field's text, so the field shows the clamped number:
// 700 gives 600 in both value and text.
void AudiobookSkipSettingsModel::chooseIntro(int seconds) {
    _intro = Rules::clampSkipSeconds(seconds);
    _introText = QString::number(_intro);
    Q_EMIT introTextChanged();
    Q_EMIT changed();
}

void AudiobookSkipSettingsModel::chooseOutro(int seconds) {
    _outro = Rules::clampSkipSeconds(seconds);
    _outroText = QString::number(_outro);
    Q_EMIT outroTextChanged();
    Q_EMIT changed();
}

void AudiobookSkipSettingsModel::typeIntro(const QString &text) {
    // The field keeps what was typed; only the value follows.
    const auto value = Rules::parseSkipSeconds(text);
    if (!value) return;
    _intro = *value;
    Q_EMIT changed();
}

void AudiobookSkipSettingsModel::typeOutro(const QString &text) {
    const auto value = Rules::parseSkipSeconds(text);
    // Text that does not parse, such as a field emptied while typing, leaves the last valid value
    // in force.
    if (!value) return;
    _outro = *value;
    Q_EMIT changed();
}

void AudiobookSkipSettingsModel::addAtCurrentPosition() {
    // Position and length are the ones captured by load(), so playback that goes on meanwhile does
    // not move the new segment.
    const auto segment = Rules::segmentAtPosition(_input.chapterIndex, _input.positionMs, _input.chapterLengthMs);
    if (!segment) return;
    _segments.append(*segment);
    Rules::sortSegments(_segments);
    Q_EMIT changed();
}

void AudiobookSkipSettingsModel::changeTime(int row, std::optional<qint64> start, std::optional<qint64> end) {
    if (row < 0 || row >= _segments.size()) return;
    _segments[row] = Rules::changeSegmentTime(_segments.at(row), start, end);
    // Sorting can move the edited row. With starts at 10 s and 40 s in one chapter, setting row 0
    // to 50 s makes it row 1, so a row number from before this call may then name another segment.
    Rules::sortSegments(_segments);
    Q_EMIT changed();
}

void AudiobookSkipSettingsModel::setSegmentStart(int row, double ms) { changeTime(row, qint64(ms), std::nullopt); }

void AudiobookSkipSettingsModel::setSegmentEnd(int row, double ms) { changeTime(row, std::nullopt, qint64(ms)); }

void AudiobookSkipSettingsModel::setSegmentEnabled(int row, bool enabled) {
    if (row < 0 || row >= _segments.size()) return;
    // Neither sort key, chapter nor start, changes here, so the row keeps its place without a
    // sort.
    _segments[row] = _segments.at(row).copyWith(std::nullopt, std::nullopt, enabled);
    Q_EMIT changed();
}

void AudiobookSkipSettingsModel::removeSegment(int row) {
    if (row < 0 || row >= _segments.size()) return;
    _segments.removeAt(row);
    Q_EMIT changed();
}

double AudiobookSkipSettingsModel::fieldValue(const QString &minutes, const QString &seconds) const {
    return double(Rules::segmentFieldValue(minutes, seconds));
}

void AudiobookSkipSettingsModel::save() {
    if (_saving || !_saveAction) return;
    // Raised before the coroutine is called, since a QCoro task starts running at the call; a
    // second press then stops at the check above.
    _saving = true;
    Q_EMIT changed();
    _save(this, _saveAction, _intro, _outro, _keepFirstIntro, _saveAsDefault, _segments);
}

// Static, with a guarded pointer and by-value arguments, because the sheet may be destroyed while
// the save is pending. Edits made meanwhile do not reach the running save.
QCoro::Task<void> AudiobookSkipSettingsModel::_save(QPointer<AudiobookSkipSettingsModel> self, SaveAction save,
                                                    int intro, int outro, bool keep, bool asDefault,
                                                    QList<BookPlaybackSegment> segments) {
    bool ok = true;
    try {
        // The call itself stands inside the try, so an exception thrown before a task is returned
        // is handled like one from the awaited save.
        auto saving = save(intro, outro, keep, asDefault, std::move(segments));
        co_await std::move(saving);
    } catch (...) {
        ok = false;
        DiagLog::warn(QStringLiteral("audiobooks"), QStringLiteral("skip_settings_save_failed"), {},
                      DiagError(std::current_exception()));
    }
    if (!self) co_return;
    self->_saving = false;
    Q_EMIT self->changed();
    // After a failure the sheet is not asked to close; the edits are still there and save() can be
    // called again.
    if (ok) Q_EMIT self->closeRequested();
}

}  // namespace moravine
