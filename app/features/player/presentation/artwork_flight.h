#pragma once
// Where a cover flies from when the player opens or closes. The view that
// the user leaves records where its cover stands (in window coordinates);
// the view that appears takes that place, once, within a second, and flies
// a copy of the cover from there onto its own (ArtworkHero.qml).
//
//   ArtworkFlight.depart(tag, rectInWindow, hero)
//   const from = ArtworkFlight.takeDeparture(tag, otherHero)   // or undefined

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class ArtworkFlight : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // A departure older than this flies nowhere.
    static constexpr qint64 maxWaitMs = 1000;

    using QObject::QObject;

    Q_INVOKABLE void depart(const QString &tag, const QRectF &rectInWindow, QObject *from);
    // The place of the last departure under `tag` unless it is stale or
    // `taker` made it; taken once.
    Q_INVOKABLE QVariant takeDeparture(const QString &tag, QObject *taker);
    // Asks the shown cover under `tag` to depart (the player page closing).
    Q_INVOKABLE void requestDeparture(const QString &tag) { Q_EMIT departureRequested(tag); }

Q_SIGNALS:
    void departed(const QString &tag);
    void departureRequested(const QString &tag);

private:
    struct Departure {
        QRectF rect;
        QPointer<QObject> from;
        QElapsedTimer since;
    };
    QHash<QString, Departure> _departures;
};

}  // namespace moravine
