// What the login page says for each kind of failure: the first matching rule
// wins, TLS failures are recognised by the failure's kind (never by the
// letters of a message), and the texts follow the active language.

#include "core/config/server_config.h"
#include "core/config/server_config_controller.h"
#include "core/config/server_health_check.h"
#include "core/network/api_error.h"
#include "core/network/fnos_auth_client.h"
#include "core/network/http_failure.h"
#include "core/storage/secure_store.h"
#include "features/auth/domain/auth_errors.h"
#include "features/auth/presentation/login_error_message.h"
#include "l10n/app_localizations.h"
#include "support/test_env.h"

#include <stdexcept>

using namespace moravine;

// Lets a table column hold an exception pointer. The macro specialises a Qt template, so it has to
// stand outside any namespace and ahead of the first addColumn or QFETCH with this type.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// Nothing is thrown here: the pointer is made directly, and loginErrorMessage gets it as a catch
// block would have stored it. The address and path only complete the request; what a row varies is
// the kind and the transport's own text.
std::exception_ptr transport(HttpFailureKind kind, const QString &transportText = {}) {
    HttpRequestOptions options;
    options.baseUrl = QStringLiteral("http://192.168.1.2:8080");
    options.path = QStringLiteral("healthz");
    // The API objects hand the page an ApiError made from the failure.
    return std::make_exception_ptr(ApiError::fromObject(HttpFailure(kind, options, std::nullopt, transportText)));
}

// Unlike the HTTP failures, a socket error is handed over bare, without an ApiError around it, so
// the mapping has to know this type too.
std::exception_ptr socketError(QAbstractSocket::SocketError error, const QString &message) {
    return std::make_exception_ptr(FnosSocketError(error, message));
}

// This text and the time-out text are only the beginnings of longer help texts, so their rows
// compare the start. The other two are whole messages. All four are UTF-8 and must be read with
// fromUtf8.
const char *kTls = "与服务器的加密连接建立失败（TLS 握手被中断）。";
const char *kTimeout = "连接服务器超时，无法建立连接。";
const char *kRefused = "连接被拒绝，目标端口未在运行或端口号错误，请确认服务端已启动且端口一致。";
const char *kNoHealthy =
    "无法连接到配置的服务器地址，请检查网络是否通畅。若使用飞牛远程访问，系统已自动并发探测直连与中继链路。";

}  // namespace

class LoginErrorMessageTest : public QObject {
    Q_OBJECT

private slots:
    // The active language is shared by the whole process. Qt Test calls this after every row as
    // well as after every test, so no case inherits the language of the one before.
    void cleanup() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    // The rows are grouped by rule, in the order in which the rules apply. Several carry text that
    // would suit a different rule, to show that the order and the type decide.
    void mapsEachFailure_data() {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("prefixOnly");

        // Fills the four columns in the order of their declaration. Without the last argument the
        // whole message must match; with true only its beginning has to.
        const auto row = [](const char *name, std::exception_ptr error, const char *locale, const QString &expected,
                            bool prefixOnly = false) {
            QTest::newRow(name) << error << QString::fromLatin1(locale) << expected << prefixOnly;
        };

        // 1. The fnOS sign-in's own message, even when it mentions TLS.
        row("fnos refusal", std::make_exception_ptr(FnosAuthException(QStringLiteral("账号或密码错误"), 131072)), "en",
            QStringLiteral("账号或密码错误"));
        row("fnos message about tls", std::make_exception_ptr(FnosAuthException(QStringLiteral("TLS certificate bad"))),
            "zh", QStringLiteral("TLS certificate bad"));

        // A keyring failure: the sentence for the user, never the secret
        // service's own D-Bus text.
        const SecureStoreError keyring(
            SecureStoreError::Kind::Failed, QStringLiteral("auth_session_token"),
            QStringLiteral("Object does not exist at path \u201c/org/freedesktop/secrets/collection/login\u201d"));
        // The expected text is asked from the error itself, so the row doesn't fix its wording,
        // only that the page shows this sentence and not the third argument.
        row("keyring failure", std::make_exception_ptr(keyring), "en", keyring.userMessage());

        // 2. TLS failures by kind, in both languages.
        row("http tls handshake", transport(HttpFailureKind::badCertificate, QStringLiteral("SSL handshake failed")),
            "zh", QString::fromUtf8(kTls), true);
        row("http tls handshake en", transport(HttpFailureKind::badCertificate, QStringLiteral("SSL handshake failed")),
            "en", QStringLiteral("The encrypted connection to the server could not be set up"), true);
        // The same text as for the HTTP failure, reached from another type: the socket error code
        // plays the part of the failure kind.
        row("fnos socket tls", socketError(QAbstractSocket::SslHandshakeFailedError, QStringLiteral("handshake")), "zh",
            QString::fromUtf8(kTls), true);
        // The mend: words in a message decide nothing.
        row("server message saying tls", std::make_exception_ptr(ApiError(QStringLiteral("Settings saved (tls off)"), 400)),
            "en", QStringLiteral("Settings saved (tls off) (HTTP 400)"));
        // The kind is connectionError, so the word "certificate" doesn't lead to the TLS text. The
        // words "Connection refused" do count, as they are what sets a refusal apart within this
        // kind.
        row("refusal text mentioning certificate",
            transport(HttpFailureKind::connectionError, QStringLiteral("Connection refused; certificate store ok")), "zh",
            QString::fromUtf8(kRefused));
        row("plain error saying handshake failed", std::make_exception_ptr(std::runtime_error("handshake failed")), "en",
            QStringLiteral("handshake failed"));

        // 3. No configured address passed the health check.
        row("no healthy address",
            std::make_exception_ptr(ServerConfigStateError(QString::fromLatin1(kNoHealthyServerAddressMessage))), "zh",
            QString::fromUtf8(kNoHealthy));
        row("no healthy address en",
            std::make_exception_ptr(ServerConfigStateError(QString::fromLatin1(kNoHealthyServerAddressMessage))), "en",
            QStringLiteral("None of the configured server addresses can be reached."), true);
        // A state error with another message is not reworded: its own text is shown as it is.
        row("other state error", std::make_exception_ptr(AuthStateError(QStringLiteral("Saved account not found."))),
            "en", QStringLiteral("Saved account not found."));

        // 4. Connection time-outs.
        row("http connect timeout", transport(HttpFailureKind::connectionTimeout), "zh", QString::fromUtf8(kTimeout),
            true);
        row("http connect timeout en", transport(HttpFailureKind::connectionTimeout), "en",
            QStringLiteral("The connection to the server timed out."), true);
        row("fnos socket timeout", socketError(QAbstractSocket::SocketTimeoutError, QStringLiteral("timed out")), "zh",
            QString::fromUtf8(kTimeout), true);
        // A server that took the connection but answered too late falls through to the general
        // ApiError text. The full comparison also shows that no connection help is added.
        row("receive timeout is not a connect timeout", transport(HttpFailureKind::receiveTimeout), "en",
            QStringLiteral("Timed out connecting to the server. Check the address, the network, and whether the "
                           "server is running."));

        // 5. Refused connections.
        row("http refused", transport(HttpFailureKind::connectionError, QStringLiteral("Connection refused")), "zh",
            QString::fromUtf8(kRefused));
        row("fnos refused", socketError(QAbstractSocket::ConnectionRefusedError, QStringLiteral("refused")), "zh",
            QString::fromUtf8(kRefused));
        row("http refused en", transport(HttpFailureKind::connectionError, QStringLiteral("Connection refused")), "en",
            QStringLiteral("The connection was refused: nothing is listening on that port, or the port is wrong. "
                           "Make sure the server is running on the same port."));
        // The same kind as a refusal, but with another transport text, so it gets the general
        // "cannot reach" message. Only the text tells the two apart.
        row("host not found is no refusal",
            transport(HttpFailureKind::connectionError, QStringLiteral("Host nas.local not found")), "en",
            QStringLiteral("Cannot reach the server. Check the address, the network, and whether the server is "
                           "running."));

        // 6. Malformed addresses.
        row("invalid address en", std::make_exception_ptr(ServerUrlError(QString::fromLatin1(kInvalidServerUrlMessage))),
            "en", QStringLiteral("Enter a valid HTTP or HTTPS server address."));
        // The type alone decides here: "bad" appears nowhere in the result. An invalid_argument
        // from any source is thus shown as a wrong address.
        row("invalid address zh", std::make_exception_ptr(std::invalid_argument("bad")), "zh",
            QStringLiteral("请输入有效的 HTTP 或 HTTPS 服务器地址。"));

        // 7. - 9. Health-check answers.
        const auto health = [](ServerHealthCheckFailure failure, std::optional<QString> status) {
            return std::make_exception_ptr(ServerHealthCheckException(failure, std::move(status)));
        };
        // The raw status word must not reach the user; the failure's kind picks the sentence.
        row("relay wants its sign-in",
            health(ServerHealthCheckFailure::fnosRelayAuthRequired, QStringLiteral("fnos_relay_auth_required")), "zh",
            QStringLiteral("飞牛官方中继需要登录凭证 (invalid token)，建议优先使用内网或配置 IPv6/DDNS 直连。"));
        row("relay wants its sign-in en",
            health(ServerHealthCheckFailure::fnosRelayAuthRequired, QStringLiteral("fnos_relay_auth_required")), "en",
            QStringLiteral("The fnOS relay needs sign-in credentials (invalid token)."), true);
        row("invalid response en", health(ServerHealthCheckFailure::invalidResponse, std::nullopt), "en",
            QStringLiteral("The health check returned an invalid response."));
        row("invalid response zh", health(ServerHealthCheckFailure::invalidResponse, std::nullopt), "zh",
            QStringLiteral("服务器健康检查返回了无效响应。"));
        // The reported status is put into the sentence, so "starting" appears in quotes next to
        // the expected "ok".
        row("unexpected status en", health(ServerHealthCheckFailure::unexpectedStatus, QStringLiteral("starting")), "en",
            QStringLiteral("The health check returned status \"starting\" instead of \"ok\"."));
        // A status that itself contains braces has to come out unchanged, not be filled in again
        // or lost.
        row("unexpected status zh", health(ServerHealthCheckFailure::unexpectedStatus, QStringLiteral("{status}")), "zh",
            QStringLiteral("服务器健康检查状态为“{status}”，而不是“ok”。"));

        // 10. A bare network failure, in Chinese only.
        row("network failed zh", std::make_exception_ptr(ApiError(QStringLiteral("Network request failed"))), "zh",
            QStringLiteral("无法连接到服务器，请检查地址和网络后重试。"));
        row("empty message zh", std::make_exception_ptr(ApiError(QString())), "zh",
            QStringLiteral("无法连接到服务器，请检查地址和网络后重试。"));
        // The rule is skipped in English, and the ApiError's own message stands.
        row("network failed en", std::make_exception_ptr(ApiError(QStringLiteral("Network request failed"))), "en",
            QStringLiteral("Network request failed"));
        row("network failed with status zh", std::make_exception_ptr(ApiError(QStringLiteral("Network request failed"), 502)),
            "zh", QStringLiteral("网络请求失败（HTTP 状态码 502）"));

        // 11. Everything else: the localised ApiError message.
        row("server message with status", std::make_exception_ptr(ApiError(QStringLiteral("Forbidden"), 403)), "en",
            QStringLiteral("Forbidden (HTTP 403)"));
        row("blank credentials", std::make_exception_ptr(ApiError(QStringLiteral("请输入用户名和密码"))), "en",
            QStringLiteral("请输入用户名和密码"));
        // An exception of a type that no rule names shows its what() text, in either language.
        row("any other exception", std::make_exception_ptr(std::runtime_error("disk full")), "zh",
            QStringLiteral("disk full"));
    }

    void mapsEachFailure() {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QFETCH(bool, prefixOnly);
        // The language has to be set before AppLocalizations::of() is called on the next line,
        // since that call picks the catalogue of the active language.
        AppLocalizations::setActiveLocaleName(locale);
        const QString message = loginErrorMessage(error, AppLocalizations::of());
        // A prefix row says nothing about the rest of its text; helpTextsAreWhole checks line
        // count and endings for some of these.
        if (prefixOnly)
            QVERIFY2(message.startsWith(expected), qPrintable(message));
        else
            QCOMPARE(message, expected);
    }

    // The help texts keep their line breaks and the shield of the firewall hint.
    void helpTextsAreWhole() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        const QString english = loginErrorMessage(transport(HttpFailureKind::badCertificate), AppLocalizations::of());
        // Six line breaks make seven lines. A catalogue entry that lost or doubled an escaped
        // break would still pass the prefix rows but fails here.
        QCOMPARE(english.count(QLatin1Char('\n')), 6);
        QVERIFY(english.endsWith(QStringLiteral("3. An https server with a self-signed certificate may be refused by the system.")));
        // Switches the language halfway through; the TLS and time-out texts below are both read in
        // Chinese.
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        const QString tls = loginErrorMessage(transport(HttpFailureKind::badCertificate), AppLocalizations::of());
        QCOMPARE(tls.count(QLatin1Char('\n')), 6);
        QVERIFY(tls.endsWith(QStringLiteral("3. 用自签名证书的 https 服务端可能被系统直接拒绝。")));
        const QString timeout = loginErrorMessage(transport(HttpFailureKind::connectionTimeout), AppLocalizations::of());
        // The shield is two code points, the sign itself and the selector that asks for its
        // coloured form. The search compares code units, so losing either one on the way through
        // the catalogue fails the test.
        QVERIFY(timeout.contains(QStringLiteral("【\U0001F6E1\uFE0F 一键放行 Windows 防火墙】")));
        // The ending shows that nothing was cut off after the firewall hint, which stands earlier
        // in the same text.
        QVERIFY(timeout.endsWith(QStringLiteral("「专用网络」。")));
    }
};

MORAVINE_TEST_CORE_MAIN(LoginErrorMessageTest)
#include "tst_login_error_message.moc"
