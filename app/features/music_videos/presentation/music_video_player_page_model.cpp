/*
 * Drives one video player through a list of videos and turns its state, together with the page's
 * own drag, volume and dimming, into values QML binds to. Opening an entry starts playback first,
 * then fetches detail and subtitle text in coroutines that compare the video id after their await,
 * so a reply for a video already left is dropped. Two signals divide the updates: playbackChanged
 * covers the slider and the time texts, changed covers the rest. Everything reads the current
 * video through _index, which must stay valid in a list that is never empty.
 */
#include "features/music_videos/presentation/music_video_player_page_model.h"

#include "core/diagnostics/logged_task.h"
#include "core/network/api_error.h"
#include "core/providers/provider_container.h"
#include "features/music_videos/application/music_video_providers.h"
#include "features/music_videos/data/music_videos_api.h"
#include "features/player/application/player_controller.h"
#include "l10n/catalog_text.h"
#include "l10n/failure_text.h"

#include <algorithm>
#include <cmath>

namespace moravine {

namespace {

const QString kMusicVideoPlayerPageModelModule = QStringLiteral("mv");

QString musicVideoPlayerPageModelDescribe(const ApiError &error) { return FailureText::of(error); }

}  // namespace

MusicVideoPlayerPageModel::MusicVideoPlayerPageModel(QList<MusicVideo> videos, int index,
                                                     std::chrono::milliseconds startAt,
                                                     std::optional<QString> linkedTrackId, QObject *parent)
    : QObject(parent), _videos(std::move(videos)), _startAt(startAt), _linkedTrackId(std::move(linkedTrackId)) {
    // A placeholder video keeps the upper bound of the clamp at 0 or more and gives current() an
    // entry to return. With three videos, index 7 becomes 2 and -1 becomes 0.
    if (_videos.isEmpty()) _videos.append(MusicVideo{});
    _index = std::clamp(index, 0, int(_videos.size()) - 1);
    // The song pauses while a video plays (also one started since the
    // hand-off began).
    if (auto player = ProviderContainer::instance().read(playerControllerProvider))
        finishLogged(kMusicVideoPlayerPageModelModule, player->pause());
    _controller = createMvController(ProviderContainer::instance(), current(), this);
    // Both callbacks are in place before _openCurrent, so changes made while the first video opens
    // already reach the page.
    _controller->onCompleted = [this] { _handleCompleted(); };
    connect(_controller, &MoravineVideoPlayerController::stateChanged, this, &MusicVideoPlayerPageModel::_onPlayback);
    // _onPlayback starts the timer only when it is idle, so a steady stream of position changes
    // cannot keep pushing the deadline back.
    _positionLimit.setSingleShot(true);
    _positionLimit.setInterval(250);
    connect(&_positionLimit, &QTimer::timeout, this, &MusicVideoPlayerPageModel::_publishPosition);
    // The player counts volume from 0 to 100, the page from 0 to 1: 80 is read as 0.8. This must
    // come before _openCurrent, which would otherwise push the default of 1 to the player as 100.
    _volume = std::clamp(_controller->volume() / 100.0, 0.0, 1.0);
    _openCurrent(_startAt);
}

MusicVideoPlayerPageModel::~MusicVideoPlayerPageModel() {
    // openMusicVideoPlayer has already released the controller on its path, so release() has to
    // tolerate a second call.
    if (_controller) _controller->release();
}

QString MusicVideoPlayerPageModel::coverUrl() const { return musicVideoCoverUrl(mvServerBaseUrl(), mvId(), 1024); }

QVariantList MusicVideoPlayerPageModel::roleChips() const {
    QVariantList chips;
    if (!_detail) return chips;
    const QList<MusicVideoAudioStream> streams = mvRoleStreams(_detail->audioStreams);
    // With fewer than two role streams there is nothing to choose between, so no chips are shown.
    if (streams.size() < 2) return chips;
    // While the player has no stream index, the comparison below is false for every chip and none
    // is selected.
    const std::optional<int> selected = _controller->state().audioStreamIndex;
    for (const MusicVideoAudioStream &stream : streams)
        chips.append(QVariantMap{
            {QStringLiteral("streamIndex"), stream.streamIndex},
            {QStringLiteral("label"), stream.label(catalogText("mv.backingTrack"), catalogText("mv.original"))},
            {QStringLiteral("selected"), selected == stream.streamIndex}});
    return chips;
}

namespace {

// Everything of the playback the page shows but the position.
QString playbackBesidesPosition(const MvPlaybackState &state) {
    // The joined text serves only for comparison. The separator keeps neighbouring fields from
    // running together, the three flags share one number (playing and ready without buffering is 1
    // + 4 = 5), and the "!" keeps an error with empty text distinct from no error. A newly shown
    // playback field must be added here, or its change waits like a mere position change.
    return QStringList{state.video.mvId,
                       state.audioStreamIndex ? QString::number(*state.audioStreamIndex) : QString(),
                       QString::number(int(state.audioSource)),
                       QString::number(state.syncOffsetMs),
                       QString::number(state.duration.count()),
                       QString::number(int(state.isPlaying) | int(state.isBuffering) << 1 | int(state.isReady) << 2),
                       state.errorMessage ? QStringLiteral("!") + *state.errorMessage : QString()}
        .join(QChar(0x1f));
}

}  // namespace

void MusicVideoPlayerPageModel::_onPlayback() {
    QString shown = playbackBesidesPosition(_controller->state());
    if (shown != _shownPlayback) {
        _shownPlayback = std::move(shown);
        // This also settles a waiting position change, since the same signal makes the page read
        // the position again.
        _publishPosition();
        return;
    }
    _positionPending = true;
    if (!_positionLimit.isActive()) _positionLimit.start();
}

void MusicVideoPlayerPageModel::frameComing() {
    if (_positionPending) _publishPosition();
}

void MusicVideoPlayerPageModel::_publishPosition() {
    // Flag and timer are cleared before the signal, so a state change raised from inside a slot
    // can queue the next update.
    _positionPending = false;
    _positionLimit.stop();
    emit playbackChanged();
}

double MusicVideoPlayerPageModel::sliderValue() const {
    // During a drag the slider follows the pointer; playback goes on underneath and must not pull
    // the handle away.
    if (_sliderDragging && _sliderDragValue) return *_sliderDragValue;
    const auto &state = _controller->state();
    // An unknown duration would divide by zero. Otherwise 30000 of 120000 ms gives 0.25.
    if (state.duration.count() <= 0) return 0;
    return std::clamp(double(state.position.count()) / double(state.duration.count()), 0.0, 1.0);
}

QString MusicVideoPlayerPageModel::positionText() const {
    const auto &state = _controller->state();
    // The text previews where the drag would land: 0.5 of 200000 ms shows the time for 100000 ms.
    if (_sliderDragging && _sliderDragValue)
        return formatMvDuration(std::chrono::milliseconds(qRound64(*_sliderDragValue * state.duration.count())));
    return formatMvDuration(state.position);
}

QString MusicVideoPlayerPageModel::durationText() const { return formatMvDuration(_controller->state().duration); }

qint64 MusicVideoPlayerPageModel::closePosition() const { return _controller->state().position.count(); }

// Looks the offset up among the links as they are at this moment. Without a linked track, a loaded
// list or a matching video it is 0.
qint64 MusicVideoPlayerPageModel::_savedOffsetFor(const QString &mvId) const {
    if (!_linkedTrackId) return 0;
    const auto links = ProviderContainer::instance().read(trackMusicVideosProvider(*_linkedTrackId));
    if (!links || !links->value()) return 0;
    for (const MusicVideoLink &link : *links->value())
        if (link.mvId == mvId) return link.syncOffsetMs;
    return 0;
}

void MusicVideoPlayerPageModel::_openCurrent(std::chrono::milliseconds start) {
    const MusicVideo video = current();
    _controller->open(video, start, MvAudioSource::videoTrack, std::nullopt, _savedOffsetFor(video.mvId));
    // The page's volume stays the player's volume from one video to the next.
    if (std::abs(_controller->volume() - _volume * 100) > 0.001) _controller->setVolume(_volume * 100);
    // The old video's text is dropped before the request, so a failed load leaves no text rather
    // than the wrong one.
    _subtitleText.reset();
    // Neither load is awaited: playback does not wait for them, and each signals changed when its
    // result arrives.
    _loadDetail(this, video.mvId);
    _loadSubtitle(this, video.mvId);
    emit changed();
}

// Static with a QPointer because the page may close during the request; after the await, members
// are reachable only through a tested self.
QCoro::Task<void> MusicVideoPlayerPageModel::_loadDetail(QPointer<MusicVideoPlayerPageModel> self, QString mvId) {
    const auto api = ProviderContainer::instance().read(musicVideosApiProvider);
    try {
        auto fetchDetail = api->detail(mvId);
        MusicVideoDetail detail = co_await std::move(fetchDetail);
        if (!self || self->mvId() != mvId) co_return;
        self->_detail = std::move(detail);
        emit self->changed();
    } catch (const ApiError &) {
        // No detail: the page simply has no role chips.
    }
}

QCoro::Task<void> MusicVideoPlayerPageModel::_loadSubtitle(QPointer<MusicVideoPlayerPageModel> self, QString mvId) {
    const auto api = ProviderContainer::instance().read(musicVideosApiProvider);
    std::optional<QString> subtitle;
    try {
        auto subtitleText = api->subtitleText(mvId);
        subtitle = co_await std::move(subtitleText);
    } catch (...) {
        co_return;
    }
    if (!self || self->mvId() != mvId) co_return;
    self->_subtitleText = std::move(subtitle);
    emit self->changed();
}

void MusicVideoPlayerPageModel::goTo(int target) {
    const int n = int(_videos.size());
    if (n < 2) return;
    // The remainder keeps the sign of target in C++, so n is added before the second one. With
    // three videos, -1 gives -1 + 3 = 2, the last, and 3 gives 0, the first; autoplay therefore
    // continues from the end to the start.
    _index = ((target % n) + n) % n;
    // The role chips come from the detail, so the previous video's must not stay while the new one
    // loads.
    _detail.reset();
    _openCurrent(std::chrono::milliseconds(0));
}

void MusicVideoPlayerPageModel::_handleCompleted() {
    if (_autoplayNext) goTo(_index + 1);
}

void MusicVideoPlayerPageModel::toggleAutoplay() {
    _autoplayNext = !_autoplayNext;
    emit changed();
}

void MusicVideoPlayerPageModel::togglePlayback() { _controller->togglePlayPause(); }

void MusicVideoPlayerPageModel::toggleControls() {
    _controlsVisible = !_controlsVisible;
    emit changed();
}

void MusicVideoPlayerPageModel::toggleOrientation() {
    // A desktop window is not turned by the platform: the switch changes the
    // button (and what a turning screen would be asked for) only.
    _forcedLandscape = !_forcedLandscape;
    emit changed();
}

void MusicVideoPlayerPageModel::switchRole(int streamIndex) { _switchRoleSteps(this, streamIndex); }

QCoro::Task<void> MusicVideoPlayerPageModel::_switchRoleSteps(QPointer<MusicVideoPlayerPageModel> self, int streamIndex) {
    try {
        // Nothing is awaited before this line, so self is still the calling object. The changed
        // signal that follows makes the chips read their selection again.
        self->_controller->switchAudioStream(streamIndex);
        emit self->changed();
    } catch (const ApiError &error) {
        if (self)
            emit self->messageRequested(catalogText("mv.switchTrackFailed") + QStringLiteral(": ") + musicVideoPlayerPageModelDescribe(error));
    }
    co_return;
}

void MusicVideoPlayerPageModel::setPrimaryVersion() {
    if (!_linkedTrackId) return;
    // Both ids are copied now, so moving to another video during the request does not change which
    // link is updated.
    _setPrimarySteps(this, *_linkedTrackId, mvId());
}

QCoro::Task<void> MusicVideoPlayerPageModel::_setPrimarySteps(QPointer<MusicVideoPlayerPageModel> self, QString trackId,
                                                              QString mvId) {
    const auto api = ProviderContainer::instance().read(musicVideosApiProvider);
    try {
        auto updateLink = api->updateLink(trackId, mvId, true, std::nullopt);
        co_await std::move(updateLink);
        // Done even when the page has closed, because the cached links are outdated for other
        // readers too, such as the offset lookup.
        ProviderContainer::instance().invalidate(trackMusicVideosProvider(trackId));
        if (self) emit self->messageRequested(catalogText("mv.default"));
    } catch (const ApiError &error) {
        if (self) emit self->messageRequested(musicVideoPlayerPageModelDescribe(error));
    }
}

void MusicVideoPlayerPageModel::sliderDragStarted() {
    _sliderDragging = true;
    // _sliderDragValue is still empty here after a finished drag, so sliderValue() falls through
    // to the playback position and the handle starts where it stands.
    _sliderDragValue = sliderValue();
    emit changed();
    emit playbackChanged();
}

void MusicVideoPlayerPageModel::sliderDragChanged(double value) {
    if (!_sliderDragging) return;
    _sliderDragValue = std::clamp(value, 0.0, 1.0);
    emit playbackChanged();
}

void MusicVideoPlayerPageModel::sliderDragEnded() {
    if (!_sliderDragging) return;
    // The value is taken before the drag state is cleared, because sliderValue() then returns to
    // the playback position. Ending at 0.25 of 240000 ms seeks to 60000 ms.
    const double value = _sliderDragValue.value_or(sliderValue());
    _sliderDragging = false;
    _sliderDragValue.reset();
    _seekTo(qRound64(value * double(_controller->state().duration.count())));
    emit changed();
    emit playbackChanged();
}

void MusicVideoPlayerPageModel::_seekTo(qint64 ms) {
    if (ms >= 0) _controller->seek(ms);
}

void MusicVideoPlayerPageModel::gestureStarted(double width, double height, double x, double y) {
    // Volume, dimming and position are recorded once, as the base from which the whole gesture is
    // measured.
    _gesture.start(QSizeF(width, height), QPointF(x, y), _volume, _dim, _controller->state().position.count());
    _gestureActive = true;
}

void MusicVideoPlayerPageModel::gestureMoved(double x, double y) {
    if (!_gestureActive) return;
    const MvGestureTracker::Action action = _gesture.update(QPointF(x, y));
    switch (action.kind) {
    case MvGestureTracker::Action::Kind::seekRelative: seekRelative(action.value); break;
    case MvGestureTracker::Action::Kind::volume: setVolume(action.value); break;
    case MvGestureTracker::Action::Kind::dim: setDim(action.value); break;
    case MvGestureTracker::Action::Kind::none: break;
    }
}

void MusicVideoPlayerPageModel::gestureEnded() {
    // Moves that still arrive after this are ignored until the next start.
    _gestureActive = false;
    _gesture.end();
    clearGestureHint();
}

void MusicVideoPlayerPageModel::setVolume(double value) {
    _volume = std::clamp(value, 0.0, 1.0);
    // _volume is set first because _setHint emits the changed signal that the volume binding
    // relies on. After a keyVolume step no gesture end follows, so the hint stays until
    // clearGestureHint() or a newer hint.
    _setHint(mvVolumeHint(_volume));
    _controller->setVolume(_volume * 100);
}

void MusicVideoPlayerPageModel::setDim(double value) {
    _dim = std::clamp(value, 0.0, MvGestureTracker::maxDim);
    _setHint(mvDimHint(_dim));
}

void MusicVideoPlayerPageModel::seekRelative(double seconds) {
    const auto &state = _controller->state();
    if (state.duration.count() <= 0) return;
    // During a gesture the base stays fixed, so moves do not add up: from 60000 ms, values of 10
    // and then 12 seconds end at 72000 ms, not 82000 ms.
    const qint64 from = _gestureActive ? _gesture.positionAtStart() : state.position.count();
    const qint64 target = std::clamp<qint64>(from + qRound64(seconds * 1000), 0, state.duration.count());
    _setHint(mvSeekHint(from, target));
    _controller->seek(target);
}

void MusicVideoPlayerPageModel::keySeek(double seconds) {
    const auto &state = _controller->state();
    if (state.duration.count() <= 0) return;
    // Counts from the running position even during a gesture and shows no hint. At 4000 ms, a step
    // of -10 seconds stops at 0.
    _controller->seek(std::clamp<qint64>(state.position.count() + qRound64(seconds * 1000), 0, state.duration.count()));
}

void MusicVideoPlayerPageModel::keyVolume(double step) {
    setVolume(_volume + step);
}

void MusicVideoPlayerPageModel::clearGestureHint() {
    // Without a hint there is nothing to clear, and the test spares the page a needless changed
    // signal.
    if (_gestureHint) _setHint(std::nullopt);
}

void MusicVideoPlayerPageModel::_setHint(std::optional<QString> hint) {
    _gestureHint = std::move(hint);
    emit changed();
}

}  // namespace moravine
