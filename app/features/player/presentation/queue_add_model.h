#pragma once
// QueueAddModel: the queue add sheet's candidates, for QML. The candidates
// are the current library's tracks that are not queued yet, favourites
// first, each group by title (plain character codes), filtered by the query
// (trimmed, lower-cased substring of the title, artist, album or a genre).
// Watching the library's track list makes it load when nobody else holds it.
// The candidates are sorted once per change of what they depend on (the
// library, the queue, the favourites, the language) and the rows built once
// per change of those or of the query; the player's other changes (every
// position report) leave them alone.
//
//   QueueAddModel { id: add }
//   TextField { onTextChanged: add.query = text }
//   ListView { model: add.rows }             // {trackId, title, artist, favorite}
//   onClicked: add.append(modelData.trackId) // appended(true) -> close

#include "features/player/application/player_controller.h"
#include "library/application/tracks_providers.h"

#include "core/providers/provider_container.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace moravine {

class QueueAddModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // No candidates at all: the empty-queue view.
    Q_PROPERTY(bool hasCandidates READ hasCandidates NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

public:
    explicit QueueAddModel(QObject *parent = nullptr);

    QString query() const { return _query; }
    void setQuery(const QString &query);
    QVariantList rows() const;
    bool hasCandidates() const { return !candidates().isEmpty(); }
    QString subtitle() const;

    // The candidates before the query, in order.
    const QList<Track> &candidates() const;
    static bool trackMatches(const Track &track, const QString &normalizedQuery);

    // Appends the track to the queue; `appended` tells how it went.
    Q_INVOKABLE void append(const QString &trackId);

Q_SIGNALS:
    void changed();
    void appended(bool ok);

private:
    static QCoro::Task<void> appendSteps(QPointer<QueueAddModel> self, std::shared_ptr<PlayerController> player,
                                         Track track);
    QList<Track> libraryTracks() const;
    bool isFavorite(const QString &trackId) const;
    // Drops what was built from the inputs (the rows only, or the sorted
    // candidates too) and says so.
    void invalidate(bool candidates);
    void queueMayHaveChanged();

    QString _query;
    // What was built, kept until an input changes.
    QStringList _queued;
    mutable std::optional<QList<Track>> _candidates;
    mutable std::optional<QVariantList> _rows;
    std::shared_ptr<TracksAsyncValue<TrackList>> _library;
    ProviderSubscription _librarySubscription;
    QMetaObject::Connection _libraryConnection;
    QMetaObject::Connection _playerConnection;
    QMetaObject::Connection _favoritesConnection;
};

}  // namespace moravine
