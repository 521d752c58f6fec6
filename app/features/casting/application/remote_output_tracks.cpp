/*
 * Turns what the local players hold into Track values for the remote outputs, and looks up a
 * single track by search text. currentPlayerItem asks the music player first and falls back to the
 * audiobook player, whose chapter goes through audiobookChapterTrack. No state is kept here: the
 * players are read as they are at the moment of the call. firstSearchResult stands apart; it asks
 * the server and throws when the page comes back empty.
 */
#include "features/casting/application/remote_output_tracks.h"

#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/player/application/player_controller.h"
#include "library/data/tracks_api.h"
#include "l10n/app_localizations.h"

namespace moravine {

Track audiobookChapterTrack(const AudiobookDetail &detail, int index) {
    // The index is not checked here: it must lie within the chapters, which the caller makes sure
    // of.
    const AudiobookChapter &chapter = detail.chapters.at(index);
    const Audiobook &book = detail.book;
    Track track(chapter.trackId, chapter.title);
    track.artist = !book.author.isEmpty()     ? book.author
                   : !book.narrator.isEmpty() ? book.narrator
                                              : AppLocalizations::of().text(QStringLiteral("casting.audiobookArtist"));
    track.album = book.title;
    qint64 lengthMs = chapter.durationMs;
    // A start of 60000 and an end of 185500 give 125500 ms, cut to 125 s below. Without a later
    // end, a durationMs of 200000 with the same start gives 140 s; if that is not past the start
    // either, durationMs stands as it is.
    if (chapter.endMs > chapter.startMs)
        lengthMs = chapter.endMs - chapter.startMs;
    else if (chapter.durationMs > chapter.startMs)
        lengthMs = chapter.durationMs - chapter.startMs;
    track.durationSeconds = int(lengthMs / 1000);
    if (!book.coverSource.isEmpty()) track.artworkUrl = book.coverSource;
    return track;
}

std::optional<Track> currentPlayerItem(ProviderContainer &container) {
    const auto player = container.read(playerControllerProvider);
    if (player && !player->state().queue.isEmpty()) {
        const QList<Track> &queue = player->state().queue;
        const int index = player->state().currentIndex;
        return index >= 0 && index < queue.size() ? queue.at(index) : queue.first();
    }
    // A player not yet made has no book loaded.
    if (!container.exists(audiobookPlayerProvider)) return std::nullopt;
    const auto audiobook = container.read(audiobookPlayerProvider);
    // A book without chapters counts as nothing playing, which is what makes the fallback to index
    // 0 below valid.
    if (audiobook && audiobook->state().detail && !audiobook->state().detail->chapters.isEmpty()) {
        const AudiobookDetail &detail = *audiobook->state().detail;
        const int index = audiobook->state().chapterIndex;
        return audiobookChapterTrack(detail, index >= 0 && index < detail.chapters.size() ? index : 0);
    }
    return std::nullopt;
}

QCoro::Task<Track> firstSearchResult(std::shared_ptr<TracksApi> api, QString query) {
    TrackPageRequest request;
    request.limit = 1;
    request.offset = 0;
    request.query = query;
    auto fetch = api->fetchTracksPage(request);
    const TracksPageResult page = co_await std::move(fetch);
    if (page.trackList.tracks.isEmpty())
        throw RemoteOutputError(AppLocalizations::of().text(QStringLiteral("remoteOutput.noSearchResult"),
                                                            {{QStringLiteral("query"), query}}));
    co_return page.trackList.tracks.first();
}

}  // namespace moravine
