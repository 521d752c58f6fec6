// The artwork cache against the fake server on 127.0.0.1 with real files in
// a temporary folder: cache keys, fresh and stale entries, revalidation,
// offline use, the download limit, the quota and the index file.

#include "core/artwork/artwork_cache_index.h"
#include "core/artwork/artwork_cache_repository.h"
#include "core/artwork/artwork_fetch_limiter.h"
#include "core/network/http_client.h"

#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

// Runs the artwork cache repository end to end: a Fixture joins a fake server, a temporary folder
// and a repository for one user. A test seeds an index and its files if it needs them, sets what
// the server answers, resolves a request and then checks the returned file, the number of requests
// and the stored entry. Seeding has to come before the first resolve, since the repository keeps
// the index it has loaded. The index is read back only after a flush, so that pending changes are
// in the file. Further tests call the key, expiry, limiter and index functions directly.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY leaves only this helper, which is why it returns nothing: a failed open marks the test
// as failed, but the calling test runs on.
void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Members are destroyed in reverse order, so the repository goes before the client, the folder and
// the server it was set up with. The route captures this, so a Fixture has to stay where it was
// built.
struct Fixture {
    FakeMoravineServer server;
    QTemporaryDir dir;
    std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>();
    ArtworkCacheScope scope{QStringLiteral("server-a"), QStringLiteral("user-1")};
    std::shared_ptr<ArtworkCacheRepository> repository;
    // What the artwork route answers; counts requests itself.
    std::function<HttpResponse(const RecordedRequest &)> answer = [](const RecordedRequest &) {
        // A body of 9 bytes with an entity tag and no Cache-Control, so an entry stored from it
        // gets the default expiry of one hour.
        return HttpResponse::bytes("PNGDATA-1", "image/png").withHeader("ETag", "\"v1\"");
    };

    Fixture() {
        server.listen();
        // The route looks up the answer when a request arrives, so a test can replace it after
        // construction.
        server.route("GET", QStringLiteral("/api/v1/tracks/:id/artwork"),
                     [this](const RecordedRequest &r) { return answer(r); });
        repository = std::make_shared<ArtworkCacheRepository>(dir.path(), scope, client);
    }

    // Size and token are both part of the address, but only the size may change the cache key. The
    // last member, the source, is left unset; a test sets it by hand to get a separate key.
    ArtworkCacheRequest request(const QString &id = QStringLiteral("t1"), const QString &token = QStringLiteral("tok"),
                                int size = 256) const {
        return {server.url(QStringLiteral("/api/v1/tracks/%1/artwork?size=%2&access_token=%3").arg(id).arg(size).arg(token))
                    .toString(),
                id, size, std::nullopt};
    }

    std::optional<QUrl> resolve(const ArtworkCacheRequest &r) { return awaitTask(repository->resolve(r)); }

    // Flushes first, because a resolve may return before its change to the index is on disk. A
    // missing or broken file gives an empty object, so later lookups read as 0 or an empty string.
    QJsonObject index() {
        awaitTask(repository->flush());
        return QJsonDocument::fromJson(readFile(dir.filePath(QStringLiteral("index.json")))).object();
    }
    // Goes through index(), so it flushes too. For a key that is not stored the result is an empty
    // object.
    QJsonObject entry(const ArtworkCacheRequest &r) {
        return index().value(QStringLiteral("entries")).toObject().value(repository->cacheKey(r)).toObject();
    }

    // Writes an index with the given entries (and their files) before the
    // repository first loads it.
    void seed(const QList<std::pair<QString, ArtworkCacheEntry>> &entries, bool withFiles = true) {
        ArtworkEntryMap map;
        for (const auto &[key, e] : entries) {
            map.insert(key, e);
            // An unsafe name still gets its entry but no file; otherwise a name such as
            // "../outside.image" would be written outside the temporary folder.
            if (withFiles && isSafeArtworkFileName(e.fileName)) writeFile(dir.filePath(e.fileName), "OLD");
        }
        writeFile(dir.filePath(QStringLiteral("index.json")), encodeArtworkIndex(map));
    }
};

// The default of 3 bytes matches the content "OLD" that seed() writes. Tests of the quota state
// larger sizes without making larger files.
ArtworkCacheEntry makeEntry(const QString &fileName, qint64 hits, const QDateTime &lastAccess,
                            const QDateTime &expires, qint64 bytes = 3, std::optional<QString> etag = std::nullopt) {
    ArtworkCacheEntry e;
    e.fileName = fileName;
    e.etag = etag;
    e.bytes = bytes;
    e.hits = hits;
    e.lastAccessedAt = lastAccess;
    e.expiresAt = expires;
    return e;
}

}  // namespace

// Tests that go through the repository build their own Fixture and so share no server, folder or
// index. The limiter returned by artworkFetchLimiter() is shared by the whole process, so a test
// that fills it has to empty it again.
class ArtworkCacheTest : public QObject {
    Q_OBJECT
private slots:
    // ---- keys ---------------------------------------------------------------

    void stripAccessToken_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        // Without a token the text comes back as it was, so %20 is kept. Once a token is removed
        // the query is written anew, and the form encoding row below shows the same space as a
        // plus sign.
        QTest::newRow("no token: unchanged") << "http://h/a?size=128&b=x%20y" << "http://h/a?size=128&b=x%20y";
        QTest::newRow("token removed") << "http://h/a?size=128&access_token=abc" << "http://h/a?size=128";
        QTest::newRow("token first") << "http://h/a?access_token=abc&size=128" << "http://h/a?size=128";
        // The question mark stays when the query becomes empty, and the stripped text has to keep
        // this form for keys to stay the same.
        QTest::newRow("only the token: empty query") << "http://h/a?access_token=abc" << "http://h/a?";
        // Here x stands at first place with 1 and later with 3: the result has x=3 in front of
        // y=2.
        QTest::newRow("repeated name keeps last value at first place")
            << "http://h/a?x=1&access_token=t&y=2&x=3" << "http://h/a?x=3&y=2";
        QTest::newRow("form encoding") << "http://h/a?q=a%20b&access_token=t" << "http://h/a?q=a+b";
        // A port above 65535 makes the address invalid, so it is not taken apart and even the
        // token stays in.
        QTest::newRow("not a URL: unchanged") << "http://h:99999/a?access_token=t" << "http://h:99999/a?access_token=t";
    }
    void stripAccessToken() {
        QFETCH(QString, url);
        QTEST(moravine::stripAccessToken(url), "expected");
    }

    void keysIgnoreTheTokenOnly() {
        Fixture f;
        const auto a = f.request(QStringLiteral("t1"), QStringLiteral("old"));
        const auto b = f.request(QStringLiteral("t1"), QStringLiteral("new"));
        // Equality and hash have to agree on leaving out the token, or equal requests could land
        // in different places of a hash table.
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        QCOMPARE(f.repository->cacheKey(a), f.repository->cacheKey(b));
        QVERIFY(f.repository->cacheKey(a) != f.repository->cacheKey(f.request(QStringLiteral("t1"), QStringLiteral("old"), 128)));
        auto otherSource = a;
        otherSource.source = QStringLiteral("t1-spectrogram");
        QVERIFY(!(a == otherSource));
        QVERIFY(f.repository->cacheKey(a) != f.repository->cacheKey(otherSource));
        // Another user or server: another key.
        ArtworkCacheRepository other(f.dir.path(), {QStringLiteral("server-a"), QStringLiteral("user-2")}, f.client);
        QVERIFY(f.repository->cacheKey(a) != other.cacheKey(a));
        // 64 characters is the length of a SHA-256 value written in hex.
        QCOMPARE(f.repository->cacheKey(a).size(), 64);

        // A new token serves the file stored under the old one without a request.
        const auto first = f.resolve(a);
        const auto second = f.resolve(b);
        QVERIFY(first && second);
        QCOMPARE(*first, *second);
        QCOMPARE(f.server.requestCount(), 1);
        // The single request carried the old token, which shows that the second resolve was
        // answered from the file and not by a new download.
        QCOMPARE(f.server.lastRequest().queryValue(QStringLiteral("access_token")), QStringLiteral("old"));
    }

    void scopeKeyIsTheHashOfCompactJson() {
        // {"server":"s\"1","user":"ü\n"} hashed as UTF-8.
        const ArtworkCacheScope scope{QStringLiteral("s\"1"), QStringLiteral("ü\n")};
        const QByteArray json = QStringLiteral("{\"server\":\"s\\\"1\",\"user\":\"ü\\n\"}").toUtf8();
        QCOMPARE(scope.key(), QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex()));
    }

    // ---- fresh, stale, offline ------------------------------------------------

    void storesAndServesFreshWithoutRequest() {
        Fixture f;
        const auto r = f.request();
        const auto url = f.resolve(r);
        QVERIFY(url && url->isLocalFile());
        QCOMPARE(readFile(url->toLocalFile()), QByteArray("PNGDATA-1"));
        // The name is the key, a dash, the version and the suffix: 64 + 1 + 16 + 6 = 87
        // characters. Having the version in the name gives a changed picture a new file address.
        const QString expectedName = f.repository->cacheKey(r) + QLatin1Char('-') +
                                     ArtworkCacheRepository::versionFor("PNGDATA-1", QStringLiteral("\"v1\"")) +
                                     QStringLiteral(".image");
        QCOMPARE(expectedName.size(), 87);
        QCOMPARE(QFileInfo(url->toLocalFile()).fileName(), expectedName);

        QCOMPARE(f.resolve(r), url);
        QCOMPARE(f.server.requestCount(), 1);

        const QJsonObject index = f.index();
        QCOMPARE(index.value(QStringLiteral("version")).toInt(), 1);
        const QJsonObject e = f.entry(r);
        QCOMPARE(e.value(QStringLiteral("fileName")).toString(), expectedName);
        QCOMPARE(e.value(QStringLiteral("etag")).toString(), QStringLiteral("\"v1\""));
        QCOMPARE(e.value(QStringLiteral("bytes")).toInt(), 9);
        // The download counts as the first hit and the resolve from the file as the second.
        QCOMPARE(e.value(QStringLiteral("hits")).toInt(), 2);
        // Members in their documented order.
        const QByteArray raw = readFile(f.dir.filePath(QStringLiteral("index.json")));
        // The order is checked in the raw bytes, because QJsonObject sorts its members by name and
        // would hide a different order.
        QVERIFY(raw.startsWith("{\"version\":1,\"entries\":{"));
        QVERIFY(raw.contains("{\"fileName\":"));
        QVERIFY(raw.indexOf("\"etag\"") < raw.indexOf("\"bytes\"") &&
                raw.indexOf("\"bytes\"") < raw.indexOf("\"lastAccessedAt\"") &&
                raw.indexOf("\"lastAccessedAt\"") < raw.indexOf("\"hits\"") &&
                raw.indexOf("\"hits\"") < raw.indexOf("\"expiresAt\""));
    }

    void expiry_data() {
        QTest::addColumn<QByteArray>("cacheControl");
        QTest::addColumn<qint64>("seconds");
        // The lifetime is held between 60 and 86400 seconds, and 3600 applies where no usable
        // max-age is found.
        QTest::newRow("none: one hour") << QByteArray() << qint64(3600);
        QTest::newRow("5 s: at least a minute") << QByteArray("max-age=5") << qint64(60);
        QTest::newRow("999999 s: at most a day") << QByteArray("public, max-age=999999") << qint64(86400);
        QTest::newRow("in range") << QByteArray("private, max-age=600") << qint64(600);
        QTest::newRow("case matters") << QByteArray("MAX-AGE=600") << qint64(3600);
        // A number that does not fit counts as no max-age and gives the default hour; it is not
        // cut down to a day like 999999.
        QTest::newRow("too large for an integer") << QByteArray("max-age=99999999999999999999999") << qint64(3600);
        QTest::newRow("no-store is not considered") << QByteArray("no-store") << qint64(3600);
    }
    void expiry() {
        QFETCH(QByteArray, cacheControl);
        moravine::HttpHeaders headers;
        // An empty row sets no header at all, so the first case tests a missing Cache-Control and
        // not an empty one.
        if (!cacheControl.isEmpty()) headers.set("Cache-Control", cacheControl);
        const QDateTime now = QDateTime::currentDateTime();
        // The same time goes into the call and the comparison, so the seconds can be compared
        // exactly without any tolerance.
        QTEST(now.secsTo(ArtworkCacheRepository::expiryFrom(headers, now)), "seconds");
    }

    void storedExpiryFollowsMaxAge_data() {
        QTest::addColumn<QByteArray>("cacheControl");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("5 s gives 60 s") << QByteArray("max-age=5") << qint64(60);
        QTest::newRow("999999 s gives 86400 s") << QByteArray("max-age=999999") << qint64(86400);
    }
    void storedExpiryFollowsMaxAge() {
        QFETCH(QByteArray, cacheControl);
        QFETCH(qint64, seconds);
        Fixture f;
        f.answer = [cacheControl](const RecordedRequest &) {
            return HttpResponse::bytes("IMG", "image/jpeg").withHeader("Cache-Control", cacheControl);
        };
        const auto before = QDateTime::currentDateTime();
        QVERIFY(f.resolve(f.request()));
        const QDateTime expires = parseArtworkTime(f.entry(f.request()).value(QStringLiteral("expiresAt")).toString());
        // The time was taken before the request, so up to 2 seconds are allowed for the download
        // and for rounding.
        QVERIFY2(qAbs(before.secsTo(expires) - seconds) <= 2, qPrintable(formatArtworkTime(expires)));
        // Without an ETag header the member is written as null. If it were left out, the type
        // would be Undefined and this check would fail.
        QCOMPARE(f.entry(f.request()).value(QStringLiteral("etag")).type(), QJsonValue::Null);
    }

    void staleEntryRevalidates() {
        Fixture f;
        const auto r = f.request();
        const QString key = f.repository->cacheKey(r);
        const QString name = key + QStringLiteral("-0123456789abcdef.image");
        const auto longAgo = QDateTime::currentDateTime().addDays(-2);
        // Expired two days ago but with a tag and a file: the entry can't be served unasked, yet
        // it can be confirmed by the server.
        f.seed({{key, makeEntry(name, 4, longAgo, longAgo, 3, QStringLiteral("\"v1\""))}});
        f.answer = [](const RecordedRequest &req) {
            // The 304 is sent only if the stored tag arrives. Without it the body "NEW" would
            // replace the file, and the check for "OLD" below would fail.
            if (req.header("If-None-Match") == "\"v1\"") return HttpResponse::empty(304).withHeader("Cache-Control", "max-age=120");
            return HttpResponse::bytes("NEW", "image/png");
        };
        const auto url = f.resolve(r);
        QVERIFY(url);
        QCOMPARE(QFileInfo(url->toLocalFile()).fileName(), name);
        QCOMPARE(readFile(url->toLocalFile()), QByteArray("OLD"));
        QCOMPARE(f.server.lastRequest().header("If-None-Match"), QByteArray("\"v1\""));
        const QJsonObject e = f.entry(r);
        // A confirmed entry keeps its count and gains one, 4 to 5.
        QCOMPARE(e.value(QStringLiteral("hits")).toInt(), 5);
        QCOMPARE(e.value(QStringLiteral("fileName")).toString(), name);
        const auto expires = parseArtworkTime(e.value(QStringLiteral("expiresAt")).toString());
        // The new expiry comes from the headers of the 304 itself; 120 seconds lie within the
        // limits and are taken as they are.
        QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(expires) - 120) <= 2);
        // Now fresh: no further request.
        QVERIFY(f.resolve(r));
        QCOMPARE(f.server.requestCount(), 1);
    }

    void newEntityTagReplacesTheFile() {
        Fixture f;
        const auto r = f.request();
        const QString key = f.repository->cacheKey(r);
        // The old name is built from the tag "v1" and an empty body. The answer brings "v2", so
        // its version and its file name differ.
        const QString oldName = key + QLatin1Char('-') + ArtworkCacheRepository::versionFor({}, QStringLiteral("\"v1\"")) +
                                QStringLiteral(".image");
        const auto longAgo = QDateTime::currentDateTime().addDays(-2);
        f.seed({{key, makeEntry(oldName, 1, longAgo, longAgo, 3, QStringLiteral("\"v1\""))}});
        f.answer = [](const RecordedRequest &) {
            return HttpResponse::bytes("PNGDATA-2", "image/png").withHeader("ETag", "\"v2\"");
        };
        const auto url = f.resolve(r);
        QVERIFY(url);
        QCOMPARE(readFile(url->toLocalFile()), QByteArray("PNGDATA-2"));
        QVERIFY(QFileInfo(url->toLocalFile()).fileName() != oldName);
        // The replaced file has to be deleted, as the entry now names the new one and nothing in
        // the index would lead to the old file any more.
        QVERIFY(!QFile::exists(f.dir.filePath(oldName)));
        const QJsonObject e = f.entry(r);
        QCOMPARE(e.value(QStringLiteral("etag")).toString(), QStringLiteral("\"v2\""));
        // The entry is replaced but its history is kept: one seeded hit and this one make 2.
        QCOMPARE(e.value(QStringLiteral("hits")).toInt(), 2);
    }

    void unchangedEntityTagWritesNoFileButRenews() {
        Fixture f;
        const auto r = f.request();
        const QString key = f.repository->cacheKey(r);
        // The name uses an empty body, while the server sends "PNGDATA-1" with the same tag. The
        // test relies on the version following the tag alone when there is one, so that both give
        // the same file name.
        const QString name = key + QLatin1Char('-') + ArtworkCacheRepository::versionFor({}, QStringLiteral("\"v1\"")) +
                             QStringLiteral(".image");
        const auto longAgo = QDateTime::currentDateTime().addDays(-2);
        f.seed({{key, makeEntry(name, 7, longAgo, longAgo, 3, QStringLiteral("\"v1\""))}});
        // The server ignores If-None-Match and sends the whole body again.
        const auto url = f.resolve(r);
        QVERIFY(url);
        QCOMPARE(readFile(url->toLocalFile()), QByteArray("OLD"));  // not rewritten
        const QJsonObject e = f.entry(r);
        QCOMPARE(e.value(QStringLiteral("hits")).toInt(), 8);
        // The full answer has no Cache-Control, so the entry is renewed with the default hour
        // although its file was left alone.
        QVERIFY(parseArtworkTime(e.value(QStringLiteral("expiresAt")).toString()) > QDateTime::currentDateTime());
    }

    void emptyBodyChangesNothing() {
        Fixture f;
        f.answer = [](const RecordedRequest &) { return HttpResponse::bytes({}, "image/png"); };
        // Nothing cached: nothing, and no entry.
        QCOMPARE(f.resolve(f.request(QStringLiteral("t2"))), std::nullopt);
        // A stale copy: served, its entry unchanged.
        const auto r = f.request();
        const QString key = f.repository->cacheKey(r);
        const QString name = key + QStringLiteral("-0123456789abcdef.image");
        const auto longAgo = QDateTime::currentDateTime().addDays(-2);
        // A second fixture is needed because f has loaded its index in the resolve above; entries
        // seeded into its folder now would come too late.
        Fixture g;
        g.answer = f.answer;
        const auto gr = g.request();
        const QString gkey = g.repository->cacheKey(gr);
        g.seed({{gkey, makeEntry(gkey + QStringLiteral("-0123456789abcdef.image"), 2, longAgo, longAgo)}});
        const auto url = g.resolve(gr);
        QVERIFY(url);
        QCOMPARE(readFile(url->toLocalFile()), QByteArray("OLD"));
        QCOMPARE(g.server.requestCount(), 1);
        // Nothing changed, so nothing was written.
        awaitTask(g.repository->flush());
        // The count stays at 2, unlike after a 304 or when offline, where serving the stale file
        // adds a hit.
        QCOMPARE(decodeArtworkIndex(readFile(g.dir.filePath(QStringLiteral("index.json")))).find(gkey)->hits, 2);
        Q_UNUSED(name);
    }

    void offlineServesTheStaleFile() {
        Fixture f;
        const auto r = f.request();
        const QString key = f.repository->cacheKey(r);
        const QString name = key + QStringLiteral("-0123456789abcdef.image");
        const auto longAgo = QDateTime::currentDateTime().addDays(-2);
        f.seed({{key, makeEntry(name, 3, longAgo, longAgo, 3, QStringLiteral("\"v1\""))}});
        // The server is stopped before the first resolve, so the stale entry's revalidation fails
        // on the connection and not with a status.
        f.server.stop();
        const auto url = f.resolve(r);
        QVERIFY(url);
        QCOMPARE(QFileInfo(url->toLocalFile()).fileName(), name);
        // Serving the stale file offline counts as a use, 3 to 4, which also helps the entry when
        // the quota is applied.
        QCOMPARE(f.entry(r).value(QStringLiteral("hits")).toInt(), 4);
        // Nothing cached and offline: nothing.
        QCOMPARE(f.resolve(f.request(QStringLiteral("t2"))), std::nullopt);
    }

    void missingFileIsFetchedWithoutCondition() {
        Fixture f;
        const auto r = f.request();
        const QString key = f.repository->cacheKey(r);
        const auto soon = QDateTime::currentDateTime().addDays(1);
        // The entry is fresh for another day, but no file is written for it. The file has to be
        // checked as well as the expiry, or the result would point to nothing.
        f.seed({{key, makeEntry(key + QStringLiteral("-0123456789abcdef.image"), 1, soon, soon, 3,
                                QStringLiteral("\"v1\""))}},
               false);
        const auto url = f.resolve(r);
        QVERIFY(url);
        QCOMPARE(readFile(url->toLocalFile()), QByteArray("PNGDATA-1"));
        // The stored tag must not be sent here: a 304 would confirm a picture that is no longer on
        // disk, leaving nothing to serve.
        QVERIFY(!f.server.lastRequest().hasHeader("If-None-Match"));
    }

    void failedStatusServesWhatThereIs() {
        Fixture f;
        f.answer = [](const RecordedRequest &) { return HttpResponse::error(404, QStringLiteral("no artwork")); };
        // With no stored copy to fall back on, an error status ends in an empty result and not in
        // an exception.
        QCOMPARE(f.resolve(f.request()), std::nullopt);
    }

    // A cover the server does not have is asked for once per run; a server
    // error is no answer about the cover, so the next view asks again.
    void missingCoverIsAskedForOncePerRun_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("requestsForThree");
        QTest::newRow("404 remembered") << 404 << 1;
        QTest::newRow("500 asked again") << 500 << 3;
    }

    void missingCoverIsAskedForOncePerRun() {
        QFETCH(int, status);
        Fixture f;
        f.answer = [status](const RecordedRequest &) { return HttpResponse::error(status, QStringLiteral("no artwork")); };
        for (int i = 0; i < 3; ++i) QCOMPARE(f.resolve(f.request()), std::nullopt);
        // Counted by path, so that only the three tries for t1 are compared: one request if the
        // answer was remembered, three if not.
        QTEST(f.server.requestCount(QStringLiteral("/api/v1/tracks/t1/artwork")), "requestsForThree");
        // Another track's cover is still asked for.
        QCOMPARE(f.resolve(f.request(QStringLiteral("t2"))), std::nullopt);
        QCOMPARE(f.server.requestCount(QStringLiteral("/api/v1/tracks/t2/artwork")), 1);
    }

    // ---- the download limit ------------------------------------------------------

    void fifthConcurrentDownloadWaits() {
        Fixture f;
        QList<HttpResponder> open;
        // Takes over the path from the fixture's route and keeps each responder in the list, so
        // the test decides when a download ends.
        f.server.routeDeferred("GET", QStringLiteral("/api/v1/tracks/:id/artwork"),
                               [&open](const RecordedRequest &, HttpResponder responder) { open.append(responder); });
        std::vector<QCoro::Task<std::optional<QUrl>>> tasks;
        // A QCoro task starts running when it is created, so all five resolves are under way
        // before any of them is awaited.
        for (int i = 1; i <= 5; ++i) tasks.push_back(f.repository->resolve(f.request(QStringLiteral("t%1").arg(i))));
        QTRY_COMPARE(open.size(), 4);
        QCOMPARE(artworkFetchLimiter().holders(), 4);
        QCOMPARE(artworkFetchLimiter().waiting(), 1);
        // The wait gives a fifth request time to arrive; checking at once would pass even without
        // a limit.
        QTest::qWait(200);
        QCOMPARE(open.size(), 4);
        // The first to finish hands its slot to the waiting one.
        open.first().reply(HttpResponse::bytes("A", "image/png"));
        QTRY_COMPARE(open.size(), 5);
        QCOMPARE(f.server.requests().last().param(QStringLiteral("id")), QStringLiteral("t5"));
        // Starts at 1 because the responder at 0 was answered above, and each one may reply only
        // once.
        for (int i = 1; i < open.size(); ++i) open[i].reply(HttpResponse::bytes("B", "image/png"));
        for (auto &task : tasks) QVERIFY(awaitTask(task));
        // The limiter outlives this test, so a slot that was not given back would be missing from
        // later downloads in the same process.
        QCOMPARE(artworkFetchLimiter().holders(), 0);
    }

    void limiterIsFirstInFirstOut() {
        // A limiter of its own with one slot, so that the order of the queue shows and the shared
        // one is not touched.
        ArtworkFetchLimiter limiter(1);
        QList<int> order;
        Completer<void> gate;
        // Takes the only slot and keeps it until the gate completes, so the three calls below have
        // to queue.
        auto held = limiter.run<int>([&gate]() -> QCoro::Task<int> { return waitFor(gate, 0); });
        std::vector<QCoro::Task<int>> queued;
        for (int i = 1; i <= 3; ++i)
            queued.push_back(limiter.run<int>([&order, i]() { return record(&order, i); }));
        QCOMPARE(limiter.waiting(), 3);
        gate.complete();
        QCOMPARE(awaitTask(held), 0);
        for (auto &t : queued) awaitTask(t);
        // Each call adds its number when it gets the slot, so the list shows the order in which
        // the slot was passed on.
        QCOMPARE(order, (QList<int>{1, 2, 3}));
        QCOMPARE(limiter.holders(), 0);
    }

    // ---- quota ----------------------------------------------------------------------

    void quotaRemovesFewestHitsOldestFirstButNeverTheNewImage() {
        Fixture f;
        const auto now = QDateTime::currentDateTime();
        const auto fresh = now.addDays(1);
        // The sizes exist only in the entries, as each seeded file holds 3 bytes. The quota is
        // therefore shown to work on the recorded sizes and not on those on disk.
        const auto m = [](qint64 mb) { return mb * 1000 * 1000; };
        // 370 MB recorded: B (1 hit, oldest), A (1 hit), D (2), C (3), E (10).
        const QList<std::pair<QString, ArtworkCacheEntry>> seeded = {
            {QStringLiteral("kA"), makeEntry(QStringLiteral("a.image"), 1, now.addDays(-1), fresh, m(10))},
            {QStringLiteral("kB"), makeEntry(QStringLiteral("b.image"), 1, now.addDays(-9), fresh, m(10))},
            {QStringLiteral("kC"), makeEntry(QStringLiteral("c.image"), 3, now.addDays(-20), fresh, m(150))},
            {QStringLiteral("kD"), makeEntry(QStringLiteral("d.image"), 2, now.addDays(-1), fresh, m(100))},
            {QStringLiteral("kE"), makeEntry(QStringLiteral("e.image"), 10, now.addDays(-30), fresh, m(100))},
        };
        // The order of removal is kB, kA, then kD: fewest hits first, the older access first among
        // equals. Without kB and kA 350 MB remain, which is still too much; without kD it is 250
        // MB, which fits, so kC stays although it was last used 20 days ago.
        f.seed(seeded);
        // The new image (1 hit, newest) sorts before D; it must survive.
        const auto url = f.resolve(f.request());
        QVERIFY(url && QFile::exists(url->toLocalFile()));
        const QJsonObject entries = f.index().value(QStringLiteral("entries")).toObject();
        QVERIFY(!entries.contains(QStringLiteral("kB")));
        QVERIFY(!entries.contains(QStringLiteral("kA")));
        QVERIFY(!entries.contains(QStringLiteral("kD")));
        QVERIFY(entries.contains(QStringLiteral("kC")));
        QVERIFY(entries.contains(QStringLiteral("kE")));
        QVERIFY(entries.contains(f.repository->cacheKey(f.request())));
        for (const char *gone : {"a.image", "b.image", "d.image"}) QVERIFY(!QFile::exists(f.dir.filePath(gone)));
        for (const char *kept : {"c.image", "e.image"}) QVERIFY(QFile::exists(f.dir.filePath(kept)));
    }

    // ---- the index file --------------------------------------------------------------

    void indexOfAnotherVersionIsIgnored() {
        Fixture f;
        // Written by hand, because the encoder used by seed() writes version 1.
        writeFile(f.dir.filePath(QStringLiteral("index.json")),
                  "{\"version\":2,\"entries\":{\"k\":{\"fileName\":\"x.image\",\"bytes\":3,\"hits\":1}}}");
        writeFile(f.dir.filePath(QStringLiteral("x.image")), "OLD");
        QVERIFY(f.resolve(f.request()));
        const QJsonObject index = f.index();
        QCOMPARE(index.value(QStringLiteral("version")).toInt(), 1);
        // The entry k was not carried over: only the cover resolved here is in the new index.
        QCOMPARE(index.value(QStringLiteral("entries")).toObject().keys(),
                 QStringList{f.repository->cacheKey(f.request())});
        QVERIFY(QFile::exists(f.dir.filePath(QStringLiteral("x.image"))));  // never examined or removed
    }

    void decodeIndex_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("keys");
        // Lets the rows use single quotes in place of escaped double ones. No test text may
        // therefore contain a real single quote.
        const auto q = [](QByteArray text) { return text.replace('\'', '"'); };
        const QByteArray good = q("'g':{'fileName':'g.image','etag':null,'bytes':3,'lastAccessedAt':"
                                  "'2024-05-01T10:00:00.000','hits':2,'expiresAt':'2024-05-01T11:00:00.000'}");
        const QByteArray head = q("{'version':1,'entries':{");
        QTest::newRow("good") << head + good + "}}" << QStringList{"g"};
        // Names with a path, a backslash or two dots, an empty name and a missing one cost only
        // their own entry; g next to them survives.
        QTest::newRow("unsafe names dropped")
            << head + good +
                   q(",'s':{'fileName':'../x.image'},'b':{'fileName':'a\\\\b'},'d':{'fileName':'..'},"
                     "'e':{'fileName':''},'n':{'bytes':1}}}")
            << QStringList{"g"};
        // An entry of the wrong shape is treated differently from an unsafe name: it makes the
        // whole index count as unreadable, so the good entry g is lost too.
        QTest::newRow("member not an object") << head + good + q(",'x':3}}") << QStringList{};
        // Here hits is a string and not a number, which again discards the whole index.
        QTest::newRow("wrong type") << head + good + q(",'x':{'fileName':'x','hits':'2'}}}") << QStringList{};
        QTest::newRow("entries not an object") << q("{'version':1,'entries':[]}") << QStringList{};
        QTest::newRow("another version") << q("{'version':2,'entries':{") + good + "}}" << QStringList{};
        QTest::newRow("not JSON") << QByteArray("{\"version\":1,") << QStringList{};
    }
    void decodeIndex() {
        QFETCH(QByteArray, text);
        QTEST(decodeArtworkIndex(text).keys(), "keys");
    }

    void indexValuesRoundTrip() {
        ArtworkEntryMap map;
        // The 123 milliseconds show that times are stored finer than to the second.
        const QDateTime when(QDate(2024, 5, 1), QTime(10, 0, 0, 123));
        // k2 goes in before k1, so that insertion order and alphabetical order differ and the
        // check below can tell them apart.
        map.insert(QStringLiteral("k2"), makeEntry(QStringLiteral("b.image"), 2, when, when.addSecs(60), 7,
                                                   QStringLiteral("\"e\"")));
        // No tag and no hits: the null and the zero have to come back as they were.
        map.insert(QStringLiteral("k1"), makeEntry(QStringLiteral("a.image"), 0, when, when));
        const QByteArray text = encodeArtworkIndex(map);
        QVERIFY(text.indexOf("\"k2\"") < text.indexOf("\"k1\""));  // insertion order
        QVERIFY(text.contains("\"lastAccessedAt\":\"2024-05-01T10:00:00.123\""));
        const ArtworkEntryMap back = decodeArtworkIndex(text);
        QCOMPARE(*back.find(QStringLiteral("k2")), *map.find(QStringLiteral("k2")));
        QCOMPARE(*back.find(QStringLiteral("k1")), *map.find(QStringLiteral("k1")));
        // Missing or broken times read as the epoch.
        QCOMPARE(parseArtworkTime(QStringLiteral("yesterday")).toMSecsSinceEpoch(), 0);
    }

    void unsafeEntriesDroppedOnLoadOthersServed() {
        Fixture f;
        const auto r = f.request();
        const QString key = f.repository->cacheKey(r);
        const auto soon = QDateTime::currentDateTime().addDays(1);
        const QString name = key + QStringLiteral("-0123456789abcdef.image");
        f.seed({{QStringLiteral("bad"), makeEntry(QStringLiteral("../outside.image"), 1, soon, soon)},
                {key, makeEntry(name, 1, soon, soon)}});
        const auto url = f.resolve(r);
        QVERIFY(url);
        QCOMPARE(QFileInfo(url->toLocalFile()).fileName(), name);
        // No request at all: the bad neighbour does not keep the good, fresh entry from being
        // served.
        QCOMPARE(f.server.requestCount(), 0);
        // The hit on the good entry has the index written again, and the dropped entry is then
        // gone from the file as well.
        QCOMPARE(f.index().value(QStringLiteral("entries")).toObject().keys(), QStringList{key});
    }

    void folderThatCannotBeMadeFailsEveryResolution() {
        QTemporaryDir dir;
        // A plain file stands where the parent folder would have to be, so making the folder fails
        // whatever rights the user has.
        const QString blocked = dir.filePath(QStringLiteral("file"));
        writeFile(blocked, "x");
        ArtworkCacheScope scope{QStringLiteral("s"), QStringLiteral("u")};
        auto repository = std::make_shared<ArtworkCacheRepository>(blocked + QStringLiteral("/cache"), scope,
                                                                   std::make_shared<HttpClient>());
        ArtworkCacheRequest r{QStringLiteral("http://127.0.0.1:9/a"), QStringLiteral("a"), 128, std::nullopt};
        // The exception has to come from the folder: a server that can't be reached gives an empty
        // result instead, as the offline test shows.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(repository->resolve(r)));
        // Asked twice, since a failed first load must not be remembered as done and let the second
        // resolve go on without a folder.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(repository->resolve(r)));
    }

    void twoRepositoriesShareOneIndex() {
        // A repository replaced after a sign-in must not write an older map
        // over its successor's entries.
        Fixture f;
        // Same folder and index file but another user, so the two repositories store under
        // different keys.
        auto second = std::make_shared<ArtworkCacheRepository>(
            f.dir.path(), ArtworkCacheScope{QStringLiteral("server-a"), QStringLiteral("user-2")}, f.client);
        QVERIFY(f.resolve(f.request(QStringLiteral("t1"))));
        QVERIFY(awaitTask(second->resolve(f.request(QStringLiteral("t2")))));
        QVERIFY(f.resolve(f.request(QStringLiteral("t1"))));  // a touch by the old one
        awaitTask(second->flush());
        // f.index() flushes the first repository after the second. If each kept a map of its own,
        // this last write would lack t2.
        const QJsonObject entries = f.index().value(QStringLiteral("entries")).toObject();
        QCOMPARE(entries.size(), 2);
        QVERIFY(entries.contains(second->cacheKey(f.request(QStringLiteral("t2")))));
        // No temporary files left behind.
        QCOMPARE(QDir(f.dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files).size(), 0);
    }

private:
    // A static coroutine with its arguments by value, as these are copied into its frame. Captures
    // of a lambda coroutine would live in the lambda and could be gone when it resumes. The copied
    // gate has to share its state with the original, or complete() would not reach it.
    static QCoro::Task<int> waitFor(Completer<void> gate, int value) {
        co_await gate.future();
        co_return value;
    }
    // Has no suspension point, so it adds its number as soon as the limiter starts it.
    static QCoro::Task<int> record(QList<int> *order, int value) {
        order->append(value);
        co_return value;
    }
};

// The include below has to stay: a class with Q_OBJECT in a .cpp file needs its generated moc code
// in the same file.
MORAVINE_TEST_CORE_MAIN(ArtworkCacheTest)
#include "tst_artwork_cache.moc"
