#pragma once
// The music-video endpoints of the fake Moravine server, with a small
// catalogue (FakeVideoBackend::catalogue()) in the library "3":
//
//   "mv-1"  Neon Rain (Official), 1920x1080, two audio streams (original,
//           accompaniment), an SRT subtitle; linked to trk-000001 (primary)
//   "mv-2"  Neon Rain (Live), 1280x720, one audio stream; linked to trk-000001
//   "mv-3"  Harbour Lights, 3840x2160, unlinked, KTV dual track
//
//   GET    /api/v1/mv/list                    filters library_id, artist, album, q,
//                                             ktv_only, unlinked_only; limit, offset
//   GET    /api/v1/mv/overview                {"recent","ktv","standalone","total",...}
//   GET    /api/v1/mv/:id                     the video with "audio_streams"; 404 unknown
//   GET    /api/v1/mv/:id/subtitles           {"items"}; with include=text also "content"
//   GET    /api/v1/mv/:id/stream              the video file (ranges honoured);
//                                             mode, audio_stream, start_ms recorded only
//   GET    /api/v1/mv/:id/tracks              {"items": [linked track]}
//   POST   /api/v1/mv/:id/scrape/search       {"items": candidates, "configured"}
//   POST   /api/v1/mv/:id/scrape/apply        the candidate's fields → the video
//   PATCH  /api/v1/mv/:id                     title, artist, album, version_tag,
//                                             release_year → the video
//   GET    /api/v1/tracks/:id/mvs             {"items": [link with "video"]}
//   POST   /api/v1/tracks/:id/mvs/link        makes it the primary link → the link
//   PATCH  /api/v1/tracks/:id/mvs/link/:mv    is_primary, sync_offset_ms → the link
//   DELETE /api/v1/tracks/:id/mvs/link/:mv    204; 404 when there is no such link
//
// The management routes (tracks, scrape, PATCH of a video) answer 403 for
// the video ids in `readOnly`. With `streamToken` set, the stream answers
// 401 unless its access_token is that token.

#include "support/demo_library.h"
#include "support/fake_moravine_server.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace moravine::test {

struct FakeVideo {
    QJsonObject video;         // as the list sends it
    QString libraryId;
    QJsonArray audioStreams;   // "audio_streams" of the detail
    QJsonArray subtitles;      // the subtitle listing's "items"
    QString subtitleText;      // "content" with include=text; none when empty
};

struct FakeVideoLink {
    QString trackId;
    QString mvId;
    bool isPrimary = false;
    QString matchSource = QStringLiteral("auto");
    qint64 syncOffsetMs = 0;
};

class FakeVideoBackend {
public:
    QList<FakeVideo> videos;  // newest first
    QList<FakeVideoLink> links;
    QJsonArray candidates;
    bool scrapeConfigured = true;
    QSet<QString> readOnly;            // video ids whose management answers 403
    std::optional<QString> streamToken;
    // The file every stream serves; empty: the stream answers 404.
    QString videoFilePath;
    QByteArray videoFileBytes;         // read from videoFilePath on first use
    // A file of its own for a video (its own subtitles), by video id.
    QHash<QString, QString> videoFilePaths;
    // With it, a remuxed stream asked from start_ms begins there (cut with
    // ffmpeg), as the server's remux does; without it every stream is the
    // whole file.
    bool remuxFromStart = false;
    // How the linked songs are named in a video's track list: the track's
    // title and artist by id (a song not listed there reads as deleted).
    // songOf, when set, answers first (an empty object: not known).
    QHash<QString, QJsonObject> trackSummaries;
    std::function<QJsonObject(const QString &trackId)> songOf;

    // The bytes a stream request gets; empty when there is no file.
    QByteArray streamBytes(const QString &mvId, const RecordedRequest &request);
    // Read files and cut pieces, by path (and start).
    QHash<QString, QByteArray> fileCache;

    static std::shared_ptr<FakeVideoBackend> catalogue();

    FakeVideo *video(const QString &id);
    QJsonObject linkJson(const FakeVideoLink &link);
    bool isLinked(const QString &mvId) const;
};

std::shared_ptr<FakeVideoBackend> registerVideoRoutes(FakeMoravineServer &server,
                                                      std::shared_ptr<FakeVideoBackend> backend = nullptr);

// The catalogue on the stand-alone demo server; the video file is made with
// ffmpeg (when it is installed) the first time a stream is asked for. With a
// library, each video is the video of one of its tracks (same title, artist
// and album, linked to it), so albums and artists show their videos and a
// song hands over to its video; GET /api/v1/mv/:id/cover answers a poster.
std::shared_ptr<FakeVideoBackend> registerVideoDemoRoutes(FakeMoravineServer &server,
                                                          std::shared_ptr<DemoLibrary> library = nullptr);

// Makes a small MP4 test video in `directory` ("video-<w>x<h>-<n>s.mp4"):
// `seconds` of a moving test picture (H.264, 25 frames a second, a key frame
// each second), two AAC
// audio streams ("Original" at 440 Hz, "Accompaniment" at 660 Hz) and one
// subtitle stream from an SRT file. Returns its path, or an empty text with
// the reason in *error (ffmpeg missing or failing).
// `subtitles`, when given, are the subtitle stream's lines (one cue of two
// seconds each, from 0.5 s) in place of the usual two, and the file is named
// after them as well.
QString makeTestVideo(const QString &directory, int seconds = 6, QString *error = nullptr,
                      QSize size = QSize(320, 240), const QStringList &subtitles = {});

// The SRT text of those lines, as makeTestVideo writes it.
QString testSubtitleText(const QStringList &lines);

}  // namespace moravine::test
