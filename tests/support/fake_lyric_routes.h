#pragma once
// The lyric endpoint of the fake Moravine server:
//
//   GET /api/v1/tracks/:id/lyrics  {"track_id", "content", "path", "encoding"}
//                                  404 when the track has no lyrics
//
// Demo tracks (DemoLibrary ids, "trk-000001" ...) carry lyrics in every form
// the app reads, chosen by the track's index (demoLyricsForm): plain LRC with
// tags and an offset, enhanced LRC, inline word stamps, word-timed lines,
// bilingual lines (thin space, untimed translations, Japanese with Chinese),
// a steadily delayed translation, untimed text, and none at all (404).
//
//   auto lyrics = registerLyricRoutes(server, 240);
//   lyrics->contents.insert("trk-000003", "[00:01.00]Other");  // replace one
//   lyrics->contents.insert("trk-000004", std::nullopt);       // none: 404
//   QCOMPARE(lyrics->requests, 1);

#include "support/fake_moravine_server.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace moravine::test {

enum class DemoLyricsForm {
    plainWithTags,
    enhanced,
    inlineWordStamps,
    wordTimed,
    bilingualInline,
    bilingualJapanese,
    delayedTranslation,
    untimed,
    none,
};
constexpr int kDemoLyricsFormCount = 9;

DemoLyricsForm demoLyricsForm(int trackIndex);
// The lyric document of a demo track; none for the tracks without lyrics.
std::optional<QString> demoLyrics(int trackIndex);

class FakeLyricsBackend {
public:
    explicit FakeLyricsBackend(int trackCount) : trackCount(trackCount) {}
    int trackCount;
    // Replaces the demo lyrics of a track id (none: 404).
    QHash<QString, std::optional<QString>> contents;
    // Lyric requests answered.
    int requests = 0;

    std::optional<QString> lyricsOf(const QString &trackId) const;
};

std::shared_ptr<FakeLyricsBackend> registerLyricRoutes(FakeMoravineServer &server, int trackCount = 240);

}  // namespace moravine::test
