#pragma once
// PlaybackQualityModel: the playback quality sheet's rows, for QML. It
// follows the transcoding settings and the server configuration, so a change
// made elsewhere shows at once. A choice saves the settings, then reopens the
// current remote track with the new stream URL; a save that fails changes
// nothing.
//
//   PlaybackQualityModel { id: quality; extension: Player.trackExtension }
//   Repeater { model: quality.presetRows }      // {key, title, subtitle, badge, selected}
//   onClicked: quality.applyPreset(index)

#include "features/player/domain/playback_settings.h"

#include "core/providers/provider_container.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace moravine {

class PlaybackQualityModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The current track's extension ("" without a track).
    Q_PROPERTY(QString extension READ extension WRITE setExtension NOTIFY changed)
    Q_PROPERTY(bool directSelected READ directSelected NOTIFY changed)
    Q_PROPERTY(bool transcodeSelected READ transcodeSelected NOTIFY changed)
    Q_PROPERTY(QVariantList presetRows READ presetRows NOTIFY changed)
    Q_PROPERTY(QString sourceTitle READ sourceTitle NOTIFY changed)
    Q_PROPERTY(bool sourceSelected READ directSelected NOTIFY changed)
    Q_PROPERTY(int runningApplies READ runningApplies NOTIFY applyingChanged)

public:
    explicit PlaybackQualityModel(QObject *parent = nullptr);

    QString extension() const { return _extension; }
    void setExtension(const QString &extension);
    bool directSelected() const;
    bool transcodeSelected() const;
    QVariantList presetRows() const;
    QString sourceTitle() const;
    int runningApplies() const { return _running; }

    PlaybackTranscodingSettings settings() const;
    bool isLan() const;

    Q_INVOKABLE void applyDirect();
    Q_INVOKABLE void applyTranscode();
    Q_INVOKABLE void applyPreset(int index);

    // Saves `settings`, then reloads the current remote source.
    static QCoro::Task<void> apply(PlaybackTranscodingSettings settings);

Q_SIGNALS:
    void changed();
    void applyingChanged();
    // One apply finished (saved and reloaded, or failed).
    void applied(bool ok);

private:
    void startApply(PlaybackTranscodingSettings settings);
    static QCoro::Task<void> applyGuarded(QPointer<PlaybackQualityModel> self, PlaybackTranscodingSettings settings);

    QString _extension;
    int _running = 0;
    ProviderSubscription _settingsSubscription;
    ProviderSubscription _configSubscription;
    QMetaObject::Connection _settingsConnection;
    QMetaObject::Connection _configConnection;
};

}  // namespace moravine
