#include "features/management/data/library_events_client.h"

#include "core/config/server_config.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "features/auth/application/auth_controller.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>

namespace moravine {

QUrl buildLibraryEventsUri(const QString &serverBaseUrl) {
    const QUrl uri = buildServerUri(serverBaseUrl, {QStringLiteral("api"), QStringLiteral("v1"),
                                                    QStringLiteral("library"), QStringLiteral("events")});
    return appendMediaAccessToken(uri);
}

namespace {

// One GET on a network manager of its own, read as lines.
class NetworkLibraryEventSource final : public LibraryEventLineSource {
public:
    NetworkLibraryEventSource(const QUrl &uri, QObject *parent)
        : LibraryEventLineSource(parent), _manager(new QNetworkAccessManager(this)) {
        QNetworkRequest request(uri);
        request.setRawHeader("accept", "text/event-stream");
        request.setRawHeader("cache-control", "no-cache");
        // The token in the query never follows a redirect to another origin.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        _reply = _manager->get(request);
        connect(_reply, &QNetworkReply::metaDataChanged, this, [this] { _checkStatus(); });
        connect(_reply, &QNetworkReply::readyRead, this, [this] { _read(); });
        connect(_reply, &QNetworkReply::finished, this, [this] { _finished(); });
    }

    ~NetworkLibraryEventSource() override { _close(); }

    void cancel() override {
        _done = true;
        _close();
    }
    int refusedStatus() const override { return _refusedStatus; }

private:
    // Drops the connection: the reply no longer reaches this source and is
    // aborted once control is back in the event loop (aborting it inside one
    // of its own signals, as a refused status is seen, upsets the network
    // stack); the manager, with its socket, goes with this object.
    void _close() {
        if (!_reply) return;
        QNetworkReply *reply = std::exchange(_reply, nullptr);
        reply->disconnect(this);
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                reply->abort();
                reply->deleteLater();
            },
            Qt::QueuedConnection);
    }

    // Whether the status is known to be 200; a refused status fails the
    // source (check _done afterwards).
    bool _checkStatus() {
        if (_statusOk || _done || !_reply) return _statusOk;
        const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) return false;
        if (status.toInt() != 200) {
            _refusedStatus = status.toInt();
            _fail(QStringLiteral("Library events request failed with status %1.").arg(status.toInt()));
            return false;
        }
        _statusOk = true;
        return true;
    }

    // Emits the lines that arrived. False when the source stopped meanwhile
    // (failed, cancelled or destroyed by a listener): touch nothing then.
    bool _read() {
        if (_done || !_reply || !_checkStatus()) return false;
        QStringList lines;
        try {
            lines = _splitter.feed(_reply->readAll());
        } catch (const LibraryEventStreamError &error) {
            _fail(QString::fromUtf8(error.what()));
            return false;
        }
        return _emitLines(lines);
    }

    bool _emitLines(const QStringList &lines) {
        const QPointer<NetworkLibraryEventSource> self(this);
        for (const QString &line : lines) {
            emit lineReceived(line);
            if (!self || _done) return false;
        }
        return true;
    }

    void _finished() {
        if (_done || !_reply) return;
        if (!_checkStatus()) {
            if (!_done) _fail(_reply->errorString());
            return;
        }
        if (!_read()) return;
        if (_reply->error() != QNetworkReply::NoError) {
            _fail(_reply->errorString());
            return;
        }
        QStringList last;
        try {
            last = _splitter.finish();
        } catch (const LibraryEventStreamError &error) {
            _fail(QString::fromUtf8(error.what()));
            return;
        }
        if (!_emitLines(last)) return;
        _done = true;
        _close();
        emit ended(QString());
    }

    void _fail(const QString &failure) {
        if (_done) return;
        _done = true;
        _close();
        emit ended(failure.isEmpty() ? QStringLiteral("Library events connection failed") : failure);
    }

    QNetworkAccessManager *_manager;
    QNetworkReply *_reply = nullptr;
    LibraryEventLineSplitter _splitter;
    bool _statusOk = false;
    int _refusedStatus = 0;
    bool _done = false;
};

// Reads one stream for as long as its stream object lives (it is the
// stream's child), reconnecting after every end.
class LibraryEventReader final : public QObject {
public:
    LibraryEventReader(const LibraryEventsClientOptions &options, std::function<QUrl()> uri, LibraryEventStream *stream)
        : QObject(stream), _options(options), _uri(std::move(uri)), _stream(stream), _delay(options.initialDelay) {}

    void start() { _connect(); }

private:
    void _connect() {
        QUrl uri;
        try {
            uri = _uri();
        } catch (const std::exception &error) {
            _lastUri = QUrl();
            _onEnded(QString::fromUtf8(error.what()));
            return;
        }
        _lastUri = uri;
        _parser = LibraryEventParser();
        _source = _options.transport->open(uri, this);
        connect(_source, &LibraryEventLineSource::lineReceived, this, [this](const QString &line) { _onLine(line); });
        connect(_source, &LibraryEventLineSource::ended, this, [this](const QString &failure) { _onEnded(failure); });
    }

    void _onLine(const QString &line) {
        if (std::optional<LibraryEvent> event = _parser.feed(line)) _deliver(*std::move(event));
    }

    void _deliver(LibraryEvent event) {
        _delay = _options.initialDelay;
        _connectedOnce = true;
        _renewedToken = false;
        // A listener may release the stream (and with it this reader).
        emit _stream->eventReceived(event);
    }

    void _onEnded(const QString &failure) {
        const QPointer<LibraryEventReader> self(this);
        const int refused = _source ? _source->refusedStatus() : 0;
        if (_source) {
            _source->disconnect(this);
            _source->deleteLater();
            _source = nullptr;
        }
        if (failure.isEmpty()) {
            // A block the server did not close with an empty line still counts.
            if (std::optional<LibraryEvent> event = _parser.finish()) _deliver(*std::move(event));
            if (!self) return;
        } else if (_connectedOnce) {
            // Once per run of failures, with the token redacted.
            _connectedOnce = false;
            DiagLog::diagnostic(QStringLiteral("management"), QStringLiteral("library_events_disconnected"),
                               {{QStringLiteral("uri"), _lastUri}, {QStringLiteral("reason"), failure}});
        }
        if (refused == 401 && _options.renewMediaToken && !_renewedToken) {
            // The media token in the URL ran out: a new one, then at once again.
            _renewedToken = true;
            renewThenConnect(self, _options.renewMediaToken);
            return;
        }
        _scheduleRetry();
    }

    static QCoro::Task<void> renewThenConnect(QPointer<LibraryEventReader> self,
                                              std::function<QCoro::Task<void>()> renew) {
        try {
            auto renewing = renew();
            co_await std::move(renewing);
        } catch (...) {
            // The attempt goes ahead with whatever token there is.
        }
        if (self) self->_connect();
    }

    void _scheduleRetry() {
        const std::chrono::milliseconds wait = _delay;
        _delay = std::max(_delay, std::min(_delay * 2, _options.maxDelay));
        const QPointer<LibraryEventReader> self(this);
        auto done = [self] {
            if (self) self->_connect();
        };
        if (_options.wait)
            _options.wait(wait, this, std::move(done));
        else
            QTimer::singleShot(wait, this, std::move(done));
    }

    const LibraryEventsClientOptions _options;
    const std::function<QUrl()> _uri;
    LibraryEventStream *const _stream;  // the parent
    std::chrono::milliseconds _delay;
    QPointer<LibraryEventLineSource> _source;
    LibraryEventParser _parser;
    QUrl _lastUri;
    bool _connectedOnce = false;
    bool _renewedToken = false;
};

QCoro::Task<void> libraryEventsClientNothing() { co_return; }

}  // namespace

LibraryEventLineSource *StreamingLibraryEventsTransport::open(const QUrl &uri, QObject *parent) {
    return new NetworkLibraryEventSource(uri, parent);
}

StreamingLibraryEventsClient::StreamingLibraryEventsClient(LibraryEventsClientOptions options)
    : _options(std::move(options)) {
    if (!_options.transport) _options.transport = std::make_shared<StreamingLibraryEventsTransport>();
}

std::shared_ptr<LibraryEventStream> StreamingLibraryEventsClient::events(std::function<QUrl()> uri) {
    auto stream = std::make_shared<LibraryEventStream>();
    auto *reader = new LibraryEventReader(_options, std::move(uri), stream.get());
    // The first attempt opens once the caller has connected to the stream.
    QTimer::singleShot(0, reader, [reader] { reader->start(); });
    return stream;
}

const Provider<LibraryEventsClient> libraryEventsClientProvider(
    QStringLiteral("libraryEventsClientProvider"), [](ProviderRef &ref) -> std::shared_ptr<LibraryEventsClient> {
        LibraryEventsClientOptions options;
        const QPointer<ProviderContainer> container(&ref.container());
        options.renewMediaToken = [container]() -> QCoro::Task<void> {
            const auto auth = readFrom(container, authControllerProvider);
            if (!auth) return libraryEventsClientNothing();
            return auth->renewMediaAccessToken();
        };
        return std::make_shared<StreamingLibraryEventsClient>(std::move(options));
    });

}  // namespace moravine
