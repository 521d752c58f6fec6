#pragma once
// The audiobook endpoints of the fake Moravine server, with a small
// catalogue (FakeAudiobookBackend::catalogue()):
//
//   "ab-long"   三章一卷: three chapters sharing one 180 s file (.m4b) at 0,
//               60 000 and 120 000 ms; progress in chapter 2, one bookmark
//   "ab-files"  分卷有声书: three chapters, one 55 s .mp3 file each; stored
//               skip rules (intro 3 000, outro 2 000) and its own skip fields
//   "ab-strm"   电台节选: one chapter on a .strm file (a remote stream)
//
// plus two metadata plug-ins (one disabled), three search candidates, one
// download source with two books and their chapters, and two jobs.
//
//   GET    /api/v1/audiobook/status                       {"enabled","available","seek_stream"}
//   GET    /api/v1/books                                  {"books": [summary]}
//   GET    /api/v1/books/:id                              the detail; 404 when unknown
//   PATCH  /api/v1/books/:id                              {"title"} → {"book"}
//   GET    /api/v1/books/:id/cover                        a small PNG
//   GET    /api/v1/me/books/continue                      [continue item] of books with progress
//   GET    /api/v1/me/books/:id/progress                  the progress, or null
//   PUT    /api/v1/me/books/:id/progress                  stores it (updated_at: now)
//   GET    /api/v1/me/books/:id/bookmarks                 [bookmark]
//   POST   /api/v1/me/books/:id/bookmarks                 201 with the new bookmark ("bm-<n>")
//   DELETE /api/v1/me/books/:id/bookmarks/:bookmark       204; 404 when unknown
//   GET    /api/v1/me/audiobook/bookmarks                 [bookmark with "book"]; 404 when
//                                                         userBookmarksSupported is off
//   GET    /api/v1/me/books/:id/playback-rules            the stored rules; 404 when none
//   PUT    /api/v1/me/books/:id/playback-rules            stores them (user_id, book_id, updated_at)
//   POST   /api/v1/audiobook/listening/events             {"events": [...]}: an event id seen
//                                                         before is a duplicate, not counted again
//   GET    /api/v1/audiobook/report?year=                 the year's report from the events
//   GET    /api/v1/admin/audiobook/providers              {"providers"}             (admin)
//   POST   /api/v1/admin/audiobook/providers/:id/test     {"ok", "health_status"}   (admin)
//   GET    /api/v1/admin/audiobook/providers/:id/search   {"matches"}               (admin)
//   POST   /api/v1/admin/books/:id/metadata/scrape        applies the match → {"book"} (admin)
//   GET    /api/v1/audiobooks/download/providers          {"providers"}
//   GET    /api/v1/audiobooks/download/search             {"books"} matching q (and provider)
//   GET    /api/v1/audiobooks/download/books/:id/chapters {"chapters"}
//   POST   /api/v1/audiobooks/download/jobs               one job per chapter → {"enqueued"}
//   GET    /api/v1/audiobooks/download/jobs               {"jobs"}
//   POST   /api/v1/audiobooks/download/jobs/:id/cancel    status "cancelled"; 404 when unknown
//   DELETE /api/v1/audiobooks/download/jobs/:id           204; 404 when unknown
//
// With `auth` set, every route needs a valid bearer (401 otherwise) and the
// admin routes answer 403 to a user who is not an administrator. Without
// it, every request may do everything. Tests change single routes by
// registering the same method and path again.

#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace moravine::test {

struct FakeAudiobook {
    QJsonObject book;  // the "book" object as the server sends it
    QString libraryName;
    QJsonArray series;
    QList<QJsonObject> chapters;  // as sent, with their "track" objects
};

class FakeAudiobookBackend {
public:
    bool enabled = true;
    bool available = true;
    bool seekStream = true;
    bool userBookmarksSupported = true;

    QList<FakeAudiobook> books;
    QHash<QString, QJsonObject> progress;             // book id -> progress
    QHash<QString, QList<QJsonObject>> bookmarks;     // book id -> bookmarks
    QHash<QString, QJsonObject> rules;                // book id -> stored rules
    QList<QJsonObject> listeningEvents;               // accepted events, in order
    int duplicateEvents = 0;                          // events refused as already counted

    QJsonArray providers;                             // metadata plug-ins
    QHash<QString, QJsonArray> matches;               // plug-in id -> candidates
    QJsonArray downloadProviders;
    QJsonArray downloadBooks;                         // each with "provider" beside its fields
    QHash<QString, QJsonArray> downloadChapters;      // download book id -> chapters
    QList<QJsonObject> jobs;

    std::shared_ptr<FakeAuthBackend> auth;

    // The catalogue described above.
    static std::shared_ptr<FakeAudiobookBackend> catalogue();

    FakeAudiobook *book(const QString &id);
    // Adds a book of `chapterCount` chapters, one `trackMs` file each.
    FakeAudiobook &addBook(const QString &id, const QString &title, int chapterCount, qint64 trackMs = 60000);
    // The length of an audiobook track (0 when unknown).
    qint64 trackDurationMs(const QString &trackId) const;

    QJsonObject detailJson(const FakeAudiobook &book) const;
    QJsonObject summaryJson(const FakeAudiobook &book) const;

    int nextBookmark = 1;  // the number of the next bookmark id ("bm-<n>")
    int nextJob = 1;       // of the next job id ("job-<n>")
};

// Registers the routes on `server`, answering from `backend` (the
// catalogue when none is given), and returns it.
std::shared_ptr<FakeAudiobookBackend> registerAudiobookRoutes(FakeMoravineServer &server,
                                                              std::shared_ptr<FakeAudiobookBackend> backend = nullptr);

// The catalogue on the stand-alone demo server.
void registerAudiobookDemoRoutes(FakeMoravineServer &server);

}  // namespace moravine::test
