/*
 * Plays the audiobook part of a server from memory: books and chapters, listening progress,
 * bookmarks, skip rules, listening reports, metadata providers and downloads. One backend object
 * holds all the state; catalogue() fills it with seed data, and the route handlers read and change
 * it, so what a PUT or POST stores shows up in later GETs. Each handler runs behind a guard that
 * checks the caller when an auth table is set. Positions are milliseconds into a track's file, not
 * into a chapter, so several handlers scan a book's chapters to find the one a position falls in.
 */
#include "support/fake_audiobook_routes.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QTimeZone>

#include <algorithm>

namespace moravine::test {

namespace {

// The fixed time of the seeded records, so that a fresh catalogue is the same on each run. Records
// written through the routes take nowText() instead.
const QString kNow = QStringLiteral("2026-03-01T08:00:00Z");

// Start and end count from the beginning of the track's file, and trackMs is the length of the
// whole file, so several chapters can share one track. The index is stored as given: catalogue()
// counts from 1, addBook() from 0. The size follows from the length: 180000 ms gives 7920000
// bytes, and an unknown length of 0 gives 0.
QJsonObject chapterJson(int index, const QString &title, const QString &trackId, qint64 startMs, qint64 endMs,
                        qint64 trackMs, const QString &fileName, const QString &kind = QStringLiteral("main")) {
    return QJsonObject{{"chapter_index", index},
                       {"chapter_title", title},
                       {"start_ms", startMs},
                       {"end_ms", endMs},
                       {"chapter_kind", kind},
                       {"track", QJsonObject{{"id", trackId},
                                             {"duration_ms", trackMs},
                                             {"file_name", fileName},
                                             {"sample_rate", 22050},
                                             {"size_bytes", trackMs * 44}}}};
}

// The chapter count is stored as passed and not taken from the chapter list, so a caller that adds
// chapters has to keep the two in step. Fields that only some books have, such as a total
// duration, are inserted afterwards by the caller.
QJsonObject bookJson(const QString &id, const QString &title, const QString &author, const QString &narrator,
                     int chapterCount, const QString &relPath) {
    return QJsonObject{{"id", id},
                       {"library_id", "ab-lib"},
                       {"rel_path", relPath},
                       {"title", title},
                       {"author", author},
                       {"narrator", narrator},
                       {"description", QStringLiteral("《%1》的演示简介。").arg(title)},
                       {"chapter_count", chapterCount},
                       {"cover_source", "embedded"}};
}

// The one shape of 404 used here. The code is the same for each missing thing, so only the message
// tells a missing book from missing rules or a missing job.
HttpResponse notFound(const QString &what) { return HttpResponse::error(404, what + QStringLiteral(" not found"), "not_found"); }

// UTC with milliseconds, the same form as the played_at values that the report parses.
QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// Draws a plain 64x64 cover whose colour depends on the book id alone, so a renamed book keeps its
// cover.
QByteArray bookCoverPng(const QString &bookId) {
    QImage image(64, 64, QImage::Format_RGB32);
    // The remainder keeps the hue within 0 to 359, the range that QColor accepts.
    const uint hue = qHash(bookId) % 360;
    image.fill(QColor::fromHsv(int(hue), 140, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

}  // namespace

// Gives a pointer into the book list, so that handlers can edit the stored book in place, or null
// for an unknown id. The pointer holds only until the list changes, so look the book up again
// rather than keeping it.
FakeAudiobook *FakeAudiobookBackend::book(const QString &id) {
    for (FakeAudiobook &entry : books)
        if (entry.book.value("id").toString() == id) return &entry;
    return nullptr;
}

// Adds a book with one file per chapter, each chapter covering its file from 0 to trackMs. Book
// "x" with two chapters gets the tracks "x-t1" and "x-t2". The id should be new, because book()
// stops at the first match.
FakeAudiobook &FakeAudiobookBackend::addBook(const QString &id, const QString &title, int chapterCount, qint64 trackMs) {
    FakeAudiobook entry;
    entry.book = bookJson(id, title, QStringLiteral("作者"), QStringLiteral("演播"), chapterCount, title);
    entry.libraryName = QStringLiteral("有声书");
    for (int i = 0; i < chapterCount; ++i) {
        const QString trackId = id + QStringLiteral("-t%1").arg(i + 1);
        // The file number is padded to two digits: 1 gives "01.mp3", 12 gives "12.mp3" and 100
        // stays "100.mp3".
        entry.chapters.append(chapterJson(i, QStringLiteral("第%1章").arg(i + 1), trackId, 0, trackMs, trackMs,
                                          QStringLiteral("%1.mp3").arg(i + 1, 2, 10, QLatin1Char('0'))));
    }
    books.append(entry);
    // The reference is to the stored copy, not to the local entry, so changes made through it
    // reach the routes. Adding another book may move the list's items, so finish with it before
    // the next addBook().
    return books.last();
}

// Gives the length of the whole file, not of a chapter: "abt-long" gives 180000 although each of
// its three chapters lasts 60000. The first match is enough because chapters on one file carry the
// same length. A result of 0 means either an unknown track or one whose length is not known.
qint64 FakeAudiobookBackend::trackDurationMs(const QString &trackId) const {
    for (const FakeAudiobook &entry : books)
        for (const QJsonObject &chapter : entry.chapters) {
            const QJsonObject track = chapter.value("track").toObject();
            if (track.value("id").toString() == trackId) return qint64(track.value("duration_ms").toDouble());
        }
    return 0;
}

// The library's id is read from the book's JSON while its name is kept beside it, so a change of
// library has to touch both. A book without a series answers an empty array.
QJsonObject FakeAudiobookBackend::summaryJson(const FakeAudiobook &entry) const {
    return QJsonObject{{"book", entry.book},
                       {"library", QJsonObject{{"id", entry.book.value("library_id")}, {"name", entry.libraryName}}},
                       {"series", entry.series}};
}

// Extends the summary rather than building its own object, so the list and the detail of a book
// agree on the fields they share.
QJsonObject FakeAudiobookBackend::detailJson(const FakeAudiobook &entry) const {
    QJsonObject detail = summaryJson(entry);
    QJsonArray chapters;
    for (const QJsonObject &chapter : entry.chapters) chapters.append(chapter);
    detail.insert("chapters", chapters);
    return detail;
}

// Makes a new backend on each call, so tests that change one do not disturb another. The three
// books differ in shape: one file holding three chapters, one file per chapter, and a stream whose
// length is unknown.
std::shared_ptr<FakeAudiobookBackend> FakeAudiobookBackend::catalogue() {
    auto backend = std::make_shared<FakeAudiobookBackend>();

    FakeAudiobook longBook;
    longBook.book = bookJson("ab-long", QStringLiteral("三章一卷"), QStringLiteral("林岚"), QStringLiteral("周远"), 3,
                             QStringLiteral("林岚/三章一卷"));
    // Equal to the length of the single file, since all three chapters lie in it. Change it
    // together with the chapters below.
    longBook.book.insert("total_duration_ms", 180000);
    longBook.libraryName = QStringLiteral("有声书");
    longBook.series = QJsonArray{QJsonObject{{"id", "s1"}, {"title", QStringLiteral("长夜")}, {"series_index", 1}}};
    // One long file; the server sends end_ms 0 where the next chapter's
    // start marks the end.
    longBook.chapters = {
        chapterJson(1, QStringLiteral("第一章 出发"), "abt-long", 0, 0, 180000, "long.m4b"),
        chapterJson(2, QStringLiteral("第二章 山路"), "abt-long", 60000, 0, 180000, "long.m4b"),
        chapterJson(3, QStringLiteral("第三章 归来"), "abt-long", 120000, 0, 180000, "long.m4b"),
    };
    backend->books.append(longBook);

    FakeAudiobook files;
    // The author is left empty here, as the narrator is for the stream book further down, so
    // clients also meet books that lack one of the names.
    files.book = bookJson("ab-files", QStringLiteral("分卷有声书"), QString(), QStringLiteral("白露"), 3,
                          QStringLiteral("分卷有声书"));
    // The book's own intro length stands beside the 3000 ms of the playback rule seeded below for
    // the same book. The two are separate values, and neither handler merges them.
    files.book.insert("skip_intro_ms", 15000);
    files.libraryName = QStringLiteral("有声书");
    // Gives the tracks "abt-files-1" to "abt-files-3" of 55000 ms each. The last is marked
    // "extra", so not all chapters of this book are of the main kind.
    for (int i = 0; i < 3; ++i)
        files.chapters.append(chapterJson(i + 1, QStringLiteral("第%1集").arg(i + 1), QStringLiteral("abt-files-%1").arg(i + 1),
                                          0, 55000, 55000, QStringLiteral("%1.mp3").arg(i + 1, 2, 10, QLatin1Char('0')),
                                          i == 2 ? QStringLiteral("extra") : QStringLiteral("main")));
    backend->books.append(files);

    FakeAudiobook strm;
    strm.book = bookJson("ab-strm", QStringLiteral("电台节选"), QStringLiteral("夜航电台"), QString(), 1,
                         QStringLiteral("电台节选"));
    strm.libraryName = QStringLiteral("有声书");
    // Start, end and length are all 0, so trackDurationMs() answers for this track just as it does
    // for an unknown one.
    strm.chapters = {chapterJson(1, QStringLiteral("节选"), "abt-strm-1", 0, 0, 0, "radio.strm")};
    backend->books.append(strm);

    // 75000 falls in the second chapter, which runs from 60000 to 120000, so the continue list
    // shows list index 1, 15000 ms into a chapter of 60000 ms.
    backend->progress.insert("ab-long", QJsonObject{{"current_track_id", "abt-long"},
                                                    {"position_ms", 75000},
                                                    {"duration_ms", 180000},
                                                    {"updated_at", kNow}});
    // The chapter title and position are written out here but have to match what the POST handler
    // would work out: 90000 less the chapter's start of 60000 gives 30000.
    backend->bookmarks.insert("ab-long", {QJsonObject{{"id", "bm-0"},
                                                      {"track_id", "abt-long"},
                                                      {"position_ms", 90000},
                                                      {"chapter_title", QStringLiteral("第二章 山路")},
                                                      {"chapter_position_ms", 30000},
                                                      {"note", ""},
                                                      {"created_at", kNow}}});
    // "u1" is also the user id that the PUT handler falls back to when there is no auth table. The
    // other two books have no rules, so asking for theirs answers 404.
    backend->rules.insert("ab-files", QJsonObject{{"user_id", "u1"},
                                                  {"book_id", "ab-files"},
                                                  {"intro_skip_ms", 3000},
                                                  {"outro_skip_ms", 2000},
                                                  {"keep_first_intro", false},
                                                  {"segments", QJsonArray{}},
                                                  {"updated_at", kNow}});
    // Two events on two days in two chapters of one book. The report for 2026 therefore starts at
    // 75000 ms, 2 plays, 2 listening days, 1 book and 2 chapters; other years start at zero.
    backend->listeningEvents = {
        QJsonObject{{"event_id", "seed-1"}, {"book_id", "ab-long"}, {"track_id", "abt-long"}, {"chapter_index", 0},
                    {"listened_ms", 60000}, {"played_at", "2026-02-10T20:00:00.000Z"}},
        QJsonObject{{"event_id", "seed-2"}, {"book_id", "ab-long"}, {"track_id", "abt-long"}, {"chapter_index", 1},
                    {"listened_ms", 15000}, {"played_at", "2026-02-11T21:00:00.000Z"}},
    };

    // The second provider has no display name or health status and keeps its adapter under
    // settings, so a reader has to cope with both shapes.
    backend->providers = QJsonArray{
        QJsonObject{{"id", "meta-books"}, {"display_name", QStringLiteral("书目元数据")}, {"enabled", true},
                    {"health_status", "healthy"}, {"adapter", "http"}},
        QJsonObject{{"id", "meta-off"}, {"enabled", false}, {"settings", QJsonObject{{"adapter", "script"}}}},
    };
    // Search returns these in this order, which is not by confidence (0.5, 0.9, 0.2). The year
    // comes as "year" in the first, as "published_year" in the second and not at all in the third.
    backend->matches.insert("meta-books", QJsonArray{
        QJsonObject{{"title", QStringLiteral("三章一卷（修订版）")}, {"author", QStringLiteral("林岚")}, {"confidence", 0.5},
                    {"year", 2019}, {"genres", QJsonArray{QStringLiteral("小说")}}},
        QJsonObject{{"title", QStringLiteral("三章一卷")}, {"author", QStringLiteral("林岚")},
                    {"narrator", QStringLiteral("周远")}, {"confidence", 0.9}, {"published_year", 2021},
                    {"cover_url", "https://covers.example/1.jpg"}, {"reasons", QJsonArray{"title", "author"}}},
        QJsonObject{{"title", QStringLiteral("三章")}, {"confidence", 0.2}},
    });

    // The id has to equal the "provider" of the books below, since the search filters by it.
    backend->downloadProviders = QJsonArray{QJsonObject{{"id", "src-demo"}, {"display_name", QStringLiteral("示例书源")},
                                                        {"adapter", "demo"}}};
    // Each chapter_count agrees with the list of chapters stored under the same id below. The
    // second book has no cover or payload.
    backend->downloadBooks = QJsonArray{
        QJsonObject{{"id", "dl-1"}, {"title", QStringLiteral("山海旧事")}, {"author", QStringLiteral("沈舟")},
                    {"narrator", QStringLiteral("常青")}, {"cover_url", "https://source.example/c/1.jpg"},
                    {"chapter_count", 2}, {"source", QStringLiteral("示例书源")}, {"provider", "src-demo"},
                    {"payload", QJsonObject{{"album", "1001"}}}},
        QJsonObject{{"id", "dl-2"}, {"title", QStringLiteral("海边书简")}, {"author", ""},
                    {"narrator", QStringLiteral("青禾")}, {"chapter_count", 1}, {"source", QStringLiteral("示例书源")},
                    {"provider", "src-demo"}},
    };
    // Keyed by the download book's id. A book missing from this map gets a 404 when its chapters
    // are asked for.
    backend->downloadChapters.insert("dl-1", QJsonArray{
        QJsonObject{{"id", "dl-1-1"}, {"chapter_index", 1}, {"title", QStringLiteral("第一回")}, {"duration_seconds", 600},
                    {"qualities", QJsonArray{"standard", "high"}}, {"payload", QJsonObject{{"track", "a1"}}}},
        QJsonObject{{"id", "dl-1-2"}, {"chapter_index", 2}, {"title", QStringLiteral("第二回")}, {"duration_seconds", 640},
                    {"qualities", QJsonArray{"standard"}}, {"payload", QJsonObject{{"track", "a2"}}}},
    });
    backend->downloadChapters.insert("dl-2", QJsonArray{
        QJsonObject{{"id", "dl-2-1"}, {"chapter_index", 1}, {"title", QStringLiteral("序")}, {"duration_seconds", 300}}});
    // One job has its title inside "track", the form that newly queued jobs also use, and the
    // other has it at the top level. The letter ids cannot clash with the numbered ones given to
    // new jobs.
    backend->jobs = {
        QJsonObject{{"id", "job-a"}, {"status", "completed"}, {"track", QJsonObject{{"title", QStringLiteral("第一回")}}},
                    {"progress_bytes", 2048}, {"total_bytes", 2048}},
        QJsonObject{{"id", "job-b"}, {"status", "running"}, {"title", QStringLiteral("第二回")}, {"progress_bytes", 512},
                    {"total_bytes", 4096}, {"error_message", ""}},
    };
    return backend;
}

// Registers the routes on the server and returns the backend they use: the one passed in, or a
// fresh catalogue when it is null. A test can change the returned object between requests and the
// next answer reflects it.
std::shared_ptr<FakeAudiobookBackend> registerAudiobookRoutes(FakeMoravineServer &server,
                                                              std::shared_ptr<FakeAudiobookBackend> backend) {
    if (!backend) backend = FakeAudiobookBackend::catalogue();
    // The handlers capture this pointer by value, so the backend lives as long as the server keeps
    // them, even if the caller drops the returned one.
    const auto state = backend;
    using Answer = std::function<HttpResponse(const RecordedRequest &)>;

    // Who may call: with an auth table, a valid bearer; admin routes an
    // administrator.
    const auto guard = [state](bool adminOnly, Answer answer) {
        // The auth table is looked up on each request, so one set after registration still takes
        // effect. Without a table each request goes straight to the handler, admin routes
        // included. With one, an unknown caller gets 401 before the role is looked at, and a known
        // caller without the admin role gets 403.
        return [state, adminOnly, answer](const RecordedRequest &request) {
            if (state->auth) {
                const std::optional<FakeAuthUser> user = state->auth->userForRequest(request);
                if (!user) return HttpResponse::error(401, QStringLiteral("Authentication required"), "unauthorized");
                if (adminOnly && user->role != QLatin1String("admin"))
                    return HttpResponse::error(403, QStringLiteral("Administrator access required"), "forbidden");
            }
            return answer(request);
        };
    };
    const auto user = [guard](Answer answer) { return guard(false, std::move(answer)); };
    const auto admin = [guard](Answer answer) { return guard(true, std::move(answer)); };
    // Finds the book named by the :id part of the path. The result is null for an unknown id, so
    // handlers check it before use, and it is meant for the current request only.
    const auto bookOf = [state](const RecordedRequest &request) { return state->book(request.param("id")); };

    // "available" needs three things at once: the feature enabled, the available flag set and at
    // least one book. Emptying the book list is therefore enough to turn it false while "enabled"
    // stays true.
    server.route("GET", "/api/v1/audiobook/status", user([state](const RecordedRequest &) {
        return HttpResponse::json(QJsonObject{{"enabled", state->enabled},
                                              {"available", state->enabled && state->available && !state->books.isEmpty()},
                                              {"seek_stream", state->seekStream}});
    }));
    server.route("GET", "/api/v1/books", user([state](const RecordedRequest &) {
        QJsonArray list;
        for (const FakeAudiobook &entry : state->books) list.append(state->summaryJson(entry));
        return HttpResponse::json(QJsonObject{{"books", list}});
    }));
    server.route("GET", "/api/v1/books/:id", user([state, bookOf](const RecordedRequest &request) {
        const FakeAudiobook *entry = bookOf(request);
        if (!entry) return notFound(QStringLiteral("book"));
        return HttpResponse::json(state->detailJson(*entry));
    }));
    // Only the title can be changed; other fields in the body are ignored. A missing, non-text or
    // blank title answers 400 and leaves the book alone, and " New " is stored as "New". The edit
    // is made on the shared book, so the lists and the report show it too.
    server.route("PATCH", "/api/v1/books/:id", user([bookOf](const RecordedRequest &request) {
        FakeAudiobook *entry = bookOf(request);
        if (!entry) return notFound(QStringLiteral("book"));
        const QJsonValue title = request.jsonObject().value("title");
        if (!title.isString() || title.toString().trimmed().isEmpty())
            return HttpResponse::error(400, QStringLiteral("title required"), "bad_request");
        entry->book.insert("title", title.toString().trimmed());
        return HttpResponse::json(QJsonObject{{"book", entry->book}});
    }));
    // The picture is drawn from the id on each request; nothing is stored. The lookup is there so
    // that an unknown book gets a 404 instead of a cover.
    server.route("GET", "/api/v1/books/:id/cover", user([bookOf](const RecordedRequest &request) {
        const FakeAudiobook *entry = bookOf(request);
        if (!entry) return notFound(QStringLiteral("book"));
        return HttpResponse::bytes(bookCoverPng(request.param("id")), "image/png");
    }));

    // Lists the books that have progress, in the order of the book list and not by when they were
    // last heard. A finished book stays in it, since is_finished is not looked at.
    server.route("GET", "/api/v1/me/books/continue", user([state](const RecordedRequest &) {
        QJsonArray list;
        for (const FakeAudiobook &entry : state->books) {
            const QString id = entry.book.value("id").toString();
            if (!state->progress.contains(id)) continue;
            const QJsonObject progress = state->progress.value(id);
            const QString trackId = progress.value("current_track_id").toString();
            const qint64 position = qint64(progress.value("position_ms").toDouble());
            // The chapter of the position: the last on the track starting at or before it.
            int index = -1;
            for (int i = 0; i < entry.chapters.size(); ++i) {
                const QJsonObject chapter = entry.chapters.at(i);
                if (chapter.value("track").toObject().value("id").toString() != trackId) continue;
                // The first chapter on the track is taken whatever its start, so a position before
                // it still finds a chapter. Later ones replace it while they start at or before
                // the position, which relies on the chapters being in start order. At 75000, the
                // starts 0 and 60000 pass and 120000 does not.
                if (index < 0 || qint64(chapter.value("start_ms").toDouble()) <= position) index = i;
            }
            // The index is the place in the chapter list, counted from 0, and not the
            // chapter_index field: 75000 in the long book gives 1, where that field says 2. It is
            // -1, with the chapter fields left out, when the book has no chapter on the stored
            // track.
            QJsonObject item{{"book", entry.book}, {"progress", progress}, {"current_chapter_index", index}};
            if (index >= 0) {
                const QJsonObject chapter = entry.chapters.at(index);
                const qint64 start = qint64(chapter.value("start_ms").toDouble());
                // The end is worked out and not read from end_ms, which may be 0. It is the start
                // of the next chapter if that lies on the same track, and otherwise the end of the
                // file: 120000 for the long book's second chapter, 180000 for its third.
                qint64 end = qint64(chapter.value("track").toObject().value("duration_ms").toDouble());
                if (index + 1 < entry.chapters.size() &&
                    entry.chapters.at(index + 1).value("track").toObject().value("id").toString() == trackId)
                    end = qint64(entry.chapters.at(index + 1).value("start_ms").toDouble());
                item.insert("current_chapter_title", chapter.value("chapter_title"));
                // Held at 0 for a position before the first chapter's start, and likewise below
                // for a track of unknown length.
                item.insert("chapter_position_ms", std::max<qint64>(0, position - start));
                item.insert("chapter_duration_ms", std::max<qint64>(0, end - start));
            }
            list.append(item);
        }
        return HttpResponse::json(list);
    }));
    // A known book without progress answers a JSON null, which sets it apart from the 404 of an
    // unknown book.
    server.route("GET", "/api/v1/me/books/:id/progress", user([state, bookOf](const RecordedRequest &request) {
        if (!bookOf(request)) return notFound(QStringLiteral("book"));
        const QString id = request.param("id");
        if (!state->progress.contains(id)) return HttpResponse::json(QJsonValue::Null);
        return HttpResponse::json(state->progress.value(id));
    }));
    server.route("PUT", "/api/v1/me/books/:id/progress", user([state, bookOf](const RecordedRequest &request) {
        if (!bookOf(request)) return notFound(QStringLiteral("book"));
        const QJsonObject body = request.jsonObject();
        if (!body.value("current_track_id").isString() || !body.value("position_ms").isDouble())
            return HttpResponse::error(400, QStringLiteral("current_track_id and position_ms required"), "bad_request");
        // Replaces the earlier progress as a whole. QJsonObject drops a key whose value is
        // undefined, so a body without duration_ms or is_finished leaves them out of the record
        // rather than keeping the old ones. The time is the server's own; one sent by the client
        // is ignored.
        QJsonObject stored{{"current_track_id", body.value("current_track_id")},
                           {"position_ms", body.value("position_ms")},
                           {"duration_ms", body.value("duration_ms")},
                           {"is_finished", body.value("is_finished")},
                           {"updated_at", nowText()}};
        state->progress.insert(request.param("id"), stored);
        return HttpResponse::json(stored);
    }));

    server.route("GET", "/api/v1/me/books/:id/bookmarks", user([state, bookOf](const RecordedRequest &request) {
        if (!bookOf(request)) return notFound(QStringLiteral("book"));
        QJsonArray list;
        for (const QJsonObject &bookmark : state->bookmarks.value(request.param("id"))) list.append(bookmark);
        return HttpResponse::json(list);
    }));
    // Works out the chapter title and the position within the chapter itself, so the client sends
    // only the track, the position and a note.
    server.route("POST", "/api/v1/me/books/:id/bookmarks", user([state, bookOf](const RecordedRequest &request) {
        const FakeAudiobook *entry = bookOf(request);
        if (!entry) return notFound(QStringLiteral("book"));
        const QJsonObject body = request.jsonObject();
        const QString trackId = body.value("track_id").toString();
        const qint64 position = qint64(body.value("position_ms").toDouble());
        QString chapterTitle;
        qint64 chapterPosition = position;
        // The last chapter on the track that starts at or before the position wins, so chapters
        // have to be in start order. On "abt-long", 130000 gives the third chapter and 10000. If
        // none fits, the title stays empty and the chapter position stays equal to the track
        // position.
        for (const QJsonObject &chapter : entry->chapters) {
            if (chapter.value("track").toObject().value("id").toString() != trackId) continue;
            const qint64 start = qint64(chapter.value("start_ms").toDouble());
            if (start <= position) {
                chapterTitle = chapter.value("chapter_title").toString();
                chapterPosition = position - start;
            }
        }
        // One counter serves all books, so a bookmark id is not reused for another book.
        const QJsonObject bookmark{{"id", QStringLiteral("bm-%1").arg(state->nextBookmark++)},
                                   {"track_id", trackId},
                                   {"position_ms", position},
                                   {"chapter_title", chapterTitle},
                                   {"chapter_position_ms", chapterPosition},
                                   {"note", body.value("note").toString()},
                                   {"created_at", nowText()}};
        // The index operator creates the list when this is the book's first bookmark.
        state->bookmarks[request.param("id")].append(bookmark);
        return HttpResponse::json(bookmark, 201);
    }));
    server.route("DELETE", "/api/v1/me/books/:id/bookmarks/:bookmark", user([state](const RecordedRequest &request) {
        // Has to be a reference to the stored list; a copy would lose the removal. For a book
        // without bookmarks this makes an empty list, and the answer is the 404 below.
        QList<QJsonObject> &list = state->bookmarks[request.param("id")];
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.at(i).value("id").toString() != request.param("bookmark")) continue;
            list.removeAt(i);
            return HttpResponse::empty(204);
        }
        return notFound(QStringLiteral("bookmark"));
    }));
    server.route("GET", "/api/v1/me/audiobook/bookmarks", user([state](const RecordedRequest &) {
        // With the switch off, the answer is a 404 as from a server without this route, so tests
        // can see how a client manages with only the per-book lists.
        if (!state->userBookmarksSupported) return notFound(QStringLiteral("route"));
        QJsonArray list;
        for (const FakeAudiobook &entry : state->books) {
            const QString id = entry.book.value("id").toString();
            // Works on a copy, so the book and chapter index are added to the answer while the
            // stored bookmark keeps its plain form.
            for (QJsonObject bookmark : state->bookmarks.value(id)) {
                // A place in the chapter list, as in the continue list, but a position before the
                // first chapter gives -1 here. The seeded bookmark at 90000 gives 1.
                int index = -1;
                for (int i = 0; i < entry.chapters.size(); ++i) {
                    const QJsonObject chapter = entry.chapters.at(i);
                    if (chapter.value("track").toObject().value("id") == bookmark.value("track_id") &&
                        chapter.value("start_ms").toDouble() <= bookmark.value("position_ms").toDouble())
                        index = i;
                }
                bookmark.insert("book", entry.book);
                bookmark.insert("chapter_index", index);
                list.append(bookmark);
            }
        }
        return HttpResponse::json(list);
    }));

    server.route("GET", "/api/v1/me/books/:id/playback-rules", user([state, bookOf](const RecordedRequest &request) {
        if (!bookOf(request)) return notFound(QStringLiteral("book"));
        // A known book without rules is a 404 as well; the message says "rules" instead of "book".
        if (!state->rules.contains(request.param("id"))) return notFound(QStringLiteral("rules"));
        return HttpResponse::json(state->rules.value(request.param("id")));
    }));
    server.route("PUT", "/api/v1/me/books/:id/playback-rules", user([state, bookOf](const RecordedRequest &request) {
        if (!bookOf(request)) return notFound(QStringLiteral("book"));
        const QJsonObject body = request.jsonObject();
        if (!body.value("intro_skip_ms").isDouble() || !body.value("outro_skip_ms").isDouble())
            return HttpResponse::error(400, QStringLiteral("intro_skip_ms and outro_skip_ms required"), "bad_request");
        // The owner is the signed-in user when there is an auth table, and "u1" otherwise; a
        // user_id in the body is not read.
        QString userId = QStringLiteral("u1");
        if (state->auth)
            if (const auto who = state->auth->userForRequest(request)) userId = who->id;
        // Both skip lengths have to be numbers, while a missing keep_first_intro becomes false and
        // missing segments an empty array. Rules are kept by book alone, so the latest PUT
        // replaces the earlier ones whichever user sent them.
        const QJsonObject stored{{"user_id", userId},
                                 {"book_id", request.param("id")},
                                 {"intro_skip_ms", body.value("intro_skip_ms")},
                                 {"outro_skip_ms", body.value("outro_skip_ms")},
                                 {"keep_first_intro", body.value("keep_first_intro").toBool()},
                                 {"segments", body.value("segments").toArray()},
                                 {"updated_at", nowText()}};
        state->rules.insert(request.param("id"), stored);
        return HttpResponse::json(stored);
    }));

    // Stores listening events once per event_id, so a client may send a batch again after a lost
    // answer without its time being counted twice. Sending "seed-1" with one new event answers 1
    // accepted and 1 duplicate.
    server.route("POST", "/api/v1/audiobook/listening/events", user([state](const RecordedRequest &request) {
        const QJsonValue events = request.jsonObject().value("events");
        if (!events.isArray()) return HttpResponse::error(400, QStringLiteral("events required"), "bad_request");
        int accepted = 0;
        int duplicates = 0;
        for (const QJsonValue &value : events.toArray()) {
            const QJsonObject event = value.toObject();
            const QString id = event.value("event_id").toString();
            // Ends the batch at the first event without an id. Those before it are already stored,
            // and count as duplicates when they are sent again.
            if (id.isEmpty()) return HttpResponse::error(400, QStringLiteral("event_id required"), "bad_request");
            // The search covers events stored a moment ago in the same loop, so an id repeated
            // within one batch is also caught.
            const bool seen = std::any_of(state->listeningEvents.begin(), state->listeningEvents.end(),
                                          [&](const QJsonObject &known) { return known.value("event_id").toString() == id; });
            if (seen) {
                ++duplicates;
                continue;
            }
            state->listeningEvents.append(event);
            ++accepted;
        }
        // Adds up over all requests, while the answer counts the current batch only.
        state->duplicateEvents += duplicates;
        return HttpResponse::json(QJsonObject{{"accepted", accepted}, {"duplicates", duplicates}});
    }));
    // Adds up the stored events of one year on each request, so newly sent events count at once. A
    // missing or non-numeric year answers 400.
    server.route("GET", "/api/v1/audiobook/report", user([state](const RecordedRequest &request) {
        bool ok = false;
        const int year = request.queryValue("year").toInt(&ok);
        if (!ok) return HttpResponse::error(400, QStringLiteral("year required"), "bad_request");
        qint64 total = 0;
        int plays = 0;
        // The map sorts its ISO dates as text, which is also their order in time, so the heatmap
        // comes out by day.
        QMap<QString, qint64> days;
        QMap<QString, std::pair<qint64, int>> booksListened;  // title -> ms, plays
        QSet<QString> chapters;
        for (const QJsonObject &event : state->listeningEvents) {
            const QDateTime at = QDateTime::fromString(event.value("played_at").toString(), Qt::ISODateWithMs);
            // Days and years are counted in UTC: an event at 2026-01-01T00:30:00+02:00 belongs to
            // 2025-12-31. An event whose time cannot be parsed is left out of all the totals.
            if (!at.isValid() || at.toUTC().date().year() != year) continue;
            const qint64 ms = qint64(event.value("listened_ms").toDouble());
            total += ms;
            ++plays;
            days[at.toUTC().date().toString(Qt::ISODate)] += ms;
            const FakeAudiobook *entry = state->book(event.value("book_id").toString());
            // The title is looked up now and not when the event was stored, so a renamed book
            // appears under its new title. An event of an unknown book is listed under its id.
            // Grouping is by title, so books that share one are added together.
            const QString title = entry ? entry->book.value("title").toString() : event.value("book_id").toString();
            booksListened[title].first += ms;
            booksListened[title].second += 1;
            // Joins book and chapter, so that chapter 1 of two books counts as two. A missing
            // chapter index counts as 0.
            chapters.insert(event.value("book_id").toString() + QLatin1Char('#') +
                            QString::number(event.value("chapter_index").toInt()));
        }
        QJsonArray heatmap;
        for (auto it = days.begin(); it != days.end(); ++it)
            heatmap.append(QJsonObject{{"date", it.key()}, {"listened_ms", it.value()}});
        QJsonArray topBooks;
        // The entries come in the map's title order, not by time listened.
        for (auto it = booksListened.begin(); it != booksListened.end(); ++it)
            topBooks.append(QJsonObject{{"title", it.key()}, {"listened_ms", it.value().first}, {"plays", it.value().second}});
        // The finished books and top chapters are constants here and do not follow the events or
        // the stored progress.
        return HttpResponse::json(QJsonObject{{"year", year},
                                              {"total_listened_ms", total},
                                              {"total_plays", plays},
                                              {"listening_days", int(days.size())},
                                              {"unique_books", int(booksListened.size())},
                                              {"unique_chapters", int(chapters.size())},
                                              {"finished_books", 0},
                                              {"heatmap", heatmap},
                                              {"top_books", topBooks},
                                              {"top_chapters", QJsonArray{}}});
    }));

    // Goes by id alone, so a disabled provider counts as known and can be tested and searched.
    const auto providerKnown = [state](const QString &id) {
        return std::any_of(state->providers.begin(), state->providers.end(),
                           [&](const QJsonValue &p) { return p.toObject().value("id").toString() == id; });
    };
    server.route("GET", "/api/v1/admin/audiobook/providers", admin([state](const RecordedRequest &) {
        return HttpResponse::json(QJsonObject{{"providers", state->providers}});
    }));
    server.route("POST", "/api/v1/admin/audiobook/providers/:id/test", admin([providerKnown](const RecordedRequest &request) {
        if (!providerKnown(request.param("id"))) return notFound(QStringLiteral("provider"));
        // Reports any known provider as healthy and leaves the stored health_status as it was.
        return HttpResponse::json(QJsonObject{{"ok", true}, {"health_status", "healthy"}});
    }));
    server.route("GET", "/api/v1/admin/audiobook/providers/:id/search",
                 admin([state, providerKnown](const RecordedRequest &request) {
                     if (!providerKnown(request.param("id"))) return notFound(QStringLiteral("provider"));
                     // The search text is not read: a provider gives the same matches for any
                     // query, and an empty array when it has none, as with "meta-off".
                     return HttpResponse::json(QJsonObject{{"matches", state->matches.value(request.param("id"))}});
                 }));
    server.route("POST", "/api/v1/admin/books/:id/metadata/scrape", admin([bookOf](const RecordedRequest &request) {
        FakeAudiobook *entry = bookOf(request);
        if (!entry) return notFound(QStringLiteral("book"));
        const QJsonObject match = request.jsonObject();
        // Copies just these four fields from the chosen match, and only where they hold text. A
        // match with a title alone renames the book and keeps its author and narrator; a cover or
        // year in the match is ignored.
        for (const char *key : {"title", "author", "narrator", "description"}) {
            const QString value = match.value(QLatin1StringView(key)).toString();
            if (!value.isEmpty()) entry->book.insert(QLatin1StringView(key), value);
        }
        return HttpResponse::json(QJsonObject{{"book", entry->book}});
    }));

    server.route("GET", "/api/v1/audiobooks/download/providers", user([state](const RecordedRequest &) {
        return HttpResponse::json(QJsonObject{{"providers", state->downloadProviders}});
    }));
    // An empty query or an empty provider leaves that filter out, so a request with neither lists
    // all the books. The query may stand anywhere in title, author or narrator, in either case.
    server.route("GET", "/api/v1/audiobooks/download/search", user([state](const RecordedRequest &request) {
        const QString query = request.queryValue("q").trimmed();
        const QString provider = request.queryValue("provider");
        QJsonArray list;
        for (const QJsonValue &value : state->downloadBooks) {
            QJsonObject book = value.toObject();
            if (!provider.isEmpty() && book.value("provider").toString() != provider) continue;
            const bool hit = query.isEmpty() || book.value("title").toString().contains(query, Qt::CaseInsensitive) ||
                             book.value("author").toString().contains(query, Qt::CaseInsensitive) ||
                             book.value("narrator").toString().contains(query, Qt::CaseInsensitive);
            if (!hit) continue;
            // The provider is needed for the filter but is not part of the answer. The book is a
            // copy, so the stored one keeps the field for the next search.
            book.remove("provider");
            list.append(book);
        }
        return HttpResponse::json(QJsonObject{{"books", list}});
    }));
    server.route("GET", "/api/v1/audiobooks/download/books/:id/chapters", user([state](const RecordedRequest &request) {
        if (!state->downloadChapters.contains(request.param("id"))) return notFound(QStringLiteral("book"));
        return HttpResponse::json(QJsonObject{{"chapters", state->downloadChapters.value(request.param("id"))}});
    }));
    // Makes one queued job per chapter. An empty chapter array is accepted and answers 0 enqueued,
    // and the book id only has to be non-empty, not known. None of these routes moves a job on, so
    // it stays queued until it is cancelled, removed or changed through the backend.
    server.route("POST", "/api/v1/audiobooks/download/jobs", user([state](const RecordedRequest &request) {
        const QJsonObject body = request.jsonObject();
        const QJsonValue chapters = body.value("chapters");
        if (!chapters.isArray() || body.value("book_id").toString().isEmpty())
            return HttpResponse::error(400, QStringLiteral("book_id and chapters required"), "bad_request");
        int enqueued = 0;
        for (const QJsonValue &value : chapters.toArray()) {
            const QJsonObject chapter = value.toObject();
            state->jobs.append(QJsonObject{{"id", QStringLiteral("job-%1").arg(state->nextJob++)},
                                           {"status", "queued"},
                                           {"track", QJsonObject{{"title", chapter.value("title")}}},
                                           {"progress_bytes", 0},
                                           {"total_bytes", 0}});
            ++enqueued;
        }
        return HttpResponse::json(QJsonObject{{"enqueued", enqueued}});
    }));
    server.route("GET", "/api/v1/audiobooks/download/jobs", user([state](const RecordedRequest &) {
        QJsonArray list;
        for (const QJsonObject &job : state->jobs) list.append(job);
        return HttpResponse::json(QJsonObject{{"jobs", list}});
    }));
    server.route("POST", "/api/v1/audiobooks/download/jobs/:id/cancel", user([state](const RecordedRequest &request) {
        // The loop needs a reference, as the status is changed in the stored job. The job stays in
        // the list as cancelled, whatever its status was before.
        for (QJsonObject &job : state->jobs) {
            if (job.value("id").toString() != request.param("id")) continue;
            job.insert("status", "cancelled");
            return HttpResponse::json(QJsonObject{{"ok", true}});
        }
        return notFound(QStringLiteral("job"));
    }));
    // Takes the job out of the list in any state, where cancelling keeps it. A second request for
    // the same id finds nothing and answers 404.
    server.route("DELETE", "/api/v1/audiobooks/download/jobs/:id", user([state](const RecordedRequest &request) {
        for (qsizetype i = 0; i < state->jobs.size(); ++i) {
            if (state->jobs.at(i).value("id").toString() != request.param("id")) continue;
            state->jobs.removeAt(i);
            return HttpResponse::empty(204);
        }
        return notFound(QStringLiteral("job"));
    }));
    return backend;
}

// For callers with no use for the backend: the returned pointer is dropped, and the handlers' own
// captures keep the catalogue alive.
void registerAudiobookDemoRoutes(FakeMoravineServer &server) { registerAudiobookRoutes(server); }

}  // namespace moravine::test
