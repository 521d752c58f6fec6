/*
 * Holds what the cast sheet shows and carries out its buttons. Change signals from the cast, local
 * output, AirPlay and XiaoAi holders lead to _refresh(), which copies their states into one
 * snapshot, derives the visible sections and emits changed(); the map getters build their answers
 * from that snapshot. What is to be sent arrives through setTrackId(), useAudiobookChapters() or
 * useGiven(), which end in setTrack(). Actions start tasks that may outlive the sheet, so those
 * that report back hold it by QPointer and test it after waiting.
 */
#include "features/casting/presentation/cast_sheet_model.h"

#include "features/casting/application/cast_failure_text.h"
#include "core/async/discard_result.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/audiobooks/presentation/audiobook_display.h"
#include "features/casting/application/local_output_coordinator.h"
#include "features/casting/application/xiaoai_coordinator.h"
#include "features/casting/application/xiaoai_state.h"
#include "features/player/application/player_controller.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QVariantMap>

namespace moravine {

namespace {

ProviderContainer &castSheetModelRegistry() { return ProviderContainer::instance(); }

QString castSheetModelText(const QString &key, const QVariantMap &args = {}) { return AppLocalizations::of().text(key, args); }

// The active mark compares composite ids, so a device that is found again under another name or
// busy state keeps its mark.
QVariantMap targetEntry(const CastDevice &device, const std::optional<CastDevice> &active) {
    return {{QStringLiteral("compositeId"), device.compositeId()},
            {QStringLiteral("name"), device.name},
            {QStringLiteral("subtitle"), device.subtitle},
            {QStringLiteral("active"), active && *active == device},
            {QStringLiteral("busy"), device.isBusy}};
}

// Started and left to run; the holders carry the outcome.
template <typename Holder>
void refreshHolder(std::shared_ptr<Holder> holder) {
    // The lambda captures nothing and takes the holder as a parameter. Parameters are moved into
    // the coroutine's frame and live until it ends, whereas captures would go with the temporary
    // lambda at the first suspension. The same form is used for the other coroutines started in
    // this file.
    [](std::shared_ptr<Holder> h) -> QCoro::Task<void> {
        // The task is not awaited by anyone, so an exception has nowhere to go and is dropped
        // here.
        try {
            auto run = h->refresh();
            co_await std::move(run);
        } catch (...) {
        }
    }(std::move(holder));
}

// Waits for a send and reports it on the sheet (when it is still there).
void sendAndReport(QPointer<CastSheetModel> sheet, std::function<QCoro::Task<void>()> make, QString done,
                   QString failKey, bool closeOnSuccess, QVariantMap failArgs = {}) {
    [](QPointer<CastSheetModel> self, std::function<QCoro::Task<void>()> m, QString ok, QString key, bool close,
       QVariantMap args) -> QCoro::Task<void> {
        auto run = runCastStep(std::move(m), std::move(ok), std::move(key), std::move(args));
        const CastStepOutcome outcome = co_await std::move(run);
        // The test has to come after the wait, since the sheet may be destroyed meanwhile;
        // QPointer is then null. A failed send never closes the sheet, even with closeOnSuccess,
        // so that its text can still be read there.
        if (self) self->publishNotice(outcome.text, close && !outcome.failed);
    }(std::move(sheet), std::move(make), std::move(done), std::move(failKey), closeOnSuccess, std::move(failArgs));
}

QString castSheetModelOptionalText(const std::optional<QString> &value) { return value.value_or(QString()); }

}  // namespace

// Hours appear only from one hour up, and minutes are padded only behind hours: 3725000 ms is 3725
// s and gives "1:02:05", 65000 ms gives "1:05". Fractions of a second are cut off, so 999 ms is
// still "0:00".
QString CastSheetModel::formatDuration(qint64 ms) {
    if (ms < 1) return QStringLiteral("0:00");
    const qint64 s = ms / 1000;
    const qint64 h = ms / 3600000;
    const qint64 m = (s % 3600) / 60;
    const QString sec = QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
    if (h > 0) return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(sec);
    return QStringLiteral("%1:%2").arg(m).arg(sec);
}

void CastSheetModel::publishNotice(const QString &notice, bool close) {
    // The text is stored and announced before the close request, so a listener that takes the
    // sheet down has already received the notice.
    _notice = notice;
    emit noticeChanged();
    if (close) emit closeRequested();
}

// Depends on its input alone, so the rules for the sections can be checked without holders or a
// sheet.
CastSheetSections CastSheetModel::sectionsFor(const CastSheetInputs &in) {
    CastSheetSections s;
    s.remote = in.cast.remote().device.has_value();
    s.localOutput = (in.localStatus && (in.localStatus->online || in.localStatus->isPlaying())) ||
                    in.localConfig.autoPushEnabled;
    // In proxy mode isConfigured() is true even with an empty address, so being configured is not
    // enough: at least one speaker must be listed as well. Default settings with no speakers and
    // no active status hide the section; two speakers show it.
    s.xiaoAi = (in.xiaoAiStatus && in.xiaoAiStatus->isActive) || in.xiaoAiConfig.autoPushEnabled ||
               (in.xiaoAiConfig.isConfigured() && in.xiaoAiSpeakers > 0);
    s.airPlay = !in.cast.airPlayDevices.isEmpty() || in.cast.activeAirPlayDevice.has_value() ||
                in.airPlayConfig.autoPushEnabled;
    // The remote section is not counted: during a cast to a DLNA renderer with no plugin in sight,
    // the card for "no plugins" is still shown. Exactly one of the card and the link is set.
    const bool anyPlugin = s.localOutput || s.xiaoAi || s.airPlay;
    s.noPluginsCard = !anyPlugin;
    s.pluginLink = anyPlugin;
    return s;
}

CastSheetModel::CastSheetModel(QObject *parent) : QObject(parent) {
    ProviderContainer &c = castSheetModelRegistry();
    const auto cast = c.read(castControllerProvider);
    // `this` as receiver ties the connection to the sheet: Qt drops it when either side is
    // destroyed, so no signal reaches a sheet that is gone. The connections below work alike.
    connect(cast.get(), &CastController::stateChanged, this, &CastSheetModel::_refresh);
    connect(c.read(localOutputStatusProvider).get(), &LocalOutputNotifier::stateChanged, this, &CastSheetModel::_refresh);
    connect(c.read(localOutputConfigProvider).get(), &LocalOutputConfigNotifier::stateChanged, this,
            &CastSheetModel::_refresh);
    connect(c.read(airPlayConfigProvider).get(), &AirPlayConfigNotifier::stateChanged, this, &CastSheetModel::_refresh);
    connect(c.read(xiaoAiConfigProvider).get(), &XiaoAiConfigNotifier::stateChanged, this, &CastSheetModel::_refresh);
    connect(c.read(xiaoAiStatusProvider).get(), &XiaoAiStatusNotifier::stateChanged, this, &CastSheetModel::_refresh);
    connect(c.read(xiaoAiDevicesProvider).get(), &XiaoAiDevicesNotifier::stateChanged, this, &CastSheetModel::_refresh);
    // The labels follow a switch between music and audiobook and a book
    // loaded or closed while the sheet is open.
    _subscriptions.push_back(
        c.listen<PlayerMode>(effectivePlayerModeProvider, [this](const std::shared_ptr<PlayerMode> &) { _followBook(); }));
    // The provider may hand out another player object. The state connection has to move to the new
    // one before the context is compared again.
    _subscriptions.push_back(c.listen<AudiobookPlayerController>(
        audiobookPlayerProvider, [this](const std::shared_ptr<AudiobookPlayerController> &player) {
            _watchBook(player);
            _followBook();
        }));
    // The starting player is hooked up here; the listener above deals with later ones.
    _watchBook(c.read(audiobookPlayerProvider));
    // The baseline that _followBook() compares with. It must be set before the first book signal,
    // or that signal would be judged against a value that was never shown.
    _audiobookContext = audiobookContext();
    _refresh();
}

void CastSheetModel::_watchBook(const std::shared_ptr<AudiobookPlayerController> &player) {
    // The old connection goes first; otherwise a replaced player that is still alive would go on
    // calling _followBook(). Disconnecting an empty or ended connection does nothing, and a null
    // player leaves the sheet with no book to watch.
    QObject::disconnect(_bookConnection);
    if (player)
        _bookConnection = connect(player.get(), &AudiobookPlayerController::stateChanged, this, &CastSheetModel::_followBook);
}

void CastSheetModel::_followBook() {
    // The book player changes with every position step: only a change of
    // the context is news here.
    const bool now = audiobookContext();
    if (now == _audiobookContext) return;
    // Stored before the signal, so a listener that leads back here finds nothing new and the calls
    // end.
    _audiobookContext = now;
    emit changed();
}

// Copies every holder's state anew, whichever of them changed. The getters read these copies, so
// all sections shown after one changed() stem from the same moment. The track and queue to send
// are not touched.
void CastSheetModel::_refresh() {
    ProviderContainer &c = castSheetModelRegistry();
    _inputs.cast = c.read(castControllerProvider)->state();
    _inputs.localStatus = c.read(localOutputStatusProvider)->value();
    _inputs.localConfig = c.read(localOutputConfigProvider)->state();
    _inputs.xiaoAiStatus = c.read(xiaoAiStatusProvider)->state().value;
    _inputs.xiaoAiConfig = c.read(xiaoAiConfigProvider)->state();
    _speakers = c.read(xiaoAiDevicesProvider)->state().value;
    _speakersLoading = c.read(xiaoAiDevicesProvider)->state().isLoading;
    // Taken from the list copied just above; sectionsFor() sees only this number, so it must be
    // set before the sections are derived.
    _inputs.xiaoAiSpeakers = int(_speakers.size());
    _inputs.airPlayConfig = c.read(airPlayConfigProvider)->state();
    _sections = sectionsFor(_inputs);
    // Emitted last, when inputs and sections agree, and even if nothing differs from before.
    emit changed();
}

// The only entry that makes the sheet follow the music player; useGiven() and
// useAudiobookChapters() set their track without such a connection. Repeated calls resolve the new
// id but keep the one connection, since a second would handle each player signal twice.
void CastSheetModel::setTrackId(const QString &trackId) {
    const auto player = castSheetModelRegistry().read(playerControllerProvider);
    // Opened for the music player's track: the sheet follows the player to
    // the next one while it is open.
    if (!_playerConnection)
        _playerConnection = connect(player.get(), &PlayerController::stateChanged, this, &CastSheetModel::_followPlayer);
    _resolveTrackId(trackId);
}

void CastSheetModel::_followPlayer() {
    const auto player = castSheetModelRegistry().read(playerControllerProvider);
    const PlaybackState &state = player->state();
    // When the player has no track, the sheet keeps the last one and can still send it.
    if (!state.currentTrack) return;
    // Position reports change nothing here: only another track or queue.
    const QString followed = state.currentTrack->id + QLatin1Char('\n') + QString::number(state.currentIndex) +
                             QLatin1Char('\n') + QString::number(state.queue.size());
    if (followed == _followedPlayer) return;
    // The key is not stored here: _resolveTrackId() records it, for this path as well as for
    // setTrackId().
    _resolveTrackId(state.currentTrack->id);
}

void CastSheetModel::_resolveTrackId(const QString &trackId) {
    const auto player = castSheetModelRegistry().read(playerControllerProvider);
    {
        const PlaybackState &state = player->state();
        // Must be built exactly as in _followPlayer(). For track "a" at index 2 of 10 both give
        // "a", "2" and "10" on separate lines; if the two forms drifted apart, every position
        // report would look like a new track and set it again.
        _followedPlayer = (state.currentTrack ? state.currentTrack->id : QString()) + QLatin1Char('\n') +
                          QString::number(state.currentIndex) + QLatin1Char('\n') + QString::number(state.queue.size());
    }
    const QList<Track> &queue = player->state().queue;
    // The player's own position first: a track queued twice is the one playing.
    const int current = player->state().currentIndex;
    // The index is checked against the queue before use because the player may have no valid
    // position. For a queue of a, b, a at index 2, the id "a" is found here at 2; the search below
    // would stop at 0.
    if (current >= 0 && current < queue.size() && queue.at(current).id == trackId) {
        // setTrack() takes its arguments by value, so the sheet keeps copies and no reference into
        // the player's state.
        setTrack(queue.at(current), queue, current);
        return;
    }
    for (int i = 0; i < queue.size(); ++i) {
        if (queue.at(i).id == trackId) {
            setTrack(queue.at(i), queue, i);
            return;
        }
    }
    // A track that plays without being in the queue is set alone; an id that is known nowhere
    // clears the track, and castTo() then does nothing.
    if (player->state().currentTrack && player->state().currentTrack->id == trackId)
        setTrack(player->state().currentTrack);
    else
        setTrack(std::nullopt);
}

// All three values are replaced together and before the signal, so no listener sees a new track
// beside an old queue. The index is stored unchecked; callers with an uncertain one bring it into
// range first.
void CastSheetModel::setTrack(std::optional<Track> track, std::optional<QList<Track>> queue, int queueIndex) {
    _track = std::move(track);
    _queue = std::move(queue);
    _queueIndex = queueIndex;
    emit changed();
}

QString CastSheetModel::headerText() const {
    return _track ? castSheetModelText(QStringLiteral("castScreen.sheet.currentTrack"), {{QStringLiteral("title"), _track->title}})
                  : castSheetModelText(QStringLiteral("castScreen.sheet.chooseDevice"));
}

// The CastDevice entries are made afresh on each call, so their fallback texts are in the language
// in use now.
QVariantList CastSheetModel::dlnaTargets() const {
    QVariantList out;
    const std::optional<CastDevice> active = _inputs.cast.activeCastDevice();
    for (const DlnaDevice &device : _inputs.cast.devices) out << targetEntry(CastDevice::fromDlna(device), active);
    return out;
}

QVariantList CastSheetModel::airPlayTargets() const {
    QVariantList out;
    const std::optional<CastDevice> active = _inputs.cast.activeCastDevice();
    for (const AirPlayDevice &device : _inputs.cast.airPlayDevices)
        out << targetEntry(CastDevice::fromAirPlay(device), active);
    return out;
}

// Looks only in the last snapshot. A tile's id may have left it after a new search; the result is
// then none and the casting methods return without a notice.
std::optional<CastDevice> CastSheetModel::_target(const QString &compositeId) const {
    for (const CastDevice &device : _inputs.cast.castDevices())
        if (device.compositeId() == compositeId) return device;
    return std::nullopt;
}

// Starts four independent tasks and returns at once. Their results arrive through the change
// signals connected in the constructor, so one slow source does not hold back the others.
void CastSheetModel::start() {
    ProviderContainer &c = castSheetModelRegistry();
    [](std::shared_ptr<CastController> cast) -> QCoro::Task<void> {
        auto run = cast->discover(false);
        co_await std::move(run);
    }(c.read(castControllerProvider));
    refreshHolder(c.read(xiaoAiDevicesProvider));
    refreshHolder(c.read(xiaoAiStatusProvider));
    refreshHolder(c.read(localOutputStatusProvider));
}

// Runs only the controller's search again, with the flag that start() leaves off; the XiaoAi and
// local output holders have refresh methods of their own.
void CastSheetModel::rescan() {
    [](std::shared_ptr<CastController> cast) -> QCoro::Task<void> {
        auto run = cast->discover(true);
        co_await std::move(run);
    }(castSheetModelRegistry().read(castControllerProvider));
}

void CastSheetModel::castTo(const QString &compositeId) {
    const std::optional<CastDevice> device = _target(compositeId);
    if (!device || !_track) return;
    // Track and target are copied into the task. A refresh or a follow to the next track during
    // the wait changes neither what is sent nor the names in the notice.
    [](QPointer<CastSheetModel> self, std::shared_ptr<CastController> cast, Track track,
       CastDevice target) -> QCoro::Task<void> {
        QString notice;
        try {
            auto run = cast->castTrack(track, target);
            co_await std::move(run);
            notice = castSheetModelText(QStringLiteral("castScreen.sheet.castDone"), {{QStringLiteral("title"), track.title}, {QStringLiteral("device"), target.name}});
        } catch (...) {
            // The text is made inside the handler because std::current_exception() yields the
            // error only while it is being handled.
            notice = castSheetModelText(QStringLiteral("castScreen.sheet.castFailed"), {{QStringLiteral("error"), castFailureText(std::current_exception())}});
        }
        // The cast itself runs on through its own shared pointer; only the notice is skipped when
        // the sheet is gone.
        if (!self) co_return;
        self->publishNotice(notice);
    }(QPointer<CastSheetModel>(this), castSheetModelRegistry().read(castControllerProvider), *_track, *device);
}

void CastSheetModel::castQueueTo(const QString &compositeId) {
    const std::optional<CastDevice> device = _target(compositeId);
    // Without a queue the single track is sent. An unknown device takes the same path, where
    // castTo() looks it up again, finds none and returns.
    if (!device || !_queue || _queue->isEmpty()) return castTo(compositeId);
    // The audiobook flag is read when the task starts, so the notice speaks of chapters or tracks
    // according to what was sent, even if the mode changes during the wait.
    [](QPointer<CastSheetModel> self, std::shared_ptr<CastController> cast, QList<Track> queue, int index,
       CastDevice target, bool audiobook) -> QCoro::Task<void> {
        QString notice;
        try {
            auto run = cast->castQueue(queue, target, index);
            co_await std::move(run);
            notice = castSheetModelText(audiobook ? QStringLiteral("castScreen.sheet.bookQueueDone") : QStringLiteral("castScreen.sheet.queueDone"),
                          {{QStringLiteral("device"), target.name}});
        } catch (...) {
            notice = castSheetModelText(QStringLiteral("castScreen.sheet.queueFailed"), {{QStringLiteral("error"), castFailureText(std::current_exception())}});
        }
        if (!self) co_return;
        self->publishNotice(notice);
    }(QPointer<CastSheetModel>(this), castSheetModelRegistry().read(castControllerProvider), *_queue, _queueIndex, *device,
      audiobookContext());
}

void CastSheetModel::useAudiobookChapters() {
    const auto player = castSheetModelRegistry().read(audiobookPlayerProvider);
    const AudiobookCastQueue cast = audiobookCastQueue(player->state().detail, player->state().chapterIndex);
    // No current chapter, for example with no book loaded, clears the track instead of leaving the
    // former one ready to be sent.
    if (!cast.current) return setTrack(std::nullopt);
    // A negative index becomes 0, so the queue starts with its first chapter.
    setTrack(cast.current, cast.queue, std::max(0, cast.index));
}

// Accepts a bare id or a map of display facts and fills in the rest from the first known track
// with the same id. None means that no id was given.
std::optional<Track> CastSheetModel::trackFrom(const QVariant &value, const QList<Track> &known) {
    if (value.typeId() == QMetaType::QString) {
        const QString id = value.toString();
        if (id.isEmpty()) return std::nullopt;
        for (const Track &track : known)
            if (track.id == id) return track;
        // An unknown bare id still makes a track that can be sent; the id serves as its title for
        // want of a better one.
        return Track(id, id);
    }
    // A value that is no map converts to an empty one, has no id and ends as none just below.
    const QVariantMap map = value.toMap();
    const QString id = map.value(QStringLiteral("id")).toString();
    if (id.isEmpty()) return std::nullopt;
    Track track(id, map.value(QStringLiteral("title")).toString());
    for (const Track &k : known)
        if (k.id == id) {
            track = k;
            break;
        }
    // Empty text counts as not given, so a map with an empty artist keeps the artist of the known
    // track.
    const auto textOf = [&map](const char *key) -> std::optional<QString> {
        const QString v = map.value(QLatin1String(key)).toString();
        return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
    };
    // Unlike the other texts, the title is replaced whenever the key is there: a known "Intro"
    // stays if the map has no title, but becomes empty if the map says so.
    if (map.contains(QStringLiteral("title"))) track.title = map.value(QStringLiteral("title")).toString();
    if (auto v = textOf("artist")) track.artist = v;
    if (auto v = textOf("album")) track.album = v;
    if (auto v = textOf("artworkUrl")) track.artworkUrl = v;
    if (auto v = textOf("extension")) track.extension = v;
    if (auto v = textOf("format")) track.format = v;
    // A missing or unreadable duration converts to 0, which must not overwrite the known one.
    const int seconds = map.value(QStringLiteral("durationSeconds")).toInt();
    if (seconds > 0) track.durationSeconds = seconds;
    return track;
}

void CastSheetModel::useGiven(const QVariant &given, const QVariantList &queue, int queueIndex) {
    ProviderContainer &c = castSheetModelRegistry();
    // What the names can be looked up in: the music queue and the loaded book.
    QList<Track> known = c.read(playerControllerProvider)->state().queue;
    if (c.exists(audiobookPlayerProvider)) {
        const auto book = c.read(audiobookPlayerProvider);
        const AudiobookCastQueue chapters = audiobookCastQueue(book->state().detail, book->state().chapterIndex);
        // Appended behind the music queue. trackFrom() takes the first match, so for an id found
        // in both the queue's entry wins.
        known += chapters.queue;
    }
    std::optional<Track> track = trackFrom(given, known);
    QList<Track> tracks;
    // Entries without an id give none and are left out of the list.
    for (const QVariant &entry : queue)
        if (auto t = trackFrom(entry, known)) tracks.append(*t);
    // Must return before the clamp below: with no tracks its upper bound would be -1, below the
    // lower one, which std::clamp does not allow.
    if (tracks.isEmpty()) return setTrack(std::move(track));
    // With three tracks, an index of 7 becomes 2 and -1 becomes 0.
    const int index = std::clamp(queueIndex, 0, int(tracks.size()) - 1);
    setTrack(std::move(track), tracks, index);
}

// A book loaded in the background does not make a song a chapter: the
// labels speak of chapters only for a sheet opened for a book or in the
// audiobook mode.
bool CastSheetModel::audiobookContext() const {
    // A sheet opened for a book stays in the book context whatever mode the player is in.
    if (_audiobookSource) return true;
    return *castSheetModelRegistry().read(effectivePlayerModeProvider) == PlayerMode::audiobook;
}

QVariantMap CastSheetModel::remote() const {
    const CastRemoteState r = _inputs.cast.remote();
    // Without a device the map holds this one key, so a reader must test "shown" before it uses
    // any other.
    if (!r.device) return {{QStringLiteral("shown"), false}};
    // The order decides: an error hides the playing and paused states, and "connected" is left for
    // a device that is in none of them.
    const QString badge = r.error ? QStringLiteral("error")
                          : r.isPlaying ? QStringLiteral("playing")
                          : r.isPaused ? QStringLiteral("paused")
                                       : QStringLiteral("connected");
    // Position and duration may be known separately. At 5000 ms with a duration of 0,
    // "hasProgress" is true, "elapsed" is "0:05" and "length" is "--:--"; "progress" is 0.0
    // whenever progress() has no value.
    return {{QStringLiteral("shown"), true},
            {QStringLiteral("name"), r.device->name},
            {QStringLiteral("airPlay"), r.device->kind == CastDeviceKind::airplay},
            {QStringLiteral("badge"), badge},
            {QStringLiteral("playing"), r.isPlaying},
            {QStringLiteral("error"), castSheetModelOptionalText(r.error)},
            {QStringLiteral("hasProgress"), r.durationMs > 0 || r.positionMs > 0},
            {QStringLiteral("progress"), r.progress().value_or(0.0)},
            {QStringLiteral("elapsed"), formatDuration(r.positionMs)},
            {QStringLiteral("length"), r.durationMs < 1 ? QStringLiteral("--:--") : formatDuration(r.durationMs)},
            {QStringLiteral("durationMs"), double(r.durationMs)}};
}

void CastSheetModel::disconnectRemote() { castSheetModelRegistry().read(castControllerProvider)->disconnect(); }

void CastSheetModel::stopRemote() {
    // The captured shared pointer keeps the controller alive for the call. No notice follows; what
    // changes is seen through the controller's state signal.
    detachQuietly([cast = castSheetModelRegistry().read(castControllerProvider)]() { return cast->stop(); });
}

void CastSheetModel::togglePlayRemote() {
    const auto cast = castSheetModelRegistry().read(castControllerProvider);
    // Read from the controller itself and not from the snapshot, and settled before the task
    // starts, so one tap leads to one definite command.
    const bool playing = cast->state().remote().isPlaying;
    detachQuietly([cast, playing]() { return playing ? cast->pause() : cast->resume(); });
}

void CastSheetModel::seekRemote(double fraction) {
    const CastRemoteState r = _inputs.cast.remote();
    // Seeking is passed on only for AirPlay and only with a known duration, because the fraction
    // has to be turned into a time.
    if (!r.device || r.device->kind != CastDeviceKind::airplay || r.durationMs <= 0) return;
    // A fraction of 0.25 of 240000 ms gives 60000 ms; values outside 0 to 1 go to the start or the
    // end.
    const qint64 position = qRound64(std::clamp(fraction, 0.0, 1.0) * double(r.durationMs));
    detachQuietly([cast = castSheetModelRegistry().read(castControllerProvider), position]() { return cast->seek(position); });
}

void CastSheetModel::setRemoteVolume(double volume) {
    // Clamped first, then rounded to the nearest whole step: 49.5 becomes 50 and 130 becomes 100.
    const int level = int(std::lround(std::clamp(volume, 0.0, 100.0)));
    detachQuietly([cast = castSheetModelRegistry().read(castControllerProvider), level]() { return cast->setVolume(level); });
}

void CastSheetModel::addManualDevice(const QString &typed) {
    const QString address = typed.trimmed();
    if (address.isEmpty()) return;
    [](QPointer<CastSheetModel> self, std::shared_ptr<CastController> cast, QString where) -> QCoro::Task<void> {
        auto run = cast->addManualDevice(where);
        const std::optional<DlnaDevice> added = co_await std::move(run);
        // If no device came of the address, the sheet gets neither a notice nor manualAdded(), so
        // the typed text need not be given up.
        if (!self || !added) co_return;
        self->publishNotice(castSheetModelText(QStringLiteral("castScreen.sheet.deviceAdded"), {{QStringLiteral("name"), added->friendlyName}}));
        emit self->manualAdded();
    }(QPointer<CastSheetModel>(this), castSheetModelRegistry().read(castControllerProvider), address);
}

void CastSheetModel::setAirPlayAutoPush(bool on) { castSheetModelRegistry().read(airPlayConfigProvider)->setAutoPushEnabled(on); }

// Before the first status arrives the output counts as offline with empty texts and a volume of
// 60. The send methods below use the same 60, so the level shown is the level sent.
QVariantMap CastSheetModel::localOutput() const {
    const std::optional<LocalOutputStatus> &s = _inputs.localStatus;
    const bool online = s && s->online;
    return {{QStringLiteral("online"), online},
            {QStringLiteral("playing"), s && s->isPlaying()},
            {QStringLiteral("card"), s ? castSheetModelOptionalText(s->card) : QString()},
            {QStringLiteral("title"), s ? castSheetModelOptionalText(s->title) : QString()},
            {QStringLiteral("artist"), s ? castSheetModelOptionalText(s->artist) : QString()},
            {QStringLiteral("volume"), s ? s->volume : 60},
            {QStringLiteral("autoPush"), _inputs.localConfig.autoPushEnabled}};
}

void CastSheetModel::refreshLocalOutput() { refreshHolder(castSheetModelRegistry().read(localOutputStatusProvider)); }

void CastSheetModel::setLocalAutoPush(bool on) { castSheetModelRegistry().read(localOutputConfigProvider)->setAutoPushEnabled(on); }

void CastSheetModel::toggleLocalOutput() {
    // An unknown status counts as not playing, so the button then sends "resume".
    const bool playing = _inputs.localStatus && _inputs.localStatus->isPlaying();
    detachQuietly([local = castSheetModelRegistry().read(localOutputStatusProvider), playing]() {
        return local->control(playing ? QStringLiteral("pause") : QStringLiteral("resume"));
    });
}

void CastSheetModel::stopLocalOutput() {
    detachQuietly([local = castSheetModelRegistry().read(localOutputStatusProvider)]() { return local->control(QStringLiteral("stop")); });
}

void CastSheetModel::setLocalVolume(double volume) {
    const int level = int(std::lround(std::clamp(volume, 0.0, 100.0)));
    detachQuietly([local = castSheetModelRegistry().read(localOutputStatusProvider), level]() { return local->setVolume(level); });
}

void CastSheetModel::sendTrackToLocalOutput() {
    if (!_track) return;
    // playTrack() wants a level with the track; the last known one is passed so that the volume
    // stays where the sheet shows it.
    const int level = _inputs.localStatus ? _inputs.localStatus->volume : 60;
    // Copied for the task, which must not read _track later: the sheet may be gone or have moved
    // to another track.
    const Track track = *_track;
    sendAndReport(
        this, [local = castSheetModelRegistry().read(localOutputStatusProvider), track, level]() { return local->playTrack(track, level); },
        castSheetModelText(QStringLiteral("castScreen.sheet.localTrackDone"), {{QStringLiteral("title"), track.title}}),
        QStringLiteral("castScreen.sheet.castFailed"), false);
}

void CastSheetModel::sendQueueToLocalOutput() {
    if (!hasQueue()) return;
    const int level = _inputs.localStatus ? _inputs.localStatus->volume : 60;
    // Only the track at the queue's index is handed over, as playTrack() takes a single one. The
    // clamp relies on hasQueue() having ruled out an empty queue.
    const Track track = _queue->at(std::clamp(_queueIndex, 0, int(_queue->size()) - 1));
    sendAndReport(
        this, [local = castSheetModelRegistry().read(localOutputStatusProvider), track, level]() { return local->playTrack(track, level); },
        castSheetModelText(QStringLiteral("castScreen.sheet.localQueueDone"), {{QStringLiteral("title"), track.title}}),
        QStringLiteral("castScreen.sheet.queueFailed"), false);
}

QVariantMap CastSheetModel::xiaoAi() const {
    const XiaoAiConfig &config = _inputs.xiaoAiConfig;
    QVariantList speakers;
    for (const XiaoAiDevice &d : _speakers) {
        const bool selected = config.selectedDeviceId && *config.selectedDeviceId == d.deviceId;
        // With a speaker chosen in the settings, only that one is marked. With none chosen, the
        // user's own speakers and the bridge's default are marked, which can be several: one that
        // is "mine" and another that is the default both count. With automatic push off, none is.
        const bool target = config.autoPushEnabled &&
                            (selected || (!config.selectedDeviceId && (d.isUserDevice || d.isSelected)));
        QString account;
        // The account name is given only for a speaker that has an account of its own; the others
        // carry empty text.
        if (d.hasCustomAccount && d.moravineUsername && !d.moravineUsername->isEmpty()) account = *d.moravineUsername;
        speakers << QVariantMap{{QStringLiteral("deviceId"), d.deviceId},
                                {QStringLiteral("name"), d.name},
                                {QStringLiteral("hardware"), castSheetModelOptionalText(d.hardware)},
                                {QStringLiteral("mine"), d.isUserDevice},
                                {QStringLiteral("bridgeDefault"), d.isSelected},
                                {QStringLiteral("selected"), selected},
                                {QStringLiteral("autoPushTarget"), target},
                                {QStringLiteral("playing"), d.isPlaying},
                                {QStringLiteral("currentTitle"), d.currentTrack ? d.currentTrack->title : QString()},
                                {QStringLiteral("account"), account}};
    }
    const std::optional<XiaoAiPlaybackStatus> &status = _inputs.xiaoAiStatus;
    // Tested in this order, loading comes before a list that is already filled. An empty list
    // still reads as "connected" when the playback status names a device, and as "offline"
    // otherwise.
    const QString indicator = _speakersLoading          ? QStringLiteral("loading")
                              : !_speakers.isEmpty()     ? QStringLiteral("count")
                              : (!status || !status->deviceName) ? QStringLiteral("offline")
                                                         : QStringLiteral("connected");
    return {{QStringLiteral("indicator"), indicator},
            {QStringLiteral("count"), int(_speakers.size())},
            {QStringLiteral("deviceName"), status ? castSheetModelOptionalText(status->deviceName) : QString()},
            {QStringLiteral("autoPush"), config.autoPushEnabled},
            {QStringLiteral("speakers"), speakers}};
}

void CastSheetModel::refreshXiaoAi() {
    // The speaker list and the playback status have separate holders; refreshing just one would
    // leave the section half old.
    refreshHolder(castSheetModelRegistry().read(xiaoAiDevicesProvider));
    refreshHolder(castSheetModelRegistry().read(xiaoAiStatusProvider));
}

void CastSheetModel::setXiaoAiAutoPush(bool on) {
    detachQuietly([config = castSheetModelRegistry().read(xiaoAiConfigProvider), on]() { return config->setAutoPushEnabled(on); });
}

void CastSheetModel::selectXiaoAiSpeaker(const QString &deviceId, const QString &name) {
    detachQuietly([config = castSheetModelRegistry().read(xiaoAiConfigProvider), deviceId, name]() {
        // Id and name are passed together because the settings keep both, and
        // XiaoAiConfig::copyWith() leaves a name that is not given as it was.
        return config->setSelectedDevice(deviceId, name);
    });
}

void CastSheetModel::controlXiaoAi(const QString &deviceId, const QString &action) {
    const XiaoAiControlAction what = xiaoAiControlActionFor(action);
    detachQuietly([actions = castSheetModelRegistry().read(xiaoAiActionsProvider), what, deviceId]() {
        return actions->control(what, deviceId);
    });
}

void CastSheetModel::pushTrackToXiaoAi(const QString &deviceId, const QString &name) {
    if (!_track) return;
    const Track track = *_track;
    // An empty id means that no speaker was named. It becomes none, and the done and failed texts
    // change to those for the default speaker.
    const std::optional<QString> to = deviceId.isEmpty() ? std::nullopt : std::optional<QString>(deviceId);
    const QString done = to ? castSheetModelText(QStringLiteral("castScreen.sheet.xiaoAiTrackDone"),
                                   {{QStringLiteral("title"), track.title}, {QStringLiteral("device"), name}})
                            : castSheetModelText(QStringLiteral("castScreen.sheet.xiaoAiDefaultDone"), {{QStringLiteral("title"), track.title}});
    // The last flag closes the sheet after a successful send, unlike the sends to the local
    // output, which leave it open.
    sendAndReport(
        this, [actions = castSheetModelRegistry().read(xiaoAiActionsProvider), track, to]() { return actions->pushTrack(track, to); }, done,
        to ? QStringLiteral("castScreen.sheet.xiaoAiTrackFailed") : QStringLiteral("castScreen.sheet.xiaoAiDefaultFailed"), true,
        {{QStringLiteral("device"), name}});
}

void CastSheetModel::pushQueueToXiaoAi(const QString &deviceId, const QString &name) {
    const auto actions = castSheetModelRegistry().read(xiaoAiActionsProvider);
    const QString done = castSheetModelText(QStringLiteral("castScreen.sheet.xiaoAiQueueDone"), {{QStringLiteral("device"), name}});
    // A sheet without a queue of its own falls back on the player's current queue, which the
    // actions object looks up itself.
    if (!hasQueue()) {
        sendAndReport(
            this,
            [actions, deviceId]() -> QCoro::Task<void> {
                // The outer lambda is no coroutine: it copies its captures into the parameters of
                // an inner one that captures nothing. The running task therefore does not depend
                // on the closure that started it.
                return [](std::shared_ptr<XiaoAiActions> a, QString id) -> QCoro::Task<void> {
                    auto run = a->pushCurrentPlayerQueue(id);
                    co_await std::move(run);
                }(actions, deviceId);
            },
            done, QStringLiteral("castScreen.sheet.queueFailed"), true);
        return;
    }
    // The bridge's name for the list it plays: data it keeps, the same in
    // every language.
    const AppLocalizations &wire = AppLocalizations::chinese();
    // For a book the name is built from the album of the current track, or from empty text when
    // there is none.
    const QString queueName =
        audiobookContext()
            ? wire.text(QStringLiteral("casting.audiobookQueueName"),
                        {{QStringLiteral("name"), _track ? _track->album.value_or(QString()) : QString()}})
            : wire.text(QStringLiteral("casting.sheetQueueName"));
    sendAndReport(
        this,
        [actions, queue = *_queue, queueName, deviceId, index = _queueIndex]() {
            // The queue, its name and the index were copied when the lambda was made, so later
            // changes on the sheet do not reach this send.
            return actions->pushTracks(queue, queueName, deviceId, index);
        },
        done, QStringLiteral("castScreen.sheet.queueFailed"), true);
}

}  // namespace moravine
