#pragma once
// The lyric plug-in gateway of the fake Moravine server:
//
//   GET    /api/v1/tracks/:id/lyrics/remote/search   {"candidates": [...], "applied": {...}|null}
//   GET    /api/v1/tracks/:id/lyrics/remote/preview?candidate_id=   {"lyrics": {...}}  404 unknown
//   POST   /api/v1/tracks/:id/lyrics/remote/apply    {"candidate_id", ...} -> {"applied": {...}}
//   DELETE /api/v1/tracks/:id/lyrics/remote          204
//   GET    /api/v1/admin/lyrics/providers            {"providers": [...]}
//
// Applying a candidate replaces what GET /api/v1/tracks/:id/lyrics returns
// (through the lyric backend); removing restores the track's own lyrics.
// Every demo track has the default candidates (defaultCandidates); a test
// sets its own per track id.
//
//   auto lyrics = registerLyricRoutes(server);
//   auto remote = registerRemoteLyricRoutes(server, lyrics);
//   remote->candidates.insert("trk-000001", {FakeRemoteCandidate::make("c1", 0.9, "[00:01.00]Hi")});
//   remote->holdPreviews = true;   // previews wait until releasePreviews()

#include "support/fake_lyric_routes.h"
#include "support/fake_moravine_server.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace moravine::test {

struct FakeRemoteCandidate {
    QJsonObject candidate;  // as the search lists it ("id", "provider", "score", ...)
    QJsonObject document;   // the preview's "lyrics" map
    int previewStatus = 200;

    // A candidate of provider "fakelyric" whose document has `lrc` (and
    // nothing else).
    static FakeRemoteCandidate make(const QString &id, double score, const QString &lrc,
                                    const QString &provider = QStringLiteral("fakelyric"));
    QString id() const { return candidate.value(QLatin1String("id")).toString(); }
};

class FakeRemoteLyricsBackend {
public:
    explicit FakeRemoteLyricsBackend(std::shared_ptr<FakeLyricsBackend> lyrics) : lyrics(std::move(lyrics)) {}

    std::shared_ptr<FakeLyricsBackend> lyrics;
    // Per track id; a track without an entry gets defaultCandidates().
    QHash<QString, QList<FakeRemoteCandidate>> candidates;
    // The lyrics applied per track ({"source", "remote_id", "track_id"}).
    QHash<QString, QJsonObject> applied;
    QList<QJsonObject> providers;
    // Status for every search (0: answer normally).
    int searchStatus = 0;
    // Previews wait for releasePreviews() while set.
    bool holdPreviews = false;

    int searchRequests = 0;
    int previewRequests = 0;
    int applyRequests = 0;
    int removeRequests = 0;
    QStringList searchedTracks;
    QStringList previewedCandidates;
    QList<QJsonObject> applyBodies;

    static QList<FakeRemoteCandidate> defaultCandidates(const QString &trackId);
    QList<FakeRemoteCandidate> candidatesOf(const QString &trackId) const;
    // Answers the held previews now.
    void releasePreviews();
    int heldPreviews() const { return int(_held.size()); }

private:
    friend std::shared_ptr<FakeRemoteLyricsBackend> registerRemoteLyricRoutes(
        FakeMoravineServer &, std::shared_ptr<FakeLyricsBackend>);
    HttpResponse previewReply(const QString &trackId, const QString &candidateId) const;
    struct Held {
        HttpResponder responder;
        QString trackId;
        QString candidateId;
    };
    QList<Held> _held;
    QHash<QString, std::optional<QString>> _beforeApply;
};

std::shared_ptr<FakeRemoteLyricsBackend> registerRemoteLyricRoutes(FakeMoravineServer &server,
                                                                   std::shared_ptr<FakeLyricsBackend> lyrics);

}  // namespace moravine::test
