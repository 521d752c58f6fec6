#pragma once
// Music videos as the server lists them: one video, its audio streams, the
// link between a track and a video, one page of the video list, the key of a
// list request and the library overview.
//
// Read leniently from the server's JSON: where a field has two keys the
// snake_case key wins whenever it is present and not null; a flag is true
// only for the JSON literal true (the text "true" or the number 1 are false);
// optional texts are trimmed and a blank one is none. A few values must have
// the right JSON type or the whole answer is refused with
// MusicVideoReadError: a stream index, a sync offset or an overview count
// that is not a JSON number, and a video or item list that is neither a list
// nor null.
//
//   const MusicVideoDetail detail = MusicVideoDetail::fromJson(reply);
//   detail.video.resolutionBadge();          // "1080P"
//   detail.audioStreams.at(1).label(u"伴奏"_s, u"原唱"_s);

#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <tuple>

namespace moravine {

// A music-video answer of the wrong shape.
class MusicVideoReadError : public std::runtime_error {
public:
    explicit MusicVideoReadError(const QString &message);
};

// One music video. Records are compared by who holds them, never by value.
struct MusicVideo {
    QString mvId;
    QString title;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<QString> versionTag;
    std::optional<int> releaseYear;
    std::optional<qint64> durationMs;
    std::optional<int> width;
    std::optional<int> height;
    bool hasKtvDualTrack = false;
    bool hasEmbeddedSub = false;

    static MusicVideo fromJson(const QJsonObject &json);

    // The length when durationMs is above zero.
    std::optional<std::chrono::milliseconds> duration() const;
    // "4K", "1080P", "720P" or "SD" by the shorter known side; empty when
    // neither side is known and above zero.
    QString resolutionBadge() const;
};

// One audio stream inside a video's file.
struct MusicVideoAudioStream {
    int streamIndex = 0;
    std::optional<QString> codec;
    std::optional<QString> streamTitle;
    QString role = QStringLiteral("unknown");  // "original", "accompaniment", "instrumental", ...

    static MusicVideoAudioStream fromJson(const QJsonObject &json);

    bool isOriginal() const { return role == QLatin1String("original"); }
    bool isAccompaniment() const {
        return role == QLatin1String("accompaniment") || role == QLatin1String("instrumental");
    }
    // The name shown for the stream: the given texts for a backing or vocal
    // track, else its title, else "AAC #1" from its codec, else "#1".
    QString label(const QString &accompanimentText, const QString &originalText) const;
};

// The detail call's answer: the video itself and its audio streams in the
// server's order.
struct MusicVideoDetail {
    MusicVideo video;
    QList<MusicVideoAudioStream> audioStreams;

    static MusicVideoDetail fromJson(const QJsonObject &json);
};

// A link between one track and one video.
struct MusicVideoLink {
    QString mvId;
    bool isPrimary = false;                         // the track's default video
    QString matchSource = QStringLiteral("auto");   // "manual" for a link made by hand
    qint64 syncOffsetMs = 0;
    std::optional<MusicVideo> video;

    static MusicVideoLink fromJson(const QJsonObject &json);
};

// One page of the video list.
struct MusicVideoListPage {
    QList<MusicVideo> items;

    static MusicVideoListPage fromJson(const QJsonObject &json);
};

// The key of one list request. Equal queries share one cached list.
struct MusicVideoQuery {
    std::optional<QString> libraryId;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<QString> query;
    bool ktvOnly = false;
    bool unlinkedOnly = false;
    QString sort = QStringLiteral("added_desc");

    auto tied() const { return std::tie(libraryId, artist, album, query, ktvOnly, unlinkedOnly, sort); }
    friend bool operator==(const MusicVideoQuery &a, const MusicVideoQuery &b) { return a.tied() == b.tied(); }
    friend bool operator<(const MusicVideoQuery &a, const MusicVideoQuery &b) { return a.tied() < b.tied(); }
};

size_t qHash(const MusicVideoQuery &query, size_t seed = 0);

struct MusicVideoArtistCount {
    QString artist;
    qint64 count = 0;
};

// The overview of the video libraries.
struct MusicVideoOverview {
    QList<MusicVideo> recent;
    QList<MusicVideo> ktv;
    QList<MusicVideo> standalone;
    qint64 total = 0;
    qint64 ktvCount = 0;
    qint64 unlinkedCount = 0;
    QList<MusicVideoArtistCount> artists;

    static MusicVideoOverview fromJson(const QJsonObject &json);
};

// One entry of a video's subtitle listing.
struct MusicVideoSubtitle {
    QString source;
    QString kind;
    QString path;
    QString name;

    // The entries under "items"; never fails.
    static QList<MusicVideoSubtitle> listFromJson(const QJsonObject &json);
};

// Where the sound of a playing video comes from: the video's own audio, or
// none (the player is silent while the music player plays the song).
enum class MvAudioSource { videoTrack, hifiDualStream };

}  // namespace moravine
