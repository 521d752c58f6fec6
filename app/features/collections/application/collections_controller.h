#pragma once
// Favourites as other features use them.
//
// Until the collections subsystem is bound to collectionsControllerProvider,
// the provider holds this base class: no track is a favourite and adding or
// removing one does nothing (reported once as unbound).

#include "core/providers/provider.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace moravine {

class CollectionsController : public QObject {
    Q_OBJECT
public:
    ~CollectionsController() override = default;

    // Whether the trimmed id is among the current account's favourites.
    virtual bool isFavoriteTrack(const QString &trackId) const;
    // False when the track already was (was not) a favourite.
    virtual QCoro::Task<bool> addFavoriteTrack(QString trackId);
    virtual QCoro::Task<bool> removeFavoriteTrack(QString trackId);

Q_SIGNALS:
    void stateChanged();
};

extern const Provider<CollectionsController> collectionsControllerProvider;

// Per track id: whether it is a favourite; follows the controller.
extern const ProviderFamily<bool, QString> isFavoriteTrackProvider;

}  // namespace moravine
