/*
 * Turns the player's state into separate groups for the mini views: a summary, the progress, the
 * information chips and the queue rows. Changes of the player, the cast session, the kept cover,
 * the speaker settings and the language all end in refresh(), which signals only the groups that
 * differ, so frequent position reports stay cheap. In the other direction, the actions pass
 * through run() to runGuarded(), which calls the player asynchronously and logs failures. The view
 * is not changed by an action itself but by the state the player then reports.
 */
#include "features/player/presentation/player_view_model.h"

#include "core/async/discard_result.h"
#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/media_access_token.h"
#include "features/player/application/remote_outputs.h"
#include "features/player/presentation/player_display_format.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_helpers.h"

#include <algorithm>

namespace moravine {

namespace {

const QString kPlayerViewModelModule = QStringLiteral("player");

// Feeds both the summary and the progress, so the two groups agree on when a spinner is due.
bool isBusy(const PlaybackState &state) { return state.status == PlaybackStatus::loading || state.isBuffering; }

}  // namespace

PlayerViewModel::PlayerViewModel(QObject *parent) : QObject(parent), _queueRows(new QueueRowsModel(this)) {
    connect(&_keptCover, &KeptCover::found, this, &PlayerViewModel::refresh);
    ProviderContainer &c = ProviderContainer::instance();
    // The provider callbacks hold this guarded pointer instead of a bare this, so a call that
    // comes after the model is gone does nothing.
    QPointer<PlayerViewModel> guard(this);
    _playerSubscription = c.listen<PlayerController>(playerControllerProvider,
                                                     [guard](const std::shared_ptr<PlayerController> &player) {
                                                         if (guard && player != guard->_player) guard->attach(player);
                                                     });
    _speakerSubscription = c.listen<RemoteOutput>(xiaoAiOutputProvider, [guard](const std::shared_ptr<RemoteOutput> &) {
        if (!guard) return;
        guard->followSpeaker();
        guard->refresh();
    });
    // Goes before attach(), whose refresh() asks for the speaker's settings only when
    // _speakerConnection is set; the other way round the first chips would lack the speaker.
    followSpeaker();
    attach(c.read(playerControllerProvider));
    connect(AppLocalizations::notifier(), &ActiveLocaleNotifier::activeChanged, this, [this]() {
        // Texts of every group depend on the language.
        _summary = {};
        // The player's state is the same after a language change, so the remembered inputs must go
        // or refresh() would skip building the texts. The emptied results make its comparison see
        // a difference, and the signals go out.
        _summaryInputs.reset();
        _chips.clear();
        _speakerChip.clear();
        _chipInputs.reset();
        _queueRows->retranslate();
        refresh();
    });
}

// Shows the given player and does not follow the provider. followSpeaker() is not called, so
// _speakerConnection stays empty and the speaker chip with it.
PlayerViewModel::PlayerViewModel(std::shared_ptr<PlayerController> player, QObject *parent)
    : QObject(parent), _queueRows(new QueueRowsModel(this)) {
    connect(&_keptCover, &KeptCover::found, this, &PlayerViewModel::refresh);
    _followsProvider = false;
    attach(std::move(player));
}

// Cut before the members are destroyed, since refresh() uses nearly all of them and both senders
// are shared objects that may live on.
PlayerViewModel::~PlayerViewModel() {
    disconnect(_stateConnection);
    disconnect(_speakerConnection);
}

// The XiaoAi output's settings: its auto-push switch and speaker name feed
// the speaker chip.
void PlayerViewModel::followSpeaker() {
    // The provider may hand out another output, so the old connection goes first. When there is
    // none the connection stays unset, and chipInputsOf() then leaves the speaker out.
    disconnect(_speakerConnection);
    if (const auto output = ProviderContainer::instance().read(xiaoAiOutputProvider))
        _speakerConnection = connect(output.get(), &RemoteOutput::configChanged, this, &PlayerViewModel::refresh);
}

void PlayerViewModel::attach(std::shared_ptr<PlayerController> player) {
    disconnect(_stateConnection);
    _player = std::move(player);
    if (_player) {
        _stateConnection = connect(_player.get(), &PlayerController::stateChanged, this, &PlayerViewModel::refresh);
        // While a cast session leads, the transport shows and skips its target.
        connect(_player.get(), &PlayerController::castSessionChanged, this, &PlayerViewModel::refresh);
    }
    // Runs for a null player too: the view then falls back to an empty state instead of keeping
    // the last track.
    refresh();
}

QString PlayerViewModel::serverBaseUrl() const {
    if (auto config = ProviderContainer::instance().read(serverConfigControllerProvider); config && config->current())
        return config->current()->baseUrl;
    return resolveDefaultServerUrl();
}

// A duration of zero or less gives 0, which avoids the division, and a position past the end gives
// 1. Position 30 of 120 gives 0.25.
double PlayerViewModel::progress() const {
    if (_progress.duration <= 0) return 0;
    return std::clamp(double(_progress.position) / double(_progress.duration), 0.0, 1.0);
}

// Accepts the reported index only when the id at that place is the current track's, else searches
// for the first match. The order matters for repeated tracks: in a, b, a with index 2 the result
// is 2, where a search alone would give 0. The result is -1 without a current track or when the
// queue lacks it.
int PlayerViewModel::currentQueueIndexOf(const PlaybackState &state) {
    if (!state.currentTrack) return -1;
    const QStringList ids = state.effectiveQueueTrackIds();
    if (state.currentIndex >= 0 && state.currentIndex < ids.size() && ids.at(state.currentIndex) == state.currentTrack->id)
        return state.currentIndex;
    return int(ids.indexOf(state.currentTrack->id));
}

// Works out the queue that is left and the track it starts from, without touching the player. An
// index out of range gives a default result, and removing the only entry asks for a clear instead
// of an empty queue.
PlayerViewModel::QueueRemoval PlayerViewModel::queueRemovalFor(const PlaybackState &state, int index) {
    QueueRemoval removal;
    QStringList ids = state.effectiveQueueTrackIds();
    if (index < 0 || index >= ids.size()) return {};
    ids.removeAt(index);
    if (ids.isEmpty()) {
        removal.clear = true;
        return removal;
    }
    // A current track still in the queue stays current. If it was the one removed, the entry that
    // moved into its place follows, or the last one: a, b, c without b goes on with c, without c
    // with b. With no current track the first entry is taken.
    qsizetype target = state.currentTrack ? ids.indexOf(state.currentTrack->id) : 0;
    if (target < 0) target = std::clamp<qsizetype>(index, 0, ids.size() - 1);
    removal.initialTrackId = ids.at(target);
    removal.ids = ids;
    // Playback goes on only if it was running, so removing an entry while paused does not start
    // it.
    removal.autoplay = state.status == PlaybackStatus::playing;
    return removal;
}

// Collects the values the summary's texts and cover are made from, for refresh() to compare. A
// text that comes to depend on another value needs that value here too, or its changes go
// unnoticed.
PlayerViewModel::SummaryInputs PlayerViewModel::summaryInputsOf(const PlaybackState &state) const {
    SummaryInputs inputs;
    if (const auto &track = state.currentTrack) {
        inputs.hasTrack = true;
        inputs.id = track->id;
        inputs.title = track->title;
        inputs.artist = track->artist;
        inputs.artworkUrl = track->artworkUrl;
        inputs.keptCover = _keptCover.url();
        inputs.extension = track->extension;
        // The server's artwork address carries the media token, which may be
        // renewed while the same track plays.
        if (!track->artworkUrl || track->artworkUrl->trimmed().isEmpty()) {
            inputs.baseUrl = serverBaseUrl();
            // Not passed on by refresh(); it is kept only so that a renewed token counts as a
            // change and the cover address is built again.
            inputs.token = MediaAccessToken::effectiveToken();
        }
    }
    return inputs;
}

// Besides the whole seconds the inputs note whether the buffer is above zero, which tells 0 ms
// from 400 ms though both are 0 seconds. Buffers of 5200 and 5900 ms compare equal and rebuild
// nothing.
PlayerViewModel::ChipInputs PlayerViewModel::chipInputsOf(const PlaybackState &state) const {
    // The buffer chip shows whole seconds.
    ChipInputs inputs{state.audioFormat, state.sampleRateHz, state.bitrateKbps, state.isTranscoding,
                      state.buffer.count() > 0, state.buffer.count() / 1000};
    if (_speakerConnection) {
        if (const auto output = ProviderContainer::instance().read(xiaoAiOutputProvider)) {
            const RemoteOutputConfig config = output->config();
            inputs.xiaoAiActive = config.isActive();
            // The speaker's name, when the output tells it.
            const QVariant name = output->property("selectedDeviceName");
            // An output without this property returns an invalid variant, which leaves the name
            // unset instead of passing an empty one to the chip.
            if (name.typeId() == QMetaType::QString) inputs.xiaoAiDeviceName = name.toString();
        }
    }
    return inputs;
}

void PlayerViewModel::refresh() {
    const PlaybackState empty;
    const PlaybackState &state = _player ? _player->state() : empty;

    // Comes before summaryInputsOf(), which reads the kept cover's address for this track.
    if (state.currentTrack) _keptCover.follow(state.currentTrack->id);
    // Texts are built only when what they are made of changed: a position
    // report leaves the track, its cover and the chips' inputs as they were.
    Summary summary = _summary;
    if (SummaryInputs inputs = summaryInputsOf(state); !_summaryInputs || !(inputs == *_summaryInputs)) {
        const AppLocalizations &l10n = AppLocalizations::of();
        summary.hasTrack = inputs.hasTrack;
        // The summary starts as a copy of the last one, so its texts are emptied first; otherwise
        // the old track's would remain when there is no track now.
        summary.trackId.clear();
        summary.title.clear();
        summary.artist.clear();
        summary.artworkUrl.clear();
        summary.extension.clear();
        if (const auto &track = state.currentTrack) {
            summary.trackId = track->id;
            summary.title = TrackL10n::localizedTitle(*track, l10n);
            summary.artist = TrackL10n::localizedArtist(*track, l10n);
            summary.artworkUrl = playerCoverUrl(*track, inputs.keptCover, inputs.baseUrl);
            summary.extension = track->extension.value_or(QString());
        }
        _summaryInputs = std::move(inputs);
    }
    // These four are set on every pass, as they change without the remembered inputs changing.
    // With a player, its transport answers decide, so a cast target's state takes precedence.
    summary.busy = isBusy(state);
    summary.playing = _player ? _player->transportPlaying() : state.status == PlaybackStatus::playing;
    summary.canGoBack = _player ? _player->transportCanSkipPrevious() : state.canSkipPrevious();
    summary.canGoForward = _player ? _player->transportCanSkipNext() : state.canSkipNext();
    if (!(summary == _summary)) {
        _summary = summary;
        // Moves only together with the signal, so an equal revision means an unchanged summary.
        ++_summaryRevision;
        Q_EMIT summaryChanged();
    }

    // Has its own signal, so position reports do not make views of the summary update.
    const Progress progress{state.position.count(), state.duration.count(), isBusy(state)};
    if (!(progress == _progress)) {
        _progress = progress;
        Q_EMIT progressChanged();
    }

    if (ChipInputs inputs = chipInputsOf(state); !_chipInputs || !(inputs == *_chipInputs)) {
        const QStringList chips = playbackInfoChipTexts({.audioFormat = state.audioFormat,
                                                         .sampleRateHz = state.sampleRateHz,
                                                         .bitrateKbps = state.bitrateKbps,
                                                         .isTranscoding = state.isTranscoding,
                                                         .buffer = state.buffer});
        // The speaker chip stands apart: the transport dock never shows it.
        const QString speaker =
            inputs.xiaoAiActive
                ? playbackInfoChipTexts({.xiaoAiActive = true, .xiaoAiDeviceName = inputs.xiaoAiDeviceName}).value(0)
                : QString();
        // Moved only now, because the speaker text above still reads the inputs.
        _chipInputs = std::move(inputs);
        // Different inputs can still give the same texts, so the results are compared as well
        // before the signal goes out.
        if (chips != _chips || state.isTranscoding != _transcoding || speaker != _speakerChip) {
            _chips = chips;
            _speakerChip = speaker;
            _transcoding = state.isTranscoding;
            Q_EMIT infoChanged();
        }
    }

    // The state's lists are shared with the model's copies while the queue
    // stays the same, which update() sees without comparing items.
    if (_queueRows->update(state.effectiveQueueTrackIds(), state.effectiveQueueTrackCache(), currentQueueIndexOf(state),
                           summary.playing))
        Q_EMIT queueChanged();
}

// Every argument is taken by value, because the coroutine can outlast the caller: the shared
// pointer keeps the player alive, and the stored operation keeps its captures. The model may be
// destroyed during the wait, so self is tested again before _pending is lowered.
QCoro::Task<void> PlayerViewModel::runGuarded(
    QPointer<PlayerViewModel> self, QString action, std::shared_ptr<PlayerController> player,
    std::function<QCoro::Task<void>(std::shared_ptr<PlayerController>)> operation) {
    if (self) ++self->_pending;
    try {
        auto task = operation(player);
        co_await task;
    } catch (...) {
        // Nobody awaits this task, so the failure ends here in the log. Not rethrowing also lets
        // _pending fall back after a failure.
        DiagLog::warn(kPlayerViewModelModule, QStringLiteral("mini_player_action_failed"), {{QStringLiteral("action"), action}},
                      std::current_exception());
    }
    if (self) --self->_pending;
}

// Without a player the action is dropped. The call returns without waiting for the operation to
// finish.
void PlayerViewModel::run(const char *action,
                          std::function<QCoro::Task<void>(std::shared_ptr<PlayerController>)> operation) {
    if (!_player) return;
    runGuarded(QPointer<PlayerViewModel>(this), QString::fromLatin1(action), _player, std::move(operation));
}

void PlayerViewModel::play() {
    run("play", [](std::shared_ptr<PlayerController> p) { return p->play(); });
}

void PlayerViewModel::pause() {
    run("pause", [](std::shared_ptr<PlayerController> p) { return p->pause(); });
}

// Goes by the summary, thus by what the button shows, which during a cast session is the target's
// state.
void PlayerViewModel::togglePlay() { _summary.playing ? pause() : play(); }

void PlayerViewModel::next() {
    run("next", [](std::shared_ptr<PlayerController> p) { return p->next(); });
}

void PlayerViewModel::previous() {
    run("previous", [](std::shared_ptr<PlayerController> p) { return p->previous(); });
}

void PlayerViewModel::selectQueueIndex(int index) {
    run("select_queue_index", [index](std::shared_ptr<PlayerController> p) { return p->selectQueueIndex(index); });
}

void PlayerViewModel::hydrateQueueRange(int index) {
    run("hydrate_queue_range", [index](std::shared_ptr<PlayerController> p) { return p->hydrateQueueRange(index); });
}

void PlayerViewModel::moveQueueItem(int oldIndex, int newIndex) {
    if (oldIndex == newIndex) return;
    // run() needs a task without a value, so the result of the move is discarded.
    run("move_queue_item",
        [oldIndex, newIndex](std::shared_ptr<PlayerController> p) { return discardResult(p->moveQueueItem(oldIndex, newIndex)); });
}

void PlayerViewModel::removeFromQueue(int index) {
    if (!_player) return;
    // A copy, so the check, the removal and the known tracks all come from the same moment even if
    // the player's state moves on.
    const PlaybackState state = _player->state();
    if (index < 0 || index >= state.effectiveQueueTrackIds().size()) return;
    const QueueRemoval removal = queueRemovalFor(state, index);
    if (removal.clear) {
        clearQueue();
        return;
    }
    // Sends the tracks already loaded along with the ids, so the new queue can be given their
    // details and not just ids.
    const QList<Track> known = state.effectiveQueueTrackCache().values();
    run("remove_from_queue", [removal, known](std::shared_ptr<PlayerController> p) {
        return p->setQueueTrackIds(removal.ids, removal.initialTrackId, known, removal.autoplay);
    });
}

void PlayerViewModel::clearQueue() {
    run("clear_queue", [](std::shared_ptr<PlayerController> p) { return p->clearQueue(); });
}

QString PlayerViewModel::artworkVariant(const QString &url, int size) const { return artworkVariantUrl(url, size); }

QString PlayerViewModel::artworkFor(const QString &trackId) const { return buildArtworkUrl(serverBaseUrl(), trackId); }

}  // namespace moravine
