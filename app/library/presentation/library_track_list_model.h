#pragma once
// LibraryTrackListModel: the rows of one track list (title, artist and detail
// lines, artwork placeholder, favourite and selection marks, duration) as
// the library's pages and sections show them.

#include "library/domain/track.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace moravine {

// The rows of one track list.
class LibraryTrackListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the page or section that lists the tracks")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        TrackIdRole = Qt::UserRole + 1,
        TitleRole,
        ArtistLineRole,
        DetailLineRole,
        PlaceholderLabelRole,
        PlaceholderPairRole,
        FavoriteRole,
        SelectedRole,
        DurationTextRole,
        ArtistNameRole,
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(_tracks.size()); }
    const QList<Track> &tracks() const { return _tracks; }
    // A window that only grew at one end becomes row inserts, so that the
    // views keep their rows in place; anything else resets.
    void setTracks(QList<Track> tracks, std::function<bool(const QString &)> isFavorite);
    void setSelectionTest(std::function<bool(const QString &)> isSelected) { _isSelected = std::move(isSelected); }
    // The selection changed: every row's selected state is read again.
    void selectionChanged();

Q_SIGNALS:
    void countChanged();

private:
    QList<Track> _tracks;
    std::function<bool(const QString &)> _isFavorite;
    std::function<bool(const QString &)> _isSelected;
};

}  // namespace moravine
