#pragma once
// SpectrumPanelModel: what the player's spectrum panel shows for one track,
// for QML. The visualizer data (loading, data or the failure text), the
// frequency axis range and the server's cutoff, the verdict on the track's
// frequency content in the chosen verdict mode, and the spectrogram picture:
// its URL for the width bucket of the area, fetched through the artwork
// cache (a new media token alone fetches nothing again) and, when it cannot
// be had, the reason read from the server's reply.
//
//   SpectrumPanelModel { id: spectrum; trackId: panel.trackId; areaWidth: body.width }
//   Image { source: spectrum.imageStatus === "file" ? spectrum.imageSource : "" }
//   Text { text: spectrum.verdictText; color: spectrum.verdictSeverity === 2 ? Theme.error : ... }
//
// The effective cutoff scans every frame once per new visualizer value. A
// new server address (a switch between the LAN and the public address, a
// failover) asks the new host for the picture and forgets the old one's
// failure.

#include "core/artwork/artwork_providers.h"
#include "features/player/application/track_visualizer_provider.h"
#include "features/player/presentation/side_panel_watch.h"
#include "library/domain/track.h"

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace moravine {

class PlayerController;

class SpectrumPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackId READ trackId WRITE setTrackId NOTIFY trackIdChanged)
    Q_PROPERTY(double areaWidth READ areaWidth WRITE setAreaWidth NOTIFY areaWidthChanged)
    // "loading" | "data" | "error"
    Q_PROPERTY(QString visualizerStatus READ visualizerStatus NOTIFY visualizerChanged)
    Q_PROPERTY(QString visualizerErrorText READ visualizerErrorText NOTIFY visualizerChanged)
    Q_PROPERTY(int effectiveCutoffHz READ effectiveCutoffHz NOTIFY visualizerChanged)
    Q_PROPERTY(double axisStartHz READ axisStartHz NOTIFY visualizerChanged)
    Q_PROPERTY(double axisEndHz READ axisEndHz NOTIFY visualizerChanged)
    // "full" | "brief" | "off"
    Q_PROPERTY(QString verdictMode READ verdictMode NOTIFY verdictChanged)
    Q_PROPERTY(QString verdictText READ verdictText NOTIFY verdictChanged)
    Q_PROPERTY(int verdictSeverity READ verdictSeverity NOTIFY verdictChanged)
    Q_PROPERTY(int widthBucket READ widthBucket NOTIFY pictureChanged)
    Q_PROPERTY(QString spectrogramUrl READ spectrogramUrl NOTIFY pictureChanged)
    // "loading" | "file" | "failed"
    Q_PROPERTY(QString imageStatus READ imageStatus NOTIFY pictureChanged)
    Q_PROPERTY(QUrl imageSource READ imageSource NOTIFY pictureChanged)
    // While failed: "loading" | "done" | "error"; failureText is what to show.
    Q_PROPERTY(QString failureStatus READ failureStatus NOTIFY pictureChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY pictureChanged)
    Q_PROPERTY(QVariantList axisTicks READ axisTicks NOTIFY visualizerChanged)

public:
    explicit SpectrumPanelModel(QObject *parent = nullptr);
    ~SpectrumPanelModel() override;

    QString trackId() const { return _trackId; }
    void setTrackId(const QString &trackId);
    double areaWidth() const { return _areaWidth; }
    void setAreaWidth(double width);

    QString visualizerStatus() const;
    QString visualizerErrorText() const;
    // The cutoff the verdict names: the server's, else the one the bands
    // show; 0 without data.
    int effectiveCutoffHz() const { return _effectiveCutoff; }
    double axisStartHz() const { return _axis.first; }
    double axisEndHz() const { return _axis.second; }
    QString verdictMode() const { return _verdictMode; }
    QString verdictText() const { return _verdictText; }
    int verdictSeverity() const { return _verdictSeverity; }
    int widthBucket() const { return _widthBucket; }
    QString spectrogramUrl() const { return _url; }
    QString imageStatus() const { return _imageStatus; }
    QUrl imageSource() const { return _imageSource; }
    QString failureStatus() const { return _failureStatus; }
    QString failureText() const { return _failureText; }
    // Ticks below the axis end: [{hz, label, fraction}].
    QVariantList axisTicks() const;

    // Height fraction of `hz` on the axis.
    Q_INVOKABLE double axisPosition(double hz) const;
    Q_INVOKABLE QString shortHz(int hz) const;
    Q_INVOKABLE QString formatPosition(double ms) const;

Q_SIGNALS:
    void trackIdChanged();
    void areaWidthChanged();
    void visualizerChanged();
    void verdictChanged();
    void pictureChanged();

private:
    void watchVisualizer();
    void visualizerUpdated();
    void refreshVerdict();
    void refreshPicture();
    void pictureUpdated();
    void askFailureReason();
    static QCoro::Task<void> fetchFailureReason(QPointer<SpectrumPanelModel> self, quint64 generation, QString url);
    Track currentTrack() const;
    QString baseUrl() const;

    QString _trackId;
    double _areaWidth = 0;
    SidePanelWatch<TrackVisualizerValue> _visualizer;
    int _effectiveCutoff = 0;
    std::pair<double, double> _axis{20, 22050};
    QString _verdictMode = QStringLiteral("full");
    QString _verdictText;
    int _verdictSeverity = 0;
    QString _verdictExtension;

    int _widthBucket = 0;
    QString _url;
    SidePanelWatch<ArtworkImageUri> _picture;
    std::optional<ArtworkCacheRequest> _request;
    QString _imageStatus = QStringLiteral("loading");
    QUrl _imageSource;
    QString _failureStatus;
    QString _failureText;
    quint64 _failureGeneration = 0;

    std::shared_ptr<PlayerController> _player;
    QMetaObject::Connection _playerConnection;
    QMetaObject::Connection _preferencesConnection;
    ProviderSubscription _configSubscription;
};

}  // namespace moravine
