/*
 * Gathers what the information panel shows about one track and keeps it in step with the player,
 * the preferences and the server address. A new track id leads to refreshTrack(), which takes the
 * player's record when the ids match and then rebuilds both track lists. The lists are picked by
 * static functions from watched providers, and those watches are held only while their section is
 * shown. Card and list rows are built on each read from the stored track and picks, so a signal is
 * enough to renew them. Playing a row hands its list to the player as the queue.
 */
#include "features/player/presentation/player_info_panel_model.h"

#include "core/config/server_config_controller.h"
#include "features/player/application/player_controller.h"
#include "features/player/presentation/player_display_format.h"
#include "library/domain/bitrate_rules.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_helpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QVariantMap>

namespace moravine {

namespace {

constexpr int maxRecommendations = 6;
// Caps the picked tracks only: playSameGroup() puts the shown track in front, so its queue can
// hold nine.
constexpr int maxSameGroup = 8;
const QString dash = QStringLiteral("—");

// Makes names comparable that differ only in case or spacing: "  Abbey   Road" and "abbey road"
// both give "abbey road". A missing name gives an empty text, which pickSameGroup() takes as
// having no key.
QString normalized(const std::optional<QString> &text) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return text.value_or(QString()).trimmed().toLower().replace(spaces, QStringLiteral(" "));
}

// Treats a missing text and one of blanks alike, so callers need only one isEmpty() test.
QString trimmedOf(const std::optional<QString> &text) { return text.value_or(QString()).trimmed(); }

// The two keys are the names the QML delegates read, so renaming one here empties the rows there.
QVariantMap row(const QString &label, const QString &value) {
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
}

// Falls back to the default address while the configuration has no current server, so artwork
// addresses can be built at any time.
QString serverBaseUrl() {
    if (auto config = ProviderContainer::instance().read(serverConfigControllerProvider); config && config->current())
        return config->current()->baseUrl;
    return resolveDefaultServerUrl();
}

}  // namespace

PlayerInfoPanelModel::PlayerInfoPanelModel(QObject *parent) : QObject(parent) {
    ProviderContainer &c = ProviderContainer::instance();
    _player = c.read(playerControllerProvider);
    if (_player)
        _playerConnection = connect(_player.get(), &PlayerController::stateChanged, this, [this]() {
            // Lets through only a changed record of the shown track. Without the comparison each
            // state change, position reports included, would rebuild the cards and both lists.
            const auto &current = _player->state().currentTrack;
            // The record of the track shown may arrive after its id.
            if (current && current->id == _trackId && !(current->title == _track.title && current->path == _track.path &&
                                                        current->album == _track.album && current->artist == _track.artist))
                refreshTrack();
        });
    if (auto preferences = c.read(playerPreferencesProvider))
        _preferencesConnection = connect(preferences.get(), &PlayerPreferencesController::stateChanged, this,
                                         &PlayerInfoPanelModel::refreshSections);
    // The rows' covers come from the server's address: a new address (a
    // switch between the LAN and the public address, a failover) rebuilds
    // them.
    _baseUrl = serverBaseUrl();
    // Must follow the assignment of _baseUrl, which the callback compares with to drop notices
    // that leave the address as it was.
    _configSubscription = c.listen<ServerConfigController>(
        serverConfigControllerProvider, [this](const std::shared_ptr<ServerConfigController> &) {
            const QString baseUrl = serverBaseUrl();
            if (baseUrl == _baseUrl) return;
            _baseUrl = baseUrl;
            // The picked tracks stay valid; only their artwork addresses change, and rowFor()
            // works those out when QML reads the rows again.
            Q_EMIT recommendationsChanged();
            Q_EMIT sameGroupChanged();
        });
    // The flags start as true, so with all three sections chosen this returns early and the lists
    // are first filled by setTrackId().
    refreshSections();
}

// Cuts both connections before the members go, since their handlers read _track and the lists. The
// player is shared and may live longer than this model.
PlayerInfoPanelModel::~PlayerInfoPanelModel() {
    disconnect(_playerConnection);
    disconnect(_preferencesConnection);
}

// The id is stored before the signal goes out, so a handler that reads trackId gets the new one.
// An equal id does nothing, which also ends binding loops.
void PlayerInfoPanelModel::setTrackId(const QString &trackId) {
    if (trackId == _trackId) return;
    _trackId = trackId;
    Q_EMIT trackIdChanged();
    refreshTrack();
}

// When the player is on another track, or has none, a bare record with the id and an empty title
// stands in and the cards show dashes. The stateChanged handler calls this again once the player's
// record for the id differs. _track must be set before the two list refreshes, which compare
// against it.
void PlayerInfoPanelModel::refreshTrack() {
    if (_player && _player->state().currentTrack && _player->state().currentTrack->id == _trackId)
        _track = *_player->state().currentTrack;
    else
        _track = Track(_trackId, QString());
    Q_EMIT trackChanged();
    refreshRecommendations();
    refreshSameGroup();
}

// Shows every section until a preferences record exists. The early return keeps unrelated
// preference changes from rebuilding the lists.
void PlayerInfoPanelModel::refreshSections() {
    PlayerInfoSectionSet sections = PlayerInfoSectionSet::all();
    if (auto preferences = ProviderContainer::instance().read(playerPreferencesProvider); preferences && preferences->record())
        sections = preferences->record()->infoSections;
    const bool album = sections.contains(PlayerInfoSection::album);
    const bool artist = sections.contains(PlayerInfoSection::artist);
    const bool recommendations = sections.contains(PlayerInfoSection::recommendations);
    if (album == _showAlbum && artist == _showArtist && recommendations == _showRecommendations) return;
    _showAlbum = album;
    _showArtist = artist;
    _showRecommendations = recommendations;
    Q_EMIT sectionsChanged();
    // Both lists depend on _showRecommendations: hiding that section also drops their watches,
    // showing it starts them again.
    refreshRecommendations();
    refreshSameGroup();
}

// ---- value lines ----

QString PlayerInfoPanelModel::orDash(const std::optional<QString> &text) {
    const QString trimmed = trimmedOf(text);
    return trimmed.isEmpty() ? dash : trimmed;
}

// Minutes are not split into hours: 245 seconds give "4:05" and 3725 give "62:05". An unknown,
// zero or negative length gives the dash.
QString PlayerInfoPanelModel::durationLine(const Track &track) {
    const int seconds = track.durationSeconds.value_or(0);
    if (seconds <= 0) return dash;
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString PlayerInfoPanelModel::sizeLine(const Track &track) {
    // A CUE track's size is that of the whole parent file, not its own.
    const qint64 bytes = isCueTrack(track) ? 0 : track.sizeBytes.value_or(0);
    if (bytes < 1) return dash;
    static const char *units[] = {"B", "KB", "MB", "GB"};
    double value = double(bytes);
    int divisions = 0;
    // Stops at GB, the last entry of units, so the index stays in range however large the file is.
    while (value >= 1024 && divisions < 3) {
        value /= 1024;
        ++divisions;
    }
    // Plain bytes are printed from the integer, values below 10 with one decimal, larger ones with
    // none: 1536 bytes give "1.5 KB" and 10485760 give "10 MB".
    const QString number = divisions == 0 ? QString::number(bytes)
                           : value < 10   ? QString::number(value, 'f', 1)
                                          : QString::number(value, 'f', 0);
    return number + u' ' + QLatin1String(units[divisions]);
}

// Joins whichever parts are known: "flac" at 44100 Hz gives "FLAC · 44.1 kHz", and 48000 Hz alone
// gives "48 kHz".
QString PlayerInfoPanelModel::formatLine(const Track &track) {
    QStringList parts;
    const QString extension = trimmedOf(track.extension).toUpper();
    if (!extension.isEmpty()) parts << extension;
    const int rate = track.sampleRateHz.value_or(0);
    if (rate > 0)
        parts << (rate % 1000 == 0 ? QString::number(rate / 1000) : QString::number(rate / 1000.0, 'f', 1)) +
                     QStringLiteral(" kHz");
    return parts.isEmpty() ? dash : parts.join(QStringLiteral(" · "));
}

// Prefers the recorded path. Without one, an id such as "local:/music/a.flac" yields what follows
// its six-character prefix.
std::optional<QString> PlayerInfoPanelModel::storagePathOf(const Track &track) {
    const QString path = trimmedOf(track.path);
    if (!path.isEmpty()) return path;
    if (track.id.startsWith(QLatin1String("local:"))) {
        const QString local = track.id.mid(6).trimmed();
        if (!local.isEmpty()) return local;
    }
    return std::nullopt;
}

std::optional<QString> PlayerInfoPanelModel::cuePathOf(const Track &track) {
    const QString path = trimmedOf(track.parentPath);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

QVariantList PlayerInfoPanelModel::albumRows() const {
    const AppLocalizations &l10n = AppLocalizations::of();
    const auto label = [&l10n](const char *key) { return l10n.text(QString::fromLatin1(key)); };
    return {row(label("playerPage.infoAlbum"), orDash(_track.album)), row(label("playerPage.infoArtist"), orDash(_track.artist)),
            row(label("playerPage.infoFormat"), formatLine(_track)), row(label("playerPage.infoDuration"), durationLine(_track)),
            row(label("playerPage.infoSize"), sizeLine(_track))};
}

QVariantList PlayerInfoPanelModel::artistRows() const {
    QStringList genres;
    for (const QString &genre : _track.genres)
        if (!genre.trimmed().isEmpty()) genres << genre.trimmed();
    const AppLocalizations &l10n = AppLocalizations::of();
    return {row(l10n.text(QStringLiteral("playerPage.infoArtist")), orDash(_track.artist)),
            row(l10n.text(QStringLiteral("playerPage.infoGenre")), genres.isEmpty() ? dash : genres.join(QStringLiteral(" · ")))};
}

QString PlayerInfoPanelModel::albumRoute() const {
    const QString album = trimmedOf(_track.album);
    // Percent encoding also covers the slash, so a name like "AC/DC" becomes "AC%2FDC" and stays
    // one segment of the route. Without an album the route is empty.
    return album.isEmpty() ? QString() : QStringLiteral("/albums/") + QString::fromUtf8(QUrl::toPercentEncoding(album));
}

QString PlayerInfoPanelModel::artistRoute() const {
    const QString artist = trimmedOf(_track.artist);
    return artist.isEmpty() ? QString() : QStringLiteral("/artists/") + QString::fromUtf8(QUrl::toPercentEncoding(artist));
}

// ---- recommendations ----

QList<Track> PlayerInfoPanelModel::pickRecommendations(const DiscoveryData &data, const QString &currentId) {
    QList<Track> taken;
    QSet<QString> seen;
    // The order of the lists is their priority: daily tracks only fill the places the personal
    // ones leave. The seen set spans both, so a track in each is taken once.
    for (const QList<Track> *list : {&data.guessYouLike, &data.dailyRecommendations}) {
        for (const Track &track : *list) {
            if (taken.size() >= maxRecommendations) return taken;
            if (track.id == currentId || seen.contains(track.id)) continue;
            seen.insert(track.id);
            taken.append(track);
        }
    }
    return taken;
}

// Starts or drops the watch to match the section's visibility, then picks from whatever has
// arrived. The watch's callback comes back here, and by then the value is held, so no second watch
// is started.
void PlayerInfoPanelModel::refreshRecommendations() {
    if (_showRecommendations && !_discovery.value())
        _discovery.watch(this, discoveryProvider, [this]() { refreshRecommendations(); });
    else if (!_showRecommendations && _discovery.value())
        _discovery.clear();
    // Read after the watch may have been started or cleared, so the picks never come from a
    // dropped value.
    const auto &holder = _discovery.value();
    _recommendations = holder && holder->value() ? pickRecommendations(*holder->value(), _trackId) : QList<Track>();
    Q_EMIT recommendationsChanged();
}

// Having no value yet counts as loading, and loading wins over an error, so a retry after a
// failure shows as loading.
QString PlayerInfoPanelModel::recommendationStatus() const {
    const auto &holder = _discovery.value();
    if (!holder || holder->isLoading()) return QStringLiteral("loading");
    return holder->hasError() ? QStringLiteral("error") : QStringLiteral("data");
}

QVariantList PlayerInfoPanelModel::recommendations() const {
    QVariantList rows;
    for (const Track &track : _recommendations) rows.append(rowFor(track, 38));
    return rows;
}

// ---- same album or artist ----

QList<Track> PlayerInfoPanelModel::pickSameGroup(const QList<Track> &library, const Track &current, bool *byAlbum) {
    const bool album = !trimmedOf(current.album).isEmpty();
    if (byAlbum) *byAlbum = album;
    const QString key = normalized(album ? current.album : current.artist);
    QList<Track> taken;
    if (key.isEmpty()) return taken;
    for (const Track &track : library) {
        if (track.id == current.id) continue;
        if (normalized(album ? track.album : track.artist) != key) continue;
        taken.append(track);
        if (taken.size() >= maxSameGroup) break;
    }
    return taken;
}

void PlayerInfoPanelModel::setLibraryWanted(bool wanted) {
    if (wanted == _libraryWanted) return;
    _libraryWanted = wanted;
    Q_EMIT libraryWantedChanged();
    refreshSameGroup();
}

void PlayerInfoPanelModel::refreshSameGroup() {
    // A track without album and artist has nothing to match, so the library is not read for it.
    const bool hasKey = !trimmedOf(_track.album).isEmpty() || !trimmedOf(_track.artist).isEmpty();
    const bool wanted = _libraryWanted && _showRecommendations && hasKey;
    // The whole library is read only while a panel needs it.
    if (wanted && !_library.value())
        _library.watch(this, tracksProvider, [this]() { refreshSameGroup(); });
    else if (!wanted && _library.value())
        _library.clear();
    bool byAlbum = false;
    const auto &holder = _library.value();
    _sameGroup = wanted && holder && holder->value() ? pickSameGroup(holder->value()->tracks, _track, &byAlbum) : QList<Track>();
    // Reads "artist" even when nothing was picked; sameGroupKind() hides that by returning an
    // empty text for an empty list.
    _sameGroupKind = byAlbum ? QStringLiteral("album") : QStringLiteral("artist");
    Q_EMIT sameGroupChanged();
}

QVariantList PlayerInfoPanelModel::sameGroup() const {
    QVariantList rows;
    for (const Track &track : _sameGroup) rows.append(rowFor(track, 32));
    return rows;
}

// The track's own artwork address wins over the server's. The requested image is twice the row's
// size, so 38 asks for 76 and 32 for 64, which keeps it sharp on dense screens.
QVariantMap PlayerInfoPanelModel::rowFor(const Track &track, int size) const {
    const AppLocalizations &l10n = AppLocalizations::of();
    const QString artwork = track.artworkUrl && !track.artworkUrl->isEmpty() ? *track.artworkUrl
                                                                             : buildArtworkUrl(serverBaseUrl(), track.id);
    return {{QStringLiteral("id"), track.id},
            {QStringLiteral("title"), TrackL10n::localizedTitle(track, l10n)},
            {QStringLiteral("artist"), orDash(track.artist)},
            {QStringLiteral("duration"), durationLine(track)},
            {QStringLiteral("artworkUrl"), artworkVariantUrl(artwork, size * 2)}};
}

// ---- actions ----

void PlayerInfoPanelModel::play(const Track &track, QList<Track> queue) {
    if (!_player) return;
    [[maybe_unused]] auto task = _player->select(track, std::move(queue));
}

void PlayerInfoPanelModel::playRecommendation(int index) {
    if (index < 0 || index >= _recommendations.size()) return;
    play(_recommendations.at(index), _recommendations);
}

// The index counts in _sameGroup, where the shown track is absent. In the queue that track comes
// first, so row 0 plays the queue's second entry.
void PlayerInfoPanelModel::playSameGroup(int index) {
    if (index < 0 || index >= _sameGroup.size()) return;
    QList<Track> queue{_track};
    queue.append(_sameGroup);
    play(_sameGroup.at(index), queue);
}

void PlayerInfoPanelModel::copyPath(const QString &path) const {
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(path);
}

}  // namespace moravine
