#pragma once
// QueueRowsModel: the queue as a list model for the queue panel. A row is
// built only when a view asks for it, so a queue of 100,000 tracks costs a
// few rows per frame, not a list of 100,000 maps per change.
//
//   ListView { model: Player.queueRows }   // delegate: required property var modelData
//
// Each row's one role, `modelData`, holds {trackId, position, current,
// playing, loaded, title, artist}. update() tells the views only what moved:
// one row removed, added or moved is told as that (views keep their scroll
// position), any other new id list resets the model, new track metadata
// refreshes the rows on screen, a new current row or play state touches the
// two rows concerned.

#include "features/player/domain/playback_state.h"

#include <QAbstractListModel>
#include <QStringList>

#include <optional>

namespace moravine {

class QueueRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    enum Role { ModelDataRole = Qt::UserRole + 1 };

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row as the delegate reads it; empty for a row out of range.
    QVariantMap row(int position) const;
    int currentRow() const { return _current; }

    // Takes the queue's ids, the known tracks, the current row and whether
    // it plays; returns whether anything a view shows changed. Lists shared
    // with the previous call are recognised without comparing their items.
    bool update(const QStringList &ids, const QueueTrackCache &cache, int current, bool playing);
    // Every row's texts (the language changed).
    void retranslate();

private:
    // One row removed (at `from`), added (at `from`) or moved (from `from`
    // to `to`) between the two lists.
    struct Edit {
        enum Kind { Remove, Insert, Move } kind;
        int from;
        int to;
    };
    static std::optional<Edit> singleEdit(const QStringList &before, const QStringList &after);
    void touchRow(int position);

    QStringList _ids;
    QueueTrackCache _cache;
    int _current = -1;
    bool _playing = false;
};

}  // namespace moravine
