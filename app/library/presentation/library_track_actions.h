#pragma once
// What the album, artist, details and lyric-search views share about a
// track: its per-track menu as QML entries, the menu choices run through
// the view's TrackWorkflow, the artwork source, and the fire-and-forget of
// a workflow step (its failure logged, never thrown away silently).

#include "library/application/track_workflow.h"
#include "library/domain/track.h"
#include "library/presentation/library_presentation.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

// Runs the step to its end without waiting for it; a failure is logged as a
// warning (module "tracks", action "fallback_after_error").
void runTrackStep(QCoro::Task<void> task);
void runTrackStep(QCoro::Task<bool> task);

// The menu of `track` as maps {divider, action, enabled, text}.
QVariantList trackMenuEntryMaps(const Track &track, const TrackMenuOptions &options);

struct TrackMenuHooks {
    std::function<void()> editMetadata;  // the page's editor; nothing when unset
    std::function<void()> download;      // overrides the workflow's download
    bool informationDoesNothing = false;  // the details page itself
    std::function<void()> playNow;         // overrides the workflow's play now
    std::function<void()> deleteDownload;  // the page's confirmation; nothing when unset
    // A file on this computer: hiding, downloading and pushing to a speaker
    // (server-only actions) do nothing.
    bool fileOnThisComputer = false;
};

// A workflow owned by `page`; its route, message and playlist requests reach
// the page's own signals of the same names.
template <typename Page>
TrackWorkflow *pageTrackWorkflow(Page *page) {
    auto *workflow = new TrackWorkflow(page);
    QObject::connect(workflow, &TrackWorkflow::routeRequested, page, &Page::routeRequested);
    QObject::connect(workflow, &TrackWorkflow::messageRequested, page, &Page::messageRequested);
    QObject::connect(workflow, &TrackWorkflow::playlistPickerRequested, page, &Page::playlistPickerRequested);
    QObject::connect(workflow, &TrackWorkflow::playlistNameRequested, page, &Page::playlistNameRequested);
    return workflow;
}

// Runs one menu choice on the track through the workflow.
void runTrackMenuAction(TrackWorkflow &workflow, const Track &track, TrackMenuAction action,
                        const TrackMenuHooks &hooks = {});

// A page's menu choice on one of its tracks; nothing without the track or
// for an unknown action. Unless `hooks` says otherwise, editing asks the
// page's editor through its editMetadataRequested signal.
template <typename Page>
void runPageTrackMenuAction(Page *page, TrackWorkflow &workflow, const std::optional<Track> &track,
                            const QString &actionName, TrackMenuHooks hooks = {}) {
    const std::optional<TrackMenuAction> action = trackMenuActionNamed(actionName);
    if (!track || !action) return;
    if (!hooks.editMetadata)
        hooks.editMetadata = [page, trackId = track->id]() { emit page->editMetadataRequested(trackId); };
    runTrackMenuAction(workflow, *track, *action, hooks);
}

// The artwork image source of a track at a logical size, or "" without a base URL.
QString libraryArtworkSource(const QString &baseUrl, const QString &trackId, double logicalSize,
                             double devicePixelRatio);

// The active server's base URL, or the default server URL before one is configured.
QString libraryBaseUrl();

// The editor's fields of a track: title, artist, album, genres (", ").
QVariantMap trackMetadataFields(const Track &track);
// The same, or no fields without a track.
QVariantMap trackMetadataFields(const std::optional<Track> &track);
// Saves the edited fields of the track, when there is one.
void saveTrackMetadata(TrackWorkflow &workflow, const std::optional<Track> &track, const QString &title,
                       const QString &artist, const QString &album, const QString &genres);

// The row of a track for QML lists: trackId, title, artistLine (with the
// album when `showAlbum`), detailLine, placeholderLetter, placeholderPair.
QVariantMap trackRowMap(const Track &track, bool showAlbum);

}  // namespace moravine
