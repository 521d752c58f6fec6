#pragma once
// TrackDetailsController: the song information page of one track
// (/tracks/:trackId/details). The track is fetched by id; until the fetch
// settles (and when it fails) the track the route was opened with stands
// in, so the page shows content at once and keeps it on a failed lookup.
// Owned by its QML page; follow-ups of its actions go through the page's
// TrackWorkflow.

#include "core/providers/provider_container.h"
#include "library/application/track_workflow.h"
#include "library/application/tracks_async_value.h"
#include "library/domain/track.h"
#include "library/presentation/library_presentation.h"
#include "library/presentation/track_lookup.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace moravine {

class TrackDetailsController : public QObject, public TrackLookup {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackId READ trackId WRITE setTrackId NOTIFY changed)
    // The route's extra: a track given with the navigation, or anything else (ignored).
    Q_PROPERTY(QVariant routeExtra READ routeExtra WRITE setRouteExtra NOTIFY changed)
    // "loading", "error" or "data".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString baseUrl READ baseUrl NOTIFY changed)
    // The shown track: trackId, title, artist, album ("" without one), placeholders.
    Q_PROPERTY(QVariantMap track READ track NOTIFY changed)
    // {icon, label, value, action ("viewArtist", "viewAlbum" or ""), last}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool favorite READ favorite NOTIFY changed)

public:
    explicit TrackDetailsController(QObject *parent = nullptr);
    ~TrackDetailsController() override;

    QString trackId() const { return _trackId; }
    void setTrackId(const QString &trackId);
    QVariant routeExtra() const { return _routeExtra; }
    void setRouteExtra(const QVariant &extra);

    QString status() const { return _status; }
    QString errorText() const { return _errorText; }
    QString baseUrl() const { return _baseUrl; }
    QVariantMap track() const { return _trackMap; }
    QVariantList rows() const { return _rows; }
    bool favorite() const { return _favorite; }

    // The value texts of the rows.
    static QString durationLabel(std::optional<int> seconds);
    static QString fileTypeLabel(const std::optional<QString> &extension);
    static QString averageBitrateLabel(const Track &track);
    static QString pathLabel(const Track &track);
    // The information rows of a track (see `rows`).
    static QVariantList informationRows(const Track &track);
    // The menu actions a local file's page offers: none that would put its
    // id (its path) into a server request.
    static bool isLocalTrackMenuAction(TrackMenuAction action);

    Q_INVOKABLE QString artworkSource(const QString &trackId, double logicalSize, double devicePixelRatio) const;
    Q_INVOKABLE void playNow();
    Q_INVOKABLE void playNext();
    Q_INVOKABLE void addToQueue();
    Q_INVOKABLE void addToPlaylist();
    Q_INVOKABLE void toggleFavorite();
    // A tap on a row with an action.
    Q_INVOKABLE void runRowAction(const QString &action);
    Q_INVOKABLE QVariantList menuEntries(const QString &trackId) const;
    std::optional<Track> lookupTrack(const QString &trackId) const override {
        const std::optional<Track> shown = _shown();
        return shown && shown->id == trackId ? shown : std::nullopt;
    }
    Q_INVOKABLE void triggerMenuAction(const QString &trackId, const QString &action);
    Q_INVOKABLE QVariantMap metadataFields(const QString &trackId) const;
    Q_INVOKABLE void saveMetadata(const QString &trackId, const QString &title, const QString &artist,
                                  const QString &album, const QString &genres);

Q_SIGNALS:
    void changed();
    void routeRequested(const QString &path, const QVariant &extra);
    void messageRequested(const QString &text);
    // The view shows the playlist sheet / name dialog and answers the request.
    void playlistPickerRequested(moravine::PlaylistPickerRequest *request);
    void playlistNameRequested(moravine::PlaylistNameRequest *request);
    void editMetadataRequested(const QString &trackId);

private:
    void _follow();
    void _rebuild();
    std::optional<Track> _shown() const;

    QString _trackId;
    QVariant _routeExtra;
    std::optional<Track> _initial;
    // A local file's page: the scanned record, never the server's.
    bool _local = false;
    std::optional<Track> _localTrack;
    QString _status = QStringLiteral("loading");
    QString _errorText;
    QString _baseUrl;
    QVariantMap _trackMap;
    QVariantList _rows;
    bool _favorite = false;

    std::shared_ptr<TracksAsyncValue<Track>> _value;
    QPointer<TrackWorkflow> _workflow;
    ProviderSubscription _trackSubscription;
    ProviderSubscription _favoritesSubscription;
    ProviderSubscription _configSubscription;
};

}  // namespace moravine
