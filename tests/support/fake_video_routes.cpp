/*
 * Keeps an in-memory catalogue of videos and their links to tracks, and answers the video routes
 * by reading and changing it. The handlers lock a weak pointer to one shared backend, so the
 * caller must hold the returned pointer; edits, applied candidates and link changes land in the
 * same lists that later GET requests read. Streams go through streamBytes(), which takes a file,
 * or a piece of it cut by ffmpeg, from a cache. registerVideoDemoRoutes() starts from the same
 * routes, relinks the videos to a demo library and makes a file for a video when it is first
 * streamed.
 */
#include "support/fake_video_routes.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace moravine::test {

namespace {

QJsonObject videoJson(const QString &id, const QString &title, const QString &artist, const QString &album,
                      const QString &versionTag, int year, qint64 durationMs, int width, int height, bool ktv,
                      bool embeddedSub) {
    return QJsonObject{{"id", id},
                       {"title", title},
                       {"artist", artist},
                       {"album", album},
                       {"version_tag", versionTag},
                       {"release_year", year},
                       {"duration_ms", durationMs},
                       {"width", width},
                       {"height", height},
                       {"has_ktv_dual_track", ktv},
                       {"has_embedded_sub", embeddedSub}};
}

QJsonObject streamJson(int index, const QString &codec, const QString &title, const QString &role) {
    return QJsonObject{{"stream_index", index}, {"codec", codec}, {"stream_title", title}, {"role", role}};
}

HttpResponse notFound(const QString &what) {
    return HttpResponse::error(404, what + QStringLiteral(" not found"), QStringLiteral("not_found"));
}

// Answered for videos listed in readOnly, after the check that the video exists, so an unknown id
// gets a 404 instead.
HttpResponse forbidden() {
    return HttpResponse::error(403, QStringLiteral("contribute permission required"), QStringLiteral("forbidden"));
}

bool queryFlag(const RecordedRequest &request, const char *key) {
    // Just the exact text "true" counts; "1", "True" or a missing key read as false.
    return request.queryValue(QLatin1String(key)) == QLatin1String("true");
}

// One matching field is enough, and case does not matter: "neon" finds "Neon Rain". The version
// tag is not searched. An empty needle would match everything, so the caller skips the test for
// it.
bool containsFolded(const QJsonObject &video, const QString &needle) {
    for (const char *key : {"title", "artist", "album"})
        if (video.value(QLatin1String(key)).toString().contains(needle, Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

std::shared_ptr<FakeVideoBackend> FakeVideoBackend::catalogue() {
    // The three videos cover different cases: mv-1 is the primary link of a track and has two
    // audio streams, mv-2 is a second link of the same track with a 250 ms offset and one audio
    // stream, and mv-3 has no link, so it is the one that unlinked_only finds.
    auto backend = std::make_shared<FakeVideoBackend>();
    FakeVideo official;
    official.video = videoJson("mv-1", "Neon Rain", "Aster Vale", "Night Drive", "Official", 2021, 6000, 1920, 1080,
                               true, true);
    official.libraryId = QStringLiteral("3");
    official.audioStreams = {streamJson(1, "aac", "Original", "original"),
                             streamJson(2, "aac", "Accompaniment", "accompaniment")};
    official.subtitles = {QJsonObject{{"source", "sidecar"}, {"kind", "srt"}, {"path", "mv-1.srt"}, {"name", "mv-1.srt"}}};
    official.subtitleText = QStringLiteral("1\n00:00:00,500 --> 00:00:03,000\nNeon rain is falling\n");
    FakeVideo live;
    live.video = videoJson("mv-2", "Neon Rain", "Aster Vale", "Night Drive", "Live", 2022, 6000, 1280, 720, false, false);
    live.libraryId = QStringLiteral("3");
    live.audioStreams = {streamJson(1, "aac", QString(), "original")};
    FakeVideo harbour;
    harbour.video = videoJson("mv-3", "Harbour Lights", "Mira Holt", "Tidewater", QString(), 2019, 6000, 3840, 2160,
                              true, false);
    harbour.libraryId = QStringLiteral("3");
    harbour.audioStreams = {streamJson(1, "aac", QString(), "original"), streamJson(2, "aac", QString(), "instrumental")};
    backend->videos = {official, live, harbour};
    backend->links = {FakeVideoLink{"trk-000001", "mv-1", true, "auto", 0},
                      FakeVideoLink{"trk-000001", "mv-2", false, "manual", 250}};
    // The songs of the demo library (DemoLibrary) the tests link videos to,
    // each artist padded with a space on either side (the client trims it).
    const DemoLibrary songs(10);
    // Keyed by track id. The tracks route falls back on these summaries when songOf is unset or
    // returns nothing.
    for (int i = 0; i < songs.trackCount(); ++i)
        backend->trackSummaries.insert(
            DemoLibrary::trackId(i),
            QJsonObject{{"title", songs.track(i).value("title")},
                        {"artist", QStringLiteral(" %1 ").arg(songs.track(i).value("artist").toString())}});
    // The second candidate has no album or year, so applying it changes the title and artist and
    // leaves those two as they were.
    backend->candidates = {QJsonObject{{"provider", "demo-db"},
                                       {"title", "Neon Rain"},
                                       {"artist", "Aster Vale"},
                                       {"album", "Night Drive"},
                                       {"year", 2021},
                                       {"confidence", 0.92},
                                       {"external_id", "nd-7"}},
                           QJsonObject{{"provider", "demo-db"}, {"title", "Neon Rain (Remix)"}, {"artist", "Aster Vale"}}};
    return backend;
}

// Returns a pointer into the list, or null for an unknown id. Handlers edit the video through it;
// it must not be kept across a change to the list itself.
FakeVideo *FakeVideoBackend::video(const QString &id) {
    for (FakeVideo &entry : videos)
        if (entry.video.value("id").toString() == id) return &entry;
    return nullptr;
}

QJsonObject FakeVideoBackend::linkJson(const FakeVideoLink &link) {
    QJsonObject json{{"track_id", link.trackId},
                     {"mv_id", link.mvId},
                     {"is_primary", link.isPrimary},
                     {"match_source", link.matchSource},
                     {"sync_offset_ms", link.syncOffsetMs}};
    // A link to a video that is not in the catalogue is still described, but without the "video"
    // key.
    if (const FakeVideo *entry = video(link.mvId)) json.insert("video", entry->video);
    return json;
}

bool FakeVideoBackend::isLinked(const QString &mvId) const {
    // A link from any track counts, primary or not.
    return std::any_of(links.begin(), links.end(), [&](const FakeVideoLink &link) { return link.mvId == mvId; });
}

namespace {

QByteArray readAll(const QString &path) {
    QFile file(path);
    // A file that cannot be opened looks the same as an empty one; the stream routes answer 404
    // for both.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The part of the file from `startMs` on, cut where asked (the picture and
// the sound made again from there), its clock starting at zero.
QByteArray cutFrom(const QString &path, qint64 startMs) {
    // Without ffmpeg the piece is empty, which the caller passes on as a missing file.
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) return {};
    // The start is part of the name, so a piece already on disk is used again: "a.mp4" from 2500
    // ms is "a.mp4.from-2500.mp4".
    const QString output = path + QStringLiteral(".from-%1.mp4").arg(startMs);
    if (!QFile::exists(output)) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        // With -ss after the input, ffmpeg decodes from the beginning and drops what comes before
        // the start, so the cut need not fall on a key frame; 2500 ms is passed as "2.500". "-map
        // 0" keeps both audio streams and the subtitles, where ffmpeg would otherwise pick one
        // stream of a kind. The faststart flag moves the index to the front, so playback can begin
        // before the whole file has arrived.
        process.start(ffmpeg, {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                               QStringLiteral("-ss"), QString::number(startMs / 1000.0, 'f', 3),
                               QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                               QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("25"),
                               QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-c:s"), QStringLiteral("mov_text"),
                               QStringLiteral("-movflags"), QStringLiteral("+faststart"), output});
        // A cut gets one minute; kill() ends an ffmpeg that is still running after that.
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            process.kill();
            return {};
        }
    }
    return readAll(output);
}

}  // namespace

QByteArray FakeVideoBackend::streamBytes(const QString &mvId, const RecordedRequest &request) {
    // A video's own file wins over the shared one. An empty result means there is no file, or that
    // reading or cutting it failed.
    const QString path = videoFilePaths.value(mvId, videoFilePath);
    if (path.isEmpty()) return {};
    // The shared bytes may come from the test or from an earlier stream request. They are passed
    // over when remuxFromStart is on, because the answer then depends on the requested start.
    if (path == videoFilePath && !videoFileBytes.isEmpty() && !remuxFromStart) return videoFileBytes;
    const qint64 startMs = request.queryValue(QStringLiteral("start_ms")).toLongLong();
    // A piece is cut when remuxFromStart is on, the mode is "remux" and the start is above zero. A
    // missing or unreadable start_ms counts as 0, so it gives the whole file, as does another mode
    // with a start.
    const bool piece = remuxFromStart && request.queryValue(QStringLiteral("mode")) == QLatin1String("remux") && startMs > 0;
    // The start is added to the key so that a piece and the whole file do not share an entry:
    // "/tmp/a.mp4#2500" beside "/tmp/a.mp4".
    const QString key = piece ? path + QStringLiteral("#") + QString::number(startMs) : path;
    auto cached = fileCache.constFind(key);
    if (cached != fileCache.constEnd()) return *cached;
    const QByteArray bytes = piece ? cutFrom(path, startMs) : readAll(path);
    // Empty results are not cached, so a file that appears later is found by the next request.
    // Cached bytes stay as they are even if the file changes on disk.
    if (!bytes.isEmpty()) fileCache.insert(key, bytes);
    return bytes;
}

std::shared_ptr<FakeVideoBackend> registerVideoRoutes(FakeMoravineServer &server, std::shared_ptr<FakeVideoBackend> backend) {
    // Without a backend from the caller, the built-in catalogue is used.
    if (!backend) backend = FakeVideoBackend::catalogue();
    const std::weak_ptr<FakeVideoBackend> weak = backend;
    // The routes hold the backend only weakly; tests keep it.
    const auto with = [weak](auto handler) {
        return [weak, handler](const RecordedRequest &request) {
            // The locked pointer lives until the handler returns, so the handler can work on a
            // plain reference even if the test drops its pointer meanwhile.
            const auto state = weak.lock();
            if (!state) return HttpResponse::error(503, QStringLiteral("no video backend"));
            return handler(*state, request);
        };
    };

    server.route("GET", "/api/v1/mv/list", with([](FakeVideoBackend &state, const RecordedRequest &request) {
                     const QString library = request.queryValue("library_id");
                     const QString artist = request.queryValue("artist");
                     const QString album = request.queryValue("album");
                     const QString search = request.queryValue("q");
                     // A missing limit means 200. A limit that is not a number reads as 0 and
                     // gives an empty list.
                     const int limit = request.queryValue("limit").isEmpty() ? 200 : request.queryValue("limit").toInt();
                     const int offset = request.queryValue("offset").toInt();
                     QJsonArray items;
                     int skipped = 0;
                     for (const FakeVideo &entry : state.videos) {
                         const QJsonObject &v = entry.video;
                         // The filters add up: a video must pass all those given, and an absent
                         // one restricts nothing. Artist and album must match exactly, including
                         // case, unlike the looser search in q.
                         if (!library.isEmpty() && entry.libraryId != library) continue;
                         if (!artist.isEmpty() && v.value("artist").toString() != artist) continue;
                         if (!album.isEmpty() && v.value("album").toString() != album) continue;
                         if (!search.isEmpty() && !containsFolded(v, search)) continue;
                         if (queryFlag(request, "ktv_only") && !v.value("has_ktv_dual_track").toBool()) continue;
                         if (queryFlag(request, "unlinked_only") && state.isLinked(v.value("id").toString())) continue;
                         // The offset counts videos that passed the filters. With three matches,
                         // offset 1 and limit 1, the first is skipped, the second is returned and
                         // the third ends the loop.
                         if (skipped++ < offset) continue;
                         if (items.size() >= limit) break;
                         items.append(v);
                     }
                     return HttpResponse::json(QJsonObject{{"items", items}, {"total", items.size()}});
                 }));

    server.route("GET", "/api/v1/mv/overview", with([](FakeVideoBackend &state, const RecordedRequest &request) {
                     const QString library = request.queryValue("library_id");
                     QJsonArray recent, ktv, standalone;
                     QHash<QString, int> perArtist;
                     QStringList artistOrder;
                     for (const FakeVideo &entry : state.videos) {
                         if (!library.isEmpty() && entry.libraryId != library) continue;
                         // One video can appear in several sections. In the built-in catalogue
                         // mv-3 is recent, ktv and standalone at once, giving a total of 3, a
                         // ktv_count of 2 and an unlinked_count of 1.
                         recent.append(entry.video);
                         if (entry.video.value("has_ktv_dual_track").toBool()) ktv.append(entry.video);
                         if (!state.isLinked(entry.video.value("id").toString())) standalone.append(entry.video);
                         const QString artist = entry.video.value("artist").toString();
                         // A QHash has no fixed order, so the artists are also listed by first
                         // appearance to keep the answer stable: Aster Vale with 2, then Mira Holt
                         // with 1.
                         if (!perArtist.contains(artist)) artistOrder.append(artist);
                         ++perArtist[artist];
                     }
                     QJsonArray artists;
                     for (const QString &artist : artistOrder)
                         artists.append(QJsonObject{{"artist", artist}, {"count", perArtist.value(artist)}});
                     return HttpResponse::json(QJsonObject{{"recent", recent},
                                                           {"ktv", ktv},
                                                           {"standalone", standalone},
                                                           {"total", recent.size()},
                                                           {"ktv_count", ktv.size()},
                                                           {"unlinked_count", standalone.size()},
                                                           {"artists", artists}});
                 }));

    server.route("GET", "/api/v1/mv/:id/subtitles", with([](FakeVideoBackend &state, const RecordedRequest &request) {
                     const FakeVideo *entry = state.video(request.param("id"));
                     if (!entry) return notFound(QStringLiteral("video"));
                     QJsonObject body{{"items", entry->subtitles}};
                     // The text is sent on request and when there is some; otherwise the "content"
                     // key is left out, not sent empty.
                     if (request.queryValue("include") == QLatin1String("text") && !entry->subtitleText.isEmpty())
                         body.insert("content", entry->subtitleText);
                     return HttpResponse::json(body);
                 }));

    server.route("GET", "/api/v1/mv/:id/stream", with([](FakeVideoBackend &state, const RecordedRequest &request) {
                     if (!state.video(request.param("id"))) return notFound(QStringLiteral("video"));
                     // With no streamToken set, no token is needed. The video is looked up first,
                     // so an unknown id gives 404 even without a valid token.
                     if (state.streamToken && request.queryValue("access_token") != *state.streamToken)
                         return HttpResponse::error(401, QStringLiteral("unauthorized"));
                     // Reads the shared file once, for videos without a file of their own. A test
                     // that changes videoFilePath after this must also clear videoFileBytes, or
                     // the old bytes are served while remuxFromStart is off.
                     if (state.videoFileBytes.isEmpty() && !state.videoFilePath.isEmpty() &&
                         !state.videoFilePaths.contains(request.param("id")))
                         state.videoFileBytes = readAll(state.videoFilePath);
                     const QByteArray bytes = state.streamBytes(request.param("id"), request);
                     if (bytes.isEmpty()) return notFound(QStringLiteral("video file"));
                     return HttpResponse::ranged(bytes, "video/mp4");
                 }));

    server.route("GET", "/api/v1/mv/:id/tracks", with([](FakeVideoBackend &state, const RecordedRequest &request) {
                     const QString id = request.param("id");
                     if (!state.video(id)) return notFound(QStringLiteral("video"));
                     if (state.readOnly.contains(id)) return forbidden();
                     QJsonArray items;
                     for (const FakeVideoLink &link : state.links) {
                         if (link.mvId != id) continue;
                         QJsonObject item{{"track_id", link.trackId},
                                          {"is_primary", link.isPrimary},
                                          {"match_source", link.matchSource}};
                         // songOf is asked first and the stored summaries second. If neither knows
                         // the track, the item goes out without a "track" key.
                         QJsonObject song = state.songOf ? state.songOf(link.trackId) : QJsonObject();
                         if (song.isEmpty()) song = state.trackSummaries.value(link.trackId);
                         if (!song.isEmpty()) item.insert("track", song);
                         items.append(item);
                     }
                     return HttpResponse::json(QJsonObject{{"items", items}});
                 }));

    server.route("POST", "/api/v1/mv/:id/scrape/search", with([](FakeVideoBackend &state, const RecordedRequest &request) {
                     const QString id = request.param("id");
                     if (!state.video(id)) return notFound(QStringLiteral("video"));
                     if (state.readOnly.contains(id)) return forbidden();
                     // The limit is the one field read from the body, 10 if it is missing or not a
                     // number. The search words have no effect, so a test sets candidates to what
                     // it expects back.
                     const int limit = request.jsonObject().value("limit").toInt(10);
                     QJsonArray items;
                     for (const QJsonValue &candidate : state.candidates)
                         if (items.size() < limit) items.append(candidate);
                     return HttpResponse::json(QJsonObject{{"items", items}, {"configured", state.scrapeConfigured}});
                 }));

    server.route("POST", "/api/v1/mv/:id/scrape/apply", with([](FakeVideoBackend &state, const RecordedRequest &request) {
                     const QString id = request.param("id");
                     FakeVideo *entry = state.video(id);
                     if (!entry) return notFound(QStringLiteral("video"));
                     if (state.readOnly.contains(id)) return forbidden();
                     const QJsonObject candidate = request.jsonObject().value("candidate").toObject();
                     // Empty or missing fields of the candidate leave the video's values alone, so
                     // a sparse candidate does not wipe them.
                     for (const char *key : {"title", "artist", "album"})
                         if (!candidate.value(QLatin1String(key)).toString().isEmpty())
                             entry->video.insert(QLatin1String(key), candidate.value(QLatin1String(key)));
                     // The candidate calls it "year" and the video "release_year". A missing or
                     // zero year keeps the old one.
                     if (candidate.value("year").toInt() > 0) entry->video.insert("release_year", candidate.value("year"));
                     return HttpResponse::json(entry->video);
                 }));

    server.route("PATCH", "/api/v1/mv/:id", with([](FakeVideoBackend &state, const RecordedRequest &request) {
                     const QString id = request.param("id");
                     FakeVideo *entry = state.video(id);
                     if (!entry) return notFound(QStringLiteral("video"));
                     if (state.readOnly.contains(id)) return forbidden();
                     const QJsonObject body = request.jsonObject();
                     // Here the presence of the key decides, so an empty string clears a field,
                     // unlike in scrape/apply. Keys outside this list are ignored.
                     for (const char *key : {"title", "artist", "album", "version_tag", "release_year"})
                         if (body.contains(QLatin1String(key))) entry->video.insert(QLatin1String(key), body.value(QLatin1String(key)));
                     return HttpResponse::json(entry->video);
                 }));

    server.route("GET", "/api/v1/mv/:id", with([](FakeVideoBackend &state, const RecordedRequest &request) {
                     const FakeVideo *entry = state.video(request.param("id"));
                     if (!entry) return notFound(QStringLiteral("video"));
                     // Works on a copy, so the two keys added for the detail answer do not turn up
                     // in the list or in links.
                     QJsonObject body = entry->video;
                     body.insert("library_id", entry->libraryId);
                     body.insert("audio_streams", entry->audioStreams);
                     return HttpResponse::json(body);
                 }));

    server.route("GET", "/api/v1/tracks/:id/mvs", with([](FakeVideoBackend &state, const RecordedRequest &request) {
                     // A track without links, or one nobody has heard of, gives an empty list and
                     // no 404.
                     QJsonArray items;
                     for (const FakeVideoLink &link : state.links)
                         if (link.trackId == request.param("id")) items.append(state.linkJson(link));
                     return HttpResponse::json(QJsonObject{{"items", items}});
                 }));

    server.route("POST", "/api/v1/tracks/:id/mvs/link", with([](FakeVideoBackend &state, const RecordedRequest &request) {
                     const QString trackId = request.param("id");
                     const QJsonObject body = request.jsonObject();
                     const QString mvId = body.value("mv_id").toString();
                     if (!state.video(mvId)) return notFound(QStringLiteral("video"));
                     const bool primary = body.value("is_primary").toBool();
                     // A track has one primary link at most, so a new primary first demotes the
                     // others; links of other tracks are not touched.
                     for (FakeVideoLink &link : state.links)
                         if (link.trackId == trackId && primary) link.isPrimary = false;
                     // Linking the same pair again replaces the old link instead of adding a
                     // second. In the built-in catalogue, linking trk-000001 to mv-2 as primary
                     // demotes mv-1 and drops the old link with its 250 ms offset; the new one
                     // takes its offset from the body, or 0.
                     state.links.erase(std::remove_if(state.links.begin(), state.links.end(),
                                                      [&](const FakeVideoLink &link) {
                                                          return link.trackId == trackId && link.mvId == mvId;
                                                      }),
                                       state.links.end());
                     state.links.append(FakeVideoLink{trackId, mvId, primary, QStringLiteral("manual"),
                                                      qint64(body.value("sync_offset_ms").toDouble())});
                     // The new link was just appended, so it is the last one.
                     return HttpResponse::json(state.linkJson(state.links.last()), 201);
                 }));

    server.route("PATCH", "/api/v1/tracks/:id/mvs/link/:mv", with([](FakeVideoBackend &state, const RecordedRequest &request) {
                     const QString trackId = request.param("id");
                     const QString mvId = request.param("mv");
                     const QJsonObject body = request.jsonObject();
                     // Points into the links list, which stays valid because nothing is added or
                     // removed below.
                     FakeVideoLink *found = nullptr;
                     for (FakeVideoLink &link : state.links)
                         if (link.trackId == trackId && link.mvId == mvId) found = &link;
                     if (!found) return notFound(QStringLiteral("link"));
                     // A key that is absent leaves its field unchanged, so the offset can be set
                     // without touching the primary flag.
                     if (body.contains("is_primary")) {
                         const bool primary = body.value("is_primary").toBool();
                         // The loop also clears the link being changed, so its own flag has to be
                         // set afterwards. Setting false touches this link alone and can leave the
                         // track without a primary.
                         if (primary)
                             for (FakeVideoLink &link : state.links)
                                 if (link.trackId == trackId) link.isPrimary = false;
                         found->isPrimary = primary;
                     }
                     if (body.contains("sync_offset_ms")) found->syncOffsetMs = qint64(body.value("sync_offset_ms").toDouble());
                     return HttpResponse::json(state.linkJson(*found));
                 }));

    server.route("DELETE", "/api/v1/tracks/:id/mvs/link/:mv", with([](FakeVideoBackend &state, const RecordedRequest &request) {
                     // The size before the removal is what shows whether a link matched. Removing
                     // a primary link does not promote another.
                     const auto before = state.links.size();
                     state.links.erase(std::remove_if(state.links.begin(), state.links.end(),
                                                      [&](const FakeVideoLink &link) {
                                                          return link.trackId == request.param("id") &&
                                                                 link.mvId == request.param("mv");
                                                      }),
                                       state.links.end());
                     if (state.links.size() == before) return notFound(QStringLiteral("link"));
                     return HttpResponse::empty(204);
                 }));
    return backend;
}

std::shared_ptr<FakeVideoBackend> registerVideoDemoRoutes(FakeMoravineServer &server,
                                                          std::shared_ptr<DemoLibrary> library) {
    auto demo = registerVideoRoutes(server);
    // With no library, or an empty one, the catalogue keeps its own titles and links.
    if (library && library->trackCount() > 0) {
        // Video i belongs to the first track of album i (an album is ten tracks).
        demo->links.clear();
        for (int i = 0; i < demo->videos.size(); ++i) {
            // Three videos take tracks 0, 10 and 20. In a library of 15 tracks the last one is
            // held at 14, the final track.
            const int index = std::min(i * 10, library->trackCount() - 1);
            const QJsonObject track = library->track(index);
            // A reference, so the new title, artist and album are seen by the routes registered
            // above.
            QJsonObject &video = demo->videos[i].video;
            for (const char *key : {"title", "artist", "album"}) video.insert(QLatin1String(key), track.value(QLatin1String(key)));
            demo->links.append(FakeVideoLink{DemoLibrary::trackId(index), video.value("id").toString(), true, "auto", 0});
        }
    }
    server.route("GET", "/api/v1/mv/:id/cover", [weak = std::weak_ptr<FakeVideoBackend>(demo)](const RecordedRequest &request) {
        const auto state = weak.lock();
        if (!state || !state->video(request.param("id"))) return notFound(QStringLiteral("video"));
        QImage poster(320, 180, QImage::Format_RGB32);
        // The colour comes from the id, so a video keeps its poster from one request to the next
        // and differs from most others.
        poster.fill(QColor::fromHsv(int(qHash(request.param("id")) % 360), 120, 150));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        poster.save(&buffer, "PNG");
        return HttpResponse::bytes(png, "image/png").withHeader("Cache-Control", "max-age=86400");
    });
    // Each video has a file of its own, made on first use (so a start
    // without ffmpeg, or without anyone watching a video, costs nothing),
    // whose subtitles are its own: its title, then a line about its song.
    for (FakeVideo &entry : demo->videos) {
        // Read after the relinking above, so these are the names of the library's songs.
        const QString id = entry.video.value("id").toString();
        const QString title = entry.video.value("title").toString();
        const QString artist = entry.video.value("artist").toString();
        const QStringList lines = {title, QStringLiteral("%1 sings %2").arg(artist, title)};
        // The stream handler below builds the same two lines for the subtitles inside the file.
        // Change both together, or the sidecar text and the embedded text will differ.
        entry.subtitleText = testSubtitleText(lines);
        entry.subtitles = {QJsonObject{{"source", "sidecar"}, {"kind", "srt"}, {"path", id + ".srt"}, {"name", id + ".srt"}}};
        // The made files carry a subtitle stream, so the flag is set even for videos whose
        // catalogue entry says false.
        entry.video.insert("has_embedded_sub", true);
    }
    // Lets a remux request with start_ms be answered with a piece that begins there, as
    // streamBytes() does under this flag.
    demo->remuxFromStart = true;
    if (library) {
        // The library is held weakly, so the backend does not keep it alive. If it is gone or does
        // not know the id, the empty object sends the tracks route to its stored summaries.
        demo->songOf = [weakLibrary = std::weak_ptr<DemoLibrary>(library)](const QString &trackId) {
            const auto songs = weakLibrary.lock();
            const std::optional<int> index = songs ? songs->indexOf(trackId) : std::nullopt;
            if (!index) return QJsonObject();
            const QJsonObject track = songs->track(*index);
            return QJsonObject{{"title", track.value("title")}, {"artist", track.value("artist")}};
        };
    }
    const std::weak_ptr<FakeVideoBackend> weak = demo;
    server.route("GET", "/api/v1/mv/:id/stream", [weak](const RecordedRequest &request) {
        const auto state = weak.lock();
        const QString id = request.param("id");
        FakeVideo *entry = state ? state->video(id) : nullptr;
        if (!entry) return notFound(QStringLiteral("video"));
        // The first request for a video waits while ffmpeg makes the file. The path is then
        // remembered; after a failure nothing is stored, so the next request tries again.
        if (!state->videoFilePaths.contains(id)) {
            // The folder has a fixed name in the temporary directory, so files left there by an
            // earlier run can be used again.
            const QString dir = QDir::temp().filePath(QStringLiteral("moravine-demo-videos"));
            QDir().mkpath(dir);
            const QString title = entry->video.value("title").toString();
            const QString artist = entry->video.value("artist").toString();
            // Six seconds agrees with the 6000 ms the catalogue gives as the duration. The small
            // picture keeps the encoding short. No error text is collected, so the 404 below names
            // the likely cause.
            const QString made = makeTestVideo(dir, 6, nullptr, QSize(320, 240),
                                               {title, QStringLiteral("%1 sings %2").arg(artist, title)});
            if (!made.isEmpty()) state->videoFilePaths.insert(id, made);
        }
        const QByteArray bytes = state->streamBytes(id, request);
        if (bytes.isEmpty()) return notFound(QStringLiteral("video file (ffmpeg is needed to make it)"));
        return HttpResponse::ranged(bytes, "video/mp4");
    });
    return demo;
}

QString testSubtitleText(const QStringList &lines) {
    QString text;
    for (int i = 0; i < lines.size(); ++i) {
        // Writes a time as SRT wants it, with a comma before the milliseconds: 65250 becomes
        // 00:01:05,250.
        const auto stamp = [](int ms) {
            return QStringLiteral("%1:%2:%3,%4")
                .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                .arg(ms % 1000, 3, 10, QLatin1Char('0'));
        };
        // Cues last 2 seconds with half a second between them: the first runs from 500 to 2500 ms,
        // the second from 3000 to 5000. Two lines fit a six-second video; a third would run to
        // 7500.
        const int from = 500 + i * 2500;
        text += QStringLiteral("%1\n%2 --> %3\n%4\n\n").arg(i + 1).arg(stamp(from), stamp(from + 2000), lines.at(i));
    }
    return text;
}

QString makeTestVideo(const QString &directory, int seconds, QString *error, QSize size, const QStringList &subtitles) {
    // Stores the reason if the caller wants one and returns a null string, so a failing step can
    // return in one expression.
    const auto fail = [error](const QString &reason) {
        if (error) *error = reason;
        return QString();
    };
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) return fail(QStringLiteral("ffmpeg is not installed"));
    const QDir dir(directory);
    // Named after its subtitles when they are its own.
    const QString own = subtitles.isEmpty()
                            ? QString()
                            : QStringLiteral("-") + QString::number(qHash(subtitles.join(QLatin1Char('\n'))), 16);
    // A hash of the lines goes into the name, so videos with different subtitles do not overwrite
    // each other's files. Without subtitles the name is plain "test-video.srt".
    const QString srtPath = dir.filePath(QStringLiteral("test-video%1.srt").arg(own));
    {
        // The block ends the file's life here, which flushes and closes it before ffmpeg reads it.
        QFile srt(srtPath);
        if (!srt.open(QIODevice::WriteOnly)) return fail(QStringLiteral("cannot write ") + srtPath);
        if (subtitles.isEmpty())
            srt.write("1\n00:00:00,500 --> 00:00:03,000\nNeon rain is falling\n\n"
                      "2\n00:00:03,500 --> 00:00:05,500\nLights across the water\n");
        else
            srt.write(testSubtitleText(subtitles).toUtf8());
    }
    // For example "video-320x240-6s.mp4", with the hash before the extension when the subtitles
    // are given.
    const QString output = dir.filePath(
        QStringLiteral("video-%1x%2-%3s%4.mp4").arg(size.width()).arg(size.height()).arg(seconds).arg(own));
    // A file with its own subtitles is reused if it exists. The plain one is made again on each
    // call, and -y lets ffmpeg overwrite it.
    if (!own.isEmpty() && QFile::exists(output)) return output;
    const QString length = QString::number(seconds);
    // The order of the inputs matters, because the maps refer to it: 0 is the picture, 1 the 440
    // Hz tone, 2 the 660 Hz tone and 3 the subtitles. The audio therefore becomes streams 1 and 2,
    // as the catalogue lists them, with "Original" on 440 Hz and "Accompaniment" on 660. At 25
    // frames a second, "-g 25" puts key frames at most a second apart, which keeps seeking quick.
    // MP4 needs its text subtitles as mov_text, so the SRT is converted.
    const QStringList args = {
        QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=").arg(size.width()).arg(size.height()) + length,
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=") + length,
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=660:sample_rate=44100:duration=") + length,
        QStringLiteral("-i"), srtPath,
        QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"),
        QStringLiteral("-map"), QStringLiteral("2:a"), QStringLiteral("-map"), QStringLiteral("3:s"),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("25"),
        QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k"),
        QStringLiteral("-c:s"), QStringLiteral("mov_text"),
        QStringLiteral("-metadata:s:a:0"), QStringLiteral("title=Original"),
        QStringLiteral("-metadata:s:a:1"), QStringLiteral("title=Accompaniment"),
        QStringLiteral("-movflags"), QStringLiteral("+faststart"),
        output};
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ffmpeg, args);
    // Encoding gets two minutes. A failed start, a timeout, a crash and a non-zero exit code all
    // end here.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // The output is read before kill() and cut to 400 characters, so the reason stays short
        // enough for a test message.
        const QString log = QString::fromLocal8Bit(process.readAll()).trimmed();
        process.kill();
        return fail(QStringLiteral("ffmpeg failed: ") + log.left(400));
    }
    return output;
}

}  // namespace moravine::test
