#include "features/player/presentation/queue_rows_model.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_helpers.h"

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

bool QueueRowsModel::update(const QStringList &ids, const QueueTrackCache &cache, int current, bool playing) {
    const bool sameIds = ids.isSharedWith(_ids) || ids == _ids;
    const bool sameCache = sameShownTracks(cache, _cache);
    if (!sameIds) {
        beginResetModel();
        _ids = ids;
        _cache = cache;
        _current = current;
        _playing = playing;
        endResetModel();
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
