// LocalMusicController's scraping: matched metadata applied to scanned
// tracks, one by one or in a batch of confident matches.

#include "features/local_music/application/local_music_controller.h"

#include "core/diagnostics/diag_log.h"

#include <QDateTime>
#include <QRegularExpression>

namespace moravine {

namespace {

// Applies matched metadata and lyrics to local tracks. The batch method searches for each track in
// turn, takes the first candidate when it is confident enough and hands it to the apply method,
// which can also be called directly. That one merges the chosen values into a copy of the track
// and into copies of the state's metadata, lyrics and track list, then publishes all three
// together and saves them.
const QString kLocalMusicScrapingModule = QStringLiteral("local_music");

QStringList localMusicScrapingSplitGenres(const QString &text) {
    // A run of separators counts as one, so "Rock/Pop; Jazz" gives Rock, Pop and Jazz.
    static const QRegularExpression separators(QStringLiteral("[,/;\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

}  // namespace

QCoro::Task<int> LocalMusicController::batchAutoScrapeTracks(QList<Track> tracks, std::shared_ptr<ScrapeApi> api) {
    // Holds the controller alive across the wait on each search.
    auto self = shared_from_this();
    int count = 0;
    if (!api) co_return 0;
    for (const Track &track : tracks) {
        try {
            ScrapeSearchQuery query{track.title, track.artist, track.album};
            std::optional<qint64> durationMs;
            // Widened before multiplying, so 245 s becomes 245000 ms in 64 bits; an unknown length
            // stays unset.
            if (track.durationSeconds) durationMs = qint64(*track.durationSeconds) * 1000;
            auto ask = api->query(query, track.id, durationMs);
            const ScrapeSearchResult result = co_await std::move(ask);
            if (result.candidates.isEmpty()) continue;
            const ScrapeCandidate &first = result.candidates.first();
            // With the threshold at 0.6, a match of exactly 0.6 is applied and one of 0.59 is
            // skipped uncounted.
            if (first.confidence < autoScrapeConfidence) continue;
            QList<ScrapeField> fields{ScrapeField::title, ScrapeField::artist, ScrapeField::album};
            for (ScrapeField optional : {ScrapeField::genre, ScrapeField::artworkUrl, ScrapeField::lyrics})
                if (first.values.contains(optional)) fields << optional;
            self->applyScrapedMetadata(first, fields, track);
            ++count;
        } catch (const std::exception &e) {
            // A failure costs only this track: the loop goes on and the count stays as it was.
            DiagLog::warn(kLocalMusicScrapingModule, QStringLiteral("auto_scrape_skipped"), {}, DiagError(e));
        }
    }
    co_return count;
}

ScrapeApplyResult LocalMusicController::applyScrapedMetadata(const ScrapeCandidate &candidate,
                                                              const QList<ScrapeField> &fields, const Track &track) {
    const QString key = track.path.value_or(QString());
    // Gives nothing for a field that is not requested, missing or blank, so a blank value never
    // erases what the track already has.
    auto chosen = [&](ScrapeField field) -> std::optional<QString> {
        if (!fields.contains(field)) return std::nullopt;
        const auto value = candidate.text(field);
        if (!value || value->trimmed().isEmpty()) return std::nullopt;
        return value->trimmed();
    };
    Track updated = track;
    if (auto v = chosen(ScrapeField::title)) updated.title = *v;
    if (auto v = chosen(ScrapeField::artist)) updated.artist = *v;
    if (auto v = chosen(ScrapeField::album)) updated.album = *v;
    if (auto v = chosen(ScrapeField::artworkUrl)) updated.artworkUrl = *v;
    if (auto v = chosen(ScrapeField::genre)) updated.genres = localMusicScrapingSplitGenres(*v);
    const std::optional<QString> lyrics = chosen(ScrapeField::lyrics);

    QHash<QString, QJsonObject> metadata = _state.scrapedMetadataByPath;
    // Starts from the stored entry, so keys not written below, such as earlier lyrics, survive a
    // new match.
    QJsonObject entry = metadata.value(key);
    entry.insert(QStringLiteral("title"), updated.title);
    if (updated.artist) entry.insert(QStringLiteral("artist"), *updated.artist);
    if (updated.album) entry.insert(QStringLiteral("album"), *updated.album);
    if (updated.artworkUrl) entry.insert(QStringLiteral("artwork_url"), *updated.artworkUrl);
    if (!updated.genres.isEmpty()) entry.insert(QStringLiteral("genre"), updated.genres.join(QStringLiteral(", ")));
    if (lyrics) entry.insert(QStringLiteral("lyrics"), *lyrics);
    if (candidate.values.contains(ScrapeField::year))
        entry.insert(QStringLiteral("year"), QJsonValue::fromVariant(candidate.values.value(ScrapeField::year)));
    entry.insert(QStringLiteral("provider"), candidate.provider);
    entry.insert(QStringLiteral("scraped_at"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    // A track without a path gets no metadata entry; otherwise all such tracks would share the
    // empty key.
    if (!key.isEmpty()) metadata.insert(key, entry);

    QHash<QString, QString> localLyrics = _state.localLyrics;
    if (lyrics) {
        // Stored under both id and path, so either finds the text.
        localLyrics.insert(track.id, *lyrics);
        if (!key.isEmpty()) localLyrics.insert(key, *lyrics);
    }
    QList<Track> tracks = _state.tracks;
    // If no listed track has this id the list stays as it is, yet metadata and lyrics are still
    // kept.
    for (Track &item : tracks)
        if (item.id == track.id) item = updated;

    LocalMusicStatePatch patch;
    patch.tracks = tracks;
    patch.scrapedMetadataByPath = metadata;
    patch.localLyrics = localLyrics;
    _publish(patch);
    _saveTracks();
    _saveScrapedMetadata();
    _saveLocalLyrics();
    // The fields are returned as requested, including those whose value was blank and changed
    // nothing.
    return ScrapeApplyResult{updated, candidate.provider, fields};
}

}  // namespace moravine
