// The media access token: which token media URLs carry, when the media token
// is dropped, and how URLs built earlier are renewed.

#include "core/network/media_access_token.h"

#include "support/test_env.h"

#include <QUrlQuery>

using namespace moravine;

namespace {

// Reads the entry back fully decoded, so it compares directly with the raw token that was put in.
// A URL without the entry gives an empty string.
QString accessTokenOf(const QUrl &url) {
    return QUrlQuery(url).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
}

}  // namespace

// The token functions are called without an object, so the session and media token they hold are
// shared by the whole process. Each test therefore sets up the tokens it needs on top of the
// cleared state that init() leaves.
class MediaAccessTokenTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and each data row, so no token leaks from one
    // row into the next. The checks for std::nullopt and the rows without a session depend on it.
    void init() { MediaAccessToken::clear(); }

    void useSessionKeepsTheMediaTokenOnlyForTheSameSession_data() {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("kept");
        QTest::newRow("same, trailing slashes and blanks") << " http://nas:8080// " << " s1 " << true;
        QTest::newRow("other token") << "http://nas:8080" << "s2" << false;
        QTest::newRow("other server") << "http://nas:8081" << "s1" << false;
        // A token of blanks trims to nothing. The media token goes although the server is
        // unchanged, and sessionToken() gives std::nullopt.
        QTest::newRow("no token") << "http://nas:8080" << "  " << false;
    }
    void useSessionKeepsTheMediaTokenOnlyForTheSameSession() {
        QFETCH(QString, baseUrl);
        QFETCH(QString, token);
        QFETCH(bool, kept);
        MediaAccessToken::useSession(QStringLiteral("http://nas:8080"), QStringLiteral("s1"));
        MediaAccessToken::setMediaToken(QStringLiteral(" m1 "));
        // Checked before the second call, so a token missing further down can only have been
        // dropped by that call. It also shows that the media token is stored trimmed.
        QCOMPARE(MediaAccessToken::mediaToken(), std::optional<QString>(QStringLiteral("m1")));

        MediaAccessToken::useSession(baseUrl, token);
        QCOMPARE(MediaAccessToken::mediaToken().has_value(), kept);
        const QString trimmed = token.trimmed();
        QCOMPARE(MediaAccessToken::sessionToken(),
                 trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
        // The dereference needs a base URL in each row, also in the one whose session token is
        // blank.
        QVERIFY(!MediaAccessToken::sessionBaseUrl()->endsWith(QLatin1Char('/')));
    }

    // Walks one state through its steps: nothing, session token only, media token over it, back to
    // the session token when the media token is blank, and nothing again after clear().
    void effectiveTokenPrefersTheMediaToken() {
        QCOMPARE(MediaAccessToken::effectiveToken(), std::nullopt);
        MediaAccessToken::useSession(QStringLiteral("http://nas"), QStringLiteral("session"));
        QCOMPARE(MediaAccessToken::effectiveToken(), std::optional<QString>(QStringLiteral("session")));
        MediaAccessToken::setMediaToken(QStringLiteral("media"));
        QCOMPARE(MediaAccessToken::effectiveToken(), std::optional<QString>(QStringLiteral("media")));
        MediaAccessToken::setMediaToken(QStringLiteral("   "));  // a failed refresh
        QCOMPARE(MediaAccessToken::effectiveToken(), std::optional<QString>(QStringLiteral("session")));
        MediaAccessToken::clear();
        QCOMPARE(MediaAccessToken::effectiveToken(), std::nullopt);
    }

    // The expected URLs show two rules: an old access_token entry is taken out whether or not a
    // new one follows, and a new one goes to the end of the query.
    void appendSetsReplacesOrRemovesTheToken_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("sessionToken");  // empty: no session
        QTest::addColumn<QString>("mediaToken");    // empty: none
        QTest::addColumn<QString>("explicitToken"); // empty: use the effective token
        QTest::addColumn<QString>("expected");

        QTest::newRow("no token removes an old one") << "http://nas/api/v1/tracks/1/artwork?size=300&access_token=old"
                                                     << "" << "" << ""
                                                     << "http://nas/api/v1/tracks/1/artwork?size=300";
        // With nothing to remove, the URL must come back unchanged: %2B stays encoded and the key
        // y does not gain an equals sign.
        QTest::newRow("no token leaves a clean URL alone") << "http://nas/a?x=a%2Bb&y" << "" << "" << ""
                                                           << "http://nas/a?x=a%2Bb&y";
        QTest::newRow("only the token goes, and so does the '?'")
            << "http://nas/a?access_token=old" << "" << "" << "" << "http://nas/a";
        QTest::newRow("session token stands in") << "http://nas/a?size=1" << "s1" << "" << ""
                                                 << "http://nas/a?size=1&access_token=s1";
        QTest::newRow("media token wins") << "http://nas/a" << "s1" << "m1" << ""
                                          << "http://nas/a?access_token=m1";
        // The old entry stood first and the new one stands last: access_token=old&size=2 becomes
        // size=2&access_token=m1.
        QTest::newRow("old token replaced") << "http://nas/a?access_token=old&size=2" << "s1" << "m1" << ""
                                            << "http://nas/a?size=2&access_token=m1";
        // The explicit token s1 wins over the stored media token m1, which the effective token
        // would have given.
        QTest::newRow("track stream takes the session token") << "http://nas/api/v1/tracks/1/stream" << "s1"
                                                              << "m1" << "s1"
                                                              << "http://nas/api/v1/tracks/1/stream?access_token=s1";
    }
    void appendSetsReplacesOrRemovesTheToken() {
        QFETCH(QString, url);
        QFETCH(QString, sessionToken);
        QFETCH(QString, mediaToken);
        QFETCH(QString, explicitToken);
        QFETCH(QString, expected);
        // An empty column leaves the state as init() cleared it, so such a row runs without a
        // session or media token.
        if (!sessionToken.isEmpty()) MediaAccessToken::useSession(QStringLiteral("http://nas"), sessionToken);
        if (!mediaToken.isEmpty()) MediaAccessToken::setMediaToken(mediaToken);
        // std::nullopt asks for the effective token; a value is used in its place.
        const QUrl result = appendMediaAccessToken(
            QUrl(url), explicitToken.isEmpty() ? std::nullopt : std::optional<QString>(explicitToken));
        // Compared in encoded form, since a decoded one would hide a change in the
        // percent-encoding.
        QCOMPARE(result.toString(QUrl::FullyEncoded), expected);
    }

    // Each of these characters means something in a query: a bare "&" would end the value, and a
    // bare "+" may be read as a blank. The token must come back whole after encoding and decoding.
    void tokenCharactersSurviveTheQuery() {
        const QString token = QStringLiteral("a+b/c=d&e f");
        const QUrl result = appendMediaAccessToken(QUrl(QStringLiteral("http://nas/a")), token);
        QCOMPARE(accessTokenOf(result), token);
        const QString encoded = result.toString(QUrl::FullyEncoded);
        QVERIFY2(!encoded.contains(QLatin1Char('+')), qPrintable(encoded));  // a "+" reads as a blank
        // A single item shows that the "&" inside the token did not split it in two.
        QCOMPARE(QUrlQuery(result).queryItems().size(), 1);
    }

    // A URL is renewed for either of two reasons: its path is the artwork, stream or lyrics of a
    // track, or it already carries an access_token. The folder cover appears with and without a
    // token to show the second reason alone.
    void refreshRenewsMediaUrlsOnly_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("renewed");
        QTest::newRow("artwork with an old token") << "http://nas/api/v1/tracks/9/artwork?access_token=old" << true;
        QTest::newRow("stream without token") << "http://nas/api/v1/tracks/9/stream" << true;
        QTest::newRow("lyrics") << "http://nas/api/v1/tracks/9/lyrics?format=lrc" << true;
        QTest::newRow("other path with a token") << "http://nas/api/v1/folders/3/cover?access_token=old" << true;
        QTest::newRow("other path without token") << "http://nas/api/v1/folders/3/cover" << false;
        QTest::newRow("track path, other ending") << "http://nas/api/v1/tracks/9/details" << false;
    }
    void refreshRenewsMediaUrlsOnly() {
        QFETCH(QString, url);
        QFETCH(bool, renewed);
        MediaAccessToken::useSession(QStringLiteral("http://nas"), QStringLiteral("s1"));
        MediaAccessToken::setMediaToken(QStringLiteral("fresh"));
        const QUrl result = refreshMediaAccessToken(QUrl(url));
        if (renewed) {
            QCOMPARE(accessTokenOf(result), QStringLiteral("fresh"));
            // The fresh token must replace the old one. A second entry beside it would leave it to
            // the server which one counts.
            QCOMPARE(QUrlQuery(result).allQueryItemValues(QStringLiteral("access_token")).size(), 1);
        } else {
            QCOMPARE(result, QUrl(url));
        }
        // The text form must agree with the QUrl form in each row, renewed or not.
        QCOMPARE(refreshMediaAccessTokenUrl(url), result.toString(QUrl::FullyEncoded));
    }

    // %zz is no valid percent escape. The text must come back as it was, although its path is one
    // that is renewed and a session token is at hand.
    void refreshLeavesUnparseableTextAlone() {
        MediaAccessToken::useSession(QStringLiteral("http://nas"), QStringLiteral("s1"));
        const QString text = QStringLiteral("http://nas/api/v1/tracks/1/artwork?access_token=%zz");
        QCOMPARE(refreshMediaAccessTokenUrl(text), text);
        QCOMPARE(refreshMediaAccessTokenUrl(QString()), QString());
    }
};

MORAVINE_TEST_CORE_MAIN(MediaAccessTokenTest)
#include "tst_media_access_token.moc"
