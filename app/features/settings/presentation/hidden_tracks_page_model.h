#pragma once
// HiddenTracksPageModel: the hidden-tracks page (/settings/hidden-tracks):
// the user's hidden tracks, restoring one or all of them. After a restore,
// successful or not, the hidden list and every track list are read again, so
// that the page shows what the server now holds (a restore of all that
// failed part-way has restored some).

#include "core/providers/provider_container.h"
#include "library/application/tracks_async_value.h"
#include "library/domain/track.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace moravine {

class HiddenTracksPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "loading", "data" or "error" (a value already shown stays while it reloads).
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // {id, title, subtitle, artworkUrl}
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    explicit HiddenTracksPageModel(QObject *parent = nullptr);
    ~HiddenTracksPageModel() override;

    QString status() const;
    QString errorText() const;
    QVariantList rows() const;

    Q_INVOKABLE void retry();
    Q_INVOKABLE void restore(const QString &trackId, const QString &title);
    Q_INVOKABLE void restoreAll();

    // Drops the hidden list and the track lists (read again when next needed).
    static void invalidateTrackLists();

Q_SIGNALS:
    void changed();
    void message(const QString &text);

private:
    static QCoro::Task<void> _restore(QPointer<HiddenTracksPageModel> self, QString trackId, QString title);
    static QCoro::Task<void> _restoreAll(QPointer<HiddenTracksPageModel> self);

    std::shared_ptr<TracksAsyncValue<QList<Track>>> _holder;
    std::optional<QList<Track>> _shown;
    std::exception_ptr _shownError;
    ProviderSubscription _subscription;
};

}  // namespace moravine
