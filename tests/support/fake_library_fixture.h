#pragma once
// A small library of hand-written track records served by the fake server,
// for tests that need exact fields (album and artist spellings, disc and
// track numbers, sizes and durations), and the lyric search of the server
// with its <mark> highlights.
//
//   auto library = registerFixtureLibraryRoutes(server, {
//       fixtureTrack("t1", "Song", "Blue", "Kind"), ...});
//   library->lyrics.insert("t1", "[00:12.34]Hello\nWorld");
//
// GET /api/v1/tracks/ids            {"ids": [...]} in list order (library_id ignored)
// GET /api/v1/tracks?ids=a,b        the known ones, in the order asked
// GET /api/v1/tracks?limit=&offset= one page with the total
// GET /api/v1/tracks                every track
// GET /api/v1/lyrics/search?query=  {"results": [{track, snippet}]}: every
//     track whose lyrics contain the query (any case), the snippet being the
//     lyrics with each occurrence wrapped in <mark>...</mark>. A query in
//     `lyricDelays` answers after that many milliseconds; one in
//     `lyricFailures` answers 500.

#include "support/fake_moravine_server.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace moravine::test {

// A track record as the server writes it; absent optionals are left out.
QJsonObject fixtureTrack(const QString &id, const QString &title, const std::optional<QString> &artist,
                         const std::optional<QString> &album, std::optional<int> disc = std::nullopt,
                         std::optional<int> number = std::nullopt);

struct FixtureLibrary {
    QList<QJsonObject> tracks;
    QHash<QString, QString> lyrics;  // track id -> raw lyrics
    QHash<QString, int> lyricDelays;
    QSet<QString> lyricFailures;

    std::optional<QJsonObject> track(const QString &id) const;
};

std::shared_ptr<FixtureLibrary> registerFixtureLibraryRoutes(FakeMoravineServer &server, QList<QJsonObject> tracks);

}  // namespace moravine::test
