/*
 * Holds the decisions and conversions that the transport's exchange loop leans on, as free
 * functions without shared state. Before sending, it supplies the manager and turns multipart
 * fields into a Qt body. Once a reply has finished, isResponseError() tells a refused status from
 * a broken exchange, and kindForError() names the latter. For a redirect to another origin the
 * credential headers are stripped, and an accepted or refused body is decoded when its content
 * type says JSON.
 */
#include "core/network/http_reply_rules.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

namespace moravine {

namespace http_rules {

namespace {

// A jar that keeps nothing: cookies are never stored or sent by the manager.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

}  // namespace

// A manager as the transport sends with: no cookie jar, redirects by hand.
QNetworkAccessManager *makeManager(QObject *parent) {
    auto *manager = new QNetworkAccessManager(parent);
    // The jar is a child of the manager, so it is deleted with it and follows it when the
    // transport moves a manager to the reading thread.
    manager->setCookieJar(new NoCookieJar(manager));
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return manager;
}

bool defaultStatusRule(int status) { return status >= 200 && status <= 299; }

bool isRedirectStatus(int status) {
    // 300 and 304 are left out, so they go to the status rule like an ordinary reply.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool methodFollowsRedirects(const QByteArray &method) {
    // startReply() uses this test as well: multipart fields are built only for methods that fail
    // it.
    return method.compare("GET", Qt::CaseInsensitive) == 0 || method.compare("HEAD", Qt::CaseInsensitive) == 0;
}

// Errors that come with a complete HTTP response: the manager calls many
// statuses errors (400 is ProtocolInvalidOperationError, 404
// ContentNotFoundError, 503 ServiceUnavailableError, ...). Failures of the
// connection itself are below 100.
bool isResponseError(QNetworkReply::NetworkError error) {
    // ProtocolFailure has a code above 100 but means the reply could not be understood, so it is
    // excluded by name. A true result alone does not prove that a response arrived, because proxy
    // errors start at 101; Hop::result() therefore also asks for a status above 0.
    return error == QNetworkReply::NoError || (int(error) >= 100 && error != QNetworkReply::ProtocolFailure);
}

HttpFailureKind kindForError(QNetworkReply::NetworkError error, Phase phase) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return HttpFailureKind::connectionError;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        // Only timeouts reported by the manager get here. The Hop's own timers record their
        // failure kind in abort(), and result() returns that kind first. Sending has no case of
        // its own and counts as connectionTimeout.
        return phase == Phase::receiving ? HttpFailureKind::receiveTimeout : HttpFailureKind::connectionTimeout;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpFailureKind::badCertificate;
    case QNetworkReply::OperationCanceledError:
        return HttpFailureKind::cancel;
    default:
        return HttpFailureKind::unknown;
    }
}

QByteArray mimeType(const QByteArray &contentType) {
    const qsizetype semicolon = contentType.indexOf(';');
    // "Application/JSON; charset=utf-8" becomes "application/json"; a value without a semicolon is
    // used whole.
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

QHttpMultiPart *buildMultipart(const QList<HttpMultipartField> &fields, QString *error) {
    // On success the caller owns the result and must keep it alive until the request is done;
    // startReply() makes it a child of the reply.
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const HttpMultipartField &field : fields) {
        QHttpPart part;
        QByteArray disposition = "form-data; name=\"" + field.name + '"';
        if (!field.fileName.isEmpty()) {
            QByteArray name = field.fileName.toUtf8();
            // A quote would end the quoted file name and a line break would end the header, so
            // a"b.txt is sent as a%22b.txt and line breaks are dropped.
            name.replace('"', "%22").replace('\r', "").replace('\n', "");
            disposition += "; filename=\"" + name + '"';
        }
        part.setRawHeader("Content-Disposition", disposition);
        if (!field.contentType.isEmpty()) part.setRawHeader("Content-Type", field.contentType);
        // The path wins when a field has both a path and a value.
        if (!field.filePath.isEmpty()) {
            // The part does not own its device. As a child of the multipart, the file stays open
            // for as long as the body can be read.
            auto *file = new QFile(field.filePath, multipart);
            if (!file->open(QIODevice::ReadOnly)) {
                *error = QStringLiteral("Cannot read %1: %2").arg(field.filePath, file->errorString());
                // This also closes and frees the files opened for earlier fields.
                delete multipart;
                return nullptr;
            }
            part.setBodyDevice(file);
        } else {
            part.setBody(field.value);
        }
        multipart->append(part);
    }
    return multipart;
}

// A header that proves who is asking: the standard ones, and every custom
// one named like a token, key, secret, session or password (the bridge's
// x-bridge-token, the relay's X-Fnos-Token, an X-Api-Key).
bool isCredentialHeader(const QByteArray &name) {
    const QByteArray lower = name.toLower();
    if (lower == "authorization" || lower == "proxy-authorization" || lower == "cookie") return true;
    // The words match anywhere in the name: X-Api-Key matches through "key", and X-Author matches
    // through "auth".
    for (const char *word : {"token", "auth", "key", "secret", "session", "password", "cookie", "credential"})
        if (lower.contains(word)) return true;
    return false;
}

// Another origin gets none of the request's credentials.
void dropCredentialHeaders(HttpHeaders &headers) {
    // The names are collected first because remove() changes the list that the loop walks. They
    // are copies, so each stays valid after its entry is gone.
    QList<QByteArray> names;
    for (const auto &[name, value] : headers.entries())
        if (isCredentialHeader(name)) names.append(name);
    for (const QByteArray &name : names) headers.remove(name);
}

}  // namespace http_rules

bool isJsonContentType(const QByteArray &contentType) {
    const QByteArray mime = http_rules::mimeType(contentType);
    // The suffix test admits types such as application/problem+json.
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

QJsonValue decodeJsonBody(const QByteArray &body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError) {
        if (document.isObject()) return document.object();
        if (document.isArray()) return document.array();
    }
    // A single value ("text", 12, true, null): read it inside an array.
    const QByteArray trimmed = body.trimmed();
    if (trimmed.isEmpty()) return QJsonValue(QJsonValue::Undefined);
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + trimmed + "]", &error);
    // The size check turns down a body such as 1, 2, which is valid only once wrapped. A body of
    // null gives a Null value, distinct from the Undefined that stands for no JSON.
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1) return wrapped.array().first();
    return QJsonValue(QJsonValue::Undefined);
}

}  // namespace moravine
