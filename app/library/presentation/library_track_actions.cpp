/*
 * Links the per-track menu, list rows and metadata editor of the QML views to a TrackWorkflow.
 * Menu entries go out as maps that carry the action's name, and a chosen action comes back as an
 * enum value that starts either a hook given by the page or a workflow step. Steps that return a
 * task are handed to runTrackStep, so the caller gets no result from them.
 */
#include "library/presentation/library_track_actions.h"

#include "core/artwork/artwork_image_provider.h"
#include "core/config/server_config.h"
#include "core/config/server_config_controller.h"
#include "core/diagnostics/logged_task.h"
#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_helpers.h"

namespace moravine {

// The two overloads differ only in the task's result type; the bool of the second never reaches
// the caller.
void runTrackStep(QCoro::Task<void> task) { finishLogged(QStringLiteral("tracks"), std::move(task)); }
void runTrackStep(QCoro::Task<bool> task) { finishLogged(QStringLiteral("tracks"), std::move(task)); }

QVariantList trackMenuEntryMaps(const Track &track, const TrackMenuOptions &options) {
    QVariantList list;
    for (const TrackMenuEntry &entry : trackMenuEntries(track, options, AppLocalizations::of())) {
        if (entry.divider) {
            // A divider's map has no other keys, so a reader must test "divider" before it uses
            // action, enabled or text.
            list.append(QVariantMap{{QStringLiteral("divider"), true}});
            continue;
        }
        list.append(QVariantMap{{QStringLiteral("divider"), false},
                                {QStringLiteral("action"), trackMenuActionName(entry.action)},
                                {QStringLiteral("enabled"), entry.enabled},
                                {QStringLiteral("text"), entry.text}});
    }
    return list;
}

// Hooks are consulted per action: some replace the workflow's step, some are the only effect the
// action has, and the flags suppress it. The switch has no default, so a compiler that checks enum
// switches can point out an action that was not handled.
void runTrackMenuAction(TrackWorkflow &workflow, const Track &track, TrackMenuAction action,
                        const TrackMenuHooks &hooks) {
    using A = TrackMenuAction;
    switch (action) {
    // The hook runs instead of the workflow's step, not in addition to it.
    case A::playNow: return hooks.playNow ? hooks.playNow() : runTrackStep(workflow.playNow(track));
    case A::playNext: runTrackStep(workflow.playNext(track)); return;
    case A::addToQueue: runTrackStep(workflow.addToQueue(track)); return;
    case A::viewAlbum: workflow.viewAlbum(track); return;
    case A::viewArtist: workflow.viewArtist(track); return;
    case A::information:
        if (!hooks.informationDoesNothing) workflow.showInformation(track);
        return;
    case A::toggleFavorite: runTrackStep(workflow.toggleFavorite(track)); return;
    case A::lyrics: workflow.showLyrics(track); return;
    case A::scrape: workflow.scrapeMetadata(track); return;
    case A::editMetadata:
        // Without a hook nothing happens here; runPageTrackMenuAction fills in one that emits the
        // page's signal.
        if (hooks.editMetadata) hooks.editMetadata();
        return;
    case A::hideFromLibrary:
        if (!hooks.fileOnThisComputer) runTrackStep(workflow.hideTrack(track));
        return;
    case A::download:
        // This test comes before the hook, so a file on this computer also skips the page's own
        // download.
        if (hooks.fileOnThisComputer) return;
        return hooks.download ? hooks.download() : runTrackStep(workflow.downloadTrack(track));
    case A::addToPlaylist: runTrackStep(workflow.showPlaylistPicker(track)); return;
    case A::pushToXiaoAi:
        if (!hooks.fileOnThisComputer) runTrackStep(workflow.pushTrackToXiaoAi(track));
        return;
    case A::deleteDownload:
        if (hooks.deleteDownload) hooks.deleteDownload();
        return;
    case A::uploadToNas: return;  // the local music page handles it itself
    }
}

QString libraryBaseUrl() {
    auto config = ProviderContainer::instance().read(serverConfigControllerProvider);
    // Both the controller and its current configuration may be absent; either case falls through
    // to the default URL.
    if (config && config->current()) return config->current()->baseUrl;
    return resolveDefaultServerUrl();
}

QString libraryArtworkSource(const QString &baseUrl, const QString &trackId, double logicalSize,
                             double devicePixelRatio) {
    // An empty track id also gives an empty source, since no artwork address can be formed without
    // it.
    if (baseUrl.isEmpty() || trackId.isEmpty()) return {};
    // The same stepped size goes into the address and into the image source, so the two agree on
    // what is requested.
    const int pixels = artworkPixelSize(logicalSize, devicePixelRatio);
    return ArtworkImages().source(trackArtworkUrl(baseUrl, trackId, pixels), trackId, pixels);
}

// Absent artist and album become empty strings, so the editor's fields have text to show in each
// case. The genres become one string, such as "Rock, Jazz".
QVariantMap trackMetadataFields(const Track &track) {
    return {{QStringLiteral("title"), track.title},
            {QStringLiteral("artist"), track.artist.value_or(QString())},
            {QStringLiteral("album"), track.album.value_or(QString())},
            {QStringLiteral("genres"), track.genres.join(QStringLiteral(", "))}};
}

QVariantMap trackMetadataFields(const std::optional<Track> &track) {
    return track ? trackMetadataFields(*track) : QVariantMap();
}

void saveTrackMetadata(TrackWorkflow &workflow, const std::optional<Track> &track, const QString &title,
                       const QString &artist, const QString &album, const QString &genres) {
    // The genres are passed on as the single edited string; splitting them is left to the
    // workflow.
    if (track) runTrackStep(workflow.saveMetadata(*track, title, artist, album, genres));
}

QVariantMap trackRowMap(const Track &track, bool showAlbum) {
    const AppLocalizations &l10n = AppLocalizations::of();
    // The letter and the colour pair come from this one label, so tracks with the same trimmed
    // album name share both.
    const QString label = artworkPlaceholderLabel(track, l10n);
    return {{QStringLiteral("trackId"), track.id},
            {QStringLiteral("title"), TrackL10n::localizedTitle(track, l10n)},
            {QStringLiteral("artistLine"), trackArtistLine(track, showAlbum, l10n)},
            {QStringLiteral("detailLine"), trackDetailLine(track)},
            {QStringLiteral("placeholderLetter"), label.isEmpty() ? QString() : QString(label.at(0)).toUpper()},
            {QStringLiteral("placeholderPair"), artworkPlaceholderPair(label)}};
}

}  // namespace moravine
