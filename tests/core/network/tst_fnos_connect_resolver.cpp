// The fnOS connect resolver: connect ids from typed text, the signed connect
// query against two fake relay domains on 127.0.0.1, and the candidate list.

#include "core/config/fnos_relay_domains.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/fnos_connect_resolver.h"
#include "core/network/fnos_connect_signing.h"

#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QSet>
#include <QUrlQuery>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;
using moravine::test::RecordedRequest;

// QTest::addColumn and QFETCH look types up in Qt's metatype system, and
// unusableRepliesMoveOn_data uses HttpResponse as a column type. The macro has to stand at global
// scope, outside any namespace.
Q_DECLARE_METATYPE(moravine::test::HttpResponse)

namespace {

// The .test top-level domain is reserved for testing, so a query that bypassed the queryUrl
// override below would find no real host. kPrimary is the domain the relay fallback addresses are
// built on.
const QString kPrimary = QStringLiteral("relay-one.test");
const QString kSecondary = QStringLiteral("relay-two.test");
const QString kPath = QStringLiteral("/api/v1/fn/con");

// The digests in signsWithFixedVectors_data are taken over these exact strings, so changing any of
// the four keys means computing those digests again.
const FnosConnectSigningKeys kTestKeys{QStringLiteral("abcdef_ghijk"), QStringLiteral("wxyz"),
                                       QStringLiteral("A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5"),
                                       QStringLiteral("Z9y8X7w6V5u4T3s2R1q0P9o8N7")};

// Hashes the UTF-8 bytes and gives lower-case hex, the form both signature headers are compared
// in.
QString hex(QCryptographicHash::Algorithm algorithm, const QString &text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), algorithm).toHex());
}

// Checks a received connect query against the signing rules, using the
// timestamp and nonce it carries.
void verifySignedQuery(const RecordedRequest &request, const QString &fnId, const FnosConnectSigningKeys &keys) {
    // A failing QCOMPARE or QVERIFY leaves only this helper: the failure is recorded, but the
    // calling test carries on with its next statement.
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, kPath);
    // The body has to match byte for byte, without blanks or further keys, because authx signs an
    // MD5 of this same text.
    QCOMPARE(request.body, QByteArray("{\"fnId\":\"") + fnId.toUtf8() + "\"}");
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // The authx value is laid out like a URL query, nonce=...&timestamp=...&sign=..., so QUrlQuery
    // can take it apart.
    const QUrlQuery authx(QString::fromUtf8(request.header("authx")));
    const QString nonce = authx.queryItemValue(QStringLiteral("nonce"));
    const QString timestamp = authx.queryItemValue(QStringLiteral("timestamp"));
    // toInt() gives 0 for text that is no number, which the lower bound refuses. The length check
    // also refuses padded forms such as 0482913, whose value alone would be in range.
    QVERIFY2(nonce.size() == 6 && nonce.toInt() >= 100000 && nonce.toInt() <= 999999, qPrintable(nonce));
    // The timestamp is in milliseconds. The bound lies in September 2020, so a value in seconds,
    // about 1.7 billion today, fails here.
    QVERIFY(timestamp.toLongLong() > 1600000000000LL);
    // The authx signature is an MD5 over six parts joined by underscores: key head, path, nonce,
    // timestamp, the MD5 of the body, key tail. The connect id enters it only through the body
    // digest.
    const QString bodyDigest = hex(QCryptographicHash::Md5, QStringLiteral("{\"fnId\":\"") + fnId + "\"}");
    QCOMPARE(authx.queryItemValue(QStringLiteral("sign")),
             hex(QCryptographicHash::Md5, keys.authKeyHead + "_/api/v1/fn/con_" + nonce + "_" + timestamp + "_" +
                                              bodyDigest + "_" + keys.authKeyTail));
    // fn-sign is a SHA-256 over prefix, connect id, timestamp and suffix, joined by backticks. It
    // leaves out the nonce but uses the timestamp taken from authx, so a query whose two headers
    // were stamped at different milliseconds fails here.
    QCOMPARE(QString::fromLatin1(request.header("fn-sign")),
             hex(QCryptographicHash::Sha256, keys.signPrefix + "`" + fnId + "`" + timestamp + "`" + keys.signSuffix));
}

// A usable reply needs the number 0 as its code and an object as its data;
// unusableRepliesMoveOn_data holds the near misses.
QJsonObject okReply(const QJsonObject &data) { return QJsonObject{{"code", 0}, {"msg", "ok"}, {"data", data}}; }

FnosEndpointCandidate lan(const QString &url) { return {url, FnosEndpointKind::lan, false}; }
FnosEndpointCandidate relay(const QString &url) { return {url, FnosEndpointKind::relay, true}; }

// Comparing the URLs alone first gives a failure message with readable addresses before kinds and
// relay flags are compared.
QStringList urlsOf(const QList<FnosEndpointCandidate> &candidates) {
    QStringList urls;
    for (const auto &candidate : candidates) urls.append(candidate.url);
    return urls;
}

}  // namespace

// Both fake servers, the relay domains and the signing keys are set up afresh for every test and
// every data row. Tests of the connect query route replies on the servers, then run a resolver
// built from fakeRelayOptions().
class TestFnosConnectResolver : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMoravineServer> _first;
    std::unique_ptr<FakeMoravineServer> _second;

    // Sends the query for each relay domain to its own local server, so the request counts show
    // which domains were asked and the order of fallback can be tested without DNS.
    FnosConnectResolverOptions fakeRelayOptions() {
        FnosConnectResolverOptions options;
        // The URLs are copied into the lambda, so the options hold no reference to this fixture or
        // its servers.
        const QUrl first = _first->url(kPath);
        const QUrl second = _second->url(kPath);
        // Any domain other than kPrimary lands on the second server, so _second's request count
        // covers them all.
        options.queryUrl = [first, second](const QString &domain) { return domain == kPrimary ? first : second; };
        return options;
    }

private slots:
    // QtTest runs this before each data row, but after the _data function has filled the table.
    // Rows therefore can't rely on the domains and keys set here.
    void init() {
        // Domains and keys are shared by the whole process, not held by a resolver. The free
        // functions, such as extractFnosId, depend on them as well.
        setFnosRelayDomains({kPrimary, kSecondary});
        setFnosConnectSigningKeys(kTestKeys);
        _first = std::make_unique<FakeMoravineServer>();
        _second = std::make_unique<FakeMoravineServer>();
        // If a server can't listen, the check fails in init() and QtTest skips the test body.
        QVERIFY(_first->listen());
        QVERIFY(_second->listen());
    }

    // Also runs after a failed test, so keys swapped in the middle of a test, as in
    // defaultKeysYieldTheFallback, don't reach the next one.
    void cleanup() {
        _first.reset();
        _second.reset();
        resetFnosRelayDomains();
        resetFnosConnectSigningKeys();
    }

    // ---- connect ids ---------------------------------------------------------

    void extractsConnectIds_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");  // empty: no id
        QTest::newRow("bare id") << "nas01" << "nas01";
        QTest::newRow("bare id with blanks") << "  nas01 \n" << "nas01";
        // An id may stand before either configured domain, as here, or as the first path part
        // after it, as in the slash rows. Later path parts are ignored: relay-two.test/nas01/more
        // gives nas01.
        QTest::newRow("first domain host") << "nas01.relay-one.test" << "nas01";
        QTest::newRow("second domain host") << "nas01.relay-two.test" << "nas01";
        QTest::newRow("domain slash id") << "relay-one.test/nas01" << "nas01";
        QTest::newRow("second domain slash id") << "relay-two.test/nas01/more" << "nas01";
        QTest::newRow("host with path") << "nas01.relay-one.test/app/moravine" << "nas01";
        QTest::newRow("https url second domain") << "https://nas01.relay-two.test" << "nas01";
        // In a URL the host is lower-cased before matching, so NAS01 becomes nas01. Text typed
        // without a scheme is matched as it stands, which is why the last row, with RELAY-ONE in
        // capitals, gives no id.
        QTest::newRow("url host lower-cased") << "https://NAS01.relay-one.test/app/moravine" << "nas01";
        QTest::newRow("url domain with path id") << "https://relay-one.test/nas02/x" << "nas02";
        // The host names check and ctest under a relay domain give no id when the text is a URL.
        // The two rows after these pin the other half: without a scheme the same names are taken
        // as ids.
        QTest::newRow("url check host") << "https://check.relay-one.test" << "";
        QTest::newRow("url ctest host") << "https://ctest.relay-one.test/" << "";
        QTest::newRow("check without scheme") << "check.relay-one.test" << "check";
        QTest::newRow("ctest without scheme") << "ctest.relay-one.test" << "ctest";
        // A URL whose host is a single label gives that label as the id, and the port plays no
        // part.
        QTest::newRow("url short host") << "http://mynas:5666" << "mynas";
        QTest::newRow("url bare domain") << "https://relay-one.test/" << "";
        // Addresses and localhost name a machine directly, so they must not turn into connect ids,
        // with or without a scheme and port.
        QTest::newRow("ipv4") << "192.168.1.10" << "";
        QTest::newRow("ipv4 url") << "http://192.168.1.10:5666" << "";
        QTest::newRow("localhost") << "localhost" << "";
        QTest::newRow("localhost capitals") << "LOCALHOST" << "";
        QTest::newRow("localhost url") << "http://localhost:8080" << "";
        // Three characters are too few for an id. The upper limit is pinned from both sides
        // further down: 32 characters pass, 33 don't.
        QTest::newRow("three characters") << "abc" << "";
        QTest::newRow("dotted name") << "nas.example.com" << "";
        QTest::newRow("32 characters") << "abcdefghijklmnopqrstuvwxyz012345" << "abcdefghijklmnopqrstuvwxyz012345";
        QTest::newRow("33 characters") << "abcdefghijklmnopqrstuvwxyz0123456" << "";
        // The text ends in a relay domain, but the label before it is empty, so there is nothing
        // to use as an id.
        QTest::newRow("empty part before domain") << ".relay-one.test" << "";
        QTest::newRow("blank") << "   " << "";
        QTest::newRow("suffix is case-sensitive when typed") << "nas01.RELAY-ONE.test" << "";
    }

    void extractsConnectIds() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const std::optional<QString> id = extractFnosId(input);
        QCOMPARE(id.value_or(QString()), expected);
        // A null and an empty QString compare equal, so the check above would also accept an id
        // that is present but empty. This one insists that no id means std::nullopt.
        QCOMPARE(id.has_value(), !expected.isEmpty());
        // The member function has to agree with the free function for every row, on a resolver
        // built with default options.
        QCOMPARE(FnosConnectResolver().extractFnosId(input), id);
    }

    // This test is looser than extractFnosId: it only says whether text looks like fnOS input. A
    // sentence that merely mentions a relay domain counts.
    void recognisesIdentifiers_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("expected");
        QTest::newRow("bare id") << "nas01" << true;
        QTest::newRow("relay url") << "https://nas01.relay-one.test" << true;
        QTest::newRow("domain anywhere") << "see relay-two.test here" << true;
        QTest::newRow("short host url") << "http://mynas:5666/x" << true;
        // A single-label host followed by a path counts even without a scheme, while a dotted name
        // outside the relay domains, such as nas.local below, doesn't.
        QTest::newRow("short host with path") << "mynas/app" << true;
        QTest::newRow("ipv4") << "192.168.1.10" << false;
        QTest::newRow("ipv4 url") << "http://192.168.1.10" << false;
        QTest::newRow("localhost") << "localhost" << false;
        QTest::newRow("localhost capitals") << "LOCALHOST" << false;
        QTest::newRow("three characters") << "abc" << false;
        QTest::newRow("dotted lan name") << "nas.local" << false;
        QTest::newRow("blank") << "  " << false;
    }

    void recognisesIdentifiers() {
        QFETCH(QString, input);
        QFETCH(bool, expected);
        QCOMPARE(isFnosIdentifier(input), expected);
        QCOMPARE(FnosConnectResolver().isFnosIdentifier(input), expected);
    }

    // ---- signing -------------------------------------------------------------

    void signsWithFixedVectors_data() {
        QTest::addColumn<QString>("fnId");
        // QtTest matches each value to its column by exact type, hence the qint64 and QByteArray
        // casts in the rows. A millisecond timestamp wouldn't fit in 32 bits anyway.
        QTest::addColumn<qint64>("timestamp");
        QTest::addColumn<int>("nonce");
        QTest::addColumn<QByteArray>("fnSign");
        QTest::addColumn<QByteArray>("authx");
        // Digests computed outside this program from the same inputs.
        QTest::newRow("nas01") << "nas01" << qint64(1700000000123) << 482913
                               << QByteArray("f84cc6b5792376c53fa5af8e971a0796bff009925400d918ddb720ac3cb421b6")
                               << QByteArray("nonce=482913&timestamp=1700000000123&sign=8ae4a98414ec80f3da6fe2396d788d25");
        // Takes the smallest nonce verifySignedQuery accepts, with an id that contains a hyphen
        // and an underscore, the latter also being the separator inside the authx text.
        QTest::newRow("lowest nonce") << "my-nas_2" << qint64(1734300000000) << 100000
                                      << QByteArray("a0ecc6cc82e08ac488ddee43a402e810f89e26cab1324686652cacb284f922f8")
                                      << QByteArray("nonce=100000&timestamp=1734300000000&sign=b25cd86ccd0078dd920b5b0970fbdcfe");
    }

    void signsWithFixedVectors() {
        QFETCH(QString, fnId);
        QFETCH(qint64, timestamp);
        QFETCH(int, nonce);
        QFETCH(QByteArray, fnSign);
        QFETCH(QByteArray, authx);
        // With timestamp and nonce passed in, signing is repeatable, so whole headers can be
        // compared with constants.
        const FnosSignedHeaders headers = signFnosConnectQuery(fnId, kTestKeys, timestamp, nonce);
        // The comparison covers the order of the headers too. Other tests here read authx by
        // position, as at(2).
        const FnosSignedHeaders expected{{"Content-Type", "application/json"}, {"fn-sign", fnSign}, {"authx", authx}};
        QCOMPARE(headers, expected);
    }

    void generatedHeadersUseKeysInEffectAndFreshNonces() {
        QSet<QByteArray> nonces;
        // Time and nonce are chosen inside generateAuthHeaders, so each round reads them back from
        // authx and signs again with kTestKeys. Equal headers show that the keys set in init()
        // were used.
        for (int i = 0; i < 20; ++i) {
            const FnosSignedHeaders headers = FnosConnectResolver::generateAuthHeaders(QStringLiteral("nas01"));
            QCOMPARE(headers.size(), 3);
            const QUrlQuery authx(QString::fromUtf8(headers.at(2).second));
            const QString nonce = authx.queryItemValue(QStringLiteral("nonce"));
            const QString timestamp = authx.queryItemValue(QStringLiteral("timestamp"));
            nonces.insert(nonce.toLatin1());
            const FnosSignedHeaders again =
                signFnosConnectQuery(QStringLiteral("nas01"), kTestKeys, timestamp.toLongLong(), nonce.toInt());
            QCOMPARE(headers, again);
        }
        // Two equal nonces among twenty are allowed. Twenty equal ones would mean a fixed nonce,
        // as the six-digit range has 900000 values.
        QVERIFY(nonces.size() > 1);
    }

    // ---- the reply's data ----------------------------------------------------

    void readsConnectionParams() {
        // The reply mixes good and bad values on purpose: a wrong entry costs only itself, and a
        // field of the wrong type falls back to its default without spoiling the others.
        const auto params = FnosConnectionParams::fromJson(QJsonObject{
            {"ipv4", QJsonArray{" 192.168.1.5 ", "", 7, QJsonValue::Null}},
            {"publicIpv4", "203.0.113.9"},  // not a list
            {"publicIpv6", QJsonArray{"2001:db8::1"}},
            {"ipv6", QJsonArray{"fe80::1"}},  // LAN IPv6: unused
            {"fn", QJsonArray{"nas01.relay-one.test:443"}},
            {"port", QJsonObject{{"httpPort", 8080}, {"httpsPort", "8443"}}},
            {"ddns", "nas.dyn.example"},
        });
        // Entries are trimmed, the number 7 becomes text, and the empty string and null are
        // dropped, so four entries leave two.
        QCOMPARE(params.ipv4, (QStringList{"192.168.1.5", "7"}));
        QCOMPARE(params.publicIpv4, QStringList());
        QCOMPARE(params.publicIpv6, QStringList{"2001:db8::1"});
        QCOMPARE(params.fn, QStringList{"nas01.relay-one.test:443"});
        QCOMPARE(params.httpPort, 8080);
        QCOMPARE(params.httpsPort, 5667);  // text is not an integer
        QCOMPARE(params.ddns, std::optional<QString>("nas.dyn.example"));

        // A fractional port isn't rounded or cut to 80: it counts as absent, and the result equals
        // default-constructed parameters.
        const auto empty = FnosConnectionParams::fromJson(QJsonObject{{"port", QJsonObject{{"httpPort", 80.5}}}});
        QCOMPARE(empty, FnosConnectionParams());
        QCOMPARE(empty.httpPort, 5666);
        QCOMPARE(empty.ddns, std::nullopt);
    }

    // ---- candidates ----------------------------------------------------------

    void buildsCandidatesInOrder() {
        FnosConnectionParams params;
        // With two LAN addresses the expected list shows the grouping: https for both comes before
        // http for either. The groups then follow as LAN, public IPv6, public IPv4, DDNS and
        // relay.
        params.ipv4 = {"192.168.1.5", "10.0.0.7"};
        // An IPv6 address needs square brackets in a URL, or its colons would run into the port.
        params.publicIpv6 = {"2001:db8::1"};
        params.publicIpv4 = {"203.0.113.9"};
        params.ddns = QStringLiteral("  nas.dyn.example ");
        // Relay hosts get https only. Port 443 is dropped as the https default, while 8443 stays.
        // The first entry equals the relay address built from the id and appears once.
        params.fn = {"nas01.relay-one.test:443", "edge.relay-two.test:8443"};
        const auto candidates = FnosConnectResolver::buildCandidates(QStringLiteral("nas01"), params);
        const QList<FnosEndpointCandidate> expected{
            lan("https://192.168.1.5:5667/app/moravine"),
            lan("https://10.0.0.7:5667/app/moravine"),
            lan("http://192.168.1.5:5666/app/moravine"),
            lan("http://10.0.0.7:5666/app/moravine"),
            {"https://[2001:db8::1]:5667/app/moravine", FnosEndpointKind::publicIpv6, false},
            {"http://[2001:db8::1]:5666/app/moravine", FnosEndpointKind::publicIpv6, false},
            {"https://203.0.113.9:5667/app/moravine", FnosEndpointKind::publicIpv4, false},
            {"http://203.0.113.9:5666/app/moravine", FnosEndpointKind::publicIpv4, false},
            {"https://nas.dyn.example:5667/app/moravine", FnosEndpointKind::ddns, false},
            {"http://nas.dyn.example:5666/app/moravine", FnosEndpointKind::ddns, false},
            relay("https://nas01.relay-one.test/app/moravine"),
            relay("https://edge.relay-two.test:8443/app/moravine"),
        };
        QCOMPARE(urlsOf(candidates), urlsOf(expected));
        QCOMPARE(candidates, expected);
    }

    void buildsCandidatesForEdgeReplies() {
        // Without fn entries the relay address is built from the id on the primary domain, so the
        // list still ends with a relay.
        FnosConnectionParams single;
        single.ipv4 = {"192.168.1.5"};
        QCOMPARE(urlsOf(FnosConnectResolver::buildCandidates("nas01", single)),
                 (QStringList{"https://192.168.1.5:5667/app/moravine", "http://192.168.1.5:5666/app/moravine",
                              "https://nas01.relay-one.test/app/moravine"}));

        // Equal addresses aren't merged: two https, two http and one relay make five. The blank
        // DDNS name adds nothing, or there would be seven.
        FnosConnectionParams twice;
        twice.ipv4 = {"192.168.1.5", "192.168.1.5"};
        twice.ddns = QStringLiteral("  ");
        QCOMPARE(FnosConnectResolver::buildCandidates("nas01", twice).size(), 5);

        // std::nullopt stands for no usable reply from any domain, which leaves the relay address
        // alone.
        const auto fallback = FnosConnectResolver::buildCandidates("nas01", std::nullopt);
        QCOMPARE(fallback, QList<FnosEndpointCandidate>{relay("https://nas01.relay-one.test/app/moravine")});
        QCOMPARE(fallback.first().toString(),
                 QStringLiteral("FnosEndpointCandidate(url: https://nas01.relay-one.test/app/moravine, "
                                "kind: FnosEndpointKind.relay, relay: true)"));
    }

    // ---- the connect query ---------------------------------------------------

    void firstDomainAnswersAndIsSigned() {
        _first->route("POST", kPath, HttpResponse::json(okReply(QJsonObject{{"ipv4", QJsonArray{"192.168.1.5"}}})));
        FnosConnectResolver resolver(fakeRelayOptions());
        // The typed address names the second domain, yet the primary one is asked first and the
        // relay candidate is built on it. Only the id is taken from the input.
        const auto candidates = awaitTask(resolver.resolveCandidates(QStringLiteral("https://nas01.relay-two.test")));
        QCOMPARE(urlsOf(candidates),
                 (QStringList{"https://192.168.1.5:5667/app/moravine", "http://192.168.1.5:5666/app/moravine",
                              "https://nas01.relay-one.test/app/moravine"}));
        QCOMPARE(_first->requestCount(kPath), 1);
        // A usable first answer ends the search, so the second domain must see no request on any
        // path.
        QCOMPARE(_second->requestCount(), 0);
        verifySignedQuery(_first->lastRequest(kPath), QStringLiteral("nas01"), kTestKeys);
    }

    void refusedQueryMovesToSecondDomainWithoutLog() {
        // This is well-formed JSON with a code other than 0: the relay answered and said no. The
        // resolver moves on but doesn't log it as a failed query.
        _first->route("POST", kPath, HttpResponse::json(QJsonObject{{"code", 1001}, {"msg", "sign error"}}));
        _second->route("POST", kPath,
                       HttpResponse::json(okReply(QJsonObject{{"publicIpv4", QJsonArray{"203.0.113.9"}},
                                                              {"port", QJsonObject{{"httpsPort", 443}}}})));
        // The log may hold entries from earlier tests, so its text is taken beforehand and only
        // what comes after that length is searched.
        const QString logBefore = DiagLog::exportText();
        FnosConnectResolver resolver(fakeRelayOptions());
        const auto candidates = awaitTask(resolver.resolveCandidates(QStringLiteral("nas01")));
        // The reply sets only the https port, so http keeps 5666. On a direct address the :443 is
        // written out, unlike on relay hosts.
        QCOMPARE(urlsOf(candidates),
                 (QStringList{"https://203.0.113.9:443/app/moravine", "http://203.0.113.9:5666/app/moravine",
                              "https://nas01.relay-one.test/app/moravine"}));
        QCOMPARE(_first->requestCount(kPath), 1);
        QCOMPARE(_second->requestCount(kPath), 1);
        verifySignedQuery(_second->lastRequest(kPath), QStringLiteral("nas01"), kTestKeys);
        QVERIFY(!DiagLog::exportText().mid(logBefore.size()).contains("fnos_connect_query_failed"));
    }

    void unusableRepliesMoveOn_data() {
        QTest::addColumn<HttpResponse>("firstReply");
        // Marks whether the failure must be logged. An HTTP error or a body that isn't JSON is
        // logged; valid JSON of the wrong shape is passed over silently, like a refusal.
        QTest::addColumn<bool>("logged");
        QTest::newRow("server error") << HttpResponse::error(500, "boom") << true;
        QTest::newRow("not json") << HttpResponse::text("<html>gateway</html>") << true;
        QTest::newRow("data not a map") << HttpResponse::json(QJsonObject{{"code", 0}, {"data", "x"}}) << false;
        QTest::newRow("code as text") << HttpResponse::json(QJsonObject{{"code", "0"}, {"data", QJsonObject{}}})
                                      << false;
        QTest::newRow("a list") << HttpResponse::json(QJsonArray{0}) << false;
    }

    void unusableRepliesMoveOn() {
        QFETCH(HttpResponse, firstReply);
        QFETCH(bool, logged);
        _first->route("POST", kPath, firstReply);
        _second->route("POST", kPath, HttpResponse::json(okReply(QJsonObject{{"fn", QJsonArray{"edge.relay-two.test"}}})));
        const QString logBefore = DiagLog::exportText();
        FnosConnectResolver resolver(fakeRelayOptions());
        const auto params = awaitTask(resolver.queryConnectionParams(QStringLiteral("nas01")));
        // Must come before the dereference below: reading an empty optional is undefined, and
        // QVERIFY returns from the test first.
        QVERIFY(params.has_value());
        QCOMPARE(params->fn, QStringList{"edge.relay-two.test"});
        const QString log = DiagLog::exportText().mid(logBefore.size());
        // Checks both directions, so a silent row fails if an entry does turn up.
        QCOMPARE(log.contains("action=fnos_connect_query_failed"), logged);
        if (logged) {
            QVERIFY(log.contains("https://relay-one.test"));
            QVERIFY(log.contains("nas01"));
        }
    }

    // Covers one domain that refuses and one that can't be reached. The result is a usable relay
    // address instead of an error or an empty list, again on the primary domain although the
    // second was typed.
    void bothDomainsFailingGiveTheRelayFallback() {
        _first->route("POST", kPath, HttpResponse::json(QJsonObject{{"code", 7}}));
        _second->stop();  // connection refused
        FnosConnectResolver resolver(fakeRelayOptions());
        const auto candidates = awaitTask(resolver.resolveCandidates(QStringLiteral("nas01.relay-two.test")));
        QCOMPARE(candidates, QList<FnosEndpointCandidate>{relay("https://nas01.relay-one.test/app/moravine")});
        QCOMPARE(_first->requestCount(kPath), 1);
        QVERIFY(DiagLog::exportText().contains("https://relay-two.test"));
    }

    void defaultKeysYieldTheFallback() {
        // A relay that checks signatures against its own keys refuses the
        // placeholder keys the build ships with.
        resetFnosConnectSigningKeys();
        // Signs the request again with kTestKeys and the nonce and timestamp it carries, then
        // compares authx. Only a sender holding the same keys gets the LAN address.
        const auto relayCheck = [](const RecordedRequest &request) {
            const QUrlQuery authx(QString::fromUtf8(request.header("authx")));
            const FnosSignedHeaders expected =
                signFnosConnectQuery("nas01", kTestKeys, authx.queryItemValue("timestamp").toLongLong(),
                                     authx.queryItemValue("nonce").toInt());
            if (request.header("authx") != expected.at(2).second)
                return HttpResponse::json(QJsonObject{{"code", 401}, {"msg", "bad sign"}});
            return HttpResponse::json(okReply(QJsonObject{{"ipv4", QJsonArray{"192.168.1.5"}}}));
        };
        _first->route("POST", kPath, relayCheck);
        _second->route("POST", kPath, relayCheck);
        FnosConnectResolver resolver(fakeRelayOptions());
        // One candidate means both domains refused and only the relay fallback is left.
        QCOMPARE(awaitTask(resolver.resolveCandidates("nas01")).size(), 1);
        // The same resolver is used again, so this also pins that keys are read for each query and
        // not stored at construction. Three candidates are https and http on the LAN plus the
        // relay.
        setFnosConnectSigningKeys(kTestKeys);
        QCOMPARE(awaitTask(resolver.resolveCandidates("nas01")).size(), 3);
    }

    void inputWithoutIdSendsNothing() {
        FnosConnectResolver resolver(fakeRelayOptions());
        // Without an id there is no relay address to build either, so the list is empty and not
        // the usual one-entry fallback.
        QVERIFY(awaitTask(resolver.resolveCandidates(QStringLiteral("192.168.1.10"))).isEmpty());
        QVERIFY(awaitTask(resolver.resolveCandidates(QStringLiteral(""))).isEmpty());
        QCOMPARE(_first->requestCount() + _second->requestCount(), 0);
    }
};

// A Q_OBJECT class defined in a .cpp file needs its generated .moc included after the class, as
// the next line does.
MORAVINE_TEST_CORE_MAIN(TestFnosConnectResolver)
#include "tst_fnos_connect_resolver.moc"
