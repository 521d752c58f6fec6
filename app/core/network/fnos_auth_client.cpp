/*
 * Signs into a NAS through a short exchange over a WebSocket that ends in either a token or an
 * exception. authenticate() resolves the host, hands it to a fresh FnosAuthAttempt and waits on
 * that attempt's Completer. Socket signals drive the attempt: the connection sends the key
 * request, the key reply triggers the encrypted login, and the login reply settles the outcome.
 * The time limit, socket errors, closes and exceptions thrown while a reply is read end in the
 * same Completer, which keeps the first. finish() has to follow the wait, because it detaches the
 * signals and closes the socket.
 */
#include "core/network/fnos_auth_client.h"

#include "core/async/completer.h"
#include "core/config/fnos_relay_domains.h"
#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "core/json/json_reader.h"
#include "core/network/fnos_connect_resolver.h"
#include "l10n/app_localizations.h"

#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QWebSocket>

#include <climits>
#include <exception>
#include <memory>

namespace moravine {

namespace {

QString fnosText(const char *key, const QVariantMap &args = {}) {
    return AppLocalizations::of().text(QString::fromLatin1(key), args);
}

// The host name of a resolved host with an optional port: "[v6]:p", "v6",
// "name:p" or "name".
QString hostNameOf(const QString &host) {
    // For "[::1]:5667" the closing bracket is at index 4, so the three characters from index 1
    // give "::1".
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype end = host.indexOf(QLatin1Char(']'));
        return end < 0 ? host.mid(1) : host.mid(1, end - 1);
    }
    // Exactly one colon means a name with a port, so "nas:5667" gives "nas". With two or more the
    // text is taken as a bare IPv6 literal and must stay whole.
    if (host.count(QLatin1Char(':')) == 1) return host.section(QLatin1Char(':'), 0, 0);
    return host;
}

// The host as it goes into an address: a bare IPv6 literal gets brackets.
QString authorityOf(const QString &host) {
    // "fe80::1" becomes "[fe80::1]". "nas:5667" has a single colon and passes unchanged, as does a
    // host that already has brackets.
    if (!host.startsWith(QLatin1Char('[')) && host.count(QLatin1Char(':')) > 1)
        return QLatin1Char('[') + host + QLatin1Char(']');
    return host;
}

// Expects a name without port or brackets, as hostNameOf() returns it. The whole name must match,
// so "localhost.lan" does not count.
bool isLoopbackName(const QString &name) {
    const QString lower = name.toLower();
    return lower == QLatin1String("localhost") || lower == QLatin1String("127.0.0.1") || lower == QLatin1String("::1");
}

// Takes only a JSON number without a fraction: 131072 passes, while 0.5 and the string "131072"
// give nothing, which readLoginResult() treats like an errno that was not sent.
std::optional<int> integerValue(const QJsonValue &value) {
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    if (number != double(qint64(number)) || number < double(INT_MIN) || number > double(INT_MAX)) return std::nullopt;
    return int(number);
}

// One sign-in attempt: owns its socket and timer. The first outcome counts;
// everything after it is ignored.
class FnosAuthAttempt : public QObject {
public:
    FnosAuthAttempt(QString host, QString username, QString password)
        : _host(std::move(host)), _username(std::move(username)), _password(std::move(password)),
          _socket(FnosAuthClient::originFor(_host), QWebSocketProtocol::VersionLatest) {
        _timer.setSingleShot(true);
    }

    // Covers an attempt that is dropped while it still waits. After authenticate() has called
    // finish() itself, this second call aborts whatever close() left unfinished.
    ~FnosAuthAttempt() override { finish(); }

    QCoro::Task<FnosAuthResult> start(std::chrono::milliseconds timeout) {
        // All signals are connected before open(), so no early event can be missed.
        connect(&_timer, &QTimer::timeout, this,
                [this] { fail(std::make_exception_ptr(FnosAuthException(fnosText("fnos.authTimedOut")))); });
        connect(&_socket, &QWebSocket::connected, this, &FnosAuthAttempt::requestPublicKey);
        connect(&_socket, &QWebSocket::textMessageReceived, this, &FnosAuthAttempt::handleMessage);
        connect(&_socket, &QWebSocket::binaryMessageReceived, this, &FnosAuthAttempt::handleBinaryMessage);
        // Qt 6.4 names this signal error(); errorOccurred() came later.
        connect(&_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &FnosAuthAttempt::handleSocketError);
        connect(&_socket, &QWebSocket::disconnected, this, &FnosAuthAttempt::handleClosed);

        QNetworkRequest request(FnosAuthClient::webSocketUrl(_host));
        request.setRawHeader("Cookie", "mode=relay");
        // Started before open(), so a host that never answers the connection also runs into the
        // limit.
        _timer.start(timeout);
        _socket.open(request);
        return _outcome.future();
    }

    // Cancels the timer, stops listening and closes the socket.
    void finish() {
        _timer.stop();
        // The signals go before the socket is closed; otherwise close() or abort() could call back
        // into handleClosed() on an attempt that is already over.
        disconnect(&_timer, nullptr, this, nullptr);
        disconnect(&_socket, nullptr, this, nullptr);
        // An established connection gets a proper WebSocket close. One that is still connecting or
        // already closing is cut off with abort().
        if (_socket.state() == QAbstractSocket::ConnectedState)
            _socket.close();
        else if (_socket.state() != QAbstractSocket::UnconnectedState)
            _socket.abort();
    }

private:
    // The socket is closed by finish() once the waiting coroutine resumes,
    // never from inside one of its own signals.
    void fail(std::exception_ptr error) {
        // fail() on the Completer answers true only for the first outcome. Handlers may therefore
        // report a second failure, such as a close right after an error, without checking first.
        if (_outcome.fail(std::move(error))) _timer.stop();
    }

    void succeed(FnosAuthResult result) {
        if (_outcome.complete(std::move(result))) _timer.stop();
    }

    void requestPublicKey() {
        // The time limit can settle the outcome just before the connection comes up; nothing is
        // sent then.
        if (_outcome.isCompleted()) return;
        _socket.sendTextMessage(QStringLiteral(R"({"req":"util.crypto.getRSAPub","reqid":"get_key","data":{}})"));
    }

    void handleSocketError(QAbstractSocket::SocketError error) {
        // A peer that simply hangs up is a failure of the protocol, not of the socket, so it takes
        // the path that reports FnosAuthException.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            handleClosed();
            return;
        }
        fail(std::make_exception_ptr(FnosSocketError(error, _socket.errorString())));
    }

    // A close that comes with a socket failure (refused, unreachable,
    // handshake or certificate failure) reports that failure.
    void handleClosed() {
        // The socket keeps its last error after the close. UnknownSocketError is what it holds
        // when nothing went wrong, so that value counts as a plain close.
        const QAbstractSocket::SocketError error = _socket.error();
        if (error != QAbstractSocket::UnknownSocketError && error != QAbstractSocket::RemoteHostClosedError) {
            fail(std::make_exception_ptr(FnosSocketError(error, _socket.errorString())));
            return;
        }
        fail(std::make_exception_ptr(FnosAuthException(fnosText("fnos.socketClosed"))));
    }

    void handleBinaryMessage(const QByteArray &message) {
        if (_outcome.isCompleted()) return;
        // Stateless makes an incomplete sequence at the end of the message an error instead of
        // something held back for the next call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The type must be QString: decode() returns a lazy object that is converted only on
        // assignment, and hasError() below means something only after the conversion.
        const QString text = decoder.decode(message);
        if (decoder.hasError()) {
            fail(std::make_exception_ptr(FnosReplyEncodingError()));
            return;
        }
        handleMessage(text);
    }

    void handleMessage(const QString &message) {
        if (_outcome.isCompleted()) return;
        // This runs inside a socket signal, and an exception must not travel through Qt's event
        // loop. Whatever parsing, encryption or the two reply handlers throw becomes the outcome
        // of the attempt.
        try {
            const QJsonValue value = json::parseBody(message.toUtf8());
            // Valid JSON that is not an object is skipped, as is an object with another reqid
            // below. The attempt keeps waiting for its own reply until the time limit.
            if (!value.isObject()) return;
            const QJsonObject reply = value.toObject();
            const QString reqid = json::readTextForm(reply.value(QLatin1String("reqid"))).value_or(QString());
            if (reqid == QLatin1String("get_key"))
                sendLogin(reply);
            else if (reqid == QLatin1String("do_login"))
                readLoginResult(reply);
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void sendLogin(const QJsonObject &reply) {
        const QString pub = json::readTextForm(reply.value(QLatin1String("pub"))).value_or(QString());
        if (pub.isEmpty()) throw FnosAuthException(fnosText("fnos.publicKeyMissing"));
        // The same "si" goes into both the login request and the envelope around it.
        const std::optional<QString> si = json::readTextForm(reply.value(QLatin1String("si")));
        const OrderedJsonObject payload = FnosAuthClient::loginPayload(_username, _password, si);
        const OrderedJsonObject envelope = FnosCrypto::createEncryptedEnvelope(payload, pub, si);
        _socket.sendTextMessage(QString::fromUtf8(envelope.toCompactJson()));
    }

    void readLoginResult(const QJsonObject &reply) {
        const std::optional<int> errnoCode = integerValue(reply.value(QLatin1String("errno")));
        const std::optional<QString> result = json::readTextForm(reply.value(QLatin1String("result")));
        const QJsonValue data = reply.value(QLatin1String("data"));
        // The token may sit inside "data" or at the top level. field() looks in "data" first and
        // falls back to the top level for each key separately.
        const QJsonObject body = data.isObject() ? data.toObject() : reply;
        const auto field = [&](QLatin1String key) {
            std::optional<QString> text = json::readTextForm(body.value(key));
            if (!text) text = json::readTextForm(reply.value(key));
            return text;
        };
        const std::optional<QString> token = field(QLatin1String("token"));
        const std::optional<QString> longToken = field(QLatin1String("longToken"));

        // A token counts even when the reply has no errno, because an empty optional differs from
        // wrongPassword. Only wrongPassword overrules a token that is present.
        if (token && !token->isEmpty() && errnoCode != fnos_errno::wrongPassword) {
            succeed({*token, longToken});
            return;
        }
        const QString message = FnosAuthClient::rejectionMessage(reply, errnoCode);
        DiagLog::warn(QStringLiteral("network"), QStringLiteral("fnos_auth_rejected"),
                      {{QStringLiteral("host"), _host},
                       {QStringLiteral("errno"), errnoCode},
                       {QStringLiteral("result"), result},
                       {QStringLiteral("error"), message}});
        // Caught by handleMessage(), which passes it to fail().
        throw FnosAuthException(message, errnoCode);
    }

    QString _host;
    QString _username;
    QString _password;
    // Must stay declared after _host: members are initialised in declaration order, and the
    // constructor computes the origin from _host.
    QWebSocket _socket;
    QTimer _timer;
    Completer<FnosAuthResult> _outcome;
};

}  // namespace

// The base class keeps a UTF-8 copy for what(), while _message keeps the QString for display.
FnosAuthException::FnosAuthException(const QString &message, std::optional<int> errnoCode)
    : std::runtime_error(message.toStdString()), _message(message), _errno(errnoCode) {}

QString FnosAuthException::toString() const {
    return QStringLiteral("FnosAuthException: ") + _message + QStringLiteral(" (errno: ") +
           (_errno ? QString::number(*_errno) : QStringLiteral("null")) + QLatin1Char(')');
}

FnosSocketError::FnosSocketError(QAbstractSocket::SocketError error, const QString &message)
    : std::runtime_error(message.toStdString()), _error(error), _message(message) {}

FnosAuthClient::FnosAuthClient(FnosAuthClientOptions options) : _options(options) {}

QString FnosAuthClient::resolveHost(const QString &hostOrId) {
    const QString text = hostOrId.trimmed();
    // Connect ids are tried first, so a URL or host that names a relay is rebuilt from its id and
    // loses any path.
    if (const std::optional<QString> id = extractFnosId(text)) {
        const FnosRelayDomains &domains = fnosRelayDomains();
        // An empty secondary domain has to be ruled out first, because "." alone would be found in
        // any dotted text.
        const bool secondary =
            !domains.secondary.isEmpty() && text.contains(QLatin1Char('.') + domains.secondary);
        return *id + QLatin1Char('.') + (secondary ? domains.secondary : domains.primary);
    }
    if (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"))) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty()) return url.host();
    }
    // "nas.local:5667/login" gives "nas.local:5667". Text that starts with a slash has nothing
    // before it and is returned whole.
    const QString beforeSlash = text.section(QLatin1Char('/'), 0, 0);
    return beforeSlash.isEmpty() ? text : beforeSlash;
}

QUrl FnosAuthClient::webSocketUrl(const QString &host) {
    // The port is stripped for this test only: "localhost:8000" gets ws and still keeps its port
    // in the address.
    const QString scheme = isLoopbackName(hostNameOf(host)) ? QStringLiteral("ws") : QStringLiteral("wss");
    return QUrl(scheme + QStringLiteral("://") + authorityOf(host) + QStringLiteral("/websocket?type=main"));
}

QString FnosAuthClient::originFor(const QString &host) { return QStringLiteral("https://") + authorityOf(host); }

OrderedJsonObject FnosAuthClient::loginPayload(const QString &username, const QString &password,
                                               const std::optional<QString> &si) {
    OrderedJsonObject payload{
        {QStringLiteral("req"), QStringLiteral("user.login")},
        {QStringLiteral("reqid"), QStringLiteral("do_login")},
        {QStringLiteral("user"), username},
        {QStringLiteral("password"), password},
        {QStringLiteral("stay"), 2},
        {QStringLiteral("deviceName"), QStringLiteral("Moravine Player")},
        {QStringLiteral("deviceType"), QStringLiteral("android")},
    };
    if (si && !si->isEmpty()) payload.insert(QStringLiteral("si"), *si);
    return payload;
}

QString FnosAuthClient::rejectionMessage(const QJsonObject &reply, std::optional<int> errnoCode) {
    // A missing errno becomes 0, which matches no case and falls through to the checks below.
    switch (errnoCode.value_or(0)) {
    case fnos_errno::wrongPassword: return fnosText("fnos.wrongPassword");
    case fnos_errno::unknownUser: return fnosText("fnos.unknownUser");
    case fnos_errno::addressBanned: return fnosText("fnos.addressBanned");
    case fnos_errno::twoFactorRequired: return fnosText("fnos.twoFactorRequired");
    default: break;
    }
    // Tested before encryptionRejected, so a reply with both is reported as needing the second
    // factor. Only the JSON value true counts, not the string "true".
    if (reply.value(QLatin1String("isBindTwofaSecret")) == QJsonValue(true))
        return fnosText("fnos.twoFactorRequired");
    if (errnoCode == fnos_errno::encryptionRejected) return fnosText("fnos.encryptionRejected");
    // The first text that is not blank wins: with "errmsg" " " and "msg" "busy" the answer is
    // "busy".
    for (const char *key : {"errmsg", "msg", "message"}) {
        const std::optional<QString> text = json::readTextForm(reply.value(QLatin1String(key)));
        if (text && !text->trimmed().isEmpty()) return *text;
    }
    if (!errnoCode) return fnosText("fnos.authFailed");
    return fnosText("fnos.authFailedWithErrno", {{QStringLiteral("errno"), *errnoCode}});
}

QCoro::Task<FnosAuthResult> FnosAuthClient::authenticate(QString host, QString username, QString password) const {
    const QString resolved = resolveHost(host);
    // Read before the first co_await; after it the coroutine no longer touches the client object.
    const std::chrono::milliseconds timeout = _options.timeout;
    std::exception_ptr failure;
    std::optional<FnosAuthResult> result;
    {
        auto attempt = std::make_unique<FnosAuthAttempt>(resolved, std::move(username), std::move(password));
        try {
            auto start = attempt->start(timeout);
            result = co_await std::move(start);
        } catch (...) {
            // Kept instead of rethrown here, so that the attempt is finished and destroyed before
            // the failure is logged and passed on.
            failure = std::current_exception();
        }
        attempt->finish();
    }
    if (failure) {
        DiagLog::warn(QStringLiteral("network"), QStringLiteral("fnos_auth_failed"),
                      {{QStringLiteral("host"), resolved}}, DiagError(failure));
        std::rethrow_exception(failure);
    }
    co_return std::move(*result);
}

// Needs no dispose step, because the client holds only its options and the sockets belong to the
// attempts.
const Provider<FnosAuthClient> fnosAuthClientProvider(
    QStringLiteral("fnosAuthClientProvider"), [](ProviderRef &) { return std::make_shared<FnosAuthClient>(); },
    ProviderLifetime::keepAlive);

}  // namespace moravine
