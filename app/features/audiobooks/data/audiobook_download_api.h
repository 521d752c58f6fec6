#pragma once
// The server's audiobook downloads: download sources (plug-ins that run on
// the server) are searched for books, a book's chapters are listed, and a
// choice of chapters is handed to the server as download jobs, which file
// the book on the requesting user's own shelf.
//
//   GET    /api/v1/audiobooks/download/providers            {"providers"}
//   GET    /api/v1/audiobooks/download/search?q=&[provider=]&page=1&page_size=20   {"books"}
//   GET    /api/v1/audiobooks/download/books/{id}/chapters?[provider=]&[source=]  {"chapters"}
//   POST   /api/v1/audiobooks/download/jobs                 {"enqueued"}
//   GET    /api/v1/audiobooks/download/jobs                 {"jobs"}
//   POST   /api/v1/audiobooks/download/jobs/{id}/cancel
//   DELETE /api/v1/audiobooks/download/jobs/{id}
//
// Failures of the HTTP client reach the caller unchanged (HttpFailure); a
// reply that is no object, or a value of the wrong JSON type, fails with
// AudiobookReadError. Book and job ids are percent-encoded as one path
// segment: an id the server or a source sent can never change which
// endpoint a request reaches.
//
// Covers (and any other file) a download source names live on that
// source's own site: fetchSourceFile gets them on a client without the
// server's interceptors, so neither the session token nor the relay
// cookies ever go to a third party.

#include "core/providers/provider.h"
#include "features/audiobooks/domain/audiobook_download_records.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace moravine {

class HttpClient;

class AudiobookDownloadApi {
public:
    explicit AudiobookDownloadApi(std::shared_ptr<HttpClient> client);

    QCoro::Task<QList<AudiobookDownloadProvider>> providers() const;
    QCoro::Task<QList<AudiobookDownloadBook>> search(QString query, std::optional<QString> providerId = std::nullopt) const;
    QCoro::Task<QList<AudiobookDownloadChapter>> chapters(QString bookId, QString providerId, QString source) const;
    // Queues the chapters of the book with one quality word; answers how
    // many the server queued (the number sent when it does not say).
    QCoro::Task<int> enqueue(AudiobookDownloadBook book, QList<AudiobookDownloadChapter> chapters, QString providerId,
                             QString quality) const;
    QCoro::Task<QList<AudiobookDownloadJob>> jobs() const;
    QCoro::Task<void> cancel(QString jobId) const;
    QCoro::Task<void> remove(QString jobId) const;

    // The bytes at an http(s) address a download source gave (a cover),
    // fetched without the server's token, media token or relay cookies.
    // Throws AudiobookReadError for an address that is not absolute
    // http(s), and HttpFailure when the fetch fails.
    QCoro::Task<QByteArray> fetchSourceFile(QString url) const;

    // The body enqueue sends (keys in their fixed order).
    static QByteArray enqueueBody(const AudiobookDownloadBook &book, const QList<AudiobookDownloadChapter> &chapters,
                                  const QString &providerId, const QString &quality);

private:
    std::shared_ptr<HttpClient> _client;
};

extern const Provider<AudiobookDownloadApi> audiobookDownloadApiProvider;

}  // namespace moravine
