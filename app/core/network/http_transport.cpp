#include "core/network/http_transport.h"

#include "core/async/completer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace moravine {

namespace {

// A jar that keeps nothing: cookies are never stored or sent by the manager.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

bool defaultStatusRule(int status) { return status >= 200 && status <= 299; }

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool methodFollowsRedirects(const QByteArray &method) {
    return method.compare("GET", Qt::CaseInsensitive) == 0 || method.compare("HEAD", Qt::CaseInsensitive) == 0;
}

// Errors that come with a complete HTTP response: the manager calls many
// statuses errors (400 is ProtocolInvalidOperationError, 404
// ContentNotFoundError, 503 ServiceUnavailableError, ...). Failures of the
// connection itself are below 100.
bool isResponseError(QNetworkReply::NetworkError error) {
    return error == QNetworkReply::NoError || (int(error) >= 100 && error != QNetworkReply::ProtocolFailure);
}

enum class Phase { connecting, sending, receiving };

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
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

bool sameOrigin(const QUrl &a, const QUrl &b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

QHttpMultiPart *buildMultipart(const QList<HttpMultipartField> &fields, QString *error) {
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const HttpMultipartField &field : fields) {
        QHttpPart part;
        QByteArray disposition = "form-data; name=\"" + field.name + '"';
        if (!field.fileName.isEmpty()) {
            QByteArray name = field.fileName.toUtf8();
            name.replace('"', "%22").replace('\r', "").replace('\n', "");
            disposition += "; filename=\"" + name + '"';
        }
        part.setRawHeader("Content-Disposition", disposition);
        if (!field.contentType.isEmpty()) part.setRawHeader("Content-Type", field.contentType);
        if (!field.filePath.isEmpty()) {
            auto *file = new QFile(field.filePath, multipart);
            if (!file->open(QIODevice::ReadOnly)) {
                *error = QStringLiteral("Cannot read %1: %2").arg(field.filePath, file->errorString());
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

}  // namespace

bool isJsonContentType(const QByteArray &contentType) {
    const QByteArray mime = mimeType(contentType);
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
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1) return wrapped.array().first();
    return QJsonValue(QJsonValue::Undefined);
}

// ---- one exchange ---------------------------------------------------------------

struct HttpTransport::HopResult {
    int status = 0;  // 0: no response
    HttpHeaders headers;
    QByteArray body;
    bool streamed = false;
    std::optional<HttpFailureKind> failure;
    QString error;
};

struct HttpTransport::Hop {
    QPointer<QNetworkReply> reply;
    QTimer connectTimer;
    QTimer sendTimer;
    QTimer receiveTimer;
    Phase phase = Phase::connecting;
    std::optional<HttpFailureKind> abortKind;
    QString abortMessage;
    bool decided = false;
    bool streamToFile = false;
    bool reportProgress = false;
    std::unique_ptr<QFile> file;
    QByteArray body;
    Completer<void> finished;

    void abort(HttpFailureKind kind, const QString &message = {}) {
        if (!abortKind) {
            abortKind = kind;
            abortMessage = message;
        }
        if (reply && reply->isRunning()) reply->abort();
    }
};

HttpTransport::HttpTransport(QObject *parent) : QObject(parent), _manager(new QNetworkAccessManager(this)) {
    _manager->setCookieJar(new NoCookieJar(_manager));
    _manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpTransport::~HttpTransport() { close(); }

void HttpTransport::close() {
    _closed = true;
    const auto hooks = _abortHooks;
    for (const auto &hook : hooks) hook();
}

QCoro::Task<HttpTransport::HopResult> HttpTransport::exchange(std::shared_ptr<HttpTransport> self,
                                                              HttpRequest request, HttpTransportSettings settings,
                                                              QUrl url, QByteArray method, HttpHeaders headers,
                                                              bool mayFollow) {
    HopResult result;
    if (self->_closed || (request.cancelToken && request.cancelToken->isCancelled())) {
        result.failure = HttpFailureKind::cancel;
        result.error = QStringLiteral("Request cancelled");
        co_return result;
    }

    auto hop = std::make_shared<Hop>();
    const auto accepts = [&settings](int status) {
        return settings.validateStatus ? settings.validateStatus(status) : defaultStatusRule(status);
    };

    if (request.download) {
        const HttpDownloadTarget &target = *request.download;
        QDir().mkpath(QFileInfo(target.path).absolutePath());
        hop->file = std::make_unique<QFile>(target.path);
        const qint64 offset = std::max<qint64>(0, target.startOffset);
        if (!hop->file->open(QIODevice::ReadWrite) || !hop->file->resize(offset) || !hop->file->seek(offset)) {
            result.failure = HttpFailureKind::unknown;
            result.error = QStringLiteral("Cannot write %1: %2").arg(target.path, hop->file->errorString());
            co_return result;
        }
    }

    QNetworkRequest networkRequest(url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto &[name, value] : headers.entries()) networkRequest.setRawHeader(name, value);

    QNetworkReply *reply = nullptr;
    if (!request.multipart.isEmpty() && !methodFollowsRedirects(method)) {
        QString error;
        QHttpMultiPart *multipart = buildMultipart(request.multipart, &error);
        if (!multipart) {
            result.failure = HttpFailureKind::unknown;
            result.error = error;
            co_return result;
        }
        reply = self->_manager->sendCustomRequest(networkRequest, method, multipart);
        multipart->setParent(reply);
    } else if (method.compare("HEAD", Qt::CaseInsensitive) == 0) {
        // A custom verb "HEAD" would make the reply wait for the body that
        // the Content-Length announces; only head() knows there is none.
        reply = self->_manager->head(networkRequest);
    } else if (!request.body.isEmpty()) {
        reply = self->_manager->sendCustomRequest(networkRequest, method, request.body);
    } else {
        reply = self->_manager->sendCustomRequest(networkRequest, method);
    }
    hop->reply = reply;

    for (QTimer *timer : {&hop->connectTimer, &hop->sendTimer, &hop->receiveTimer}) timer->setSingleShot(true);
    Hop *raw = hop.get();
    QObject::connect(&hop->connectTimer, &QTimer::timeout, reply, [raw, settings] {
        raw->abort(HttpFailureKind::connectionTimeout,
                   QStringLiteral("No connection within %1 ms").arg(settings.connectTimeout.count()));
    });
    QObject::connect(&hop->sendTimer, &QTimer::timeout, reply, [raw, settings] {
        raw->abort(HttpFailureKind::sendTimeout,
                   QStringLiteral("Upload stalled for %1 ms").arg(settings.sendTimeout.count()));
    });
    QObject::connect(&hop->receiveTimer, &QTimer::timeout, reply, [raw, settings] {
        raw->abort(HttpFailureKind::receiveTimeout,
                   QStringLiteral("No reply data within %1 ms").arg(settings.receiveTimeout.count()));
    });

    const auto restart = [](QTimer &timer, std::chrono::milliseconds limit) {
        if (limit.count() > 0) timer.start(limit);
    };
    const auto enterReceiving = [raw, restart, settings] {
        if (raw->phase != Phase::receiving) {
            raw->phase = Phase::receiving;
            raw->connectTimer.stop();
            raw->sendTimer.stop();
        }
        restart(raw->receiveTimer, settings.receiveTimeout);
    };
    const auto decide = [raw, accepts, mayFollow] {
        if (raw->decided || !raw->reply) return;
        const int status = raw->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status <= 0) return;
        raw->decided = true;
        const bool followed = mayFollow && isRedirectStatus(status) && raw->reply->hasRawHeader("Location");
        raw->streamToFile = raw->file && !followed && accepts(status);
        raw->reportProgress = !followed;
    };

    // The manager reports requestSent once the headers and the first piece of
    // a body are out; a body counts as sent when its upload progress reaches
    // the total.
    const bool hasBody = !request.body.isEmpty() || (!request.multipart.isEmpty() && !methodFollowsRedirects(method));
    const auto enterSending = [raw, restart, settings] {
        if (raw->phase != Phase::connecting) return;
        raw->phase = Phase::sending;
        raw->connectTimer.stop();
        restart(raw->sendTimer, settings.sendTimeout);
    };
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [raw, restart, settings, enterSending, enterReceiving,
                      onSend = request.onSendProgress](qint64 sent, qint64 total) {
                         if (onSend && total > 0) onSend(sent, total);
                         if (raw->phase == Phase::receiving || sent <= 0) return;
                         if (total > 0 && sent >= total) {
                             enterReceiving();
                             return;
                         }
                         enterSending();
                         restart(raw->sendTimer, settings.sendTimeout);
                     });
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [hasBody, enterSending, enterReceiving] {
        if (hasBody)
            enterSending();
        else
            enterReceiving();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [enterReceiving, decide] {
        enterReceiving();
        decide();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [raw, enterReceiving, decide] {
        enterReceiving();
        decide();
        const QByteArray data = raw->reply->readAll();
        if (raw->streamToFile) {
            if (raw->file->write(data) != data.size())
                raw->abort(HttpFailureKind::unknown,
                           QStringLiteral("Cannot write %1: %2").arg(raw->file->fileName(), raw->file->errorString()));
        } else {
            raw->body += data;
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [raw, onReceive = request.onReceiveProgress](qint64 received, qint64 total) {
                         if (raw->reportProgress && onReceive) onReceive(received, total);
                     });
    QObject::connect(reply, &QNetworkReply::finished, reply, [raw] {
        raw->connectTimer.stop();
        raw->sendTimer.stop();
        raw->receiveTimer.stop();
        raw->finished.complete();
    });

    self->_abortHooks.insert(reply, [raw] { raw->abort(HttpFailureKind::cancel, QStringLiteral("Client closed")); });
    quint64 cancelId = 0;
    if (request.cancelToken)
        cancelId = request.cancelToken->subscribe(
            [raw] { raw->abort(HttpFailureKind::cancel, QStringLiteral("Request cancelled")); });
    restart(hop->connectTimer, settings.connectTimeout);
    if (reply->isFinished()) hop->finished.complete();

    co_await hop->finished.future();

    if (request.cancelToken) request.cancelToken->unsubscribe(cancelId);
    self->_abortHooks.remove(reply);
    decide();
    // Whatever the reply still buffers (readyRead may not have run for the
    // last piece before finished).
    if (reply->bytesAvailable() > 0 && !hop->abortKind) {
        const QByteArray rest = reply->readAll();
        if (hop->streamToFile)
            hop->file->write(rest);
        else
            hop->body += rest;
    }
    if (hop->file) hop->file->close();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    if (hop->abortKind) {
        result.failure = hop->abortKind;
        result.error = hop->abortMessage.isEmpty() ? reply->errorString() : hop->abortMessage;
    } else if (status > 0 && isResponseError(error)) {
        result.status = status;
        for (const auto &[name, value] : reply->rawHeaderPairs()) result.headers.set(name, value);
        result.body = hop->body;
        result.streamed = hop->streamToFile;
    } else {
        result.failure = kindForError(error, hop->phase);
        result.error = reply->errorString();
    }
    reply->disconnect();
    reply->deleteLater();
    co_return result;
}

QCoro::Task<HttpResponseData> HttpTransport::perform(std::shared_ptr<HttpTransport> self, HttpRequest request,
                                                     HttpTransportSettings settings) {
    QUrl url = request.options.uri();
    const QByteArray method = request.options.method.isEmpty() ? QByteArray("GET") : request.options.method;
    HttpHeaders headers = request.options.headers;
    const bool follow = settings.followRedirects && methodFollowsRedirects(method);

    for (int hop = 0;; ++hop) {
        const bool mayFollow = follow && hop < settings.maxRedirects;
        HopResult result = co_await exchange(self, request, settings, url, method, headers, mayFollow);
        if (result.failure) throw HttpFailure(*result.failure, request.options, std::nullopt, result.error);

        if (mayFollow && isRedirectStatus(result.status) && result.headers.contains("Location")) {
            const QUrl target = url.resolved(QUrl(QString::fromUtf8(result.headers.value("Location"))));
            const QString scheme = target.scheme().toLower();
            if (target.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
                if (!sameOrigin(url, target)) {
                    headers.remove("Authorization");
                    headers.remove("Cookie");
                    headers.remove("X-Fnos-Token");
                }
                url = target;
                continue;
            }
        }

        HttpResponseData response;
        response.statusCode = result.status;
        response.headers = result.headers;
        response.body = result.body;
        if (!result.streamed && request.responseType == HttpResponseType::json &&
            isJsonContentType(result.headers.value("Content-Type")))
            response.json = decodeJsonBody(result.body);

        const bool accepted =
            settings.validateStatus ? settings.validateStatus(result.status) : defaultStatusRule(result.status);
        if (!accepted) {
            throw HttpFailure(HttpFailureKind::badResponse, request.options, response,
                              QStringLiteral("Status %1 rejected").arg(result.status));
        }
        co_return response;
    }
}

}  // namespace moravine
