/*
 * Serves remote lyric search, preview, apply and remove for a fake server, plus a provider list,
 * from one shared backend object. Search, preview and apply look candidates up by track id on each
 * request, so a test can change them between calls. Apply writes the chosen text into the separate
 * lyrics backend after saving what was there, and remove uses that saved text to undo it. Previews
 * may be parked and answered later by releasePreviews().
 */
#include "support/fake_remote_lyric_routes.h"

#include <QJsonArray>

namespace moravine::test {

// Builds the search entry and the preview document together, so both carry the same provider and
// has_word false. Title, artist and durations are fixed; only id, score, text and provider vary.
FakeRemoteCandidate FakeRemoteCandidate::make(const QString &id, double score, const QString &lrc,
                                              const QString &provider) {
    FakeRemoteCandidate c;
    c.candidate = {{QStringLiteral("id"), id},
                   {QStringLiteral("provider"), provider},
                   {QStringLiteral("title"), QStringLiteral("Title of ") + id},
                   {QStringLiteral("artist"), QStringLiteral("Online artist")},
                   {QStringLiteral("duration_ms"), 244600},
                   {QStringLiteral("duration_delta_ms"), -1200},
                   {QStringLiteral("has_word"), false},
                   {QStringLiteral("score"), score}};
    c.document = {{QStringLiteral("source"), provider}, {QStringLiteral("lrc"), lrc}, {QStringLiteral("has_word"), false}};
    return c;
}

QList<FakeRemoteCandidate> FakeRemoteLyricsBackend::defaultCandidates(const QString &trackId) {
    FakeRemoteCandidate best = FakeRemoteCandidate::make(
        trackId + QStringLiteral("-net"), 0.93,
        QStringLiteral("[00:00.50]Online first line\n[00:03.00]Online second line\n[00:06.00]Online third line"),
        QStringLiteral("netlyric"));
    // The flag is set in both objects because search sends one and preview the other. The document
    // still has no word_timed text, so applying this candidate stores its lrc.
    best.candidate.insert(QStringLiteral("has_word"), true);
    best.document.insert(QStringLiteral("has_word"), true);
    best.document.insert(QStringLiteral("translated_lrc"), QStringLiteral("[00:00.50]在线第一行"));
    FakeRemoteCandidate other = FakeRemoteCandidate::make(trackId + QStringLiteral("-plain"), 0.72,
                                                          QStringLiteral("[00:01.00]A weaker match"),
                                                          QStringLiteral("plainlyric"));
    // Its lrc is empty, so applying it stores an empty text for the track.
    FakeRemoteCandidate instrumental = FakeRemoteCandidate::make(trackId + QStringLiteral("-inst"), 0.61, QString(),
                                                                 QStringLiteral("plainlyric"));
    instrumental.document.insert(QStringLiteral("instrumental"), true);
    return {best, other, instrumental};
}

// An entry holding an empty list still counts as an entry, which lets a test have a search find
// nothing. Defaults are rebuilt on each call, but their ids derive from the track id ("trk-000001"
// gives "trk-000001-net"), so an id from a search still matches in a later preview or apply.
QList<FakeRemoteCandidate> FakeRemoteLyricsBackend::candidatesOf(const QString &trackId) const {
    const auto it = candidates.constFind(trackId);
    return it != candidates.constEnd() ? *it : defaultCandidates(trackId);
}

// The first candidate with a matching id decides the answer, and its previewStatus can turn that
// into an error. An id that matches nothing gets 404.
HttpResponse FakeRemoteLyricsBackend::previewReply(const QString &trackId, const QString &candidateId) const {
    for (const FakeRemoteCandidate &c : candidatesOf(trackId)) {
        if (c.id() != candidateId) continue;
        if (c.previewStatus != 200) return HttpResponse::error(c.previewStatus, QStringLiteral("Preview failed"));
        return HttpResponse::json(QJsonObject{{QStringLiteral("lyrics"), c.document}});
    }
    return HttpResponse::error(404, QStringLiteral("Candidate not found"), QStringLiteral("not_found"));
}

void FakeRemoteLyricsBackend::releasePreviews() {
    // The list is emptied before any reply goes out, so a preview parked meanwhile lands in the
    // fresh list and cannot disturb this loop. holdPreviews stays as it was: while it is set,
    // later previews wait again.
    const QList<Held> held = std::exchange(_held, {});
    for (const Held &h : held) {
        HttpResponder responder = h.responder;
        responder.reply(previewReply(h.trackId, h.candidateId));
    }
}

std::shared_ptr<FakeRemoteLyricsBackend> registerRemoteLyricRoutes(FakeMoravineServer &server,
                                                                   std::shared_ptr<FakeLyricsBackend> lyrics) {
    auto backend = std::make_shared<FakeRemoteLyricsBackend>(std::move(lyrics));
    // The handlers hold only a weak pointer, so the returned shared pointer decides how long the
    // backend lives. Once its owners drop it, search, preview, apply and remove answer 503.
    std::weak_ptr<FakeRemoteLyricsBackend> weak = backend;
    server.route("GET", QStringLiteral("/api/v1/tracks/:id/lyrics/remote/search"), [weak](const RecordedRequest &request) {
        auto b = weak.lock();
        if (!b) return HttpResponse::error(503, QStringLiteral("gone"));
        // Counted and recorded before searchStatus is checked, so refused searches show up too.
        ++b->searchRequests;
        const QString trackId = request.param(QStringLiteral("id"));
        b->searchedTracks.append(trackId);
        if (b->searchStatus) return HttpResponse::error(b->searchStatus, QStringLiteral("Lyrics gateway unavailable"));
        QJsonArray list;
        for (const FakeRemoteCandidate &c : b->candidatesOf(trackId)) list.append(c.candidate);
        const auto applied = b->applied.constFind(trackId);
        return HttpResponse::json(QJsonObject{
            {QStringLiteral("candidates"), list},
            {QStringLiteral("applied"), applied != b->applied.constEnd() ? QJsonValue(*applied) : QJsonValue()}});
    });
    // Deferred, because the responder has to outlive the handler call when the preview is held.
    server.routeDeferred("GET", QStringLiteral("/api/v1/tracks/:id/lyrics/remote/preview"),
                         [weak](const RecordedRequest &request, HttpResponder responder) {
                             auto b = weak.lock();
                             if (!b) return responder.reply(HttpResponse::error(503, QStringLiteral("gone")));
                             ++b->previewRequests;
                             const QString trackId = request.param(QStringLiteral("id"));
                             const QString candidateId = request.queryValue(QStringLiteral("candidate_id"));
                             b->previewedCandidates.append(candidateId);
                             if (b->holdPreviews) {
                                 // Only the ids are kept, not a finished reply: the candidate is
                                 // looked up on release, so changes made while it was held show in
                                 // the answer.
                                 b->_held.append({responder, trackId, candidateId});
                                 return;
                             }
                             responder.reply(b->previewReply(trackId, candidateId));
                         });
    server.route("POST", QStringLiteral("/api/v1/tracks/:id/lyrics/remote/apply"), [weak](const RecordedRequest &request) {
        auto b = weak.lock();
        if (!b) return HttpResponse::error(503, QStringLiteral("gone"));
        ++b->applyRequests;
        const QString trackId = request.param(QStringLiteral("id"));
        const QJsonObject body = request.jsonObject();
        // Recorded before the lookup, so a body naming an unknown candidate is kept as well.
        b->applyBodies.append(body);
        const QString candidateId = body.value(QLatin1String("candidate_id")).toString();
        for (const FakeRemoteCandidate &c : b->candidatesOf(trackId)) {
            if (c.id() != candidateId) continue;
            const QString wordTimed = c.document.value(QLatin1String("word_timed")).toString();
            // Word-timed text wins unless it is missing or blank; then the plain lrc is stored.
            const QString content = wordTimed.trimmed().isEmpty() ? c.document.value(QLatin1String("lrc")).toString() : wordTimed;
            // Saved only on the first apply, and before the new text is written. Applying A and
            // then B keeps the lyrics from before A, so one remove goes back past both.
            if (!b->_beforeApply.contains(trackId) && b->lyrics)
                b->_beforeApply.insert(trackId, b->lyrics->lyricsOf(trackId));
            if (b->lyrics) b->lyrics->contents.insert(trackId, content);
            const QJsonObject applied{{QStringLiteral("track_id"), trackId},
                                      {QStringLiteral("source"), c.candidate.value(QLatin1String("provider"))},
                                      {QStringLiteral("remote_id"), candidateId}};
            b->applied.insert(trackId, applied);
            return HttpResponse::json(QJsonObject{{QStringLiteral("applied"), applied}});
        }
        return HttpResponse::error(404, QStringLiteral("Candidate not found"), QStringLiteral("not_found"));
    });
    server.route("DELETE", QStringLiteral("/api/v1/tracks/:id/lyrics/remote"), [weak](const RecordedRequest &request) {
        auto b = weak.lock();
        if (!b) return HttpResponse::error(503, QStringLiteral("gone"));
        ++b->removeRequests;
        const QString trackId = request.param(QStringLiteral("id"));
        // Removing from a track with nothing applied is harmless and still answers 204.
        b->applied.remove(trackId);
        if (b->_beforeApply.contains(trackId) && b->lyrics) {
            // Taking the entry out lets the next apply save the track's lyrics afresh.
            const std::optional<QString> before = b->_beforeApply.take(trackId);
            // The track's own lyrics again (a demo track falls back by itself).
            b->lyrics->contents.remove(trackId);
            // The saved text is written back only when dropping the override did not already bring
            // it back, so no needless override stays behind.
            if (b->lyrics->lyricsOf(trackId) != before) b->lyrics->contents.insert(trackId, before);
        }
        return HttpResponse::empty(204);
    });
    server.route("GET", QStringLiteral("/api/v1/admin/lyrics/providers"), [weak](const RecordedRequest &) {
        // Unlike the other routes, this one answers an empty list instead of 503 once the backend
        // is gone. While it lives, an empty providers list is replaced by one healthy, enabled
        // default.
        auto b = weak.lock();
        QJsonArray list;
        if (b) {
            for (const QJsonObject &p : b->providers) list.append(p);
            if (b->providers.isEmpty())
                list.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("netlyric")},
                                        {QStringLiteral("display_name"), QStringLiteral("Net Lyric")},
                                        {QStringLiteral("adapter"), QStringLiteral("generic")},
                                        {QStringLiteral("health_status"), QStringLiteral("healthy")},
                                        {QStringLiteral("enabled"), true}});
        }
        return HttpResponse::json(QJsonObject{{QStringLiteral("providers"), list}});
    });
    return backend;
}

}  // namespace moravine::test
