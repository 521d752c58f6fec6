#pragma once
// The server's audiobook API: books and chapters, the listener's progress,
// bookmarks and per-book skip rules, listening events with the yearly
// report, and, for administrators, the metadata plug-ins.
//
//   auto api = container.read(audiobookApiProvider);
//   auto call = api->book(bookId);
//   const AudiobookDetail detail = co_await std::move(call);
//
// Failures are not turned into ApiError: the shared HTTP client's own
// HttpFailure (with the reply's status when the server answered) reaches
// the caller, and a reply of the wrong shape fails with AudiobookReadError.
// The only failures that become results: userBookmarks answers an empty
// list for 404 and 405 (a server without aggregated bookmarks), and
// playbackRules none for 404 (no rules stored).
//
// Every id placed into a path is percent-encoded as one path segment, so an
// id can never change which endpoint a request reaches. Request bodies keep
// their keys in the documented order. Nothing is cached or retried here.

#include "core/providers/provider.h"
#include "features/audiobooks/domain/audiobook.h"
#include "features/audiobooks/domain/audiobook_records.h"
#include "features/audiobooks/domain/book_playback_rules.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace moravine {

class HttpClient;

// One id as one percent-encoded path segment (as a URI component: only
// letters, digits and - _ . ! ~ * ' ( ) stay as they are).
QString audiobookPathSegment(const QString &id);

class AudiobookApi {
public:
    virtual ~AudiobookApi() = default;

    // GET /api/v1/audiobook/status
    virtual QCoro::Task<AudiobookAvailability> status() = 0;
    // GET /api/v1/books ("books")
    virtual QCoro::Task<QList<AudiobookSummary>> books() = 0;
    // GET /api/v1/books/{id}
    virtual QCoro::Task<AudiobookDetail> book(QString bookId) = 0;
    // PATCH /api/v1/books/{id} {"title"}: the book under "book", or the bare reply.
    virtual QCoro::Task<Audiobook> updateBook(QString bookId, QString title) = 0;
    // GET /api/v1/me/books/continue: a list (any other reply: empty).
    virtual QCoro::Task<QList<AudiobookContinueItem>> continueListening() = 0;
    // GET /api/v1/me/books/{id}/progress: none unless the reply is an object.
    virtual QCoro::Task<std::optional<AudiobookProgress>> progress(QString bookId) = 0;
    // PUT /api/v1/me/books/{id}/progress
    // {"current_track_id", "position_ms", "duration_ms", "is_finished": false}
    virtual QCoro::Task<void> saveProgress(QString bookId, QString trackId, qint64 positionMs, qint64 durationMs) = 0;
    // GET /api/v1/me/books/{id}/bookmarks: a list (any other reply: empty).
    virtual QCoro::Task<QList<AudiobookBookmark>> bookmarks(QString bookId) = 0;
    // POST /api/v1/me/books/{id}/bookmarks {"track_id", "position_ms", "note": ""}
    virtual QCoro::Task<AudiobookBookmark> createBookmark(QString bookId, QString trackId, qint64 positionMs) = 0;
    // DELETE /api/v1/me/books/{id}/bookmarks/{bookmark id}
    virtual QCoro::Task<void> deleteBookmark(QString bookId, QString bookmarkId) = 0;
    // GET /api/v1/me/audiobook/bookmarks: a list; 404 and 405 give an empty one.
    virtual QCoro::Task<QList<AudiobookUserBookmark>> userBookmarks() = 0;
    // GET /api/v1/me/books/{id}/playback-rules: none for 404 or a reply
    // that is no object.
    virtual QCoro::Task<std::optional<BookPlaybackRules>> playbackRules(QString bookId) = 0;
    // PUT /api/v1/me/books/{id}/playback-rules
    // {"intro_skip_ms", "outro_skip_ms", "keep_first_intro", "segments"}:
    // the rules the server stored.
    virtual QCoro::Task<BookPlaybackRules> updatePlaybackRules(QString bookId, qint64 introSkipMs, qint64 outroSkipMs,
                                                               bool keepFirstIntro,
                                                               QList<BookPlaybackSegment> segments) = 0;
    // POST /api/v1/audiobook/listening/events {"events": [event]}: one event
    // per request, with the id and time it was made with.
    virtual QCoro::Task<void> recordListening(AudiobookListeningEvent event) = 0;
    // GET /api/v1/audiobook/report?year=
    virtual QCoro::Task<AudiobookReport> report(int year) = 0;
    // GET /api/v1/admin/audiobook/providers ("providers")
    virtual QCoro::Task<QList<AudiobookProvider>> providers() = 0;
    // POST /api/v1/admin/audiobook/providers/{id}/test: the reply object.
    virtual QCoro::Task<QJsonObject> testProvider(QString providerId) = 0;
    // GET /api/v1/admin/audiobook/providers/{id}/search?query=[&author=]
    // ("matches", highest confidence first). The author goes along only
    // when it is not blank, and then as given.
    virtual QCoro::Task<QList<AudiobookSearchMatch>> searchProvider(QString providerId, QString query,
                                                                    QString author) = 0;
    // POST /api/v1/admin/books/{id}/metadata/scrape with the match: the
    // book under "book", or the bare reply.
    virtual QCoro::Task<Audiobook> applyScrape(QString bookId, AudiobookSearchMatch match) = 0;
};

class HttpAudiobookApi : public AudiobookApi {
public:
    explicit HttpAudiobookApi(std::shared_ptr<HttpClient> client);

    QCoro::Task<AudiobookAvailability> status() override;
    QCoro::Task<QList<AudiobookSummary>> books() override;
    QCoro::Task<AudiobookDetail> book(QString bookId) override;
    QCoro::Task<Audiobook> updateBook(QString bookId, QString title) override;
    QCoro::Task<QList<AudiobookContinueItem>> continueListening() override;
    QCoro::Task<std::optional<AudiobookProgress>> progress(QString bookId) override;
    QCoro::Task<void> saveProgress(QString bookId, QString trackId, qint64 positionMs, qint64 durationMs) override;
    QCoro::Task<QList<AudiobookBookmark>> bookmarks(QString bookId) override;
    QCoro::Task<AudiobookBookmark> createBookmark(QString bookId, QString trackId, qint64 positionMs) override;
    QCoro::Task<void> deleteBookmark(QString bookId, QString bookmarkId) override;
    QCoro::Task<QList<AudiobookUserBookmark>> userBookmarks() override;
    QCoro::Task<std::optional<BookPlaybackRules>> playbackRules(QString bookId) override;
    QCoro::Task<BookPlaybackRules> updatePlaybackRules(QString bookId, qint64 introSkipMs, qint64 outroSkipMs,
                                                       bool keepFirstIntro,
                                                       QList<BookPlaybackSegment> segments) override;
    QCoro::Task<void> recordListening(AudiobookListeningEvent event) override;
    QCoro::Task<AudiobookReport> report(int year) override;
    QCoro::Task<QList<AudiobookProvider>> providers() override;
    QCoro::Task<QJsonObject> testProvider(QString providerId) override;
    QCoro::Task<QList<AudiobookSearchMatch>> searchProvider(QString providerId, QString query, QString author) override;
    QCoro::Task<Audiobook> applyScrape(QString bookId, AudiobookSearchMatch match) override;

private:
    std::shared_ptr<HttpClient> _client;
};

// One HttpAudiobookApi on the shared HTTP client; made again when the
// client is replaced.
extern const Provider<AudiobookApi> audiobookApiProvider;

}  // namespace moravine
