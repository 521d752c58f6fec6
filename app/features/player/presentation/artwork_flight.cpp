/*
 * Keeps at most one departure per tag, the newest, until someone other than its maker takes it.
 */
#include "features/player/presentation/artwork_flight.h"

namespace moravine {

void ArtworkFlight::depart(const QString &tag, const QRectF &rectInWindow, QObject *from) {
    if (tag.isEmpty() || !rectInWindow.isValid()) return;
    Departure departure{rectInWindow, from, {}};
    departure.since.start();
    _departures.insert(tag, departure);
    Q_EMIT departed(tag);
}

QVariant ArtworkFlight::takeDeparture(const QString &tag, QObject *taker) {
    const auto it = _departures.constFind(tag);
    if (it == _departures.constEnd() || (taker && it->from == taker)) return {};
    const Departure departure = *it;
    // Erased before the age check, so a stale departure goes too; the refusal above leaves the
    // entry in place.
    _departures.erase(it);
    if (departure.since.elapsed() > maxWaitMs) return {};
    return departure.rect;
}

}  // namespace moravine
