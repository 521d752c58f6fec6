/*
 * Serves a track list to the views, working out the display text each time a row is read. The
 * model holds the tracks and two tests, for favourite and selected, that it asks by track id.
 * setTracks compares ids to choose the narrowest change notice, so views can keep their rows when
 * the list grew at one end or stayed the same. Selection is kept outside the model, so
 * selectionChanged has to be called after it changes.
 */
#include "library/presentation/library_track_list_model.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_helpers.h"
#include "library/presentation/library_presentation.h"

namespace moravine {

// The list is flat: a valid parent is a row, and rows have no children.
int LibraryTrackListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(_tracks.size());
}

QVariant LibraryTrackListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= _tracks.size()) return {};
    const Track &track = _tracks.at(index.row());
    const AppLocalizations &l10n = AppLocalizations::of();
    switch (role) {
    case TrackIdRole: return track.id;
    case TitleRole: return TrackL10n::localizedTitle(track, l10n);
    case ArtistLineRole: return trackArtistLine(track, true, l10n);
    case DetailLineRole: return trackDetailLine(track);
    case PlaceholderLabelRole: {
        const QString label = artworkPlaceholderLabel(track, l10n);
        return label.isEmpty() ? QString() : QString(label.at(0)).toUpper();
    }
    case PlaceholderPairRole: return artworkPlaceholderPair(artworkPlaceholderLabel(track, l10n));
    // Until a test is set, no row counts as favourite; the selected role works the same way.
    case FavoriteRole: return _isFavorite ? _isFavorite(track.id) : false;
    case SelectedRole: return _isSelected ? _isSelected(track.id) : false;
    case DurationTextRole: return formatTrackDuration(track.durationSeconds);
    // A blank artist gives an empty string here, unlike the artist line, which falls back to the
    // unknown-artist text.
    case ArtistNameRole: return hasArtistName(track) ? TrackL10n::localizedArtist(track, l10n) : QString();
    default: return {};
    }
}

QHash<int, QByteArray> LibraryTrackListModel::roleNames() const {
    return {{TrackIdRole, "trackId"},
            {TitleRole, "title"},
            {ArtistLineRole, "artistLine"},
            {DetailLineRole, "detailLine"},
            {PlaceholderLabelRole, "placeholderLetter"},
            {PlaceholderPairRole, "placeholderPair"},
            {FavoriteRole, "favorite"},
            {SelectedRole, "selected"},
            {DurationTextRole, "durationText"},
            {ArtistNameRole, "artistName"}};
}

namespace {

// Compares ids only, so a track whose other fields changed still counts as the same row. The
// caller must keep both ranges inside their lists.
bool sameIds(const QList<Track> &a, qsizetype aFrom, const QList<Track> &b, qsizetype bFrom, qsizetype count) {
    for (qsizetype i = 0; i < count; ++i)
        if (a.at(aFrom + i).id != b.at(bFrom + i).id) return false;
    return true;
}

}  // namespace

void LibraryTrackListModel::selectionChanged() {
    // An empty list has no valid first or last index to report. Naming the one role spares views
    // from reading the others again.
    if (!_tracks.isEmpty()) emit dataChanged(index(0), index(int(_tracks.size()) - 1), {SelectedRole});
}

void LibraryTrackListModel::setTracks(QList<Track> tracks, std::function<bool(const QString &)> isFavorite) {
    const int before = int(_tracks.size());
    const qsizetype added = tracks.size() - _tracks.size();
    if (before > 0 && added > 0) {
        // A page appended or prepended: insert its rows only.
        const bool appended = sameIds(_tracks, 0, tracks, 0, before);
        // With 3 old rows and 5 new ones, added is 2, and old rows 0 to 2 are compared with new
        // rows 2 to 4.
        const bool prepended = !appended && sameIds(_tracks, 0, tracks, added, before);
        if (appended || prepended) {
            const int first = appended ? before : 0;
            // The last row is inclusive: 3 rows growing to 5 insert rows 3 to 4 when appended, or
            // 0 to 1 when prepended. The list must be replaced between the begin and end calls, as
            // views rely on the row count changing there.
            beginInsertRows({}, first, first + int(added) - 1);
            _tracks = std::move(tracks);
            _isFavorite = std::move(isFavorite);
            endInsertRows();
            // The rows that stayed may have changed in place (a favourite).
            const int keptFirst = appended ? 0 : int(added);
            // No roles are named, so views read all of them again. In the prepended example the
            // kept rows are now 2 to 4.
            emit dataChanged(index(keptFirst), index(keptFirst + before - 1));
            emit countChanged();
            return;
        }
    }
    // The count is unchanged on this path, so countChanged is not emitted.
    if (before > 0 && added == 0 && sameIds(_tracks, 0, tracks, 0, before)) {
        // The same rows: only their content may have changed.
        _tracks = std::move(tracks);
        _isFavorite = std::move(isFavorite);
        emit dataChanged(index(0), index(before - 1));
        return;
    }
    // First fills, shrunken lists, reordered rows and growth at both ends at once arrive here.
    beginResetModel();
    _tracks = std::move(tracks);
    _isFavorite = std::move(isFavorite);
    endResetModel();
    if (before != _tracks.size()) emit countChanged();
}

}  // namespace moravine
