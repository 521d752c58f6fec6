// The offline download manager against the fake Moravine server on
// 127.0.0.1, into real files in a temporary directory: ranged resumes,
// restarts when the media changed, the offline-to-stream fallback, hash
// verification, quota checks (also between parallel downloads), pausing
// and the failure texts.

#include "core/network/http_client.h"
#include "features/offline/application/offline_download_manager.h"
#include "features/offline/domain/offline_errors.h"
#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/fake_offline_routes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// A file that cannot be opened reads as empty, so comparing the result with non-empty expected
// bytes also proves that the file exists.
QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// An exception_ptr can only be inspected by rethrowing it, so the pointer must hold an exception.
// One that does not derive from std::exception passes through to the caller.
QString failureText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

}  // namespace

// The helpers build on each other: task() describes a download, run() starts it, runToEnd() waits
// for it and runToFailure() turns its exception into a value. Tests shape the server's answers
// through _media before a run and read the recorded requests from it afterwards.
class TestOfflineDownloadManager : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMoravineServer> _server;
    std::shared_ptr<FakeOfflineMediaBackend> _media;
    std::unique_ptr<QTemporaryDir> _dir;
    std::shared_ptr<HttpClient> _client;
    // The transport gets this through a callback, not as a copy, so a test can change the token
    // between two runs.
    QString _token = QStringLiteral("token-1");
    std::shared_ptr<OfflineCacheRepository> _repository;
    // Progress reports in the order they arrived, over all runs of one test; first() is therefore
    // from the first run and last() from the latest.
    QList<OfflineDownloadTask> _reports;

    // Contains the server's address, so it can only be built once init() has started the server.
    // Task and repository must have the same scope, or the download is refused.
    OfflineCacheScope scope() const {
        return OfflineCacheScope(QStringLiteral("primary"), _server->baseUrl().toString(), std::nullopt, QStringLiteral("alice"));
    }

    // Each call builds a new manager over the shared repository. A resume in a later run therefore
    // rests on what the repository kept, and parallel runs can only learn of each other's size
    // outside the manager object.
    std::shared_ptr<OfflineDownloadManager> manager(bool evict = false) {
        auto transport = std::make_shared<HttpOfflineDownloadTransport>(_client, [this] { return std::optional(_token); });
        auto fetcher = std::make_shared<HttpOfflineSupplementalResourceFetcher>(_client);
        return std::make_shared<OfflineDownloadManager>(_repository, fetcher, transport, evict);
    }

    // Title and extension decide the stored name: track 7 becomes "Tone 7", which is saved as a
    // .wav file with a short key in its name.
    OfflineDownloadTask task(const QString &trackId = QStringLiteral("7")) const {
        OfflineDownloadTask task{QStringLiteral("offline-download:") + trackId, scope(), trackId,
                                 _server->url(QStringLiteral("/api/v1/tracks/%1/offline?embed=tags").arg(trackId))};
        task.trackSnapshot.title = QStringLiteral("Tone ") + trackId;
        task.trackSnapshot.extension = QStringLiteral("wav");
        return task;
    }

    // The manager is a temporary that is released as soon as this returns, while the transfer may
    // still be going on. QCoro tasks start when they are called, so the download is under way
    // before anyone awaits it.
    QCoro::Task<OfflineDownloadTask> run(const QString &trackId = QStringLiteral("7"), qint64 quota = 100'000'000,
                                         std::shared_ptr<OfflineDownloadControl> control = nullptr, bool evict = false) {
        if (!control) control = std::make_shared<OfflineDownloadControl>();
        return manager(evict)->download(task(trackId), control, quota, false,
                                        [this](const OfflineDownloadTask &t) { _reports.append(t); });
    }

    OfflineDownloadTask runToEnd(const QString &trackId = QStringLiteral("7"), qint64 quota = 100'000'000) {
        return awaitTask(run(trackId, quota), std::chrono::seconds(60));
    }

    // Returns null when the download succeeds, so a check on the result also catches a failure
    // that did not happen.
    std::exception_ptr runToFailure(const QString &trackId = QStringLiteral("7"), qint64 quota = 100'000'000) {
        try {
            runToEnd(trackId, quota);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    // Reads what the server holds at the moment of the call; after a test has replaced the media,
    // this gives the new bytes.
    QByteArray expectedBytes(const QString &trackId = QStringLiteral("7")) { return _media->mediaFor(trackId).bytes; }

private slots:
    void init() {
        // The repository keeps some state per process, which would otherwise carry over from one
        // test to the next.
        OfflineCacheRepository::resetProcessStateForTests();
        _server = std::make_unique<FakeMoravineServer>();
        // Must listen before the base URL is read for the client and for the scope.
        QVERIFY(_server->listen());
        _media = registerOfflineRoutes(*_server);
        _dir = std::make_unique<QTemporaryDir>();
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _client = std::make_shared<HttpClient>(options);
        _token = QStringLiteral("token-1");
        _repository = std::make_shared<OfflineCacheRepository>(_dir->path(), scope());
        _reports.clear();
    }
    // The users go before what they use: repository and client are released before the server
    // stops and before the temporary directory is deleted with its files.
    void cleanup() {
        _repository.reset();
        _client.reset();
        _server.reset();
        _dir.reset();
    }

    void downloadsVerifiesAndStoresSidecars() {
        // Lyrics and artwork are the sidecars; they are fetched beside the media and stored with
        // the same track.
        _media->lyrics.insert(QStringLiteral("7"), QJsonObject{{"content", "[00:01]la"}, {"path", "/m/7.lrc"}});
        _media->artwork.insert(QStringLiteral("7"), QByteArray("png-bytes"));
        const OfflineDownloadTask last = runToEnd();

        QCOMPARE(last.status, OfflineDownloadStatus::completed);
        QCOMPARE(last.downloadedBytes, expectedBytes().size());
        QCOMPARE(last.metadata.sha256, std::optional(QString::fromLatin1(FakeOfflineMediaBackend::sha256Hex(expectedBytes()))));
        QCOMPARE(_reports.first().status, OfflineDownloadStatus::downloading);
        // The total is already known in the first report, before the whole body has arrived.
        QCOMPARE(_reports.first().totalBytes, std::optional<qint64>(expectedBytes().size()));

        const auto availability = _repository->evaluateAvailability(QStringLiteral("7"));
        QCOMPARE(availability.reason, OfflineAvailabilityReason::available);
        QCOMPARE(readFile(*availability.mediaPath), expectedBytes());
        QVERIFY(availability.mediaPath->endsWith(QStringLiteral("Tone 7 (7902699b).wav")));
        QCOMPARE(_repository->readLyrics(QStringLiteral("7"))->content, QStringLiteral("[00:01]la"));
        QCOMPARE(readFile(_repository->readArtworkUri(QStringLiteral("7"))->toLocalFile()), QByteArray("png-bytes"));

        QCOMPARE(_media->requests.size(), 1);
        QCOMPARE(_media->requests.first().embed, QStringLiteral("tags"));
        QCOMPARE(_media->requests.first().accessToken, QStringLiteral("token-1"));
        // With no partial on disk there is nothing to resume, so the request carries no Range.
        QVERIFY(_media->requests.first().range.isEmpty());

        // Already there: completed without a media request, sidecars fetched again.
        _media->lyrics.remove(QStringLiteral("7"));
        const OfflineDownloadTask again = runToEnd();
        QCOMPARE(again.status, OfflineDownloadStatus::completed);
        QCOMPARE(_media->requests.size(), 1);
        // Fetching the sidecars again also removes: lyrics that are gone from the server do not
        // stay behind in the cache.
        QVERIFY(!_repository->readLyrics(QStringLiteral("7")));
    }

    // The session's token belongs to the server that issued it: a download
    // whose address is on another origin goes there without it, even when
    // the address came with one.
    void tokenGoesOnlyToTheActiveServer() {
        FakeMoravineServer other;
        QVERIFY(other.listen());
        const auto otherMedia = registerOfflineRoutes(other);
        OfflineDownloadTask foreign = task(QStringLiteral("8"));
        // The address already has the token in its query, so leaving out the header alone would
        // not be enough; the parameter has to be stripped as well.
        foreign.sourceUri = other.url(QStringLiteral("/api/v1/tracks/8/offline?embed=tags&access_token=token-1"));
        auto download = manager()->download(foreign, std::make_shared<OfflineDownloadControl>(), 100'000'000, false,
                                            [this](const OfflineDownloadTask &t) { _reports.append(t); });
        const OfflineDownloadTask last = awaitTask(std::move(download), std::chrono::seconds(60));
        QCOMPARE(last.status, OfflineDownloadStatus::completed);
        QCOMPARE(otherMedia->requests.size(), 1);
        QVERIFY(otherMedia->requests.first().accessToken.isEmpty());
        // Goes through every request the other server saw, not just the media one, so sidecar
        // requests must be without the token too.
        for (const auto &request : other.requests()) {
            QVERIFY2(!request.target.contains("token-1"), request.target.constData());
            QVERIFY(!request.hasHeader("Authorization"));
        }
        // The active server still gets it.
        runToEnd(QStringLiteral("9"));
        QCOMPARE(_media->requests.last().accessToken, QStringLiteral("token-1"));
    }

    void resumesACutDownloadWithRangeAndIfRange() {
        const qint64 size = expectedBytes().size();
        const qint64 half = size / 2;
        _media->cutAfterBytes = half;
        // Only one reply is cut short, so the next run can receive the rest.
        _media->cutReplies = 1;
        const auto failure = runToFailure();
        QVERIFY(failure);
        QCOMPARE(failureText(failure), QStringLiteral("OfflineDownloadException: Download ended at %1 bytes; expected %2.")
                                           .arg(half)
                                           .arg(size));
        QCOMPARE(_reports.last().status, OfflineDownloadStatus::failed);
        const auto partial = _repository->readPartial(QStringLiteral("7"));
        QVERIFY(partial);
        // All bytes that arrived before the cut count as progress, although the run itself failed.
        QCOMPARE(partial->downloadedBytes, half);
        // The stored address leaves out the token, so no credential is written to disk and a later
        // run can add the current one.
        QVERIFY(!partial->sourceUri.toString().contains(QStringLiteral("access_token")));
        QVERIFY(!readFile(_repository->partStatePath(QStringLiteral("7"))).contains("token-1"));

        _token = QStringLiteral("token-2");  // a rotated token still resumes the same partial
        const OfflineDownloadTask last = runToEnd();
        QCOMPARE(last.status, OfflineDownloadStatus::completed);
        const auto &resume = _media->requests.last();
        // Byte offsets start at 0, so the number of bytes held is also the offset of the next one:
        // with 1000 bytes stored the range is "bytes=1000-".
        QCOMPARE(resume.range, "bytes=" + QByteArray::number(half) + '-');
        // By default the fake server's ETag is the quoted hash of the bytes. Sent as If-Range, it
        // makes the server answer with the range only while the media is unchanged.
        QCOMPARE(resume.ifRange, '"' + FakeOfflineMediaBackend::sha256Hex(expectedBytes()) + '"');
        QCOMPARE(resume.accessToken, QStringLiteral("token-2"));
        QCOMPARE(resume.status, 206);
        QCOMPARE(readFile(*_repository->evaluateAvailability(QStringLiteral("7")).mediaPath), expectedBytes());
        // The staged file is gone after completion; only the finished media file remains.
        QVERIFY(!QFile::exists(_repository->partPath(QStringLiteral("7"))));
    }

    // The partial has no validator (no ETag, no Last-Modified), so the server
    // could not tell whether its bytes are of the media it has now: the
    // download starts over instead of appending to them.
    void partialWithoutValidatorStartsOver() {
        auto &media = _media->mediaFor(QStringLiteral("7"));
        // Empty is not the same as unset: an empty value means that no ETag is sent, while an
        // unset one makes the server use the hash of the bytes.
        media.eTag = QByteArray();
        _media->cutAfterBytes = 1000;
        _media->cutReplies = 1;
        QVERIFY(runToFailure());

        // Differs from the old media in both size and content, so a single old byte kept at the
        // front would show in the last comparison.
        media.bytes = QByteArray(30000, 'n');
        media.mediaVersion = QByteArray();  // nothing tells the versions apart
        const OfflineDownloadTask last = runToEnd();
        QCOMPARE(last.status, OfflineDownloadStatus::completed);
        QCOMPARE(_media->requests.size(), 2);
        // The second request asks for the whole file although 1000 bytes are stored.
        QVERIFY(_media->requests.at(1).range.isEmpty());
        QCOMPARE(readFile(*_repository->evaluateAvailability(QStringLiteral("7")).mediaPath), QByteArray(30000, 'n'));
    }

    // Without an ETag, the Last-Modified date is the validator.
    void resumesWithLastModifiedWhenThereIsNoETag() {
        auto &media = _media->mediaFor(QStringLiteral("7"));
        media.eTag = QByteArray();
        media.lastModified = "Wed, 21 Oct 2026 07:28:00 GMT";
        _media->cutAfterBytes = 1000;
        _media->cutReplies = 1;
        QVERIFY(runToFailure());
        QCOMPARE(runToEnd().status, OfflineDownloadStatus::completed);
        QCOMPARE(_media->requests.size(), 2);
        QCOMPARE(_media->requests.at(1).range, QByteArray("bytes=1000-"));
        // The date goes back exactly as the server sent it, without the quotes that an ETag has.
        QCOMPARE(_media->requests.at(1).ifRange, QByteArray("Wed, 21 Oct 2026 07:28:00 GMT"));
        QCOMPARE(_media->requests.at(1).status, 206);
        QCOMPARE(readFile(*_repository->evaluateAvailability(QStringLiteral("7")).mediaPath), expectedBytes());
    }

    // A server that serves the range although the media changed: a total
    // or a media version other than the stored part's starts over.
    void rangeOfOtherMediaStartsOver_data() {
        QTest::addColumn<QByteArray>("newBytes");
        QTest::addColumn<QByteArray>("newVersion");
        QTest::newRow("other total") << QByteArray(24000, 'n') << QByteArray("v1");
        QTest::newRow("other media version") << QByteArray() << QByteArray("v2");
    }
    void rangeOfOtherMediaStartsOver() {
        QFETCH(QByteArray, newBytes);
        QFETCH(QByteArray, newVersion);
        auto &media = _media->mediaFor(QStringLiteral("7"));
        media.eTag = QByteArray("\"same\"");  // a validator that tells nothing apart
        media.mediaVersion = QByteArray("v1");
        // The server now answers 206 whatever the If-Range says, which leaves the client's own
        // comparison as the only protection against mixing two files.
        _media->ignoreIfRange = true;
        _media->cutAfterBytes = 1000;
        _media->cutReplies = 1;
        QVERIFY(runToFailure());

        media.bytes = newBytes.isEmpty() ? QByteArray(media.bytes.size(), 'n') : newBytes;
        media.mediaVersion = newVersion;
        QCOMPARE(runToEnd().status, OfflineDownloadStatus::completed);
        // Three requests: the one that was cut, the range that did not match the stored part, and
        // a fresh one for the whole file.
        QCOMPARE(_media->requests.size(), 3);
        QCOMPARE(_media->requests.at(1).status, 206);  // refused before a byte was kept
        QVERIFY(_media->requests.at(2).range.isEmpty());
        QCOMPARE(readFile(*_repository->evaluateAvailability(QStringLiteral("7")).mediaPath), media.bytes);
    }

    // A partial made through the stream route (the server has no offline
    // route) resumes there, with a Range, instead of asking the missing
    // route and starting over.
    void partialFromTheStreamRouteResumesThere() {
        // The offline route answers 404 for this track, so the download falls back to the stream
        // route.
        _media->offlineMissing.insert(QStringLiteral("7"));
        _media->cutAfterBytes = 1000;
        _media->cutReplies = 1;
        QVERIFY(runToFailure());
        // The missing offline route and the cut stream are one request each.
        QCOMPARE(_media->requests.size(), 2);
        QCOMPARE(_repository->readPartial(QStringLiteral("7"))->downloadedBytes, 1000);

        QCOMPARE(runToEnd().status, OfflineDownloadStatus::completed);
        // Just one request more: the partial remembers the address its bytes came from, so the
        // offline route is not tried again.
        QCOMPARE(_media->requests.size(), 3);
        QCOMPARE(_media->requests.at(2).kind, QStringLiteral("stream"));
        QCOMPARE(_media->requests.at(2).range, QByteArray("bytes=1000-"));
        QCOMPARE(_media->requests.at(2).status, 206);
        QCOMPARE(readFile(*_repository->evaluateAvailability(QStringLiteral("7")).mediaPath), expectedBytes());
    }

    void wholeFileAnswerToARangeRewritesFromTheStart() {
        _media->cutAfterBytes = 1000;
        _media->cutReplies = 1;
        QVERIFY(runToFailure());
        _media->mediaFor(QStringLiteral("7")).bytes = QByteArray(20000, 'z');  // new ETag: If-Range fails
        // Version and ETag are unset so that they follow the new bytes; values set for the old
        // media would make the hash check or the If-Range test answer for the wrong file.
        _media->mediaFor(QStringLiteral("7")).mediaVersion.reset();
        _media->mediaFor(QStringLiteral("7")).eTag.reset();
        QCOMPARE(runToEnd().status, OfflineDownloadStatus::completed);
        // A 200 carries the file from byte 0, so the 1000 staged bytes must be overwritten.
        // Appending would give 21000 bytes instead of 20000.
        QCOMPARE(_media->requests.last().status, 200);
        QCOMPARE(readFile(*_repository->evaluateAvailability(QStringLiteral("7")).mediaPath), QByteArray(20000, 'z'));
    }

    void wrongHashFailsAndKeepsNothing() {
        // A media version of 64 hex digits is taken as the SHA-256 of the file and checked against
        // the bytes. A short one such as "v1" in the range tests is not, and those downloads
        // complete.
        _media->mediaFor(QStringLiteral("7")).mediaVersion = QByteArray(64, 'a');
        const auto failure = runToFailure();
        QVERIFY(failure);
        const QString text =
            QStringLiteral("OfflineDownloadException: Downloaded media SHA-256 does not match server metadata.");
        QCOMPARE(failureText(failure), text);
        QCOMPARE(_reports.last().status, OfflineDownloadStatus::failed);
        QCOMPARE(_reports.last().errorMessage, std::optional(text));
        QVERIFY(!_repository->readEntry(QStringLiteral("7")));
        // The staged bytes are dropped as well: resuming from them would only lead to the same
        // mismatch, so the next run starts from nothing.
        QVERIFY(!_repository->readPartial(QStringLiteral("7")));
        QVERIFY(!QFile::exists(_repository->partPath(QStringLiteral("7"))));
        QCOMPARE(_repository->storageUsage(), 0);
    }

    void fallsBackFromOfflineToStream() {
        _media->offlineMissing.insert(QStringLiteral("7"));
        QCOMPARE(runToEnd().status, OfflineDownloadStatus::completed);
        QCOMPARE(_media->requests.size(), 2);
        QCOMPARE(_media->requests.at(1).kind, QStringLiteral("stream"));
        // The fallback keeps the query of the first address, so the stream is asked for embedded
        // tags too.
        QCOMPARE(_media->requests.at(1).embed, QStringLiteral("tags"));

        // With both routes missing there is nothing left to fall back to, and the 404 reaches the
        // caller as the failure.
        _media->streamMissing.insert(QStringLiteral("8"));
        _media->offlineMissing.insert(QStringLiteral("8"));
        QCOMPARE(failureText(runToFailure(QStringLiteral("8"))),
                 QStringLiteral("OfflineDownloadException: Media server returned HTTP 404."));
    }

    // A forced status of 0 means that the server answers normally. A chunked answer has no
    // Content-Length, so its size cannot be checked against the quota before writing.
    void failures_data() {
        QTest::addColumn<int>("forcedStatus");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<qint64>("quota");
        QTest::addColumn<QString>("text");
        QTest::newRow("416 without a partial") << 416 << false << qint64(100'000'000)
                                               << "OfflineDownloadException: Media server returned HTTP 416.";
        QTest::newRow("403") << 403 << false << qint64(100'000'000)
                             << "OfflineDownloadException: Media server returned HTTP 403.";
        QTest::newRow("no length") << 0 << true << qint64(100'000'000)
                                   << "OfflineDownloadException: Cannot enforce a cache quota without Content-Length.";
        // 22094 is the size of the body that failures() registers. The cache is empty, so 0 +
        // 22094 is compared with the limit of 1000.
        QTest::newRow("over quota") << 0 << false << qint64(1000)
                                    << "Offline cache quota exceeded: 0 bytes used, 22094 additional bytes requested, "
                                       "1000 byte limit.";
    }
    void failures() {
        QFETCH(int, forcedStatus);
        QFETCH(bool, chunked);
        QFETCH(qint64, quota);
        QFETCH(QString, text);
        if (forcedStatus) _media->forcedStatus = forcedStatus;
        _media->chunked = chunked;
        _media->media.insert(QStringLiteral("7"), {QByteArray(22094, 'q')});
        QCOMPARE(failureText(runToFailure(QStringLiteral("7"), quota)), text);
        // The failure is told twice with the same text: thrown to the caller and reported as the
        // task's last state.
        QCOMPARE(_reports.last().status, OfflineDownloadStatus::failed);
        QCOMPARE(_reports.last().errorMessage, std::optional(text));
        QVERIFY(!_repository->readPartial(QStringLiteral("7")));  // nothing written before the check
        QVERIFY(!QFile::exists(_repository->partStatePath(QStringLiteral("7"))));
    }

    // The body is sent in pieces of 2000 bytes with 30 ms between them, so there is time to pause
    // in the middle of it.
    void pauseStopsAtOnceAndKeepsTheBytes() {
        _media->trickleChunkBytes = 2000;
        _media->trickleDelayMs = 30;
        auto control = std::make_shared<OfflineDownloadControl>();
        auto job = manager()->download(task(), control, 100'000'000, false, [&](const OfflineDownloadTask &t) {
            _reports.append(t);
            // Waits for the first report with bytes in it; pausing earlier would leave no partial
            // to look at. The callback runs inside the download, so the pause takes effect while
            // the body is still arriving.
            if (t.status == OfflineDownloadStatus::downloading && t.downloadedBytes > 0) control->pause();
        });
        const OfflineDownloadTask last = awaitTask(std::move(job), std::chrono::seconds(60));
        // A pause is a normal result and not an exception, so the awaited task returns with the
        // paused status.
        QCOMPARE(last.status, OfflineDownloadStatus::paused);
        const auto partial = _repository->readPartial(QStringLiteral("7"));
        QVERIFY(partial);
        QVERIFY(partial->downloadedBytes > 0);
        QVERIFY(partial->downloadedBytes < expectedBytes().size());
        // The record on disk says as much as the staged file holds.
        const QJsonObject state = QJsonDocument::fromJson(readFile(_repository->partStatePath(QStringLiteral("7")))).object();
        QCOMPARE(qint64(state.value("downloadedBytes").toDouble()), partial->downloadedBytes);

        _media->trickleChunkBytes = 0;
        QCOMPARE(runToEnd().status, OfflineDownloadStatus::completed);
        // Resumes at exactly the recorded count. If the record were ahead of the file there would
        // be a gap, and if it were behind, bytes would be repeated.
        QCOMPARE(_media->requests.last().range, "bytes=" + QByteArray::number(partial->downloadedBytes) + '-');
        QCOMPARE(readFile(*_repository->evaluateAvailability(QStringLiteral("7")).mediaPath), expectedBytes());
    }

    // The caller lets go of the manager and the repository while the body
    // trickles in: the run still ends, on live objects.
    void managerMayBeReleasedDuringATransfer() {
        _media->trickleChunkBytes = 4000;
        _media->trickleDelayMs = 10;
        // The manager is a temporary and is released at the end of this statement, while the first
        // pieces are still on their way.
        auto job = manager()->download(task(), std::make_shared<OfflineDownloadControl>(), 100'000'000);
        const QString root = _dir->path();
        // Drops the test's own reference, so the running download has to hold the repository
        // itself.
        _repository.reset();
        QCOMPARE(awaitTask(std::move(job), std::chrono::seconds(60)).status, OfflineDownloadStatus::completed);
        // A new repository on the same directory and scope finds the track, so the result is
        // really on disk and not just in the memory of the old object.
        OfflineCacheRepository reopened(root, scope());
        QCOMPARE(reopened.evaluateAvailability(QStringLiteral("7")).reason, OfflineAvailabilityReason::available);
    }

    void pausedBeforeStartSendsNothing() {
        auto control = std::make_shared<OfflineDownloadControl>();
        control->pause();
        // The quota of 1000 would be too small for the track, but the pause is noticed first, so
        // no quota error comes up.
        QCOMPARE(awaitTask(run(QStringLiteral("7"), 1000, control)).status, OfflineDownloadStatus::paused);
        QVERIFY(_media->requests.isEmpty());
    }

    void refusesATaskOfAnotherOwner() {
        OfflineDownloadTask foreign = task();
        // Differs from the repository's scope in both server address and user. Accepting it would
        // file one user's media in another user's cache.
        foreign.scope = OfflineCacheScope(QStringLiteral("primary"), QStringLiteral("http://x"), std::nullopt, QStringLiteral("bob"));
        auto job = manager()->download(foreign, std::make_shared<OfflineDownloadControl>(), 1000);
        // The error must come out of the awaited task, as the call itself is outside the checked
        // expression.
        QVERIFY_THROWS_EXCEPTION(OfflineArgumentError, awaitTask(std::move(job)));
        QVERIFY(_media->requests.isEmpty());
    }

    // Each fits alone; the second to start must see the first one's size.
    void parallelDownloadsReserveTheirSize() {
        // Together they need 80000 bytes against a limit of 60000, so exactly one of them can be
        // stored.
        _media->media.insert(QStringLiteral("a"), {QByteArray(40000, 'a')});
        _media->media.insert(QStringLiteral("b"), {QByteArray(40000, 'b')});
        // 40000 bytes in pieces of 4000 with 20 ms between them take about 200 ms, long enough for
        // both downloads to overlap.
        _media->trickleChunkBytes = 4000;
        _media->trickleDelayMs = 20;
        // Both are started before either is awaited; awaiting the first one here would run them
        // one after the other and leave the reservation untested.
        auto first = run(QStringLiteral("a"), 60000);
        auto second = run(QStringLiteral("b"), 60000);
        int completed = 0, overQuota = 0;
        // Pointers, because a task can only be moved. Which of the two wins is left open; only the
        // counts are checked.
        for (auto *job : {&first, &second}) {
            try {
                if (awaitTask(std::move(*job), std::chrono::seconds(60)).status == OfflineDownloadStatus::completed) ++completed;
            } catch (const OfflineQuotaExceededException &) {
                ++overQuota;
            }
        }
        QCOMPARE(completed, 1);
        QCOMPARE(overQuota, 1);
        QVERIFY(_repository->storageUsage() <= 60000);
    }

    // Same sizes and limit as the parallel case, but one after the other and with eviction on:
    // storing b needs 80000 of 60000 bytes, so a is removed and b completes instead of failing on
    // the quota.
    void playbackCacheEvictsToMakeRoom() {
        _media->media.insert(QStringLiteral("a"), {QByteArray(40000, 'a')});
        _media->media.insert(QStringLiteral("b"), {QByteArray(40000, 'b')});
        QCOMPARE(awaitTask(run(QStringLiteral("a"), 60000, nullptr, true)).status, OfflineDownloadStatus::completed);
        QCOMPARE(awaitTask(run(QStringLiteral("b"), 60000, nullptr, true)).status, OfflineDownloadStatus::completed);
        QVERIFY(!_repository->readEntry(QStringLiteral("a")));
        QVERIFY(_repository->readEntry(QStringLiteral("b")));
    }

    void contentRanges_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("total");  // -1: none
        // Blanks around the header value are accepted.
        QTest::newRow("full") << QByteArray(" bytes 10-99/100 ") << true << qint64(10) << qint64(100);
        // A star means that the server does not state the total; the range is still valid and its
        // total stays empty.
        QTest::newRow("star") << QByteArray("bytes 0-99/*") << true << qint64(0) << qint64(-1);
        QTest::newRow("end before start") << QByteArray("bytes 50-10/100") << false << qint64(0) << qint64(0);
        // Offsets start at 0, so a range that ends at 99 needs a total of at least 100.
        QTest::newRow("total not above end") << QByteArray("bytes 0-99/99") << false << qint64(0) << qint64(0);
        QTest::newRow("other unit") << QByteArray("items 0-1/2") << false << qint64(0) << qint64(0);
    }
    void contentRanges() {
        QFETCH(QByteArray, header);
        QFETCH(bool, valid);
        QFETCH(qint64, start);
        QFETCH(qint64, total);
        const auto range = parseOfflineContentRange(header);
        QCOMPARE(range.has_value(), valid);
        // For an invalid header the start and total columns are only fillers, and there is no
        // range to read them from.
        if (!valid) return;
        QCOMPARE(range->start, start);
        QCOMPARE(range->total.value_or(-1), total);
    }
};

// Runs with a core application only: the network code needs an event loop, but the test needs no
// display.
QTEST_GUILESS_MAIN(TestOfflineDownloadManager)
#include "tst_offline_download_manager.moc"
