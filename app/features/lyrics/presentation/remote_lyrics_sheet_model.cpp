/*
 * Drives the search, preview, apply and remove calls of the lyric plug-in API and turns their
 * results into the state QML reads. The public methods check their preconditions and start a
 * static coroutine, which holds the model through a QPointer because the model may be destroyed
 * while the call is suspended. Failures come back as values in a PluginOutcome and are put into
 * words only after that pointer has been checked. A search that finds something goes on to preview
 * its first candidate, while select() starts a preview of its own; a ticket settles which preview
 * may set the document.
 */
#include "features/lyrics/presentation/remote_lyrics_sheet_model.h"

#include "l10n/failure_text.h"

#include "core/network/api_error.h"
#include "core/providers/provider_container.h"
#include "features/lyrics/data/lyrics_plugin_api.h"
#include "l10n/app_localizations.h"

#include <QPointer>

#include <cmath>

namespace moravine {

namespace {

QString localText(const char *key) { return AppLocalizations::of().text(QString::fromLatin1(key)); }

// What a call of the lyric plug-in API gave: its answer (true for a call
// without one), or its failure. The steps below read it once their guard
// says the sheet is still there.
template <typename T>
struct PluginOutcome {
    std::optional<T> value;
    std::exception_ptr failure;
};

// Calls `call` on the current plug-in API; failures are kept, not thrown.
// `call` is a plain function object returning the API's task.
template <typename T, typename Call>
QCoro::Task<PluginOutcome<T>> callPlugin(Call call) {
    PluginOutcome<T> outcome;
    try {
        // The shared pointer lives in the coroutine frame, so the API object outlasts the
        // suspension even if the provider hands out another one meanwhile. The read is inside the
        // try, so a provider that throws ends up in `failure` as well.
        const std::shared_ptr<LyricsPluginApi> api = ProviderContainer::instance().read(lyricsPluginApiProvider);
        auto task = call(*api);
        // A task without a result cannot be assigned from, hence the separate branch; `bool` as T
        // stands for such a call.
        if constexpr (std::is_same_v<T, bool>) {
            co_await std::move(task);
            outcome.value = true;
        } else {
            outcome.value = co_await std::move(task);
        }
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

}  // namespace

RemoteLyricsSheetModel::RemoteLyricsSheetModel(QObject *parent) : QObject(parent) {}

// Setting the id it already has starts nothing; a repeated search of the same track goes through
// search().
void RemoteLyricsSheetModel::setTrackId(const QString &trackId) {
    if (trackId == _trackId) return;
    _trackId = trackId;
    Q_EMIT trackIdChanged();
    if (!_trackId.isEmpty()) search();
}

QVariantList RemoteLyricsSheetModel::candidates() const {
    QVariantList list;
    for (const RemoteLyricsCandidate &c : _candidates) {
        // A duration of 245000 ms that differs by -1200 ms gives "4:05 · -1.2s"; with no
        // difference the footer is "4:05" alone.
        QString footer = formatDuration(c.durationMs);
        if (c.durationDeltaMs != 0) footer += QStringLiteral(" · ") + formatDelta(c.durationDeltaMs);
        // The score is a fraction here: 0.874 is shown as "87%".
        list.append(QVariantMap{{QStringLiteral("id"), c.id},
                                {QStringLiteral("title"), c.title.isEmpty() ? QStringLiteral("—") : c.title},
                                {QStringLiteral("artist"), c.artist.isEmpty() ? QStringLiteral("—") : c.artist},
                                {QStringLiteral("provider"), c.provider},
                                {QStringLiteral("scoreText"), QString::number(std::lround(c.score * 100)) + QLatin1Char('%')},
                                {QStringLiteral("hasWord"), c.hasWord},
                                {QStringLiteral("footer"), footer}});
    }
    return list;
}

// With nothing applied the result is an invalid QVariant, which QML sees as undefined.
QVariant RemoteLyricsSheetModel::applied() const {
    if (!_applied) return {};
    return QVariantMap{{QStringLiteral("source"), _applied->source}, {QStringLiteral("remoteId"), _applied->remoteId}};
}

QString RemoteLyricsSheetModel::appliedSubtitle() const {
    if (!_applied) return {};
    if (_applied->source.isEmpty()) return _applied->remoteId;
    if (_applied->remoteId.isEmpty()) return _applied->source;
    return _applied->source + QStringLiteral(" · ") + _applied->remoteId;
}

QStringList RemoteLyricsSheetModel::previewChips() const {
    QStringList chips;
    if (!_document) return chips;
    if (!_document->source.isEmpty()) chips << _document->source;
    // The timing chip is there for every document, word timed or line timed; the other chips
    // depend on what the document holds.
    chips << (_document->hasWord ? localText("lyrics.remoteWordTimed") : localText("lyrics.remoteLineTimed"));
    if (_document->instrumental) chips << localText("lyrics.remoteInstrumental");
    if (!_document->translatedLrc.trimmed().isEmpty()) chips << localText("lyrics.remoteTranslated");
    return chips;
}

// An instrumental document or one without preview lines can be looked at but not applied.
bool RemoteLyricsSheetModel::canApply() const {
    return !_busy && _document && !_document->instrumental && !_document->previewLines().isEmpty();
}

QString RemoteLyricsSheetModel::formatDuration(qint64 ms) {
    if (ms < 1) return QStringLiteral("--:--");
    // Rounding comes before the split into minutes and seconds, so 59600 ms becomes 60 s and then
    // "1:00", not "0:60".
    const qint64 seconds = std::llround(double(ms) / 1000.0);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString RemoteLyricsSheetModel::formatDelta(qint64 ms) {
    if (ms == 0) return {};
    // The sign is set apart from the number, so it survives rounding: -40 ms gives "-0.0s".
    return (ms > 0 ? QStringLiteral("+") : QStringLiteral("-")) +
           QString::number(double(ms < 0 ? -ms : ms) / 1000.0, 'f', 1) + QLatin1Char('s');
}

// Rethrows the stored exception to find out its type. `error` must not be null, so callers test
// for a failure first. An ApiError with another status leaves the try and gets the general text,
// like every other exception.
QString RemoteLyricsSheetModel::describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &apiError) {
        if (apiError.statusCode() == 404) return localText("lyrics.remoteNotFound");
    } catch (...) {
    }
    return FailureText::of(error);
}

// Apply and remove share `_busy`, so neither can start while the other runs. The message of an
// earlier step goes away here.
void RemoteLyricsSheetModel::_beginBusy() {
    _busy = true;
    _message.clear();
    Q_EMIT changed();
}

// Callers clear their own flag (`_searching`, `_busy`) before this call, because the `changed`
// sent here on failure is the one that shows the step has ended. On success nothing is emitted and
// the caller announces its new state itself.
bool RemoteLyricsSheetModel::_shownOk(const std::exception_ptr &failure) {
    if (!failure) return true;
    _message = describe(failure);
    Q_EMIT changed();
    return false;
}

void RemoteLyricsSheetModel::search() {
    if (_trackId.isEmpty()) return;
    _search(QPointer<RemoteLyricsSheetModel>(this), _trackId);
}

// Static, with its arguments by value: after the co_await only `self` tells whether the model
// still exists, and members may be touched only once it has been tested.
QCoro::Task<void> RemoteLyricsSheetModel::_search(QPointer<RemoteLyricsSheetModel> self, QString trackId) {
    self->_searching = true;
    self->_message.clear();
    Q_EMIT self->changed();
    auto searching = callPlugin<RemoteLyricsSearchResult>([trackId](LyricsPluginApi &api) { return api.search(trackId); });
    const auto result = co_await std::move(searching);
    if (!self) co_return;
    self->_searching = false;
    if (!self->_shownOk(result.failure)) co_return;
    self->_candidates = result.value->candidates;
    self->_applied = result.value->applied;
    self->_selected = self->_candidates.isEmpty() ? -1 : 0;
    // The old document belongs to the previous candidates and must not be shown beside the new
    // ones.
    self->_document.reset();
    Q_EMIT self->changed();
    if (self->_selected >= 0) {
        auto preview = _preview(self, trackId, self->_candidates.first());
        co_await std::move(preview);
    }
}

void RemoteLyricsSheetModel::select(int index) {
    if (index < 0 || index >= _candidates.size()) return;
    _selected = index;
    Q_EMIT changed();
    // A QCoro task starts at once and runs on when the returned object is dropped, so nothing has
    // to keep it.
    _preview(QPointer<RemoteLyricsSheetModel>(this), _trackId, _candidates.at(index));
}

QCoro::Task<void> RemoteLyricsSheetModel::_preview(QPointer<RemoteLyricsSheetModel> self, QString trackId,
                                                   RemoteLyricsCandidate candidate) {
    // Selecting A takes ticket 1 and then B ticket 2. A's reply finds 2 and leaves without
    // touching `_previewLoading`, which stays true until B's reply clears it.
    const quint64 ticket = ++self->_previewTicket;
    self->_previewLoading = true;
    self->_previewError.clear();
    self->_document.reset();
    Q_EMIT self->changed();
    auto previewing = callPlugin<RemoteLyricsDocument>(
        [trackId, id = candidate.id](LyricsPluginApi &api) { return api.preview(trackId, id); });
    const auto outcome = co_await std::move(previewing);
    if (!self) co_return;
    // Another candidate was selected meanwhile: its own preview decides.
    if (ticket != self->_previewTicket) co_return;
    self->_previewLoading = false;
    if (outcome.failure)
        self->_previewError = describe(outcome.failure);
    else
        self->_document = outcome.value;
    Q_EMIT self->changed();
}

// `_document` may still be empty here, for instance while the preview loads; the API then gets an
// empty optional. The values are copied, so a later selection does not alter the running call.
void RemoteLyricsSheetModel::apply() {
    if (_selected < 0 || _selected >= _candidates.size() || _busy) return;
    _apply(QPointer<RemoteLyricsSheetModel>(this), _trackId, _candidates.at(_selected).id, _document);
}

QCoro::Task<void> RemoteLyricsSheetModel::_apply(QPointer<RemoteLyricsSheetModel> self, QString trackId,
                                                 QString candidateId, std::optional<RemoteLyricsDocument> document) {
    // This runs before the first suspension, so `_busy` is already set when apply() returns and a
    // second tap does nothing.
    self->_beginBusy();
    auto applying = callPlugin<AppliedExternalLyrics>(
        [trackId, candidateId, document](LyricsPluginApi &api) { return api.apply(trackId, candidateId, document); });
    const auto outcome = co_await std::move(applying);
    if (!self) co_return;
    self->_busy = false;
    if (!self->_shownOk(outcome.failure)) co_return;
    self->_applied = outcome.value;
    Q_EMIT self->changed();
    Q_EMIT self->changedOnline();
    // A receiver of `changedOnline` may close the sheet and delete the model, so the pointer is
    // tested once more.
    if (self) Q_EMIT self->notice(localText("lyrics.remoteAppliedToast"));
}

void RemoteLyricsSheetModel::remove() {
    if (_busy) return;
    _remove(QPointer<RemoteLyricsSheetModel>(this), _trackId);
}

// Only the applied entry is cleared on success; the candidates, the selection and the preview
// stay, so the same lyrics can be applied again.
QCoro::Task<void> RemoteLyricsSheetModel::_remove(QPointer<RemoteLyricsSheetModel> self, QString trackId) {
    self->_beginBusy();
    auto removing = callPlugin<bool>([trackId](LyricsPluginApi &api) { return api.remove(trackId); });
    const auto outcome = co_await std::move(removing);
    if (!self) co_return;
    self->_busy = false;
    if (!self->_shownOk(outcome.failure)) co_return;
    self->_applied.reset();
    Q_EMIT self->changed();
    Q_EMIT self->changedOnline();
    if (self) Q_EMIT self->notice(localText("lyrics.remoteRemovedToast"));
}

}  // namespace moravine
