// The stand-alone demo server as a newcomer meets it: the same address on
// every run (another port only when its own is taken, and it says so), the
// session and collection kept across a restart, and streams whose length and
// format are what the library says.

#include "support/client_route_scan.h"
#include "support/demo_library.h"
#include "support/fake_demo_media_routes.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QImage>

#include <cmath>
#include <memory>
#include <optional>

using namespace moravine::test;

namespace {

// The general limit for one step: a process starting or stopping, a line on stderr, the state file
// being written, or a route's first headers.
constexpr int kWaitMs = 30000;
// Decoding a whole CUE parent file takes sox tens of seconds on a busy
// machine: a wait of its own, so a slow decode is not read as a bad stream.
constexpr int kDecodeWaitMs = 150000;
// A whole stream (a CUE album's FLAC is over 70 MB) is made and sent by the
// server in this process: in the sanitizer build on a busy machine that
// alone takes about 30 s.
constexpr int kReplyWaitMs = 180000;

// An HTTP answer copied out of its QNetworkReply, so it outlives the reply and its manager. A
// status of 0 means that no HTTP response arrived.
struct Reply {
    int status = 0;
    QByteArray body;
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    // Keyed by lower-case name, which is why header() lowers its argument too. exchange() fills
    // it; firstAnswer() leaves it empty. If a name is repeated, the later value replaces the
    // earlier one.
    QHash<QByteArray, QByteArray> headers;
};

// Sends one request and blocks until it finishes or kReplyWaitMs passes. The wait runs the event
// loop, so a FakeMoravineServer living on this same thread can answer meanwhile. Each call has a
// manager of its own, so no connection or cookie carries over from one call to the next. An empty
// body means no body and no Content-Type. After a timeout the caller gets whatever has arrived,
// with status 0 if there were no headers.
Reply exchange(const QByteArray &verb, const QUrl &url, const QByteArray &body = {}, const HttpHeaders &headers = {}) {
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers) request.setRawHeader(name, value);
    if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = body.isEmpty() ? nam.sendCustomRequest(request, verb) : nam.sendCustomRequest(request, verb, body);
    // QSignalSpy::wait() looks for a new emission, so on a reply that has already finished it
    // would sit out the whole limit.
    if (!reply->isFinished()) {
        QSignalSpy spy(reply, &QNetworkReply::finished);
        spy.wait(kReplyWaitMs);
    }
    // The reply is a child of the local manager and goes with it on return, so status, body and
    // headers are copied out here.
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    for (const auto &[name, value] : reply->rawHeaderPairs()) out.headers.insert(name.toLower(), value);
    reply->deleteLater();
    return out;
}

// A running moravine-fake-server process.
class DemoProcess {
public:
    // The server program must lie in the same folder as the test program, and the application
    // object must exist for that folder to be known. start() returns at once; a program that
    // cannot be started shows up in waitForUrl() as an empty URL.
    explicit DemoProcess(QStringList arguments) {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/moravine-fake-server");
        _process.start(program, arguments);
    }
    // Ending the scope ends the server, which the restart tests use: the inner block closes the
    // first run before the second one starts.
    ~DemoProcess() { stop(); }

    // The base URL it printed; empty when it did not start.
    QUrl waitForUrl() {
        // The URL is taken from the first line on stdout, so call it once per process, before
        // anything else reads that output. The second wait also ends when the process exits, so a
        // server that fails at start does not cost the full limit.
        if (!_process.waitForStarted(kWaitMs)) return {};
        (void)QTest::qWaitFor([&] { return _process.canReadLine() || _process.state() != QProcess::Running; }, kWaitMs);
        return QUrl(QString::fromUtf8(_process.readLine()).trimmed());
    }
    // Everything it wrote on stderr so far.
    QByteArray errors() {
        // Reading drains the pipe, so the text is collected in _errors. A retrying check can then
        // call this repeatedly and still find a message that an earlier call had read.
        _errors += _process.readAllStandardError();
        return _errors;
    }
    // Asks the process to end and waits for it, so that its port is free when this returns in
    // time. A second call does nothing, which lets a test stop a server by hand before the
    // destructor does so again.
    void stop() {
        if (_process.state() == QProcess::NotRunning) return;
        _process.terminate();
        _process.waitForFinished(kWaitMs);
    }

private:
    QProcess _process;
    QByteArray _errors;
};

// Listening without a port number lets the system choose a free one. The probe closes on return,
// which leaves the port for the server under test to bind.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Signs the demo account in and returns its bearer token. A failure at any stage, from no answer
// to a reply that is not JSON, falls through the parsing to an empty token, so callers can check
// just that. The path is appended as text and brings its own leading slash.
QByteArray signIn(const QUrl &base) {
    const Reply reply = exchange("POST", QUrl(base.toString() + QStringLiteral("/api/v1/auth/login")),
                                 R"({"username":"demo","password":"moravine-demo"})");
    return QJsonDocument::fromJson(reply.body).object().value(QLatin1String("token")).toString().toUtf8();
}

// The status and body a route answers, as soon as its headers arrive (a
// stream is not read to its end); status 0 when nothing came in time.
Reply firstAnswer(const QByteArray &verb, const QUrl &url, const HttpHeaders &headers) {
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers) request.setRawHeader(name, value);
    // These verbs get an empty JSON object, so the route has a body it can parse. It may still
    // refuse the content with a 4xx, which the route check accepts.
    const bool withBody = verb == "POST" || verb == "PUT" || verb == "PATCH";
    if (withBody) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = withBody ? nam.sendCustomRequest(request, verb, QByteArrayLiteral("{}"))
                                    : nam.sendCustomRequest(request, verb);
    (void)QTest::qWaitFor([reply] { return reply->isFinished() || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(); },
                    kWaitMs);
    // Headers can come before the body. A short error text gets 200 ms more to arrive, because the
    // caller looks in it for "No route for"; a stream that is still running is cut off after that.
    if (!reply->isFinished()) (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, 200);
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    // Ends a stream that is still being sent. The body has to be read before this.
    reply->abort();
    reply->deleteLater();
    return out;
}

// What `sox` reads from a stream: its duration in seconds and sample rate;
// empty when sox could not decode every sample of it.
std::optional<std::pair<double, int>> decodeWithSox(const QString &file) {
    // Runs sox twice. The first run decodes the file to the null output, which reads the sound
    // itself and prints its statistics on stderr; the second prints the file's properties on
    // stdout. A run that cannot start, takes too long or exits with an error gives an empty
    // result.
    QProcess check;
    check.start(QStringLiteral("sox"), {file, QStringLiteral("-n"), QStringLiteral("stat")});
    if (!check.waitForFinished(kDecodeWaitMs) || check.exitCode() != 0) return std::nullopt;
    const QByteArray stats = check.readAllStandardError();
    // sox can complain about damaged data and still exit with 0, so a warning counts as a failure
    // too.
    if (stats.contains("FAIL") || stats.contains("WARN")) return std::nullopt;
    QProcess info;
    info.start(QStringLiteral("sox"), {QStringLiteral("--i"), file});
    if (!info.waitForFinished(kWaitMs) || info.exitCode() != 0) return std::nullopt;
    // Values that no readable file has. If either line is missing from the output, its value stays
    // as it is and the check at the end returns an empty result.
    double seconds = -1;
    int rate = 0;
    for (const QByteArray &line : info.readAllStandardOutput().split('\n')) {
        // Cuts at the first colon, the one after the label, so the colons within a duration
        // survive.
        const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
        if (line.startsWith("Sample Rate")) rate = value.toInt();
        if (line.startsWith("Duration")) {
            // "00:02:00.00 = 5292000 samples ~ ..."
            const QList<QByteArray> hms = value.split(' ').value(0).split(':');
            // The first word, 00:02:00.00, splits into three parts: 0 * 3600 + 2 * 60 + 0.00 = 120
            // seconds. sox gives hundredths here, which sets how finely the tests can compare.
            if (hms.size() == 3) seconds = hms[0].toInt() * 3600 + hms[1].toInt() * 60 + hms[2].toDouble();
        }
    }
    if (seconds < 0 || rate == 0) return std::nullopt;
    return std::make_pair(seconds, rate);
}

}  // namespace

// Each case starts a server of its own, so the cases share no state and can run in any order.
// Those about ports, restarts, stderr messages and demo content run the real program through
// DemoProcess. Those that compare a stream or cover with the library's own data run
// FakeMoravineServer in this process, where the library object can be asked directly.
class DemoServerTest : public QObject {
    Q_OBJECT
private slots:
    void keepsItsAddressAndSaysWhenThePortIsTaken() {
        const quint16 port = freePort();
        DemoProcess first({QStringLiteral("--port"), QString::number(port)});
        const QUrl firstUrl = first.waitForUrl();
        QCOMPARE(firstUrl.port(), int(port));

        // Started while the first still holds the port, so the server has to move to another one.
        DemoProcess second({QStringLiteral("--port"), QString::number(port)});
        const QUrl secondUrl = second.waitForUrl();
        // Checked before the port: an empty URL has port -1, which would also differ from the one
        // asked for.
        QVERIFY(secondUrl.isValid());
        QVERIFY(secondUrl.port() != int(port));
        // The replacement must lie close above the port asked for: for 40000, anything from 40001
        // to 40099 passes.
        QVERIFY(secondUrl.port() > int(port) && secondUrl.port() < int(port) + 100);
        // The URL comes on stdout and the notice on stderr, two separate pipes, so the notice may
        // be read later than the URL. Hence the retry.
        QTRY_VERIFY_WITH_TIMEOUT(second.errors().contains("port " + QByteArray::number(port) + " is in use"), kWaitMs);
        // Shows that the second server answers on the address it printed.
        QCOMPARE(exchange("GET", QUrl(secondUrl.toString() + QStringLiteral("/healthz"))).status, 200);

        // Once the port is free again, the next run is back on it.
        first.stop();
        // The second server is still running on its higher port, so going back depends only on the
        // first one having let go.
        DemoProcess third({QStringLiteral("--port"), QString::number(port)});
        QCOMPARE(third.waitForUrl().port(), int(port));
    }

    void keepsSessionAndCollectionAcrossRuns() {
        QTemporaryDir dir;
        // The state folder does not exist yet: QTemporaryDir creates only its own folder. The
        // server has to make the missing one before it can write the file.
        const QString stateFile = dir.filePath(QStringLiteral("state/demo.json"));
        // Both runs use this one list, so freePort() is called once and the second run asks for
        // the same port and the same state file.
        const QStringList arguments = {QStringLiteral("--demo"), QStringLiteral("--tracks"), QStringLiteral("20"),
                                       QStringLiteral("--port"), QString::number(freePort()), QStringLiteral("--state"),
                                       stateFile};
        // Kept outside the block because the second run must accept the token that the first one
        // issued.
        QByteArray token;
        {
            DemoProcess run(arguments);
            const QUrl base = run.waitForUrl();
            token = signIn(base);
            QVERIFY(!token.isEmpty());
            const HttpHeaders bearer{{"Authorization", "Bearer " + token}};
            QCOMPARE(exchange("PUT", QUrl(base.toString() + QStringLiteral("/api/v1/me/favorites/trk-000003")), {}, bearer)
                         .status,
                     200);
            // The file is looked for repeatedly, since the reply to the request does not say that
            // the state is already on disk.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(stateFile), kWaitMs);
            // The file carries the session over to the next run, so neither the group nor other
            // users may read it.
            QCOMPARE(int(QFile(stateFile).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup)), 0);
            // Give the server time to write the favourite down, then stop it.
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    // Opened afresh on each try, to see the file's current content. A failed open
                    // just means not yet.
                    QFile file(stateFile);
                    return file.open(QIODevice::ReadOnly) && file.readAll().contains("trk-000003");
                }(),
                kWaitMs);
        }
        DemoProcess again(arguments);
        const QUrl base = again.waitForUrl();
        const HttpHeaders bearer{{"Authorization", "Bearer " + token}};
        // No new sign-in has happened in this run, so a 200 here can only come from the restored
        // session.
        QCOMPARE(exchange("GET", QUrl(base.toString() + QStringLiteral("/api/v1/auth/me")), {}, bearer).status, 200);
        const Reply collection = exchange("GET", QUrl(base.toString() + QStringLiteral("/api/v1/me/collections")), {}, bearer);
        // The whole list is compared, so a favourite that was lost, stored twice or added by the
        // demo's own data fails as well.
        QCOMPARE(QJsonDocument::fromJson(collection.body).object().value(QLatin1String("favorite_track_ids")).toArray(),
                 QJsonArray{QStringLiteral("trk-000003")});
        // A second sign-in gets a token of its own, not one of the restored ones.
        QVERIFY(signIn(base) != token);
    }

    // A metadata edit, a matched candidate and an audiobook renamed in one run
    // are there in the next.
    void keepsEditsAndBookTitlesAcrossRuns() {
        QTemporaryDir dir;
        const QString stateFile = dir.filePath(QStringLiteral("demo.json"));
        const QStringList arguments = {QStringLiteral("--demo"), QStringLiteral("--tracks"), QStringLiteral("20"),
                                       QStringLiteral("--port"), QString::number(freePort()), QStringLiteral("--state"),
                                       stateFile};
        // A failed request or unreadable reply gives an empty object. The comparisons on its
        // fields then fail, so the status needs no check here.
        const auto get = [](const QUrl &base, const QString &path, const HttpHeaders &bearer) {
            return QJsonDocument::fromJson(exchange("GET", QUrl(base.toString() + path), {}, bearer).body).object();
        };
        {
            DemoProcess run(arguments);
            const QUrl base = run.waitForUrl();
            const HttpHeaders bearer{{"Authorization", "Bearer " + signIn(base)}};
            QCOMPARE(exchange("PUT", QUrl(base.toString() + QStringLiteral("/api/v1/tracks/trk-000004/metadata")),
                              R"({"title":"Renamed Song","genre":"Chamber"})", bearer).status, 200);
            // Candidates are asked for first, because applying one needs an id that the server has
            // handed out.
            const QJsonObject search = QJsonDocument::fromJson(
                exchange("POST", QUrl(base.toString() + QStringLiteral("/api/v1/tracks/trk-000005/scrape/search")), "{}",
                         bearer).body).object();
            // Takes the second candidate. If there are fewer than two, at(1) is undefined and the
            // chain of conversions ends in an empty string, which the next check catches.
            const QString candidate =
                search.value(QLatin1String("candidates")).toArray().at(1).toObject().value(QLatin1String("id")).toString();
            QVERIFY(!candidate.isEmpty());
            // Only the title is listed in fields, so that is the one value this request asks to
            // take from the candidate.
            const QByteArray apply = QJsonDocument(QJsonObject{{"candidate_id", candidate}, {"provider", "demo-db"},
                                                               {"fields", QJsonArray{"title"}}}).toJson();
            QCOMPARE(exchange("POST", QUrl(base.toString() + QStringLiteral("/api/v1/tracks/trk-000005/scrape/apply")),
                              apply, bearer).status, 200);
            QCOMPARE(exchange("PATCH", QUrl(base.toString() + QStringLiteral("/api/v1/books/ab-long")),
                              R"({"title":"My Long Night"})", bearer).status, 200);
            // The book title is the last of the three changes, so its text is the one to wait for
            // before the end of the block stops the server.
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    QFile file(stateFile);
                    return file.open(QIODevice::ReadOnly) && file.readAll().contains("My Long Night");
                }(),
                kWaitMs);
        }
        DemoProcess again(arguments);
        const QUrl base = again.waitForUrl();
        const HttpHeaders bearer{{"Authorization", "Bearer " + signIn(base)}};
        // The limit of 50 is above the library's 20 tracks, so one page is enough to hold them.
        const QJsonObject tracks = get(base, QStringLiteral("/api/v1/tracks?limit=50"), bearer);
        // Looked up by id, so the order of the reply does not matter. A missing track gives an
        // empty object and fails the comparisons below.
        QHash<QString, QJsonObject> byId;
        for (const QJsonValue &track : tracks.value(QLatin1String("tracks")).toArray())
            byId.insert(track.toObject().value(QLatin1String("id")).toString(), track.toObject());
        QCOMPARE(byId.value(QStringLiteral("trk-000004")).value(QLatin1String("title")).toString(),
                 QStringLiteral("Renamed Song"));
        // The edit sent one genre as a string, while the track lists its genres in an array:
        // "Chamber" comes back as ["Chamber"].
        QCOMPARE(byId.value(QStringLiteral("trk-000004")).value(QLatin1String("genres")).toArray(),
                 QJsonArray{QStringLiteral("Chamber")});
        // The suffix is enough to show that the candidate's title was applied and kept.
        QVERIFY(byId.value(QStringLiteral("trk-000005")).value(QLatin1String("title")).toString().endsWith(
            QLatin1String("(Remastered)")));
        QCOMPARE(get(base, QStringLiteral("/api/v1/books/ab-long"), bearer).value(QLatin1String("book")).toObject()
                     .value(QLatin1String("title")).toString(),
                 QStringLiteral("My Long Night"));
    }

    // What a newcomer opens first on each screen has something in it.
    void everyFeatureHasDemoData_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key");  // a list in the reply that is not empty
        QTest::newRow("folders of a library") << QStringLiteral("/api/v1/libraries/1/browse?mount=1&path=") << QStringLiteral("directories");
        QTest::newRow("tracks of a folder") << QStringLiteral("") << QStringLiteral("track_ids");
        QTest::newRow("WebDAV sources") << QStringLiteral("/api/v1/admin/webdav/sources") << QStringLiteral("items");
        QTest::newRow("sidecars") << QStringLiteral("/api/v1/admin/sidecars") << QStringLiteral("official");
        QTest::newRow("music download sources") << QStringLiteral("/api/v1/download/providers") << QStringLiteral("providers");
        QTest::newRow("music download jobs") << QStringLiteral("/api/v1/download/jobs") << QStringLiteral("jobs");
        QTest::newRow("playlist import plug-ins") << QStringLiteral("/api/v1/playlist-import/providers") << QStringLiteral("plugins");
        QTest::newRow("videos of a library track") << QStringLiteral("/api/v1/tracks/trk-000001/mvs") << QStringLiteral("items");
        QTest::newRow("audiobooks") << QStringLiteral("/api/v1/books") << QStringLiteral("books");
        QTest::newRow("AirPlay receivers") << QStringLiteral("/api/v1/airplay/devices") << QStringLiteral("devices");
    }
    void everyFeatureHasDemoData() {
        QFETCH(QString, path);
        QFETCH(QString, key);
        // Runs anew for each row, so a row cannot depend on what an earlier one did to the server.
        DemoProcess run({QStringLiteral("--demo"), QStringLiteral("--tracks"), QStringLiteral("40"),
                         QStringLiteral("--port"), QString::number(freePort())});
        const QUrl base = run.waitForUrl();
        const HttpHeaders bearer{{"Authorization", "Bearer " + signIn(base)}};
        if (path.isEmpty()) {
            // The first folder of the first folder holds tracks.
            const QJsonObject root = QJsonDocument::fromJson(
                exchange("GET", QUrl(base.toString() + QStringLiteral("/api/v1/libraries/1/browse?mount=1&path=")), {}, bearer).body).object();
            // Folder names are data, not constants, so they are read from the root listing and
            // encoded before they go into a query.
            const QString artist = root.value(QLatin1String("directories")).toArray().first().toString();
            const QJsonObject level = QJsonDocument::fromJson(
                exchange("GET", QUrl(base.toString() + QStringLiteral("/api/v1/libraries/1/browse?mount=1&path=") +
                                     QString::fromLatin1(QUrl::toPercentEncoding(artist))), {}, bearer).body).object();
            // Joins both folder names and encodes them as one value, the slash included: "A B" and
            // "C" become A%20B%2FC.
            path = QStringLiteral("/api/v1/libraries/1/browse?mount=1&path=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(artist + u'/' +
                                       level.value(QLatin1String("directories")).toArray().first().toString()));
        }
        const Reply reply = exchange("GET", QUrl(base.toString() + path), {}, bearer);
        QCOMPARE(reply.status, 200);
        const QJsonDocument body = QJsonDocument::fromJson(reply.body);
        // Some routes answer with a bare array and others with an object that holds the list under
        // the key. An object without that key gives an empty list and fails the next check.
        const QJsonArray list = body.isArray() ? body.array() : body.object().value(key).toArray();
        QVERIFY2(!list.isEmpty(), reply.body.constData());
        // A device the demo lists can only ever be reached on this machine.
        for (const QJsonValue &entry : list) {
            const QString address = entry.toObject().value(QLatin1String("address")).toString();
            // Entries without an address, such as plain folder names, are passed over. An address
            // that is not a numeric IP does not parse, so it is not loopback and fails.
            if (!address.isEmpty()) QVERIFY2(QHostAddress(address).isLoopback(), qPrintable(address));
        }
    }

    // An English user's first sight: the audiobook library, its books,
    // chapters, blurbs and plug-ins read in English; of the artists one
    // keeps its Chinese name.
    void demoContentReadsInEnglish() {
        DemoProcess run({QStringLiteral("--demo"), QStringLiteral("--tracks"), QStringLiteral("240"),
                         QStringLiteral("--port"), QString::number(freePort())});
        const QUrl base = run.waitForUrl();
        const HttpHeaders bearer{{"Authorization", "Bearer " + signIn(base)}};
        // Covers the main block of Chinese characters, U+4E00 to U+9FFF. One such character
        // anywhere in a reply is a match.
        static const QRegularExpression han(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
        for (const QString &path : {QStringLiteral("/api/v1/books"), QStringLiteral("/api/v1/books/ab-long"),
                                    QStringLiteral("/api/v1/books/ab-files"), QStringLiteral("/api/v1/admin/audiobook/providers"),
                                    QStringLiteral("/api/v1/audiobooks/download/providers"),
                                    QStringLiteral("/api/v1/me/books/ab-long/bookmarks")}) {
            const Reply reply = exchange("GET", QUrl(base.toString() + path), {}, bearer);
            QCOMPARE(reply.status, 200);
            const QString body = QString::fromUtf8(reply.body);
            // On failure, names the route and shows the first 400 characters of its reply.
            QVERIFY2(!han.match(body).hasMatch(), qPrintable(path + QStringLiteral(": ") + body.left(400)));
        }
        // The loop above would also pass on lists with nothing in them, so two known English names
        // must be present as well.
        const QString books = QString::fromUtf8(exchange("GET", QUrl(base.toString() + QStringLiteral("/api/v1/books")), {}, bearer).body);
        QVERIFY(books.contains(QStringLiteral("Three Chapters, One Volume")));
        QVERIFY(books.contains(QStringLiteral("Audiobooks")));
        QSet<QString> chineseArtists;
        const QJsonArray tracks = QJsonDocument::fromJson(
            exchange("GET", QUrl(base.toString() + QStringLiteral("/api/v1/tracks")), {}, bearer).body).object()
            .value(QLatin1String("tracks")).toArray();
        // With no tracks the set would stay empty and the failure below would point at the artists
        // instead of the missing list.
        QVERIFY(!tracks.isEmpty());
        for (const QJsonValue &track : tracks) {
            const QString artist = track.toObject().value(QLatin1String("artist")).toString();
            if (han.match(artist).hasMatch()) chineseArtists.insert(artist);
        }
        // The set holds each name once, however many tracks the artist has. An exact match demands
        // both that this name is there and that no other artist has Chinese characters.
        QCOMPARE(chineseArtists, QSet<QString>{QStringLiteral("星河乐队")});
    }

    // Each demo video has subtitles of its own (its title, then a line of
    // its song), and its linked song is named by its own title and artist.
    void eachDemoVideoHasItsOwnSubtitlesAndSong() {
        DemoProcess run({QStringLiteral("--demo"), QStringLiteral("--tracks"), QStringLiteral("40"),
                         QStringLiteral("--port"), QString::number(freePort())});
        const QUrl base = run.waitForUrl();
        const HttpHeaders bearer{{"Authorization", "Bearer " + signIn(base)}};
        const auto get = [&](const QString &path) {
            return QJsonDocument::fromJson(exchange("GET", QUrl(base.toString() + path), {}, bearer).body).object();
        };
        const QJsonArray videos = get(QStringLiteral("/api/v1/mv/list")).value(QLatin1String("items")).toArray();
        // With fewer than two videos there would be nothing to tell apart, and the stream
        // comparison below needs a second one.
        QVERIFY(videos.size() >= 2);
        QSet<QString> texts;
        for (const QJsonValue &entry : videos) {
            const QJsonObject video = entry.toObject();
            const QString id = video.value(QLatin1String("id")).toString();
            const QString text = get(QStringLiteral("/api/v1/mv/%1/subtitles?include=text").arg(id))
                                     .value(QLatin1String("content")).toString();
            QVERIFY2(text.contains(video.value(QLatin1String("title")).toString()), qPrintable(id + QStringLiteral(": ") + text));
            // Collects the texts without duplicates, for the count after the loop.
            texts.insert(text);
            const QJsonArray songs = get(QStringLiteral("/api/v1/mv/%1/tracks").arg(id)).value(QLatin1String("items")).toArray();
            QCOMPARE(songs.size(), 1);
            const QJsonObject song = songs.first().toObject();
            // Fetches the same song from the library by its id. The copy inside the video's link
            // is then compared with it, so the two cannot name different songs.
            const QJsonObject track = get(QStringLiteral("/api/v1/tracks?ids=") + song.value(QLatin1String("track_id")).toString())
                                          .value(QLatin1String("tracks")).toArray().first().toObject();
            QCOMPARE(song.value(QLatin1String("track")).toObject().value(QLatin1String("title")).toString(),
                     track.value(QLatin1String("title")).toString());
            QCOMPARE(song.value(QLatin1String("track")).toObject().value(QLatin1String("artist")).toString(),
                     track.value(QLatin1String("artist")).toString());
        }
        // Equal texts collapse in the set: three videos of which two share their subtitles give 2
        // instead of 3.
        QCOMPARE(texts.size(), int(videos.size()));
        // Placed after the checks that need no ffmpeg, so those still run on a machine without it.
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) QSKIP("ffmpeg is not installed");
        // The files differ too: each carries its own subtitle stream.
        const QString first = videos.at(0).toObject().value(QLatin1String("id")).toString();
        const QString second = videos.at(1).toObject().value(QLatin1String("id")).toString();
        const Reply a = exchange("GET", QUrl(base.toString() + QStringLiteral("/api/v1/mv/%1/stream?mode=direct").arg(first)), {}, bearer);
        const Reply b = exchange("GET", QUrl(base.toString() + QStringLiteral("/api/v1/mv/%1/stream?mode=direct").arg(second)), {}, bearer);
        // Both must succeed before the bodies are compared, since two different error replies
        // would also be unequal.
        QCOMPARE(a.status, 200);
        QCOMPARE(b.status, 200);
        QVERIFY(a.body != b.body);
    }

    // A chapter of the demo's audiobook is a real sound file as long as the
    // book says.
    void audiobookChaptersStreamATone() {
        DemoProcess run({QStringLiteral("--demo"), QStringLiteral("--tracks"), QStringLiteral("5"), QStringLiteral("--port"),
                         QString::number(freePort())});
        const QUrl base = run.waitForUrl();
        // Sent without an Authorization header: the route has to answer the plain URL.
        const Reply stream = exchange("GET", QUrl(base.toString() + QStringLiteral("/api/v1/tracks/abt-files-1/stream")));
        QCOMPARE(stream.status, 200);
        QCOMPARE(stream.header("Content-Type"), QByteArray("audio/wav"));
        if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()) QSKIP("sox is not installed");
        QTemporaryDir dir;
        QFile out(dir.filePath(QStringLiteral("chapter.wav")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(stream.body);
        // Closing writes the buffered bytes out, so sox, a separate process, sees the complete
        // file.
        out.close();
        const auto decoded = decodeWithSox(out.fileName());
        QVERIFY2(decoded, "sox could not decode the chapter");
        // The chapter should last 55 seconds. The tolerance absorbs rounding in the value parsed
        // from sox, which has two decimals.
        QVERIFY2(std::abs(decoded->first - 55.0) < 0.01, qPrintable(QString::number(decoded->first)));
    }

    void unreadableStateStartsAfreshAndSaysSo() {
        QTemporaryDir dir;
        const QString stateFile = dir.filePath(QStringLiteral("demo.json"));
        QFile file(stateFile);
        // Leaves broken JSON where the server expects its state. It must still start, report the
        // problem on stderr and let the demo user sign in.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
        file.close();
        DemoProcess run({QStringLiteral("--demo"), QStringLiteral("--tracks"), QStringLiteral("5"), QStringLiteral("--port"),
                         QString::number(freePort()), QStringLiteral("--state"), stateFile});
        const QUrl base = run.waitForUrl();
        QVERIFY(base.isValid());
        QTRY_VERIFY_WITH_TIMEOUT(run.errors().contains("starting afresh"), kWaitMs);
        QVERIFY(!signIn(base).isEmpty());
    }

    void streamsMatchTheTrackMetadata_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("format");
        // Each index is a position in the demo library. The format beside it is compared with the
        // track's metadata first, so a library whose order has changed fails there and not in a
        // confusing way later.
        QTest::newRow("FLAC 96 kHz") << 0 << QStringLiteral("FLAC");
        QTest::newRow("FLAC 44.1 kHz") << 21 << QStringLiteral("FLAC");
        QTest::newRow("was MP3, now WAV") << 11 << QStringLiteral("WAV");
        QTest::newRow("CUE segment") << 81 << QStringLiteral("FLAC");
    }

    void streamsMatchTheTrackMetadata() {
        QFETCH(int, index);
        QFETCH(QString, format);
        FakeMoravineServer server;
        // A hundred tracks, so that the highest index used, 81, exists. The media routes get the
        // same library object, so the streams are made from the metadata they are compared with.
        auto library = registerDemoLibraryRoutes(server, 100);
        registerDemoMediaRoutes(server, library);
        QVERIFY(server.listen());
        const QJsonObject track = library->track(index);
        QCOMPARE(track.value(QLatin1String("format")).toString(), format);

        const QUrl url = server.url(QStringLiteral("/api/v1/tracks/%1/stream").arg(DemoLibrary::trackId(index)));
        const Reply whole = exchange("GET", url);
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.header("Accept-Ranges"), QByteArray("bytes"));
        // Only tracks without a parent_path are held to the listed size, byte for byte.
        if (!track.contains(QLatin1String("parent_path")))
            QCOMPARE(whole.body.size(), track.value(QLatin1String("size_bytes")).toInteger());

        // Any range is the same bytes as the whole.
        const qint64 from = whole.body.size() / 3;
        const Reply part = exchange("GET", url, {}, {{"Range", "bytes=" + QByteArray::number(from) + "-" +
                                                                   QByteArray::number(from + 99999)}});
        QCOMPARE(part.status, 206);
        QCOMPARE(part.body, whole.body.mid(from, 100000));

        if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()) QSKIP("sox is not installed");
        QTemporaryDir dir;
        // sox picks its decoder by the file's extension, so the name has to end in .flac or .wav
        // to suit the content.
        const QString file = dir.filePath(QStringLiteral("stream.") + format.toLower());
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(whole.body);
        out.close();
        const auto decoded = decodeWithSox(file);
        QVERIFY2(decoded, "sox could not decode the stream");
        // A CUE segment gives its length in milliseconds, other tracks give theirs in seconds:
        // 245000 and 245 both stand for 245 seconds.
        const double expected = track.contains(QLatin1String("cue_duration_ms"))
                                    ? track.value(QLatin1String("cue_duration_ms")).toDouble() / 1000.0
                                    : track.value(QLatin1String("duration")).toDouble();
        QVERIFY2(std::abs(decoded->first - expected) < 0.01,
                 qPrintable(QStringLiteral("%1 s decoded, %2 s in the metadata").arg(decoded->first).arg(expected)));
        QCOMPARE(decoded->second, track.value(QLatin1String("sample_rate")).toInt());
    }

    void streamFromAPositionSaysWhereItStarts() {
        FakeMoravineServer server;
        auto library = registerDemoLibraryRoutes(server, 10);
        registerDemoMediaRoutes(server, library);
        QVERIFY(server.listen());
        const QUrl url = server.url(QStringLiteral("/api/v1/tracks/%1/stream?start_ms=60000").arg(DemoLibrary::trackId(0)));
        // HEAD returns the headers alone, which is enough here and avoids transferring the stream.
        const Reply head = exchange("HEAD", url);
        QCOMPARE(head.status, 200);
        QCOMPARE(head.header("X-Moravine-Stream-Origin-Ms"), QByteArray("60000"));
        const DemoAudioFormat format = demoAudioFormat(*library, 0);
        // What is left after the first 60 seconds, counted in frames: at 96 kHz, 60 * 96000 =
        // 5760000 frames are taken off the total. Content-Length must describe this shorter
        // stream, not the whole track.
        const qint64 rest = format.frames() - 60 * format.sampleRate;
        QCOMPARE(head.header("Content-Length").toLongLong(), demoStreamSize(format, rest));
        QCOMPARE(exchange("GET", server.url(QStringLiteral("/api/v1/tracks/nope/stream"))).status, 404);
        // The range starts beyond the end of the stream, so there is nothing to send and 416 is
        // the proper HTTP answer.
        QCOMPARE(exchange("GET", url, {}, {{"Range", "bytes=999999999-"}}).status, 416);
    }

    // Every request the app's API clients make finds a route on the demo
    // server that answers it: no "No route" 404, no 405, no server error.
    // The routes come from the clients' own sources, so a client that gains
    // a call is checked too.
    void answersEveryRouteTheClientsCall() {
        // The scan reads the clients' source files, so the test needs the source tree. Without the
        // variable it fails instead of skipping, so the check cannot drop out unnoticed.
        const QString root = qEnvironmentVariable("MORAVINE_SOURCE_DIR");
        QVERIFY2(!root.isEmpty(), "MORAVINE_SOURCE_DIR is not set");
        // These speak to other machines, not to the music server: renderers
        // on the network and the XiaoAi bridge.
        const ClientRouteScan scan = ClientRouteScan::run(
            root, {QStringLiteral("app/features/casting/data/dlna_client.cpp"),
                   QStringLiteral("app/features/casting/data/dlna_discovery.cpp"),
                   QStringLiteral("app/features/casting/data/xiaoai_bridge_api.cpp")});
        // Requests to an address known only at run time, each of which is
        // either another machine or a route built elsewhere (and found there).
        static const QList<std::pair<QString, QString>> runTimeAddresses = {
            {QStringLiteral("app/core/artwork/artwork_cache_repository.cpp"), QStringLiteral("request.url")},
            {QStringLiteral("app/core/config/server_health_check.cpp"),
             QStringLiteral("buildServerUri(baseUrl, {QStringLiteral(\"healthz\")}).toString()")},
            {QStringLiteral("app/features/audiobooks/data/audiobook_download_api.cpp"),
             QStringLiteral("parsed.toString(QUrl::FullyEncoded)")},
            {QStringLiteral("app/features/auth/application/qr_lan_authorization_sender.cpp"),
             QStringLiteral("offer.callbackUrl.trimmed()")},
            {QStringLiteral("app/features/auth/data/lan_server_discovery.cpp"),
             QStringLiteral("url + QStringLiteral(\"/healthz\")")},
            {QStringLiteral("app/features/offline/data/offline_download_transport.cpp"),
             QStringLiteral("uri.toString(QUrl::FullyEncoded)")},
            {QStringLiteral("app/features/player/data/stream_url.cpp"), QStringLiteral("uri.toString(QUrl::FullyEncoded)")},
            {QStringLiteral("app/features/player/presentation/spectrum_panel_model.cpp"), QStringLiteral("url")},
            {QStringLiteral("app/features/sponsor/data/sponsor_apis.cpp"),
             QStringLiteral("endpoint.toString(QUrl::FullyEncoded)")},
            {QStringLiteral("app/features/updates/application/update_check.cpp"),
             QStringLiteral("manifestUrl.toString(QUrl::FullyEncoded)")},
            // The update service's manifest, or the https address it redirects to.
            {QStringLiteral("app/features/updates/application/update_check.cpp"), QStringLiteral("url.toString(QUrl::FullyEncoded)")},
        };
        // A request is excused only if both its file and the exact text of its expression are in
        // the list above. Rewording such an expression in a client therefore means changing the
        // list as well.
        QStringList unresolved;
        for (const UnresolvedRequest &request : scan.unresolved)
            if (!runTimeAddresses.contains(std::pair{request.file, request.expression}))
                unresolved.append(request.site + QStringLiteral(": ") + request.expression);
        QVERIFY2(unresolved.isEmpty(),
                 qPrintable(QStringLiteral("requests whose path the scan cannot follow:\n") + unresolved.join(u'\n')));
        // Lower limits for the scan itself: if it found few files or routes, the loop below would
        // pass with hardly anything checked.
        QVERIFY2(scan.files.size() >= 20, qPrintable(scan.files.join(u' ')));
        QVERIFY2(scan.routes.size() >= 100, qPrintable(QString::number(scan.routes.size())));

        DemoProcess run({QStringLiteral("--demo"), QStringLiteral("--tracks"), QStringLiteral("20"),
                         QStringLiteral("--port"), QString::number(freePort())});
        const QUrl base = run.waitForUrl();
        QVERIFY(base.isValid());
        const QByteArray token = signIn(base);
        QVERIFY(!token.isEmpty());
        const HttpHeaders bearer{{"Authorization", "Bearer " + token}};
        QStringList missing;
        for (const ClientRoute &route : scan.routes) {
            // Sign-out last: it ends the session the other calls use.
            if (route.path == QLatin1String("/api/v1/auth/logout")) continue;
            QString path = route.path;
            // Fills each variable part of a path with the same made-up id. A route may well answer
            // 404 for it, and that is accepted.
            path.replace(ClientRouteScan::placeholder, QStringLiteral("demo-1"));
            const Reply reply = firstAnswer(route.method.toUtf8(), QUrl(base.toString() + path), bearer);
            // What counts as unanswered: silence, a method the path does not take, a server error,
            // or the server's own text for an unknown path. Other 4xx answers pass, because a
            // route that refuses the sample id or the empty body does exist.
            if (reply.status == 0 || reply.status == 405 || reply.status >= 500 ||
                (reply.status == 404 && reply.body.contains("No route for")))
                missing.append(QStringLiteral("%1 %2 (%3, %4)").arg(route.method, path).arg(reply.status).arg(route.site));
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("the demo server does not answer:\n") + missing.join(u'\n')));
        // The loop skipped this route by its path. If the clients stopped calling it or its path
        // changed, the skip and the separate call below would no longer match a real request.
        QVERIFY(std::any_of(scan.routes.cbegin(), scan.routes.cend(),
                            [](const ClientRoute &r) { return r.path == QLatin1String("/api/v1/auth/logout"); }));
        QCOMPARE(firstAnswer("POST", QUrl(base.toString() + QStringLiteral("/api/v1/auth/logout")), bearer).status, 200);
    }

    void coversForMostAlbums() {
        FakeMoravineServer server;
        auto library = registerDemoLibraryRoutes(server, 60);
        registerDemoMediaRoutes(server, library);
        QVERIFY(server.listen());
        const Reply cover = exchange("GET", server.url(QStringLiteral("/api/v1/tracks/trk-000001/artwork?size=128")));
        QCOMPARE(cover.status, 200);
        QImage image;
        // Naming the format makes the check strict: data that is not PNG fails to load.
        QVERIFY(image.loadFromData(cover.body, "PNG"));
        // The size in the query sets the edge of the picture: size=128 gives 128 by 128.
        QCOMPARE(image.size(), QSize(128, 128));
        // A track without a cover must answer 404 instead of sending some substitute picture.
        QVERIFY(!hasDemoArtwork(55));
        QCOMPARE(exchange("GET", server.url(QStringLiteral("/api/v1/tracks/trk-000056/artwork"))).status, 404);
    }
};

// QCoreApplication is enough: the tests use processes, sockets and QImage decoding, but no window.
// The temporary HOME is set before any test runs, so the server processes started here inherit it.
MORAVINE_TEST_CORE_MAIN(DemoServerTest)
#include "tst_demo_server.moc"
