#include "features/collections/application/collections_controller.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

namespace moravine {

namespace {
QCoro::Task<bool> unchanged() {
    warnProviderUnbound(QStringLiteral("collections"), QStringLiteral("collectionsControllerProvider"));
    co_return false;
}
}  // namespace

bool CollectionsController::isFavoriteTrack(const QString &) const {
    warnProviderUnbound(QStringLiteral("collections"), QStringLiteral("collectionsControllerProvider"));
    return false;
}

QCoro::Task<bool> CollectionsController::addFavoriteTrack(QString) { return unchanged(); }
QCoro::Task<bool> CollectionsController::removeFavoriteTrack(QString) { return unchanged(); }

const Provider<CollectionsController> collectionsControllerProvider(
    QStringLiteral("collectionsControllerProvider"),
    [](ProviderRef &ref) {
        auto controller = std::make_shared<CollectionsController>();
        ref.bindChanges(controller.get(), &CollectionsController::stateChanged);
        return controller;
    },
    ProviderLifetime::keepAlive);

const ProviderFamily<bool, QString> isFavoriteTrackProvider(
    QStringLiteral("isFavoriteTrackProvider"), [](ProviderRef &ref, const QString &trackId) {
        return std::make_shared<bool>(ref.watch(collectionsControllerProvider)->isFavoriteTrack(trackId.trimmed()));
    });

}  // namespace moravine
