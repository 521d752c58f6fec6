/*
 * Joins a lyrics source, a player follower and a screen wake lock into state that a QML page can
 * bind to. Changes of the route id, the follow flag and the player all pass through
 * _syncShownTrack, which settles the track given to the source. The source's signals then refresh
 * the parsed text and are passed on to the page. Two preference subscriptions feed the wake lock
 * and the text alignment.
 */
#include "features/lyrics/presentation/lyrics_page_model.h"
#include "features/lyrics/application/parsed_lyrics_cache.h"

#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"

#include <QPointer>

namespace moravine {

LyricsPageModel::LyricsPageModel(QObject *parent)
    : QObject(parent), _source(new TrackLyricsSource(this)), _player(new PlayerFollower(this)),
      _wakeLock(new ScreenWakeLock(this)) {
    // Parsing comes before the signal, so bindings that read displayText or hasTimestamps in
    // response get the values of the new content.
    connect(_source, &TrackLyricsSource::lyricsChanged, this, [this]() {
        _reparse();
        Q_EMIT lyricsChanged();
    });
    connect(_source, &TrackLyricsSource::offsetChanged, this, &LyricsPageModel::offsetChanged);
    connect(_player, &PlayerFollower::stateChanged, this, &LyricsPageModel::_syncShownTrack);

    ProviderContainer &c = ProviderContainer::instance();
    QPointer<LyricsPageModel> guard(this);
    _keepAwakeSubscription = c.listen<bool>(
        lyricsScreenKeepAwakeProvider,
        [guard](const std::shared_ptr<bool> &value) {
            if (!guard) return;
            guard->_wakeLock->setEnabled(value && *value);
            Q_EMIT guard->keepingAwakeChanged();
        },
        true);
    _alignSubscription = c.listen<Qt::Alignment>(
        inAppLyricsTextAlignProvider,
        [guard](const std::shared_ptr<Qt::Alignment> &value) {
            // A missing value leaves the last alignment in place, whereas in the subscription
            // above it switches the wake lock off.
            if (!guard || !value) return;
            guard->_textAlign = int(*value);
            Q_EMIT guard->textAlignChanged();
        },
        true);
}

// The wake lock is a child object and still alive here, because QObject deletes its children only
// after this body has run.
LyricsPageModel::~LyricsPageModel() { _wakeLock->setEnabled(false); }

void LyricsPageModel::setRouteTrackId(const QString &id) {
    if (id == _routeTrackId) return;
    _routeTrackId = id;
    Q_EMIT routeTrackIdChanged();
    _syncShownTrack();
}

void LyricsPageModel::setFollowCurrentTrack(bool follow) {
    if (follow == _follow) return;
    _follow = follow;
    Q_EMIT followCurrentTrackChanged();
    _syncShownTrack();
}

// The playing track wins only while following and only with a non-empty id; otherwise the route's
// id is used. This runs on every player state change, so the id comparison keeps the same track
// from being loaded again.
void LyricsPageModel::_syncShownTrack() {
    QString id = _routeTrackId;
    if (_follow && _player->state() && _player->state()->currentTrack && !_player->state()->currentTrack->id.isEmpty())
        id = _player->state()->currentTrack->id;
    if (id == _source->trackId()) return;
    // The source emits its lyrics and offset signals inside this call, already under the new id
    // and before shownTrackIdChanged goes out.
    _source->setTrackId(id);
    Q_EMIT shownTrackIdChanged();
}

void LyricsPageModel::_reparse() {
    const auto parsed = ParsedLyricsCache::shared(_source->content());
    _displayText = parsed->displayText();
    _hasTimestamps = parsed->hasTimestamps();
}

QString LyricsPageModel::lyricsStatus() const {
    return _source->statusName();
}

QString LyricsPageModel::offsetLabelFor(std::chrono::milliseconds offset) {
    const AppLocalizations &l = AppLocalizations::of();
    const qint64 ms = offset.count();
    if (ms == 0) return l.text(QStringLiteral("lyrics.offsetInSync"));
    // Only an offset of exactly zero is "in sync": +40 ms reads "+0.0 s".
    const QString seconds = QString::number(double(ms < 0 ? -ms : ms) / 1000.0, 'f', 1);
    return l.text(ms < 0 ? QStringLiteral("lyrics.offsetDelayed") : QStringLiteral("lyrics.offsetEarlier"),
                  {{QStringLiteral("seconds"), seconds}});
}

// The source drops the request while no offset is loaded, so a step is never stored from the zero
// that stands in for a missing offset.
void LyricsPageModel::decreaseOffset() { _source->setOffset(_source->offset() - std::chrono::milliseconds(500)); }

void LyricsPageModel::increaseOffset() { _source->setOffset(_source->offset() + std::chrono::milliseconds(500)); }

QString LyricsPageModel::searchTitle() const {
    const PlaybackState *state = _player->state();
    const QString id = _source->trackId();
    if (state && state->currentTrack && state->currentTrack->id == id) return state->currentTrack->title;
    // Without the player's title an id has to serve: the one the lyrics carry, else the shown one.
    const QString carried = _source->lyricsTrackId();
    return carried.isEmpty() ? id : carried;
}

QString LyricsPageModel::searchArtist() const {
    const PlaybackState *state = _player->state();
    if (state && state->currentTrack && state->currentTrack->id == _source->trackId())
        return state->currentTrack->artist.value_or(QString());
    return {};
}

void LyricsPageModel::lyricsChangedOnline() {
    // The counter goes up even when no track is shown; only the invalidation needs an id.
    ++_reloadCount;
    Q_EMIT reloadCountChanged();
    const QString id = _source->trackId();
    if (!id.isEmpty()) ProviderContainer::instance().invalidate(lyricsProvider(id));
}

}  // namespace moravine
