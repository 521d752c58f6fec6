#include "features/player/presentation/queue_rows_model.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_helpers.h"

#include <algorithm>

namespace moravine {

int QueueRowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_ids.size()); }

QHash<int, QByteArray> QueueRowsModel::roleNames() const { return {{ModelDataRole, QByteArrayLiteral("modelData")}}; }

QVariant QueueRowsModel::data(const QModelIndex &index, int role) const {
    if (role != ModelDataRole || !index.isValid() || index.row() >= _ids.size()) return {};
    return row(index.row());
}

QVariantMap QueueRowsModel::row(int position) const {
    if (position < 0 || position >= _ids.size()) return {};
    const QString &id = _ids.at(position);
    const bool current = position == _current;
    QVariantMap row{{QStringLiteral("trackId"), id},
                    {QStringLiteral("position"), position},
                    {QStringLiteral("current"), current},
                    {QStringLiteral("playing"), current && _playing}};
    if (auto it = _cache.constFind(id); it != _cache.constEnd()) {
        const AppLocalizations &l10n = AppLocalizations::of();
        row.insert(QStringLiteral("loaded"), true);
        row.insert(QStringLiteral("title"), TrackL10n::localizedTitle(*it, l10n));
        const QString artist = it->artist.value_or(QString()).trimmed();
        row.insert(QStringLiteral("artist"),
                   artist.isEmpty() ? l10n.text(QStringLiteral("playerBar.unknownArtist")) : *it->artist);
    } else {
        row.insert(QStringLiteral("loaded"), false);
    }
    return row;
}

void QueueRowsModel::touchRow(int position) {
    if (position < 0 || position >= _ids.size()) return;
    const QModelIndex at = index(position);
    Q_EMIT dataChanged(at, at, {ModelDataRole});
}

namespace {

// The two caches give every row the same texts (what a row shows of a track).
bool sameShownTracks(const QueueTrackCache &a, const QueueTrackCache &b) {
    if (a.isSharedWith(b)) return true;
    if (a.size() != b.size()) return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.cend() || other->title != it->title || other->artist != it->artist) return false;
    }
    return true;
}

}  // namespace

// How `after` differs from `before` when one row was removed, added or moved
// (the edits the queue panel makes); none for any other change.
std::optional<QueueRowsModel::Edit> QueueRowsModel::singleEdit(const QStringList &before, const QStringList &after) {
    const qsizetype n = before.size();
    const qsizetype m = after.size();
    qsizetype first = 0;
    while (first < n && first < m && before.at(first) == after.at(first)) ++first;
    if (first == n && first == m) return std::nullopt;
    qsizetype lastBefore = n - 1;
    qsizetype lastAfter = m - 1;
    while (lastBefore >= first && lastAfter >= first && before.at(lastBefore) == after.at(lastAfter)) {
        --lastBefore;
        --lastAfter;
    }
    if (m == n - 1 && lastBefore == first) return Edit{Edit::Remove, int(first), int(first)};
    if (m == n + 1 && lastAfter == first) return Edit{Edit::Insert, int(first), int(first)};
    if (m != n || lastBefore <= first) return std::nullopt;
    const int from = int(first);
    const int to = int(lastBefore);
    // Down: the row at `from` now stands at `to`, the rows between moved up.
    if (after.at(to) == before.at(from) && std::equal(before.cbegin() + from + 1, before.cbegin() + to + 1,
                                                      after.cbegin() + from))
        return Edit{Edit::Move, from, to};
    // Up: the row at `to` now stands at `from`.
    if (after.at(from) == before.at(to) && std::equal(before.cbegin() + from, before.cbegin() + to,
                                                      after.cbegin() + from + 1))
        return Edit{Edit::Move, to, from};
    return std::nullopt;
}

bool QueueRowsModel::update(const QStringList &ids, const QueueTrackCache &cache, int current, bool playing) {
    const bool sameIds = ids.isSharedWith(_ids) || ids == _ids;
    const bool sameCache = sameShownTracks(cache, _cache);
    if (!sameIds) {
        // One row removed, added or moved is told as that, so that a view
        // keeps its scroll position and its other rows; any other change
        // starts the list afresh.
        const auto edit = singleEdit(_ids, ids);
        const auto take = [&] {
            _ids = ids;
            _cache = cache;
            _current = current;
            _playing = playing;
        };
        if (!edit) {
            beginResetModel();
            take();
            endResetModel();
            return true;
        }
        switch (edit->kind) {
        case Edit::Remove: beginRemoveRows({}, edit->from, edit->from); break;
        case Edit::Insert: beginInsertRows({}, edit->from, edit->from); break;
        case Edit::Move:
            beginMoveRows({}, edit->from, edit->from, {}, edit->to > edit->from ? edit->to + 1 : edit->to);
            break;
        }
        take();
        switch (edit->kind) {
        case Edit::Remove: endRemoveRows(); break;
        case Edit::Insert: endInsertRows(); break;
        case Edit::Move: endMoveRows(); break;
        }
        // The rows' numbers and the current mark follow their places.
        if (!_ids.isEmpty()) Q_EMIT dataChanged(index(0), index(int(_ids.size()) - 1), {ModelDataRole});
        return true;
    }
    // Equal lists: keep the new one so that the next call finds it shared.
    _ids = ids;
    bool changed = false;
    if (!sameCache) {
        _cache = cache;
        // Views refresh only the rows they hold.
        if (!_ids.isEmpty()) Q_EMIT dataChanged(index(0), index(int(_ids.size()) - 1), {ModelDataRole});
        changed = true;
    } else {
        _cache = cache;
    }
    if (current != _current || playing != _playing) {
        const int before = _current;
        _current = current;
        _playing = playing;
        if (sameCache) {
            touchRow(before);
            if (current != before) touchRow(current);
        }
        changed = true;
    }
    return changed;
}

void QueueRowsModel::retranslate() {
    if (!_ids.isEmpty()) Q_EMIT dataChanged(index(0), index(int(_ids.size()) - 1), {ModelDataRole});
}

}  // namespace moravine
