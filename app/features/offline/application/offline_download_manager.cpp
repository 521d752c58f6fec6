#include "features/offline/application/offline_download_manager.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/http_failure.h"
#include "core/network/http_request.h"
#include "features/offline/domain/offline_errors.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace moravine {

namespace {

const QString kOfflineDownloadManagerModule = QStringLiteral("offline");

std::optional<qint64> parseContentLength(const std::optional<QByteArray> &header) {
    if (!header) return std::nullopt;
    bool ok = false;
    const qint64 value = header->trimmed().toLongLong(&ok);
    if (!ok || value < 0) return std::nullopt;
    return value;
}

QString offlineDownloadManagerErrorText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        return failure.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// The hash of the first `length` bytes of a staged file, to go on with the
// bytes that a resumed transfer appends. Read on a worker thread.
QCoro::Task<std::shared_ptr<QCryptographicHash>> hashPrefix(QString path, qint64 length) {
    auto future = QtConcurrent::run([path, length]() -> std::shared_ptr<QCryptographicHash> {
        auto hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return nullptr;
        qint64 left = length;
        while (left > 0) {
            const QByteArray chunk = file.read(std::min<qint64>(left, 1024 * 1024));
            if (chunk.isEmpty()) return nullptr;
            hash->addData(chunk);
            left -= chunk.size();
        }
        return hash;
    });
    auto hash = co_await future;
    co_return hash;
}

// The expected hash a partial was started with, or that new headers give.
std::optional<QString> expectedOf(const OfflineMediaMetadata &metadata) { return metadata.expectedSha256(); }

// ".../tracks/<id>/offline" -> ".../tracks/<id>/stream": the route a download
// falls back to when the server has no offline route.
std::optional<QUrl> streamFallbackOf(const QUrl &source) {
    QStringList segments = source.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() < 2 || segments.last() != QLatin1String("offline")) return std::nullopt;
    segments.last() = QStringLiteral("stream");
    QUrl stream = source;
    stream.setPath(QLatin1Char('/') + segments.join(QLatin1Char('/')));
    return stream;
}

// Releases a quota reservation when the run ends, however it ends.
struct ReservationGuard {
    std::shared_ptr<OfflineCacheRepository> repository;
    QString trackId;
    bool held = false;
    ~ReservationGuard() {
        if (held) repository->release(trackId);
    }
};

// One request of a run: what it was sent with, and what it learnt while the
// reply streamed in.
struct Attempt {
    enum class Outcome { none, restart, fail };

    // Taken when the request is made.
    OfflineMediaMetadata base;  // the partial's metadata, or the task's
    bool hadPartial = false;
    std::optional<QString> partialExpected;
    std::optional<qint64> partialTotal;
    std::optional<QString> partialVersion;
    QUrl usedSource;
    bool wasRestarted = false;

    Outcome outcome = Outcome::none;
    std::exception_ptr failure;
    bool accepted = false;
    qint64 offset = 0;
    qint64 count = 0;
    qint64 total = 0;
    OfflineMediaMetadata metadata;
    std::shared_ptr<QCryptographicHash> hash;
    OfflineTime lastSaved{};
    qint64 bytesSinceSave = 0;
    OfflineTime lastReport{};
    std::shared_ptr<HttpCancelToken> cancel = std::make_shared<HttpCancelToken>();
};

// One run of download(): its task, the partial it resumes or started, and
// the steps of each attempt (choose where to start, accept the reply, stream
// its body, finish the entry). Lives in the run's coroutine frame; the
// request callbacks that reach it run while the frame awaits the transfer.
struct DownloadRun {
    using Clock = OfflineDownloadManager::Clock;

    std::shared_ptr<OfflineCacheRepository> repository;
    OfflineDownloadTask task;
    OfflineDownloadTask current;
    OfflineDownloadManager::TaskCallback onTaskChanged;
    qint64 maxCacheBytes = 0;
    bool evict = true;
    Clock now;
    QString trackId;
    // The address kept with the partial holds no credential, so a rotated
    // token still resumes the same partial.
    QUrl storedSource;

    std::optional<OfflinePartialDownload> record;  // the partial this run made and still owns
    ReservationGuard reservation;

    // Where the next attempt starts.
    std::optional<OfflinePartialDownload> partial;
    QUrl requestUri;
    bool fellBack = false;
    bool restarted = false;
    qint64 offset = 0;
    std::shared_ptr<QCryptographicHash> prefixHash;

    DownloadRun(std::shared_ptr<OfflineCacheRepository> repo, OfflineDownloadTask t,
                OfflineDownloadManager::TaskCallback callback, qint64 quota, bool evictForQuota, Clock clock)
        : repository(repo), task(t), current(t), onTaskChanged(std::move(callback)), maxCacheBytes(quota),
          evict(evictForQuota), now(std::move(clock)), trackId(t.trackId),
          storedSource(offlineStoredSourceUri(t.sourceUri)), reservation{repo, t.trackId} {}

    void report(const OfflineDownloadTask &next) {
        current = next;
        if (onTaskChanged) onTaskChanged(current);
    }

    void restartFromZero() {
        repository->discardPartial(trackId);
        partial.reset();
        offset = 0;
        prefixHash.reset();
    }

    // The staged partial to resume, and the route to ask: a partial is
    // resumed from the route that served its bytes (the offline route, or
    // the stream route it fell back to); one from another address, or one
    // without a validator, is dropped.
    void choosePartial() {
        const std::optional<QUrl> streamSource = streamFallbackOf(storedSource);
        partial = repository->readPartial(trackId);
        requestUri = storedSource;
        if (partial) {
            const QUrl partialSource = offlineStoredSourceUri(partial->sourceUri);
            if (streamSource && partialSource == *streamSource) {
                requestUri = *streamSource;
                fellBack = true;
            } else if (partialSource != storedSource) {
                repository->discardPartial(trackId);
                partial.reset();
            }
        }
        // Without a validator the server cannot tell whether the stored bytes
        // are of the media it has now; appending to them could splice two
        // versions, so the download starts over.
        if (partial && partial->downloadedBytes > 0 && !partial->metadata.resumeValidator()) {
            DiagLog::diagnostic(kOfflineDownloadManagerModule, QStringLiteral("resume_without_validator_restarts"), {{"trackId", trackId}});
            repository->discardPartial(trackId);
            partial.reset();
        }
        offset = partial ? partial->downloadedBytes : 0;
    }

    // The request of the next attempt, with what the attempt must compare
    // the reply against.
    OfflineMediaRequest requestFor(const std::shared_ptr<Attempt> &attempt) {
        attempt->offset = offset;
        attempt->hash = prefixHash ? prefixHash : std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
        attempt->base = partial ? partial->metadata : task.metadata;
        attempt->hadPartial = partial.has_value();
        attempt->partialExpected = partial ? expectedOf(partial->metadata) : std::optional<QString>();
        attempt->partialTotal = partial ? partial->totalBytes : std::nullopt;
        attempt->partialVersion = partial ? partial->metadata.mediaVersion : std::nullopt;
        attempt->usedSource = offlineStoredSourceUri(requestUri);
        attempt->wasRestarted = restarted;

        OfflineMediaRequest request;
        request.uri = requestUri;
        request.filePath = repository->partPath(trackId);
        request.startOffset = offset;
        if (partial && offset > 0) {
            request.headers.append({"Range", "bytes=" + QByteArray::number(offset) + '-'});
            request.headers.append({"If-Range", *partial->metadata.resumeValidator()});
        }
        request.onAccepted = [this, attempt](const OfflineHttpResponseHead &head) { return accept(*attempt, head); };
        request.onChunk = [this, attempt](const QByteArray &chunk) { stream(*attempt, chunk); };
        request.cancelToken = attempt->cancel;
        return request;
    }

    // Decides, before a byte is written, whether this reply is the one to
    // keep: its range fits the partial and is of the same media, and the
    // quota has room. Gives the offset to write from, or nothing (with the
    // outcome set). Runs inside the HTTP client: it must not throw.
    std::optional<qint64> accept(Attempt &attempt, const OfflineHttpResponseHead &head) {
        try {
            OfflineMediaMetadata metadata = attempt.base;
            const auto take = [&](const char *name, std::optional<QString> &field) {
                if (const auto value = head.header(name)) field = QString::fromUtf8(*value);
            };
            take("etag", metadata.eTag);
            take("digest", metadata.digest);
            take("x-media-version", metadata.mediaVersion);
            take("content-type", metadata.contentType);
            take("last-modified", metadata.lastModified);
            const auto range = parseOfflineContentRange(head.header("content-range"));
            const auto length = parseContentLength(head.header("content-length"));
            std::optional<qint64> total;
            qint64 start = attempt.offset;
            if (head.statusCode == 206) {
                if (!range || range->start != attempt.offset) {
                    if (attempt.wasRestarted) throw OfflineDownloadException(QStringLiteral("Invalid Content-Range response."));
                    attempt.outcome = Attempt::Outcome::restart;
                    return std::nullopt;
                }
                const auto newExpected = expectedOf(metadata);
                total = range->total ? range->total : (length ? std::optional(start + *length) : std::nullopt);
                // The rest must be of the same media: same hash, same total
                // length and same media version as the stored part.
                const auto newVersion = head.header("x-media-version");
                const bool changed =
                    (attempt.hadPartial && attempt.partialExpected && newExpected &&
                     *attempt.partialExpected != *newExpected) ||
                    (attempt.hadPartial && attempt.partialTotal && total != attempt.partialTotal) ||
                    (attempt.hadPartial && attempt.partialVersion && newVersion &&
                     QString::fromUtf8(*newVersion).trimmed() != attempt.partialVersion->trimmed());
                if (changed) {
                    if (attempt.wasRestarted) throw OfflineDownloadException(QStringLiteral("Media changed during resume."));
                    attempt.outcome = Attempt::Outcome::restart;
                    return std::nullopt;
                }
            } else {
                if (start > 0) {
                    // The whole file came back: the staged bytes are of no use.
                    repository->discardPartial(trackId);
                    start = 0;
                    attempt.hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
                }
                total = length;
            }
            if (!total) throw OfflineDownloadException(QStringLiteral("Cannot enforce a cache quota without Content-Length."));
            const qint64 needed = *total - start;
            if (evict) {
                repository->enforceQuota(needed, maxCacheBytes, {trackId});
            } else {
                const qint64 used = repository->quotaUsage(trackId);
                if (used + needed > maxCacheBytes) throw OfflineQuotaExceededException(maxCacheBytes, needed, used);
            }
            repository->reserve(trackId, *total);
            reservation.held = true;
            attempt.offset = start;
            attempt.count = start;
            attempt.total = *total;
            attempt.metadata = metadata;
            record = OfflinePartialDownload{task.scope, trackId,  attempt.usedSource, start,
                                            total,      metadata, task.trackSnapshot, now()};
            repository->writePartial(*record);
            attempt.accepted = true;
            attempt.lastSaved = attempt.lastReport = now();
            report(current.copyWith({.status = OfflineDownloadStatus::downloading,
                                     .downloadedBytes = start,
                                     .totalBytes = *total,
                                     .metadata = metadata,
                                     .clearError = true}));
            return start;
        } catch (...) {
            attempt.outcome = Attempt::Outcome::fail;
            attempt.failure = std::current_exception();
            return std::nullopt;
        }
    }

    // One chunk of the body: hashed, counted, the partial saved every few
    // seconds or megabytes, progress reported at most every 250 ms.
    void stream(Attempt &attempt, const QByteArray &chunk) {
        if (attempt.outcome == Attempt::Outcome::fail) return;
        attempt.hash->addData(chunk);
        attempt.count += chunk.size();
        attempt.bytesSinceSave += chunk.size();
        const OfflineTime at = now();
        record->downloadedBytes = attempt.count;
        record->updatedAt = at;
        try {
            if (at - attempt.lastSaved >= OfflineDownloadManager::partialSaveInterval ||
                attempt.bytesSinceSave >= OfflineDownloadManager::partialSaveBytes) {
                repository->writePartial(*record);
                attempt.lastSaved = at;
                attempt.bytesSinceSave = 0;
            }
        } catch (...) {
            attempt.outcome = Attempt::Outcome::fail;
            attempt.failure = std::current_exception();
            attempt.cancel->cancel();
            return;
        }
        if (at - attempt.lastReport >= OfflineDownloadManager::progressInterval) {
            attempt.lastReport = at;
            report(current.copyWith(
                {.downloadedBytes = attempt.count, .totalBytes = attempt.total, .metadata = attempt.metadata}));
        }
    }

    // A transfer that failed: a connection cut after the reply was accepted
    // keeps its partial for a resume; the error goes on either way.
    [[noreturn]] void failTransfer(const Attempt &attempt, std::exception_ptr transferError) {
        bool cutShort = false;
        try {
            std::rethrow_exception(transferError);
        } catch (const HttpFailure &httpFailure) {
            cutShort = attempt.accepted && httpFailure.kind() == HttpFailureKind::connectionError &&
                       attempt.count < attempt.total;
        } catch (...) {
        }
        if (cutShort) {
            repository->writePartial(*record);
            throw OfflineDownloadException(
                QStringLiteral("Download ended at %1 bytes; expected %2.").arg(attempt.count).arg(attempt.total));
        }
        std::rethrow_exception(transferError);
    }

    // A reply that wrote nothing: true when the run tries again (the stream
    // route after a 404 of the offline route, from zero after a 416), else
    // the status is the failure.
    bool retryAfterUnwritten(const OfflineMediaResult &result) {
        const int status = result.head.statusCode;
        if (status == 404 && !fellBack && streamFallbackOf(requestUri)) {
            // Bytes from the offline route are not resumed from another route.
            restartFromZero();
            requestUri = *streamFallbackOf(requestUri);
            fellBack = true;
            restarted = false;
            return true;
        }
        if (status == 416 && offset > 0 && !restarted) {
            restartFromZero();
            restarted = true;
            return true;
        }
        throw OfflineDownloadException(QStringLiteral("Media server returned HTTP %1.").arg(status));
    }

    // The whole body is in: its length and SHA-256 checked, the partial
    // becomes the entry.
    void finish(const Attempt &attempt) {
        if (attempt.count != attempt.total)
            throw OfflineDownloadException(
                QStringLiteral("Download ended at %1 bytes; expected %2.").arg(attempt.count).arg(attempt.total));
        repository->writePartial(*record);
        const QString digest = QString::fromLatin1(attempt.hash->result().toHex());
        const std::optional<QString> expected = attempt.metadata.expectedSha256();
        if (expected && *expected != digest) {
            record.reset();
            repository->discardPartial(trackId);
            throw OfflineIntegrityException(QStringLiteral("Downloaded media SHA-256 does not match server metadata."));
        }
        record->metadata = attempt.metadata.withSha256(digest);
        record->updatedAt = now();
        repository->writePartial(*record);
        const OfflinePartialDownload finished = *record;
        record.reset();
        repository->completePartial(finished);
    }

    // The run's end as a completed task, from the stored entry.
    void reportCompleted() {
        const auto entry = repository->readEntry(trackId);
        OfflineDownloadTask::Changes changes{.status = OfflineDownloadStatus::completed, .clearError = true};
        if (entry) {
            changes.downloadedBytes = entry->bytes;
            changes.totalBytes = entry->bytes;
            changes.metadata = entry->metadata;
            changes.trackSnapshot = entry->trackSnapshot;
        }
        report(current.copyWith(changes));
    }
};

}  // namespace

std::optional<OfflineContentRange> parseOfflineContentRange(const std::optional<QByteArray> &header) {
    if (!header) return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)$"));
    const auto match = pattern.match(QString::fromLatin1(header->trimmed()));
    if (!match.hasMatch()) return std::nullopt;
    bool okStart = false, okEnd = false;
    const qint64 start = match.captured(1).toLongLong(&okStart);
    const qint64 end = match.captured(2).toLongLong(&okEnd);
    if (!okStart || !okEnd || end < start) return std::nullopt;
    OfflineContentRange range{start, std::nullopt};
    if (match.captured(3) != QLatin1String("*")) {
        bool okTotal = false;
        const qint64 total = match.captured(3).toLongLong(&okTotal);
        if (!okTotal || total <= end) return std::nullopt;
        range.total = total;
    }
    return range;
}

OfflineDownloadManager::OfflineDownloadManager(std::shared_ptr<OfflineCacheRepository> repository,
                                               std::shared_ptr<OfflineSupplementalResourceFetcher> fetcher,
                                               std::shared_ptr<OfflineDownloadTransport> transport, bool evictForQuota,
                                               Clock now)
    : _repository(std::move(repository)), _fetcher(std::move(fetcher)), _transport(std::move(transport)),
      _evictForQuota(evictForQuota), _now(std::move(now)) {}

QCoro::Task<void> OfflineDownloadManager::refreshSidecars(QString trackId) {
    const auto self = shared_from_this();
    const auto repository = _repository;
    if (!repository->readEntry(trackId)) co_return;
    try {
        auto fetch = self->_fetcher->fetchLyrics(trackId);
        const std::optional<OfflineCachedLyrics> lyrics = co_await std::move(fetch);
        OfflineCacheRepository::SupplementalUpdate update;
        update.lyrics = lyrics;
        update.replaceLyrics = true;
        repository->writeSupplementalResources(trackId, update);
    } catch (...) {
        DiagLog::warn(kOfflineDownloadManagerModule, QStringLiteral("fallback_after_error"), {{"trackId", trackId}, {"resource", "lyrics"}},
                      std::current_exception());
    }
    try {
        auto fetch = self->_fetcher->fetchArtwork(trackId);
        const std::optional<OfflineArtwork> artwork = co_await std::move(fetch);
        OfflineCacheRepository::SupplementalUpdate update;
        if (artwork) {
            update.artworkBytes = artwork->bytes;
            update.artworkContentType = artwork->contentType;
        }
        update.replaceArtwork = true;
        repository->writeSupplementalResources(trackId, update);
    } catch (...) {
        DiagLog::warn(kOfflineDownloadManagerModule, QStringLiteral("fallback_after_error"), {{"trackId", trackId}, {"resource", "artwork"}},
                      std::current_exception());
    }
}

QCoro::Task<OfflineDownloadTask> OfflineDownloadManager::download(OfflineDownloadTask task,
                                                                  std::shared_ptr<OfflineDownloadControl> control,
                                                                  qint64 maxCacheBytes, bool force,
                                                                  TaskCallback onTaskChanged) {
    const auto self = shared_from_this();
    const auto repository = _repository;
    if (!(task.scope == repository->scope()))
        throw OfflineArgumentError(QStringLiteral("task.scope"), QStringLiteral("Wrong cache scope."));
    if (maxCacheBytes < 0)
        throw OfflineArgumentError(QStringLiteral("maxCacheBytes"), QStringLiteral("Must not be negative."),
                                   QString::number(maxCacheBytes));

    DownloadRun run(repository, task, std::move(onTaskChanged), maxCacheBytes, _evictForQuota, _now);
    const QString trackId = run.trackId;
    if (control->isPaused()) {
        run.report(run.current.copyWith({.status = OfflineDownloadStatus::paused}));
        co_return run.current;
    }

    bool paused = false;
    std::exception_ptr failure;
    try {
        repository->initialize();
        if (force) {
            repository->removeEntry(trackId);
        } else {
            const OfflineAvailability availability =
                repository->evaluateAvailability(trackId, task.metadata.mediaVersion);
            if (availability.reason == OfflineAvailabilityReason::available) {
                repository->markAccessed(trackId);
                auto sidecars = self->refreshSidecars(trackId);
                co_await std::move(sidecars);
                const OfflineCacheEntry entry = repository->readEntry(trackId).value_or(*availability.entry);
                run.report(run.current.copyWith({.status = OfflineDownloadStatus::completed,
                                                 .downloadedBytes = entry.bytes,
                                                 .totalBytes = entry.bytes,
                                                 .metadata = entry.metadata,
                                                 .trackSnapshot = entry.trackSnapshot,
                                                 .clearError = true}));
                co_return run.current;
            }
        }

        run.choosePartial();
        if (run.offset > 0) {
            auto hashing = hashPrefix(repository->partPath(trackId), run.offset);
            run.prefixHash = co_await std::move(hashing);
            if (!run.prefixHash) run.restartFromZero();  // the staged file went away: start over
        }

        for (;;) {
            if (control->isPaused()) {
                paused = true;
                break;
            }
            auto attempt = std::make_shared<Attempt>();
            OfflineMediaRequest request = run.requestFor(attempt);
            const quint64 pauseId = control->subscribe([attempt] { attempt->cancel->cancel(); });

            std::optional<OfflineMediaResult> result;
            std::exception_ptr transferError;
            try {
                auto fetch = self->_transport->fetch(request);
                result = co_await std::move(fetch);
            } catch (...) {
                transferError = std::current_exception();
            }
            control->unsubscribe(pauseId);

            if (attempt->outcome == Attempt::Outcome::fail) std::rethrow_exception(attempt->failure);
            if (attempt->outcome == Attempt::Outcome::restart) {
                run.restartFromZero();
                run.restarted = true;
                continue;
            }
            if (transferError) {
                if (control->isPaused()) {
                    paused = true;
                    break;
                }
                run.failTransfer(*attempt, transferError);
            }
            if (!result->written) {
                if (run.retryAfterUnwritten(*result)) continue;
            }
            if (control->isPaused()) {
                paused = true;
                break;
            }
            run.finish(*attempt);
            break;
        }

        if (!paused) {
            auto sidecars = self->refreshSidecars(trackId);
            co_await std::move(sidecars);
            run.reportCompleted();
            co_return run.current;
        }
    } catch (const OfflineDownloadPausedException &) {
        paused = true;
    } catch (...) {
        failure = std::current_exception();
    }

    if (run.record) {
        try {
            repository->writePartial(*run.record);
        } catch (...) {
            DiagLog::warn(kOfflineDownloadManagerModule, QStringLiteral("fallback_after_error"), {{"trackId", trackId}},
                          std::current_exception());
        }
    }
    if (paused && !failure) {
        run.report(run.current.copyWith({.status = OfflineDownloadStatus::paused, .clearError = true}));
        co_return run.current;
    }
    DiagLog::error(kOfflineDownloadManagerModule, QStringLiteral("download_failed"), {{"trackId", trackId}}, failure);
    run.report(run.current.copyWith({.status = OfflineDownloadStatus::failed, .errorMessage = offlineDownloadManagerErrorText(failure)}));
    std::rethrow_exception(failure);
}

}  // namespace moravine
