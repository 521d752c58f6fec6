#include "core/network/http_transport.h"

#include "core/async/completer.h"
#include "core/network/http_download_file.h"
#include "core/network/http_reply_rules.h"
#include "core/network/http_origin.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <utility>

namespace moravine {

using http_rules::makeManager;
using http_rules::defaultStatusRule;
using http_rules::isRedirectStatus;
using http_rules::methodFollowsRedirects;
using http_rules::isResponseError;
using http_rules::Phase;
using http_rules::kindForError;
using http_rules::buildMultipart;
using http_rules::dropCredentialHeaders;

// ---- one exchange ---------------------------------------------------------------

struct HttpTransport::HopResult {
    int status = 0;  // 0: no response
    HttpHeaders headers;
    QByteArray body;
    bool streamed = false;
    std::optional<HttpFailureKind> failure;
    bool tooLarge = false;
    QString error;

    static HopResult failed(HttpFailureKind kind, QString error) {
        HopResult result;
        result.failure = kind;
        result.error = std::move(error);
        return result;
    }
};

// One request on the wire: its time limits, what it has received so far and
// where that goes. exchange() owns it through a shared_ptr until the reply
// has finished; the reply's signals use the reply as context, so none runs
// once the reply is gone.
class HttpTransport::Hop {
public:
    Hop(const HttpRequest &request, HttpTransportSettings settings, bool mayFollow,
        std::chrono::milliseconds timeLeft)
        : _settings(std::move(settings)), _mayFollow(mayFollow), _timeLeft(timeLeft),
          _onSend(request.onSendProgress), _onReceive(request.onReceiveProgress),
          _hasBody(!request.body.isEmpty() ||
                   (!request.multipart.isEmpty() && !methodFollowsRedirects(request.options.method))),
          _isHead(request.options.method.compare("HEAD", Qt::CaseInsensitive) == 0) {
        if (request.download) _download.emplace(*request.download);
    }

    // Watches `reply` and starts the clocks.
    void attach(QNetworkReply *reply) {
        _reply = reply;
        armTimers();
        watchUpload();
        watchReply();
        restart(_connectTimer, _settings.connectTimeout);
        if (_timeLeft.count() > 0) _deadlineTimer.start(_timeLeft);
        if (reply->isFinished()) _finished.complete();
    }

    QCoro::Task<void> finished() { return _finished.future(); }

    // The first reason wins; the reply then finishes as aborted.
    void abort(HttpFailureKind kind, const QString &message = {}) {
        if (!_abortKind) {
            _abortKind = kind;
            _abortMessage = message;
        }
        if (_reply && _reply->isRunning()) _reply->abort();
    }

    // After finished(): what came of the request. Reads what the reply still
    // buffers and settles the download file.
    HopResult result() {
        if (!_abortKind) decide();
        // readyRead may not have run for the last piece before finished.
        if (_reply->bytesAvailable() > 0 && !_abortKind) takeAvailable();
        const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QNetworkReply::NetworkError error = _reply->error();
        bool complete = !_abortKind && status > 0 && isResponseError(error);
        // A connection closed before the announced length arrived can still
        // end without an error on the reply (it depends on when the close is
        // seen); a body shorter than announced is never a complete reply.
        if (complete && isTruncated(status)) {
            complete = false;
            _abortKind = HttpFailureKind::connectionError;
            _abortMessage = QStringLiteral("Connection closed after %1 of %2 bytes")
                                .arg(_received)
                                .arg(_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
        }
        if (complete && _download && _download->isOpen()) {
            QString writeError;
            if (!_download->commit(&writeError)) return HopResult::failed(HttpFailureKind::unknown, writeError);
        } else if (_download && _download->isOpen()) {
            _download->discard();
        }

        if (_abortKind) {
            HopResult result = HopResult::failed(*_abortKind, _abortMessage.isEmpty() ? _reply->errorString()
                                                                                        : _abortMessage);
            result.tooLarge = _tooLarge;
            return result;
        }
        if (!complete) return HopResult::failed(kindForError(error, _phase), _reply->errorString());
        HopResult result;
        result.status = status;
        for (const auto &[name, value] : _reply->rawHeaderPairs()) result.headers.set(name, value);
        result.body = _body;
        result.streamed = _streamToFile;
        return result;
    }

private:
    bool accepts(int status) const {
        return _settings.validateStatus ? _settings.validateStatus(status) : defaultStatusRule(status);
    }

    static void restart(QTimer &timer, std::chrono::milliseconds limit) {
        if (limit.count() > 0) timer.start(limit);
    }

    void armTimers() {
        for (QTimer *timer : {&_connectTimer, &_sendTimer, &_receiveTimer, &_deadlineTimer})
            timer->setSingleShot(true);
        const auto settings = _settings;
        QObject::connect(&_connectTimer, &QTimer::timeout, _reply, [this, settings] {
            abort(HttpFailureKind::connectionTimeout,
                  QStringLiteral("No connection within %1 ms").arg(settings.connectTimeout.count()));
        });
        QObject::connect(&_sendTimer, &QTimer::timeout, _reply, [this, settings] {
            abort(HttpFailureKind::sendTimeout,
                  QStringLiteral("Upload stalled for %1 ms").arg(settings.sendTimeout.count()));
        });
        QObject::connect(&_receiveTimer, &QTimer::timeout, _reply, [this, settings] {
            abort(HttpFailureKind::receiveTimeout,
                  QStringLiteral("No reply data within %1 ms").arg(settings.receiveTimeout.count()));
        });
        QObject::connect(&_deadlineTimer, &QTimer::timeout, _reply, [this, settings] {
            const HttpFailureKind kind = _phase == Phase::connecting ? HttpFailureKind::connectionTimeout
                                         : _phase == Phase::sending  ? HttpFailureKind::sendTimeout
                                                                     : HttpFailureKind::receiveTimeout;
            abort(kind, QStringLiteral("No complete reply within %1 ms").arg(settings.deadline.count()));
        });
    }

    void enterSending() {
        if (_phase != Phase::connecting) return;
        _phase = Phase::sending;
        _connectTimer.stop();
        restart(_sendTimer, _settings.sendTimeout);
    }

    void enterReceiving() {
        if (_phase != Phase::receiving) {
            _phase = Phase::receiving;
            _connectTimer.stop();
            _sendTimer.stop();
        }
        restart(_receiveTimer, _settings.receiveTimeout);
    }

    // The manager reports requestSent once the headers and the first piece
    // of a body are out; a body counts as sent when its upload progress
    // reaches the total.
    void watchUpload() {
        QObject::connect(_reply, &QNetworkReply::uploadProgress, _reply, [this](qint64 sent, qint64 total) {
            if (_onSend && total > 0) _onSend(sent, total);
            if (_phase == Phase::receiving || sent <= 0) return;
            if (total > 0 && sent >= total) {
                enterReceiving();
                return;
            }
            enterSending();
            restart(_sendTimer, _settings.sendTimeout);
        });
        QObject::connect(_reply, &QNetworkReply::requestSent, _reply, [this] {
            if (_hasBody)
                enterSending();
            else
                enterReceiving();
        });
    }

    void watchReply() {
        QObject::connect(_reply, &QNetworkReply::metaDataChanged, _reply, [this] {
            enterReceiving();
            decide();
        });
        QObject::connect(_reply, &QNetworkReply::readyRead, _reply, [this] {
            enterReceiving();
            decide();
            if (!_abortKind) takeAvailable();
        });
        QObject::connect(_reply, &QNetworkReply::downloadProgress, _reply, [this](qint64 received, qint64 total) {
            if (_reportProgress && _onReceive) _onReceive(received, total);
        });
        QObject::connect(_reply, &QNetworkReply::finished, _reply, [this] {
            for (QTimer *timer : {&_connectTimer, &_sendTimer, &_receiveTimer, &_deadlineTimer}) timer->stop();
            _finished.complete();
        });
    }

    // Once the status is known: is this reply followed, kept in memory or
    // streamed into the download file (opened only now)?
    void decide() {
        if (_decided || !_reply) return;
        const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status <= 0) return;
        _decided = true;
        const bool followed = _mayFollow && isRedirectStatus(status) && _reply->hasRawHeader("Location");
        _reportProgress = !followed;
        if (_download && !followed && accepts(status)) {
            if (!_download->accept(status, _reply)) {
                abort(HttpFailureKind::cancel, QStringLiteral("Download refused by its caller"));
                return;
            }
            QString error;
            if (!_download->open(&error)) {
                abort(HttpFailureKind::unknown, error);
                return;
            }
            _streamToFile = true;
            if (_download->hasFile()) return;
        }
        bool announced = false;
        const qint64 length = _reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
        if (announced && !_isHead && exceedsLimit(length)) refuseTooLarge();
    }

    // Only an identity body can be measured against Content-Length: the
    // manager hands over decoded bytes of a compressed one.
    bool isTruncated(int status) const {
        if (_isHead || status == 204 || status == 304 || (status >= 100 && status < 200)) return false;
        bool announced = false;
        const qint64 length = _reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
        if (!announced || length <= _received) return false;
        const QByteArray encoding = _reply->rawHeader("Content-Encoding").trimmed().toLower();
        return encoding.isEmpty() || encoding == "identity";
    }

    bool exceedsLimit(qint64 size) const { return _settings.maxResponseBytes > 0 && size > _settings.maxResponseBytes; }

    void refuseTooLarge() {
        _tooLarge = true;
        _body.clear();
        abort(HttpFailureKind::badResponse,
              QStringLiteral("Reply body larger than the limit of %1 bytes").arg(_settings.maxResponseBytes));
    }

    // What the reply holds. Pieces handed to a reader as they come are taken
    // 128 KiB at a time, so that it starts on the first while the rest is
    // still being copied out of the reply (which holds all that arrived
    // while this thread was busy), and the heap reuses their memory.
    // A reply received whole into one buffer (startReply's wholeBodyUpTo) is
    // not read at all by a target that takes its bytes where they lie: it
    // is told how many have arrived.
    void takeAvailable() {
        constexpr qint64 kPieceBytes = 128 * 1024;
        if (_streamToFile && _download->takesBytesInPlace()) {
            const auto whole = _reply->attribute(QNetworkRequest::DownloadBufferAttribute).value<QSharedPointer<char>>();
            if (whole) {
                const qint64 arrived = _reply->bytesAvailable();
                if (arrived <= _received) return;
                _received = arrived;
                if (exceedsLimit(_received)) refuseTooLarge();
                else _download->arrivedInPlace(whole, arrived);
                return;
            }
        }
        if (_streamToFile && !_download->hasFile()) {
            while (!_abortKind && _reply->bytesAvailable() > 0) take(_reply->read(kPieceBytes));
            return;
        }
        take(_reply->readAll());
    }

    void take(const QByteArray &data) {
        if (data.isEmpty()) return;
        _received += data.size();
        if (_streamToFile && !_download->hasFile() && exceedsLimit(_received)) {
            refuseTooLarge();
        } else if (_streamToFile) {
            QString error;
            if (!_download->write(data, &error)) abort(HttpFailureKind::unknown, error);
        } else if (exceedsLimit(_body.size() + data.size())) {
            refuseTooLarge();
        } else {
            _body += data;
        }
    }

    HttpTransportSettings _settings;
    bool _mayFollow;
    std::chrono::milliseconds _timeLeft;
    HttpProgress _onSend;
    HttpProgress _onReceive;
    bool _hasBody;
    bool _isHead;
    std::optional<HttpDownloadFile> _download;

    QPointer<QNetworkReply> _reply;
    QTimer _connectTimer;
    QTimer _sendTimer;
    QTimer _receiveTimer;
    QTimer _deadlineTimer;
    Phase _phase = Phase::connecting;
    std::optional<HttpFailureKind> _abortKind;
    QString _abortMessage;
    bool _tooLarge = false;
    bool _decided = false;
    bool _streamToFile = false;
    bool _reportProgress = false;
    qint64 _received = 0;
    QByteArray _body;
    Completer<void> _finished;
};

HttpTransport::HttpTransport(QObject *parent) : QObject(parent), _manager(makeManager(this)) {}

HttpTransport::~HttpTransport() {
    close();
    if (_readingThread) {
        // Its manager goes with the thread (deleted as it finishes).
        _readingThread->quit();
        _readingThread->wait();
    }
}

QNetworkAccessManager *HttpTransport::readingManager() {
    if (!_readingManager) {
        _readingThread = new QThread(this);
        _readingThread->setObjectName(QStringLiteral("HTTP reading"));
        _readingManager = makeManager(nullptr);
        _readingManager->moveToThread(_readingThread);
        connect(_readingThread, &QThread::finished, _readingManager, &QObject::deleteLater);
        _readingThread->start();
    }
    return _readingManager;
}

void HttpTransport::close() {
    _closed = true;
    const auto hooks = _abortHooks;
    for (const auto &hook : hooks) hook();
}

QNetworkReply *HttpTransport::startReply(QNetworkAccessManager *manager, const HttpRequest &request, const QUrl &url,
                                         const QByteArray &method, const HttpHeaders &headers, QString *error,
                                         qint64 wholeBodyUpTo) {
    QNetworkRequest networkRequest(url);
    if (wholeBodyUpTo > 0) networkRequest.setAttribute(QNetworkRequest::MaximumDownloadBufferSizeAttribute, wholeBodyUpTo);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto &[name, value] : headers.entries()) networkRequest.setRawHeader(name, value);

    if (!request.multipart.isEmpty() && !methodFollowsRedirects(method)) {
        QHttpMultiPart *multipart = buildMultipart(request.multipart, error);
        if (!multipart) return nullptr;
        QNetworkReply *reply = manager->sendCustomRequest(networkRequest, method, multipart);
        multipart->setParent(reply);
        return reply;
    }
    if (method.compare("HEAD", Qt::CaseInsensitive) == 0) {
        // A custom verb "HEAD" would make the reply wait for the body that
        // the Content-Length announces; only head() knows there is none.
        return manager->head(networkRequest);
    }
    if (!request.body.isEmpty()) return manager->sendCustomRequest(networkRequest, method, request.body);
    return manager->sendCustomRequest(networkRequest, method);
}

QCoro::Task<HttpTransport::HopResult> HttpTransport::exchange(std::shared_ptr<HttpTransport> self,
                                                              HttpRequest request, HttpTransportSettings settings,
                                                              QUrl url, QByteArray method, HttpHeaders headers,
                                                              bool mayFollow, std::chrono::milliseconds timeLeft) {
    if (self->_closed || (request.cancelToken && request.cancelToken->isCancelled()))
        co_return HopResult::failed(HttpFailureKind::cancel, QStringLiteral("Request cancelled"));

    if (request.download && request.download->readOnOwnThread && request.download->path.isEmpty()) {
        auto reading = exchangeOnReadingThread(self, std::move(request), std::move(settings), std::move(url),
                                               std::move(method), std::move(headers), mayFollow, timeLeft);
        co_return co_await std::move(reading);
    }

    QString error;
    QNetworkReply *reply = startReply(self->_manager, request, url, method, headers, &error);
    if (!reply) co_return HopResult::failed(HttpFailureKind::unknown, error);

    auto hop = std::make_shared<Hop>(request, settings, mayFollow, timeLeft);
    Hop *raw = hop.get();
    self->_abortHooks.insert(raw, [raw] { raw->abort(HttpFailureKind::cancel, QStringLiteral("Client closed")); });
    quint64 cancelId = 0;
    if (request.cancelToken)
        cancelId = request.cancelToken->subscribe(
            [raw] { raw->abort(HttpFailureKind::cancel, QStringLiteral("Request cancelled")); });
    hop->attach(reply);

    auto finished = hop->finished();
    co_await std::move(finished);

    if (request.cancelToken) request.cancelToken->unsubscribe(cancelId);
    self->_abortHooks.remove(raw);
    HopResult result = hop->result();
    reply->disconnect();
    reply->deleteLater();
    co_return result;
}

// The same exchange on the reading thread: the reply, its Hop (time limits
// and all) and the reading of its pieces live there; this thread only asks
// for an abort and gets the outcome.
QCoro::Task<HttpTransport::HopResult> HttpTransport::exchangeOnReadingThread(
    std::shared_ptr<HttpTransport> self, HttpRequest request, HttpTransportSettings settings, QUrl url,
    QByteArray method, HttpHeaders headers, bool mayFollow, std::chrono::milliseconds timeLeft) {
    // Touched on the reading thread only.
    struct Remote {
        std::shared_ptr<Hop> hop;
        QPointer<QNetworkReply> reply;
        bool delivered = false;
    };
    auto remote = std::make_shared<Remote>();
    Completer<HopResult> outcome;
    QObject *caller = QCoreApplication::instance();
    QNetworkAccessManager *manager = self->readingManager();
    const auto settle = [caller, outcome](HopResult result) {
        QMetaObject::invokeMethod(
            caller, [outcome, result = std::move(result)]() mutable { outcome.complete(std::move(result)); },
            Qt::QueuedConnection);
    };
    // Once the reply has finished: its outcome, and the Hop and the reply
    // let go of on their own thread (later: a timer of the Hop or its abort
    // may be what finished the reply).
    const auto deliver = [remote, settle, manager] {
        if (!remote->hop || std::exchange(remote->delivered, true)) return;
        HopResult result = remote->hop->result();
        if (remote->reply) {
            remote->reply->disconnect();
            remote->reply->deleteLater();
        }
        QMetaObject::invokeMethod(manager, [remote] { remote->hop.reset(); }, Qt::QueuedConnection);
        settle(std::move(result));
    };
    const auto abortThere = [manager, remote](QString message) {
        QMetaObject::invokeMethod(
            manager,
            [remote, message] {
                if (remote->hop && !remote->delivered) remote->hop->abort(HttpFailureKind::cancel, message);
            },
            Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(
        manager,
        [=] {
            QString error;
            // Received whole into one buffer, up to the size limit: the
            // manager's thread then writes the bytes straight into it, and
            // this one copies each piece out once (or none, for a target
            // that reads them where they lie).
            QNetworkReply *reply =
                startReply(manager, request, url, method, headers, &error, settings.maxResponseBytes);
            if (!reply) {
                settle(HopResult::failed(HttpFailureKind::unknown, error));
                return;
            }
            remote->hop = std::make_shared<Hop>(request, settings, mayFollow, timeLeft);
            remote->reply = reply;
            remote->hop->attach(reply);
            QObject::connect(reply, &QNetworkReply::finished, reply, deliver);
            if (reply->isFinished()) deliver();
        },
        Qt::QueuedConnection);
    const void *key = remote.get();
    self->_abortHooks.insert(key, [abortThere] { abortThere(QStringLiteral("Client closed")); });
    quint64 cancelId = 0;
    if (request.cancelToken)
        cancelId = request.cancelToken->subscribe([abortThere] { abortThere(QStringLiteral("Request cancelled")); });

    auto finished = outcome.future();
    HopResult result = co_await std::move(finished);

    if (request.cancelToken) request.cancelToken->unsubscribe(cancelId);
    self->_abortHooks.remove(key);
    co_return result;
}


QCoro::Task<HttpResponseData> HttpTransport::perform(std::shared_ptr<HttpTransport> self, HttpRequest request,
                                                     HttpTransportSettings settings) {
    QUrl url = request.options.uri();
    const QByteArray method = request.options.method.isEmpty() ? QByteArray("GET") : request.options.method;
    HttpHeaders headers = request.options.headers;
    const bool follow = settings.followRedirects && methodFollowsRedirects(method);
    const QDeadlineTimer deadline =
        settings.deadline.count() > 0 ? QDeadlineTimer(settings.deadline) : QDeadlineTimer(QDeadlineTimer::Forever);

    for (int hop = 0;; ++hop) {
        const bool mayFollow = follow && hop < settings.maxRedirects;
        // At least a millisecond, so a deadline that passed between hops
        // still ends the next one through its own timer.
        const std::chrono::milliseconds timeLeft =
            deadline.isForever() ? std::chrono::milliseconds(0)
                                 : std::max(std::chrono::milliseconds(1),
                                            std::chrono::milliseconds(deadline.remainingTime()));
        auto exchanging = exchange(self, request, settings, url, method, headers, mayFollow, timeLeft);
        HopResult result = co_await std::move(exchanging);
        if (result.tooLarge) throw HttpFailure::replyTooLarge(request.options, settings.maxResponseBytes);
        if (result.failure) throw HttpFailure(*result.failure, request.options, std::nullopt, result.error);

        if (mayFollow && isRedirectStatus(result.status) && result.headers.contains("Location")) {
            const QUrl target = url.resolved(QUrl(QString::fromUtf8(result.headers.value("Location"))));
            const QString scheme = target.scheme().toLower();
            if (target.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
                if (!isSameHttpOrigin(url, target)) dropCredentialHeaders(headers);
                url = target;
                continue;
            }
        }

        HttpResponseData response;
        response.statusCode = result.status;
        response.headers = result.headers;
        response.body = result.body;
        const bool accepted =
            settings.validateStatus ? settings.validateStatus(result.status) : defaultStatusRule(result.status);
        const bool decode = request.responseType == HttpResponseType::json ||
                            (request.responseType == HttpResponseType::rawJson && !accepted);
        if (!result.streamed && decode &&
            isJsonContentType(result.headers.value("Content-Type")))
            response.json = decodeJsonBody(result.body);

        if (!accepted) {
            throw HttpFailure(HttpFailureKind::badResponse, request.options, response,
                              QStringLiteral("Status %1 rejected").arg(result.status));
        }
        co_return response;
    }
}

}  // namespace moravine
