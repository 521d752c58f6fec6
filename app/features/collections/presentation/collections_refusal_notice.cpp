/*
 * Turns the refused changes held by the collections controller into one translated message with
 * their count, both when the element is completed and whenever changeRefused arrives later.
 */
#include "features/collections/presentation/collections_refusal_notice.h"

#include "core/providers/provider_container.h"
#include "features/collections/application/collections_controller.h"
#include "l10n/app_localizations.h"

namespace moravine {

CollectionsRefusalNotice::CollectionsRefusalNotice(QObject *parent)
    : QObject(parent), _controller(ProviderContainer::instance().read(collectionsControllerProvider)) {
    // Queued, so _announce runs from the event loop and not inside the code that emits
    // changeRefused.
    connect(_controller.get(), &CollectionsController::changeRefused, this, &CollectionsRefusalNotice::_announce,
            Qt::QueuedConnection);
}

void CollectionsRefusalNotice::componentComplete() {
    // Refusals from before this element existed (another page, the start).
    if (_controller->hasRefusedChanges()) _announce();
}

void CollectionsRefusalNotice::_announce() {
    const auto refusals = _controller->takeRefusedChanges();
    // An earlier call may have taken the batch already; `refused` is never emitted with a count of
    // 0.
    if (refusals.isEmpty()) return;
    Q_EMIT refused(AppLocalizations::of().text(QStringLiteral("collections.changesRefused"),
                                               {{QStringLiteral("count"), int(refusals.size())}}));
}

}  // namespace moravine
