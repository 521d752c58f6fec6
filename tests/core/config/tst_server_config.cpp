// The server configuration record and its URL helpers: normalisation, the
// address form, request URIs, the server identity, the cache scope, the
// endpoint list and the connection mode.

#include "core/config/fnos_relay_domains.h"
#include "l10n/app_localizations.h"
#include "core/config/server_config.h"

#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

using namespace moravine;

namespace {

// The addresses are stored as given, without normalising, so the tests see how the record itself
// copes with slashes, blanks and mixed case. Optional fields left out stay absent, which differs
// from being present but blank.
ServerConfig record(const QString &base, std::optional<QString> internal = std::nullopt,
                    std::optional<QString> external = std::nullopt, std::optional<QString> fnosId = std::nullopt) {
    ServerConfig config;
    config.baseUrl = base;
    config.internalBaseUrl = std::move(internal);
    config.externalBaseUrl = std::move(external);
    config.fnosId = std::move(fnosId);
    config.configured = true;
    return config;
}

// Test columns hold plain strings, so a null string stands for an absent optional. An empty but
// non-null string, such as one made from "", still becomes a present value, and rows use that
// difference.
std::optional<QString> opt(const QString &text) {
    if (text.isNull()) return std::nullopt;
    return text;
}

}  // namespace

class TestServerConfig : public QObject {
    Q_OBJECT

private slots:
    // Its messages are checked in the Chinese catalogue.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    void init() {
        // Qt Test calls this before every data row as well as every plain test. The relay domains
        // are process-wide, so each row starts from the same two; the first acts as the primary
        // one that relay URLs are built on, while both are recognised.
        setFnosRelayDomains({QStringLiteral("relay-one.test"), QStringLiteral("relay-two.test")});
    }
    // Runs after a failed row too, so the test domains do not leak into whatever comes next.
    void cleanup() { resetFnosRelayDomains(); }

    void normalizeServerUrl_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");  // null: throws the invalid-URL message
        QTest::newRow("canonical form") << "HTTP://Nas.Local:80/music/" << "http://nas.local/music";
        QTest::newRow("no scheme gets http") << "  192.168.1.2:8080  " << "http://192.168.1.2:8080";
        QTest::newRow("https default port dropped") << "https://music.example:443/" << "https://music.example";
        // 443 is the default for https only. Dropping it here would silently point the address at
        // port 80.
        QTest::newRow("non-default port kept") << "http://music.example:443" << "http://music.example:443";
        QTest::newRow("every trailing slash") << "http://h/a/b///" << "http://h/a/b";
        QTest::newRow("query and fragment dropped") << "http://h:8080/x?y=1#z" << "http://h:8080/x";
        // Only the host is lowered; the user info before it is carried over unchanged.
        QTest::newRow("user info kept") << "http://u:p@H/x" << "http://u:p@h/x";
        QTest::newRow("ipv6 host") << "http://[FD00::1]:8080/" << "http://[fd00::1]:8080";
        // Paths can be case-sensitive on the server, so lowering them could name another resource.
        QTest::newRow("path case kept") << "http://h/Music" << "http://h/Music";
        QTest::newRow("ftp refused") << "ftp://h/x" << QString();
        QTest::newRow("no host") << "http:///x" << QString();
        QTest::newRow("blank") << "   " << QString();
        // 99999 is above 65535, the highest port number.
        QTest::newRow("bad port") << "http://h:99999" << QString();
        QTest::newRow("scheme-like garbage") << "://x" << QString();
    }
    void normalizeServerUrl() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        if (expected.isNull()) {
            try {
                // The namespace is spelled out because the test slot of the same name hides the
                // free function inside this class.
                moravine::normalizeServerUrl(input);
                QFAIL("no error");
            } catch (const ServerUrlError &error) {
                QCOMPARE(error.message(), QStringLiteral("Server URL must be an http(s) URL with a host."));
            }
            return;
        }
        QCOMPARE(moravine::normalizeServerUrl(input), expected);
        // Normalising a normalised URL must change nothing, since results are stored, compared and
        // fed back in.
        QCOMPARE(moravine::normalizeServerUrl(expected), expected);  // stable
    }

    void normalizeServerAddress_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("https");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("error");
        // The flag supplies a scheme only when the text has none; a typed scheme wins over it. In
        // these rows a null error means success is expected, and a null expected value means an
        // error is.
        QTest::newRow("https flag") << "nas.local:8080/music/" << true << "https://nas.local:8080/music" << QString();
        QTest::newRow("http flag") << "nas.local" << false << "http://nas.local" << QString();
        QTest::newRow("scheme wins over flag") << "http://nas.local" << true << "http://nas.local" << QString();
        QTest::newRow("query with scheme is dropped") << "http://nas?x=1" << false << "http://nas" << QString();
        // The same query is dropped when a scheme was typed but refused when it was not, so the
        // two forms need separate rows.
        QTest::newRow("query without scheme") << "nas?x=1" << false << QString()
                                              << "Server address must not contain query parameters or fragments.";
        QTest::newRow("fragment without scheme") << "nas#a" << true << QString()
                                                 << "Server address must not contain query parameters or fragments.";
        // Blank input has its own message here, while normalizeServerUrl reports it as an invalid
        // URL.
        QTest::newRow("blank") << " \t" << true << QString() << "Server address is required.";
        QTest::newRow("other scheme") << "ftp://nas" << true << QString()
                                      << "Server URL must be an http(s) URL with a host.";
    }
    void normalizeServerAddress() {
        QFETCH(QString, input);
        QFETCH(bool, https);
        QFETCH(QString, expected);
        QFETCH(QString, error);
        try {
            const QString result = moravine::normalizeServerAddress(input, https);
            // Catches a row that should have failed but returned a value.
            QVERIFY2(error.isNull(), "expected an error");
            QCOMPARE(result, expected);
        } catch (const ServerUrlError &thrown) {
            // An unexpected error in a success row fails here as well, because its message is
            // compared with a null string.
            QCOMPARE(thrown.message(), error);
        }
    }

    // The editing text leaves out the scheme, which is reported separately as a flag. Both are
    // needed to rebuild the URL, so the test puts them back through normalizeServerAddress and
    // expects the original.
    void editingText_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("https");
        QTest::newRow("host only") << "http://nas.local" << "nas.local" << false;
        QTest::newRow("port and path") << "https://nas.local:8443/music/lib" << "nas.local:8443/music/lib" << true;
        QTest::newRow("ipv6 keeps brackets") << "http://[fd00::1]:8080" << "[fd00::1]:8080" << false;
    }
    void editingText() {
        QFETCH(QString, url);
        QFETCH(QString, text);
        QFETCH(bool, https);
        QCOMPARE(serverAddressForEditing(url), text);
        QCOMPARE(serverUrlUsesHttps(url), https);
        // The edited text reads back as the same server URL.
        QCOMPARE(moravine::normalizeServerAddress(text, https), url);
    }

    void buildServerUri_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<bool>("withQuery");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "http://h:8080" << QStringList{"api", "v1", "tracks"} << false
                               << "http://h:8080/api/v1/tracks";
        // The base path must survive in front of the segments, and its trailing slash must not
        // produce a double one.
        QTest::newRow("base path kept") << "https://id.relay-one.test/app/moravine/" << QStringList{"healthz"} << false
                                        << "https://id.relay-one.test/app/moravine/healthz";
        // A slash inside a segment is data, so it becomes %2F and "a/b c" stays one path part; the
        // space becomes %20.
        QTest::newRow("slash escaped in a segment") << "http://h" << QStringList{"folders", "a/b c"} << false
                                                    << "http://h/folders/a%2Fb%20c";
        // The base's own "old=1" is discarded. The plus is escaped because form decoding would
        // read it as a space, and "&" and "=" because they would split the value; a blank value
        // still keeps its key.
        QTest::newRow("query replaces") << "http://h/x?old=1" << QStringList{"y"} << true
                                        << "http://h/x/y?q=a%2Bb%26c%3Dd&empty=";
        // A blank base yields a placeholder host instead of an error. The "invalid" top-level
        // domain is reserved and never resolves, so such a request cannot reach a real server.
        QTest::newRow("unconfigured") << "  " << QStringList{"healthz"} << false
                                      << "http://unconfigured.moravine.invalid/healthz";
    }
    void buildServerUri() {
        QFETCH(QString, base);
        QFETCH(QStringList, segments);
        QFETCH(bool, withQuery);
        QFETCH(QString, expected);
        std::optional<ServerQueryParameters> query;
        // An absent optional means no query at all, which is why the other rows leave it unset and
        // not empty.
        if (withQuery) query = ServerQueryParameters{{"q", "a+b&c=d"}, {"empty", ""}};
        const QUrl uri = moravine::buildServerUri(base, segments, query);
        // The fully encoded form is compared because the default one shows some escapes, such as
        // %20, decoded.
        QCOMPARE(uri.toString(QUrl::FullyEncoded), expected);
        // Reading the value back checks that the escaping loses nothing, whatever its exact
        // spelling.
        if (withQuery) QCOMPARE(QUrlQuery(uri).queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("a+b&c=d"));
    }
    void buildServerUriRejectsInvalidBase() {
        // Unlike a blank base, one with an unsupported scheme is an error.
        QVERIFY_THROWS_EXCEPTION(ServerUrlError, moravine::buildServerUri("ftp://h", {"x"}));
    }

    void identity_data() {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("identity");
        QTest::newRow("one address") << QStringList{"http://192.168.1.2:8080"} << "WyJodHRwOi8vMTkyLjE2OC4xLjI6ODA4MCJd";
        // Addresses are normalised before encoding, so spelling differences do not create a second
        // identity.
        QTest::newRow("trailing slash is the same server")
            << QStringList{"http://192.168.1.2:8080/"} << "WyJodHRwOi8vMTkyLjE2OC4xLjI6ODA4MCJd";
        QTest::newRow("sorted, with padding") << QStringList{"http://b", "http://a"}
                                              << "WyJodHRwOi8vYSIsImh0dHA6Ly9iIl0=";
        QTest::newRow("order and duplicates do not matter")
            << QStringList{"http://a/", "HTTP://B", "", "http://a"} << "WyJodHRwOi8vYSIsImh0dHA6Ly9iIl0=";
        // The ftp entry is left out and does not raise the error normalizeServerUrl would give for
        // it alone.
        QTest::newRow("invalid entries skipped") << QStringList{"ftp://x", "http://b", "http://a"}
                                                 << "WyJodHRwOi8vYSIsImh0dHA6Ly9iIl0=";
        // With no usable address the identity is an empty string, not the encoding of an empty
        // list. A null and an empty string compare equal, so the test accepts either.
        QTest::newRow("empty list") << QStringList{} << QString();
        QTest::newRow("only blanks") << QStringList{" ", QString()} << QString();
    }
    void identity() {
        QFETCH(QStringList, urls);
        QFETCH(QString, identity);
        QCOMPARE(serverIdentityForUrls(urls), identity);
    }
    // The identity is text that gets compared, so its byte layout is part of the contract: other
    // spacing, escaping or order would give the same servers a different identity.
    void identityIsCompactJsonWithSlashesUnescaped() {
        const QString identity = serverIdentityForUrls({"https://x.example:8443/app/moravine", "http://10.0.0.2"});
        const QByteArray json = QByteArray::fromBase64(identity.toLatin1(), QByteArray::Base64UrlEncoding);
        QCOMPARE(json, QByteArray("[\"http://10.0.0.2\",\"https://x.example:8443/app/moravine\"]"));
        // Base64 works in groups of four characters, so a length divisible by four shows that the
        // padding was kept.
        QCOMPARE(identity.size() % 4, 0);
    }

    void cacheScopeId_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("identity");  // null: absent
        QTest::addColumn<QString>("scope");
        // The identity is trimmed before use, so " abc " and "abc" share one scope.
        QTest::newRow("identity wins") << "http://h" << " abc " << "abc";
        // A blank identity counts as absent, and the base that replaces it is trimmed too.
        QTest::newRow("blank identity falls back to base") << " http://h " << "  " << "http://h";
        QTest::newRow("no identity") << "http://h" << QString() << "http://h";
        // With neither value the scope is a fixed marker, so it is never an empty string.
        QTest::newRow("nothing") << "" << QString() << "__unconfigured__";
    }
    void cacheScopeId() {
        QFETCH(QString, base);
        QFETCH(QString, identity);
        QFETCH(QString, scope);
        ServerConfig config = record(base);
        config.serverIdentity = opt(identity);
        QCOMPARE(config.cacheScopeId(), scope);
    }

    // An unconfigured record must be usable without special handling: it offers no endpoints, is
    // not taken for fnOS and still has a cache scope.
    void unconfiguredRecord() {
        const ServerConfig config = ServerConfig::unconfigured();
        QVERIFY(!config.configured);
        QCOMPARE(config.baseUrl, QString());
        QCOMPARE(config.cacheScopeId(), QStringLiteral("__unconfigured__"));
        QVERIFY(config.endpointUrls().isEmpty());
        QVERIFY(!config.isFnos());
        QCOMPARE(resolveDefaultServerUrl(), QString());
    }

    void endpointUrls_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("internal");
        QTest::addColumn<QString>("external");
        QTest::addColumn<QString>("fnosId");
        QTest::addColumn<QStringList>("expected");
        // All three spellings normalise to the same address, so it is listed once.
        QTest::newRow("all equal") << "http://h:8080" << "http://h:8080/" << "HTTP://H:8080" << QString()
                                   << QStringList{"http://h:8080"};
        // The base leads and the internal address follows. The external one repeats the base, so
        // its later occurrence is dropped.
        QTest::newRow("order") << "https://pub.example" << "http://10.0.0.2" << "https://pub.example" << QString()
                               << QStringList{"https://pub.example", "http://10.0.0.2"};
        // A host that is just the id is not kept as an endpoint; the relay URL built from that id
        // takes its place.
        QTest::newRow("bare id replaced by relay") << "http://abcd1234" << "http://abcd1234" << QString() << "abcd1234"
                                                   << QStringList{"https://abcd1234.relay-one.test/app/moravine"};
        // "abcd1234.lan" has a dot, so it counts as a real host even though it begins with the id.
        // The padded id is trimmed before the relay URL is built, and that URL comes last.
        QTest::newRow("dotted host with id name kept")
            << "http://10.0.0.2" << QString() << "http://abcd1234.lan:5666" << " abcd1234 "
            << QStringList{"http://10.0.0.2", "http://abcd1234.lan:5666", "https://abcd1234.relay-one.test/app/moravine"};
        // A blank id must not produce a relay URL with an empty host label.
        QTest::newRow("blank base skipped") << "  " << "http://10.0.0.2" << QString() << "  "
                                            << QStringList{"http://10.0.0.2"};
    }
    void endpointUrls() {
        QFETCH(QString, base);
        QFETCH(QString, internal);
        QFETCH(QString, external);
        QFETCH(QString, fnosId);
        QFETCH(QStringList, expected);
        QCOMPARE(record(base, opt(internal), opt(external), opt(fnosId)).endpointUrls(), expected);
    }

    void connectionMode_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("relayFlag");
        QTest::addColumn<int>("mode");
        using M = FnosConnectionMode;
        QTest::newRow("ipv6 ula") << "http://[fd00::1]:8080" << false << int(M::ipv6Direct);
        // The IPv6 check comes before the LAN check, so loopback is reported as IPv6 here although
        // isLanHost accepts "::1".
        QTest::newRow("ipv6 loopback is ipv6 first") << "http://[::1]:8080" << false << int(M::ipv6Direct);
        QTest::newRow("mdns") << "http://nas.local" << false << int(M::lan);
        QTest::newRow("172.15 public") << "http://172.15.0.1" << false << int(M::ipv4Direct);
        QTest::newRow("172.16 private") << "http://172.16.0.1" << false << int(M::lan);
        QTest::newRow("172.31 private") << "http://172.31.255.1" << false << int(M::lan);
        QTest::newRow("172.32 public") << "http://172.32.0.1" << false << int(M::ipv4Direct);
        QTest::newRow("192.168") << "http://192.168.1.2:8080" << false << int(M::lan);
        QTest::newRow("10/8") << "http://10.1.2.3" << false << int(M::lan);
        QTest::newRow("localhost") << "http://LOCALHOST:8080" << false << int(M::lan);
        // Names are judged by their text, without being resolved, so an ordinary name ends up in
        // the IPv4 mode by default.
        QTest::newRow("host name") << "https://music.example" << false << int(M::ipv4Direct);
        // The host alone is enough to select relay mode; the flag is off here.
        QTest::newRow("relay host") << "https://nas.relay-one.test/app/moravine" << false << int(M::relay);
        QTest::newRow("second relay host") << "https://NAS.Relay-Two.test" << false << int(M::relay);
        // With a base present the flag does not decide: the host is outside the relay domains, so
        // relay mode is refused even though the flag is on.
        QTest::newRow("relay domain only in the path") << "https://evil.example/x.relay-one.test" << true
                                                       << int(M::ipv4Direct);
        // The relay domain must end the host name. A plain substring test would accept this one.
        QTest::newRow("relay domain inside the host") << "https://nas.relay-one.test.evil.example" << false
                                                      << int(M::ipv4Direct);
        // Only without a base is there no host to judge, and then the stored flag decides.
        QTest::newRow("empty with relay flag") << "" << true << int(M::relay);
        QTest::newRow("empty without relay flag") << "" << false << int(M::ipv4Direct);
    }
    void connectionMode() {
        QFETCH(QString, base);
        QFETCH(bool, relayFlag);
        QFETCH(int, mode);
        ServerConfig config = record(base);
        config.isRelayMode = relayFlag;
        QCOMPARE(int(config.connectionMode()), mode);
        // isLan must follow the computed mode, so the two cannot disagree for any row.
        QCOMPARE(config.isLan(), mode == int(FnosConnectionMode::lan));
    }

    void connectionModeLabels() {
        // The expected labels are the Chinese ones, in keeping with the locale chosen in
        // initTestCase.
        QCOMPARE(fnosConnectionModeLabel(FnosConnectionMode::lan), QStringLiteral("局域网"));
        QCOMPARE(fnosConnectionModeLabel(FnosConnectionMode::ipv4Direct), QStringLiteral("ipv4直连"));
        QCOMPARE(fnosConnectionModeLabel(FnosConnectionMode::ipv6Direct), QStringLiteral("ipv6直连"));
        QCOMPARE(fnosConnectionModeLabel(FnosConnectionMode::relay), QStringLiteral("中继"));
    }

    // The function takes a bare host, so IPv6 addresses appear without brackets.
    void isLanHost_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("lan");
        QTest::newRow("::1") << "::1" << true;
        // A unique local IPv6 address is private but does not count as LAN here; loopback is the
        // IPv6 case accepted.
        QTest::newRow("fd00::1") << "fd00::1" << false;
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("127.0.0.2") << "127.0.0.2" << false;
        QTest::newRow("mdns upper") << "NAS.LOCAL" << true;
        QTest::newRow("192.169") << "192.169.0.1" << false;
        // Some address parsers accept "10.0.1" as shorthand for 10.0.0.1. Four parts are required
        // here.
        QTest::newRow("three parts") << "10.0.1" << false;
        // A check on the "10." prefix alone would take this name for a private address.
        QTest::newRow("name that starts like an address") << "10.0.0.nas" << false;
    }
    void isLanHost() {
        QFETCH(QString, host);
        QFETCH(bool, lan);
        QCOMPARE(ServerConfig::isLanHost(host), lan);
    }

    // An id, a relay host or a token is each enough on its own; the positive rows set just one of
    // them.
    void isFnos_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("fnosId");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("fnos");
        QTest::newRow("plain") << "http://10.0.0.2" << QString() << QString() << false;
        QTest::newRow("id") << "http://10.0.0.2" << "nas01" << QString() << true;
        // Both optionals are present here but hold nothing useful, the token being empty and not
        // null, so presence alone must not count.
        QTest::newRow("blank id") << "http://10.0.0.2" << "  " << "" << false;
        QTest::newRow("relay host") << "https://nas.relay-two.test/app/moravine" << QString() << QString() << true;
        QTest::newRow("relay domain in the query only")
            << "https://evil.example/?h=x.relay-one.test" << QString() << QString() << false;
        QTest::newRow("token") << "http://10.0.0.2" << QString() << "t" << true;
    }
    void isFnos() {
        QFETCH(QString, base);
        QFETCH(QString, fnosId);
        QFETCH(QString, token);
        QFETCH(bool, fnos);
        ServerConfig config = record(base, std::nullopt, std::nullopt, opt(fnosId));
        config.fnosToken = opt(token);
        QCOMPARE(config.isFnos(), fnos);
    }

    void relayUrlDetection_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("relay");
        QTest::newRow("relay url") << "https://nas01.relay-one.test/app/moravine" << true;
        QTest::newRow("upper case") << "HTTPS://NAS01.RELAY-ONE.TEST" << true;
        // The domain itself carries no id in front, so it is not a relay address.
        QTest::newRow("domain itself") << "https://relay-one.test/nas01" << false;
        QTest::newRow("in the query") << "http://10.0.0.2/?next=a.relay-one.test" << false;
        // Everything before "@" is user info; the host actually contacted is 10.0.0.2.
        QTest::newRow("in user info") << "http://a.relay-one.test@10.0.0.2/" << false;
        // Without a scheme there is no host to extract, so the text itself is matched by its
        // ending.
        QTest::newRow("unparseable text by suffix") << "nas01.relay-two.test" << true;
    }
    void relayUrlDetection() {
        QFETCH(QString, url);
        QFETCH(bool, relay);
        QCOMPARE(isFnosRelayUrl(url), relay);
    }

    void relayDomainsAreSettings() {
        const QString url = QStringLiteral("https://nas01.relay-one.test/app/moravine");
        QVERIFY(isFnosRelayUrl(url));
        // Shows that detection reads the current setting on each call: the same URL stops matching
        // once the test domains are gone.
        resetFnosRelayDomains();
        QVERIFY(!isFnosRelayUrl(url));
        QCOMPARE(fnosRelayDomains(), defaultFnosRelayDomains());
        // The id is trimmed, and the URL uses the primary domain in force at the time of the call.
        QCOMPARE(fnosRelayUrlForId(" nas01 "),
                 QStringLiteral("https://nas01.") + defaultFnosRelayDomains().primary + "/app/moravine");
    }

    void copyWith() {
        ServerConfig config = record("http://10.0.0.2", QStringLiteral("http://10.0.0.2"),
                                     QStringLiteral("https://pub.example"), QStringLiteral("nas01"));
        config.fnosToken = QStringLiteral("old");
        config.serverIdentity = QStringLiteral("id");

        // Fields not named in the argument keep the record's value, as the checks below go through
        // one by one. Designated initialisers must follow the order in which the members are
        // declared.
        const ServerConfig moved = config.copyWith({.baseUrl = QStringLiteral("https://pub.example"),
                                                    .isRelayMode = true});
        QCOMPARE(moved.baseUrl, QStringLiteral("https://pub.example"));
        QVERIFY(moved.isRelayMode);
        QCOMPARE(moved.fnosToken, std::optional<QString>(QStringLiteral("old")));
        QCOMPARE(moved.internalBaseUrl, config.internalBaseUrl);
        QCOMPARE(moved.externalBaseUrl, config.externalBaseUrl);
        QCOMPARE(moved.fnosId, config.fnosId);
        QCOMPARE(moved.serverIdentity, config.serverIdentity);
        QCOMPARE(moved.configured, true);

        // The source record is not altered by the earlier copy, so this one starts from the "old"
        // token again.
        QCOMPARE(config.copyWith({.fnosToken = QStringLiteral("new")}).fnosToken,
                 std::optional<QString>(QStringLiteral("new")));
        // An unset token already means "keep", so removing it needs a separate flag, and that flag
        // wins even when a new token is passed along with it.
        QCOMPARE(config.copyWith({.fnosToken = QStringLiteral("new"), .clearFnosToken = true}).fnosToken,
                 std::optional<QString>());
    }
};

MORAVINE_TEST_CORE_MAIN(TestServerConfig)
#include "tst_server_config.moc"
