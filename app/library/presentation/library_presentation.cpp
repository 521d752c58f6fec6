/*
 * Turns a track into the text, artwork address and menu rows that the library screens show,
 * keeping no state between calls. One blank test on artist and album decides whether the album
 * joins the artist line, whether it labels the placeholder, and whether the matching menu rows are
 * enabled. Menu actions leave as names and come back as enum values through one shared table, so
 * both directions agree.
 */
#include "library/presentation/library_presentation.h"

#include "core/network/media_access_token.h"
#include "library/data/tracks_api.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_helpers.h"

#include <QUrl>
#include <QUrlQuery>

namespace moravine {

namespace {

const QString kJoin = QStringLiteral(" · ");

// A value of only spaces counts as absent. After a true result the optional holds a value, so
// callers may dereference it.
bool presentAndNotBlank(const std::optional<QString> &value) { return value && !value->trimmed().isEmpty(); }

QString libraryPresentationText(const AppLocalizations &l10n, const char *key) { return l10n.text(QString::fromLatin1(key)); }

}  // namespace

QString formatTrackDuration(std::optional<int> seconds) {
    if (!seconds || *seconds < 0) return {};
    // 245 seconds give 245 / 60 = 4 and 245 % 60 = 5; the arguments 2, 10 and '0' pad the second
    // number to two decimal digits, so the text is "4:05".
    return QStringLiteral("%1:%2").arg(*seconds / 60).arg(*seconds % 60, 2, 10, QLatin1Char('0'));
}

bool hasArtistName(const Track &track) { return presentAndNotBlank(track.artist); }
bool hasAlbumName(const Track &track) { return presentAndNotBlank(track.album); }

QString trackArtistLine(const Track &track, bool showAlbum, const AppLocalizations &l10n) {
    QStringList parts{TrackL10n::localizedArtist(track.artist, l10n)};
    if (showAlbum && hasAlbumName(track)) parts << track.album->trimmed();
    return parts.join(kJoin);
}

QString trackDetailLine(const Track &track) {
    QStringList parts;
    const QString duration = formatTrackDuration(track.durationSeconds);
    if (!duration.isEmpty()) parts << duration;
    // Genres use the same separator as the duration, so the line reads as one flat list, such as
    // "4:05 · Rock · Jazz".
    if (!track.genres.isEmpty()) parts << track.genres.join(kJoin);
    return parts.join(kJoin);
}

// Sizes round up to the next step, and 1024 is also the cap. A 48 unit cover at ratio 2 needs 96
// pixels and asks for 128; 100 units at ratio 2 need 200 and ask for 256; 150 units at ratio 2
// need 300 and ask for 1024.
int artworkPixelSize(double logicalSize, double devicePixelRatio) {
    const double pixels = logicalSize * devicePixelRatio;
    if (pixels <= 128) return 128;
    if (pixels <= 256) return 256;
    return 1024;
}

QString trackArtworkUrl(const QString &baseUrl, const QString &trackId, int pixelSize) {
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    const QString text = base + QStringLiteral("/api/v1/tracks/") + trackIdPathSegment(trackId) +
                         QStringLiteral("/artwork");
    QUrl url(text, QUrl::StrictMode);
    // Text that strict parsing rejects is returned as built, without the size or the access token.
    if (!url.isValid()) return text;
    QUrlQuery query(url);
    // Removing the item first leaves exactly one "size" in the query.
    query.removeAllQueryItems(QStringLiteral("size"));
    query.addQueryItem(QStringLiteral("size"), QString::number(pixelSize));
    url.setQuery(query);
    return appendMediaAccessToken(url).toString(QUrl::FullyEncoded);
}

QString artworkPlaceholderLabel(const Track &track, const AppLocalizations &l10n) {
    if (hasAlbumName(track)) return track.album->trimmed();
    return TrackL10n::localizedTitle(track, l10n);
}

int artworkPlaceholderPair(const QString &label) {
    // The sum depends on the label alone, so a label gets the same pair on every run. "AB" gives
    // 65 + 66 = 131, and 131 % 3 = 2; an empty label gives 0.
    quint64 sum = 0;
    for (const QChar c : label) sum += c.unicode();
    return int(sum % 3);
}

namespace {
// Indexed by the enum's numeric value, so the order must match TrackMenuAction exactly. A new
// action needs its name at the same position, or names would map to the wrong action and the last
// value would read past the end.
constexpr const char *kActionNames[] = {
    "playNow", "playNext", "addToQueue", "addToPlaylist", "viewAlbum",      "viewArtist",
    "information", "toggleFavorite", "lyrics", "scrape", "editMetadata", "hideFromLibrary",
    "download", "deleteDownload", "pushToXiaoAi", "uploadToNas",
};
}  // namespace

QString trackMenuActionName(TrackMenuAction action) { return QString::fromLatin1(kActionNames[int(action)]); }

// The match is exact and case-sensitive; the position found in the table is the enum value.
std::optional<TrackMenuAction> trackMenuActionNamed(const QString &name) {
    for (int i = 0; i < int(std::size(kActionNames)); ++i)
        if (name == QLatin1String(kActionNames[i])) return TrackMenuAction(i);
    return std::nullopt;
}

QList<TrackMenuEntry> trackMenuEntries(const Track &track, const TrackMenuOptions &options,
                                       const AppLocalizations &l10n) {
    using A = TrackMenuAction;
    QList<TrackMenuEntry> entries;
    const auto add = [&](A action, const QString &label, bool enabled = true) {
        entries.append({false, action, enabled, label});
    };
    add(A::playNow, libraryPresentationText(l10n, "library.playNow"));
    add(A::playNext, libraryPresentationText(l10n, "library.playNext"));
    add(A::addToQueue, libraryPresentationText(l10n, "library.addToQueue"));
    if (options.canUploadToNas) add(A::uploadToNas, libraryPresentationText(l10n, "libraryPage.uploadToNas"));
    add(A::pushToXiaoAi, libraryPresentationText(l10n, "libraryPage.pushToXiaoAi"));
    add(A::addToPlaylist, libraryPresentationText(l10n, "libraryPage.addToPlaylist"));
    // The album and artist rows stay in the menu but are disabled when the name is blank, whereas
    // the optional rows for upload, download and delete are left out altogether.
    add(A::viewAlbum, libraryPresentationText(l10n, "library.viewAlbum"), hasAlbumName(track));
    add(A::viewArtist, libraryPresentationText(l10n, "library.viewArtist"), hasArtistName(track));
    add(A::information, libraryPresentationText(l10n, "library.songInformation"));
    entries.append({true, A::playNow, false, {}});
    add(A::toggleFavorite, libraryPresentationText(l10n, options.isFavorite ? "library.removeFavorite" : "library.addFavorite"));
    add(A::hideFromLibrary, libraryPresentationText(l10n, "libraryPage.hideFromLibrary"));
    add(A::lyrics, libraryPresentationText(l10n, "libraryPage.lyrics"));
    add(A::scrape, libraryPresentationText(l10n, "libraryPage.scrape"));
    add(A::editMetadata, libraryPresentationText(l10n, "libraryPage.editMetadata"));
    if (!options.showOfflineButton) add(A::download, libraryPresentationText(l10n, "libraryPage.download"));
    if (options.canDeleteDownload) add(A::deleteDownload, libraryPresentationText(l10n, "libraryPage.deleteDownload"));
    return entries;
}

}  // namespace moravine
