/*
 * Implements a small HTTP/1.x server on Qt sockets whose routes are set by tests. Each socket gets
 * an HttpConnection, which buffers bytes, parses one request at a time and passes it to dispatch;
 * that records the request, finds the first matching route and runs its handler. A plain handler
 * returns an HttpResponse, while a deferred one gets an HttpResponder that may answer or stream
 * later. Answers carry the serial of their request, so a late one can't land on a newer request of
 * the same connection.
 */
#include "support/fake_moravine_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <exception>
#include <optional>

namespace moravine::test {

namespace {

// Limits on what one request may make the server buffer: a longer unfinished head gets 431, a
// larger declared body 413.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr qint64 kMaxBodyBytes = 64 * 1024 * 1024;

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// These statuses end at the head, so writeResponse sends neither a body nor a Content-Length for
// them.
bool hasNoBody(int status) { return (status >= 100 && status < 200) || status == 204 || status == 304; }

// Header names compare without regard to case. The raw view avoids copying the name for each
// comparison.
bool sameName(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && QByteArray::fromRawData(a.data(), a.size()).compare(b, Qt::CaseInsensitive) == 0;
}

QString decoded(const QByteArray &encoded) { return QUrl::fromPercentEncoding(encoded); }

// Matches a route pattern against the still-encoded path of a request.
bool matchPattern(const QString &pattern, const QByteArray &rawPath, QHash<QString, QString> *params) {
    // A lone star matches any path; its parameter is the path without the leading slash.
    if (pattern == QLatin1String("*")) {
        params->insert(QStringLiteral("*"), decoded(rawPath.startsWith('/') ? rawPath.mid(1) : rawPath));
        return true;
    }
    const QStringList parts = pattern.split(QLatin1Char('/'));
    // Splitting comes before decoding, so an encoded slash stays inside its segment:
    // /tracks/a%2Fb/lyrics matches /tracks/:id/lyrics with id "a/b".
    const QList<QByteArray> segments = rawPath.split('/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (part == QLatin1String("*") && i == parts.size() - 1) {
            params->insert(QStringLiteral("*"), decoded(segments.mid(i).join('/')));
            return true;
        }
        if (i >= segments.size()) return false;
        const QString segment = decoded(segments[i]);
        if (part.size() > 1 && part.startsWith(QLatin1Char(':'))) {
            if (segment.isEmpty()) return false;
            params->insert(part.mid(1), segment);
        } else if (part != segment) {
            return false;
        }
    }
    // The loop has only shown that the pattern fits the start of the path; a longer path must
    // still fail.
    return parts.size() == segments.size();
}

// Incomplete leaves the caller's buffer as it is, and decoding starts again from the first chunk
// when more bytes arrive.
enum class ChunkParse { Complete, Incomplete, Bad };

// Decodes a chunked body at the start of buffer; consumed tells how many
// bytes it took, trailers included.
ChunkParse parseChunked(const QByteArray &buffer, QByteArray *body, qsizetype *consumed) {
    QByteArray out;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
        // A size line is short, so more than 1024 bytes without a line end are taken as malformed
        // instead of waited on.
        if (lineEnd < 0) return buffer.size() - pos > 1024 ? ChunkParse::Bad : ChunkParse::Incomplete;
        QByteArray sizeText = buffer.mid(pos, lineEnd - pos);
        const qsizetype semicolon = sizeText.indexOf(';');
        // Anything after a semicolon is a chunk extension and is dropped; the size before it is
        // hexadecimal, so "1a" means 26 bytes.
        if (semicolon >= 0) sizeText.truncate(semicolon);
        bool ok = false;
        const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0 || out.size() + size > kMaxBodyBytes) return ChunkParse::Bad;
        pos = lineEnd + 2;
        if (size == 0) {
            // Trailer lines up to an empty line.
            for (;;) {
                const qsizetype end = buffer.indexOf("\r\n", pos);
                if (end < 0) return ChunkParse::Incomplete;
                const bool empty = end == pos;
                pos = end + 2;
                if (empty) break;
            }
            *body = out;
            *consumed = pos;
            return ChunkParse::Complete;
        }
        // The two extra bytes are the CRLF that closes the chunk; it must have arrived before the
        // chunk is taken.
        if (buffer.size() < pos + size + 2) return ChunkParse::Incomplete;
        if (buffer.mid(pos + size, 2) != "\r\n") return ChunkParse::Bad;
        out += buffer.mid(pos, size);
        pos += size + 2;
    }
}

// Both ends are inclusive and have a meaning only when kind is Satisfiable.
struct ByteRange {
    enum Kind { Ignore, Satisfiable, Unsatisfiable } kind = Ignore;
    qint64 first = 0;
    qint64 last = 0;
};

// One "bytes=first-last" range against a body of the given size. Anything
// this server does not serve as a range (other units, several ranges,
// malformed text) is ignored, so the whole body goes out.
ByteRange parseRange(const QByteArray &header, qint64 size) {
    ByteRange range;
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes=")) return range;
    const QByteArray spec = value.mid(6).trimmed();
    if (spec.contains(',')) return range;
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0) return range;
    const QByteArray firstText = spec.left(dash).trimmed();
    const QByteArray lastText = spec.mid(dash + 1).trimmed();
    bool ok = false;
    // With no first position the number counts from the end: -500 on 2000 bytes gives 1500 to
    // 1999. A suffix longer than the body gives the whole body.
    if (firstText.isEmpty()) {
        const qint64 suffix = lastText.toLongLong(&ok);
        if (!ok || suffix < 0) return range;
        if (suffix == 0 || size == 0) {
            range.kind = ByteRange::Unsatisfiable;
            return range;
        }
        range.kind = ByteRange::Satisfiable;
        range.first = qMax<qint64>(0, size - suffix);
        range.last = size - 1;
        return range;
    }
    const qint64 first = firstText.toLongLong(&ok);
    if (!ok || first < 0) return range;
    // An open range such as 100- runs to the end of the body.
    qint64 last = size - 1;
    if (!lastText.isEmpty()) {
        last = lastText.toLongLong(&ok);
        if (!ok || last < first) return range;
    }
    // A start at or past the end can't be served. For an empty body that is true of every start.
    if (first >= size) {
        range.kind = ByteRange::Unsatisfiable;
        return range;
    }
    range.kind = ByteRange::Satisfiable;
    range.first = first;
    // An end past the body is cut back: 0-999 on 500 bytes gives 0 to 499.
    range.last = qMin(last, size - 1);
    return range;
}

QByteArray serializeJson(const QJsonValue &value) {
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // QJsonDocument holds only objects and arrays, so another value is written as a one-element
    // array and the brackets are cut off: ["a"] becomes "a" with its quotes.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

}  // namespace

// ---------------------------------------------------------------- RecordedRequest

QByteArray RecordedRequest::header(QByteArrayView name) const {
    // The first match wins. A missing header and an empty one both give an empty result; hasHeader
    // tells them apart.
    for (const auto &[key, value] : headers)
        if (sameName(key, name)) return value;
    return {};
}

// Keeps repeated headers in the order they arrived, which lets readHead compare several
// Content-Length values.
QList<QByteArray> RecordedRequest::headerValues(QByteArrayView name) const {
    QList<QByteArray> values;
    for (const auto &[key, value] : headers)
        if (sameName(key, name)) values.append(value);
    return values;
}

bool RecordedRequest::hasHeader(QByteArrayView name) const {
    for (const auto &entry : headers)
        if (sameName(entry.first, name)) return true;
    return false;
}

QString RecordedRequest::queryValue(const QString &key) const {
    // Percent escapes are decoded, but a plus sign stays a plus sign.
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QJsonValue RecordedRequest::json() const {
    QJsonParseError error{};
    // The brackets allow a body that is a bare string or number. The size check then refuses an
    // empty body and several values such as 1,2; those and malformed text give a null value, just
    // like a body of null.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1) return QJsonValue();
    return doc.array().at(0);
}

// ---------------------------------------------------------------- HttpResponse

HttpResponse HttpResponse::json(const QJsonValue &body, int status) {
    return bytes(serializeJson(body), "application/json; charset=utf-8", status);
}

HttpResponse HttpResponse::bytes(const QByteArray &body, const QByteArray &contentType, int status) {
    HttpResponse response;
    response._status = status;
    response._body = body;
    response._contentType = contentType;
    return response;
}

HttpResponse HttpResponse::text(const QString &body, int status) {
    return bytes(body.toUtf8(), "text/plain; charset=utf-8", status);
}

HttpResponse HttpResponse::ranged(const QByteArray &body, const QByteArray &contentType) {
    HttpResponse response = bytes(body, contentType, 200);
    // Only marks the response. The range itself is worked out in writeResponse, where the
    // request's Range header is at hand.
    response._ranged = true;
    return response;
}

HttpResponse HttpResponse::error(int status, const QString &message, const QString &code) {
    QJsonObject body{{QStringLiteral("message"), message}};
    // Without a code the message fills both fields.
    body.insert(QStringLiteral("error"), code.isEmpty() ? message : code);
    return json(body, status);
}

HttpResponse HttpResponse::empty(int status) {
    HttpResponse response;
    response._status = status;
    return response;
}

HttpResponse HttpResponse::redirect(const QString &location, int status) {
    HttpResponse response = empty(status);
    response._headers.emplaceBack("Location", location.toUtf8());
    return response;
}

// Sends nothing at all: when this response is answered, the connection is aborted, as in a network
// failure.
HttpResponse HttpResponse::drop() {
    HttpResponse response;
    response._drop = true;
    return response;
}

// Content-Type replaces the earlier value, while other names are appended and may repeat. Length,
// transfer coding and connection headers are refused because the connection derives them from the
// body and the request, and a second value could contradict its own.
HttpResponse &HttpResponse::withHeader(const QByteArray &name, const QByteArray &value) {
    if (sameName(name, "Content-Type")) {
        _contentType = value;
    } else if (sameName(name, "Content-Length") || sameName(name, "Transfer-Encoding") ||
               sameName(name, "Connection")) {
        qWarning("FakeMoravineServer: the header %s is the server's own; ignored", name.constData());
    } else {
        _headers.emplaceBack(name, value);
    }
    return *this;
}

HttpResponse &HttpResponse::withDelay(int milliseconds) {
    _delayMs = qMax(0, milliseconds);
    return *this;
}

// ---------------------------------------------------------------- HttpConnection

// One client connection: reads requests one after another, hands each to the
// server, and writes the answer when it comes (at once, later, or streamed).
class HttpConnection : public QObject {
public:
    HttpConnection(FakeMoravineServer *server, QTcpSocket *socket, int id)
        : QObject(server), _server(server), _socket(socket), _id(id) {
        // The socket comes as a child of the QTcpServer; taking it over ties its life to this
        // connection.
        _socket->setParent(this);
        connect(_socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        // Runs when either side closes. Deletion waits for the event loop, since this can be
        // called from inside the connection's own methods.
        connect(_socket, &QTcpSocket::disconnected, this, [this] {
            _state = State::Closed;
            deleteLater();
        });
    }

    ~HttpConnection() override {
        // abort() can emit disconnected, which would run the lambda above on an object already
        // being destroyed, so the signals are cut first.
        QObject::disconnect(_socket, nullptr, this, nullptr);
        _socket->abort();
    }

    // The request with this serial still waits for its answer (or streams).
    bool isOpenFor(quint64 serial) const {
        // The serial grows with each request, so an answer kept from an earlier one fails here
        // even though the connection is still in use.
        return serial == _serial && (_state == State::Awaiting || _state == State::Streaming) &&
               _socket->state() == QAbstractSocket::ConnectedState;
    }

    void answer(quint64 serial, const HttpResponse &response) {
        if (!isOpenFor(serial) || _state != State::Awaiting) return;
        if (response.delayMs() > 0) {
            // The copy has no delay, or answer would start a new timer each time. The state stays
            // Awaiting meanwhile, so the request can still be dropped, and the serial is checked
            // again when the timer fires.
            HttpResponse now = response;
            now.withDelay(0);
            QTimer::singleShot(response.delayMs(), this, [this, serial, now] { answer(serial, now); });
            return;
        }
        if (response.isDrop()) {
            abort();
            return;
        }
        // Writing must come before finishRequest, which clears the request whose headers and
        // method shape the response.
        writeResponse(response);
        finishRequest();
    }

    // Unlike answer, this also works in the middle of a stream, leaving the client with a body cut
    // short.
    void drop(quint64 serial) {
        if (isOpenFor(serial)) abort();
    }

    void beginStream(quint64 serial, int status, const QByteArray &contentType, const HttpHeaders &headers,
                     std::optional<qint64> declaredLength = std::nullopt) {
        if (!isOpenFor(serial) || _state != State::Awaiting) return;
        // There are three ways to mark the end of the body: chunks for HTTP/1.1, a declared
        // length, or closing the connection for HTTP/1.0.
        _chunkedReply = !_http10 && !declaredLength;
        // Must be settled before writeHead, which announces it. With a declared length the stream
        // may send fewer bytes than promised, and closing afterwards lets the client notice.
        if (_http10 || declaredLength) _keepAlive = false;
        HttpHeaders all;
        if (!contentType.isEmpty()) all.emplaceBack("Content-Type", contentType);
        all.append(headers);
        if (_chunkedReply) all.emplaceBack("Transfer-Encoding", "chunked");
        if (declaredLength) all.emplaceBack("Content-Length", QByteArray::number(*declaredLength));
        writeHead(status, all);
        _state = State::Streaming;
    }

    void writeChunk(quint64 serial, const QByteArray &data) {
        // An empty chunk would be read as the end of a chunked body, so empty data is skipped. A
        // HEAD request gets no body at all.
        if (!isOpenFor(serial) || _state != State::Streaming || data.isEmpty() || _head) return;
        if (_chunkedReply)
            _socket->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
        else
            _socket->write(data);
    }

    qint64 bytesToWrite() const { return _socket->bytesToWrite(); }

    void endStream(quint64 serial) {
        if (!isOpenFor(serial) || _state != State::Streaming) return;
        // The zero-length chunk ends the body; without it a client on a kept connection would go
        // on waiting.
        if (_chunkedReply && !_head) _socket->write("0\r\n\r\n");
        finishRequest();
    }

    // Closes the connection at once, without a word to the client.
    void abort() {
        // The state changes first, so anything called while the socket aborts already finds the
        // connection closed.
        _state = State::Closed;
        _socket->abort();
        deleteLater();
    }

private:
    // Requests are parsed only in the two Reading states. Awaiting lasts from dispatch to the
    // answer or the stream's start, and Closing while the last bytes go out.
    enum class State { ReadingHead, ReadingBody, Awaiting, Streaming, Closing, Closed };

    void onReadyRead() {
        // Bytes are kept even while an answer is pending; process leaves them in the buffer for
        // the next request.
        _buffer += _socket->readAll();
        process();
    }

    void process() {
        // A handler that runs an event loop can bring readyRead back here. The flag stops nested
        // parsing, and the outer loop takes up the new bytes afterwards.
        if (_processing) return;
        _processing = true;
        // An immediate answer puts the state back to ReadingHead during dispatch, so the loop goes
        // on to the next pipelined request. A deferred or delayed one leaves it Awaiting and ends
        // the loop.
        while ((_state == State::ReadingHead || _state == State::ReadingBody) && readRequest()) {
            _state = State::Awaiting;
            ++_serial;
            _server->dispatch(this, _serial, _request);
        }
        _processing = false;
    }

    // Reads as much of the next request as the buffer holds; true once a
    // whole request is in _request.
    bool readRequest() {
        // Once the head is read the state is ReadingBody, so later calls skip this and only wait
        // for the body.
        if (_state == State::ReadingHead && !readHead()) return false;
        if (_chunkedBody) {
            QByteArray body;
            qsizetype consumed = 0;
            switch (parseChunked(_buffer, &body, &consumed)) {
            case ChunkParse::Incomplete: return false;
            case ChunkParse::Bad: failAndClose(400, QStringLiteral("Malformed chunked body")); return false;
            case ChunkParse::Complete:
                _request.body = body;
                _buffer.remove(0, consumed);
                return true;
            }
        }
        // Without a declared length this is 0 and the request is complete at once.
        if (_buffer.size() < _contentLength) return false;
        _request.body = _buffer.left(_contentLength);
        _buffer.remove(0, _contentLength);
        return true;
    }

    bool readHead() {
        // Empty lines before a request line are allowed.
        while (_buffer.startsWith("\r\n")) _buffer.remove(0, 2);
        const qsizetype end = _buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (_buffer.size() > kMaxHeadBytes) failAndClose(431, QStringLiteral("Request head too large"));
            return false;
        }
        const QList<QByteArray> lines = _buffer.left(end).split('\n');
        // Leaves the buffer at the first byte of the body, where the body parsing expects it.
        _buffer.remove(0, end + 4);

        _request = RecordedRequest();
        _request.connectionId = _id;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        // Exactly one space must separate the three pieces; an unescaped space in the target makes
        // a fourth and gets 400.
        if (requestLine.size() != 3 || requestLine[0].isEmpty() || requestLine[1].isEmpty()) {
            failAndClose(400, QStringLiteral("Malformed request line"));
            return false;
        }
        const QByteArray version = requestLine[2];
        if (version != "HTTP/1.1" && version != "HTTP/1.0") {
            failAndClose(400, QStringLiteral("Unsupported HTTP version"));
            return false;
        }
        _http10 = version == "HTTP/1.0";
        _request.method = requestLine[0];
        _request.target = requestLine[1];
        _head = _request.method == "HEAD";

        QByteArray target = _request.target;
        if (target.startsWith("http://") || target.startsWith("https://")) {
            const QUrl absolute = QUrl::fromEncoded(target);
            target = absolute.path(QUrl::FullyEncoded).toUtf8();
            if (absolute.hasQuery()) target += '?' + absolute.query(QUrl::FullyEncoded).toUtf8();
            if (target.isEmpty() || target.startsWith('?')) target.prepend('/');
        }
        const qsizetype question = target.indexOf('?');
        // The encoded path is kept for matchPattern, which must split before decoding; the decoded
        // one is what tests see.
        _rawPath = question < 0 ? target : target.left(question);
        _request.path = decoded(_rawPath);
        if (question >= 0) _request.query = QUrlQuery(QString::fromUtf8(target.mid(question + 1)));

        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (line.endsWith('\r')) line.chop(1);
            const qsizetype colon = line.indexOf(':');
            // Refuses folded lines, which start with white space, lines with no name before the
            // colon, and names that contain a space.
            if (line.startsWith(' ') || line.startsWith('\t') || colon <= 0 ||
                line.left(colon).contains(' ')) {
                failAndClose(400, QStringLiteral("Malformed header line"));
                return false;
            }
            _request.headers.emplaceBack(line.left(colon), line.mid(colon + 1).trimmed());
        }

        const QList<QByteArray> tokens = _request.header("Connection").toLower().split(',');
        bool close = false;
        bool keepAlive = false;
        for (const QByteArray &token : tokens) {
            close = close || token.trimmed() == "close";
            keepAlive = keepAlive || token.trimmed() == "keep-alive";
        }
        // HTTP/1.1 keeps the connection unless told to close; HTTP/1.0 closes unless asked to keep
        // it. When both tokens are present, close wins.
        _keepAlive = _http10 ? keepAlive && !close : !close;

        _chunkedBody = false;
        _contentLength = 0;
        // Transfer-Encoding comes first, so a Content-Length beside it is not used.
        if (_request.hasHeader("Transfer-Encoding")) {
            if (!_request.header("Transfer-Encoding").toLower().trimmed().endsWith("chunked")) {
                failAndClose(400, QStringLiteral("Unsupported transfer encoding"));
                return false;
            }
            _chunkedBody = true;
        } else if (_request.hasHeader("Content-Length")) {
            const QList<QByteArray> values = _request.headerValues("Content-Length");
            bool ok = false;
            _contentLength = values.first().toLongLong(&ok);
            // Repeated lengths must be the same text: 5 and 5 pass, 5 and 6 give 400, since they
            // disagree on where the body ends.
            for (const QByteArray &value : values) ok = ok && value == values.first();
            if (!ok || _contentLength < 0) {
                failAndClose(400, QStringLiteral("Bad Content-Length"));
                return false;
            }
            if (_contentLength > kMaxBodyBytes) {
                failAndClose(413, QStringLiteral("Request body too large"));
                return false;
            }
        }
        _state = State::ReadingBody;
        return true;
    }

    // Callers must have settled _keepAlive by now. HTTP/1.0 clients close by default, so for them
    // staying open is stated too.
    void writeHead(int status, HttpHeaders headers) {
        if (!_keepAlive)
            headers.emplaceBack("Connection", "close");
        else if (_http10)
            headers.emplaceBack("Connection", "keep-alive");
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
        for (const auto &[name, value] : headers) head += name + ": " + value + "\r\n";
        head += "\r\n";
        _socket->write(head);
    }

    void writeResponse(const HttpResponse &response) {
        int status = response.status();
        QByteArray body = response.body();
        HttpHeaders headers;
        if (response.isRanged()) {
            headers.emplaceBack("Accept-Ranges", "bytes");
            const QByteArray rangeHeader = _request.header("Range");
            // A range applies only to GET or HEAD with a 200; otherwise the header is ignored and
            // the whole body goes out.
            const bool canRange = (_request.method == "GET" || _head) && status == 200 && !rangeHeader.isEmpty();
            const ByteRange range = canRange ? parseRange(rangeHeader, body.size()) : ByteRange();
            if (range.kind == ByteRange::Satisfiable) {
                status = 206;
                // The total after the slash is the full size, so it is written before the body is
                // cut.
                headers.emplaceBack("Content-Range", "bytes " + QByteArray::number(range.first) + '-' +
                                                     QByteArray::number(range.last) + '/' +
                                                     QByteArray::number(body.size()));
                // Both ends count, hence the plus one: 100 to 199 is 100 bytes.
                body = body.mid(range.first, range.last - range.first + 1);
            } else if (range.kind == ByteRange::Unsatisfiable) {
                status = 416;
                headers.emplaceBack("Content-Range", "bytes */" + QByteArray::number(body.size()));
                body.clear();
            }
        }
        if (!response.contentType().isEmpty() && status != 416)
            headers.emplaceBack("Content-Type", response.contentType());
        headers.append(response.headers());
        const bool bodyless = hasNoBody(status);
        // Measured after any range was cut out. HEAD gets the same length as GET would, though the
        // body is held back below.
        if (!bodyless) headers.emplaceBack("Content-Length", QByteArray::number(body.size()));
        writeHead(status, headers);
        if (!bodyless && !_head) _socket->write(body);
    }

    void finishRequest() {
        _request = RecordedRequest();
        if (!_keepAlive) {
            _state = State::Closing;
            // Pending bytes are still written before the socket closes, unlike with abort.
            _socket->disconnectFromHost();
            return;
        }
        _state = State::ReadingHead;
        // A request that came in behind this one (pipelining) is served next,
        // outside the caller's stack.
        if (!_buffer.isEmpty() && !_processing) QTimer::singleShot(0, this, [this] { process(); });
    }

    void failAndClose(int status, const QString &message) {
        // Both flags may be left from an earlier request on this connection. Resetting them before
        // writing announces the close and lets the error body go out.
        _keepAlive = false;
        _head = false;
        writeResponse(HttpResponse::error(status, message, QStringLiteral("bad_request")));
        _state = State::Closing;
        // After a request that can't be parsed there is no telling where the next one starts, so
        // the remaining bytes are thrown away.
        _buffer.clear();
        _socket->disconnectFromHost();
    }

    FakeMoravineServer *_server;
    QTcpSocket *_socket;
    const int _id;
    // Bytes received but not yet used by a parsed request, possibly including later pipelined
    // requests.
    QByteArray _buffer;
    State _state = State::ReadingHead;
    // Number of the latest request handed to dispatch; answers must bring the same number.
    quint64 _serial = 0;
    bool _processing = false;

    // The request being read or answered.
    RecordedRequest _request;
    QByteArray _rawPath;
    qint64 _contentLength = 0;
    bool _chunkedBody = false;
    bool _http10 = false;
    bool _keepAlive = true;
    bool _head = false;
    bool _chunkedReply = false;

    // Lets dispatch read the encoded path for matching.
    friend class FakeMoravineServer;
};

// ---------------------------------------------------------------- HttpResponder

struct ResponderState {
    // Becomes null when the connection is deleted, so a responder may outlive its client.
    QPointer<HttpConnection> connection;
    quint64 serial = 0;
    // Set on the first answer or stream start, whether or not the client is still there, which
    // makes later attempts do nothing.
    bool answered = false;
    bool streaming = false;
    bool ended = false;

    // Runs when the last holder of this state lets go. A request nobody answered gets a 500
    // instead of hanging the client, and a stream left open is ended.
    ~ResponderState() {
        if (!connection) return;
        if (!answered)
            connection->answer(serial, HttpResponse::error(500, QStringLiteral("The fake server's handler let go "
                                                                               "of the request without answering"),
                                                           QStringLiteral("no_reply")));
        else if (streaming && !ended)
            connection->endStream(serial);
    }
};

// Also turns false once the answer is complete, as the connection has then moved on from this
// serial.
bool HttpResponder::isConnected() const {
    return _state && _state->connection && _state->connection->isOpenFor(_state->serial);
}

bool HttpResponder::hasAnswered() const { return _state && _state->answered; }

qint64 HttpResponder::bytesToWrite() const {
    return isConnected() ? _state->connection->bytesToWrite() : 0;
}

void HttpResponder::reply(const HttpResponse &response) {
    if (!_state || _state->answered) return;
    // Marked before answering, so the destructor doesn't add its own 500.
    _state->answered = true;
    if (_state->connection) _state->connection->answer(_state->serial, response);
}

void HttpResponder::drop() {
    if (!_state) return;
    // Works after a reply that is still delayed or during a stream; marking both flags makes later
    // replies and chunks do nothing.
    _state->answered = true;
    _state->ended = true;
    if (_state->connection) _state->connection->drop(_state->serial);
}

void HttpResponder::beginStream(int status, const QByteArray &contentType, const HttpHeaders &headers) {
    if (!_state || _state->answered) return;
    _state->answered = true;
    _state->streaming = true;
    if (_state->connection) _state->connection->beginStream(_state->serial, status, contentType, headers);
}

void HttpResponder::beginSizedStream(qint64 contentLength, int status, const QByteArray &contentType,
                                     const HttpHeaders &headers) {
    if (!_state || _state->answered) return;
    _state->answered = true;
    _state->streaming = true;
    // The length goes out as given and isn't compared with what writeChunk sends, so a test can
    // produce a body that is too short.
    if (_state->connection)
        _state->connection->beginStream(_state->serial, status, contentType, headers, contentLength);
}

void HttpResponder::writeChunk(const QByteArray &data) {
    if (!_state || !_state->streaming || _state->ended) return;
    if (_state->connection) _state->connection->writeChunk(_state->serial, data);
}

void HttpResponder::endStream() {
    if (!_state || !_state->streaming || _state->ended) return;
    // Tells the destructor that the stream needs no second end.
    _state->ended = true;
    if (_state->connection) _state->connection->endStream(_state->serial);
}

// ---------------------------------------------------------------- FakeMoravineServer

FakeMoravineServer::FakeMoravineServer(QObject *parent) : QObject(parent), _server(new QTcpServer(this)) {
    // Lets a RecordedRequest travel as a signal argument through queued connections and signal
    // spies.
    qRegisterMetaType<RecordedRequest>();
    connect(_server, &QTcpServer::newConnection, this, [this] { onNewConnection(); });
    registerBaseRoutes();
}

FakeMoravineServer::~FakeMoravineServer() {
    // Left to QObject, the connections would be deleted after the server's members are gone, while
    // their sockets still report to it.
    for (const QPointer<HttpConnection> &connection : std::as_const(_connections)) delete connection.data();
}

bool FakeMoravineServer::listen(const QHostAddress &address, quint16 port) {
    // Keeps the fake server unreachable from other machines.
    if (!address.isLoopback()) {
        _errorString = QStringLiteral("Refusing to listen on %1: only loopback addresses are allowed")
                           .arg(address.toString());
        return false;
    }
    if (_server->isListening()) _server->close();
    if (!_server->listen(address, port)) {
        _errorString = _server->errorString();
        return false;
    }
    _address = address;
    // With port 0 the system picks one; storing the real number lets restart come back on the same
    // port.
    _port = _server->serverPort();
    _errorString.clear();
    return true;
}

void FakeMoravineServer::stop() {
    _server->close();
    // The list is emptied before the connections are aborted, so nothing that runs meanwhile sees
    // half-closed entries. Address and port stay for restart.
    const auto connections = std::exchange(_connections, {});
    for (const QPointer<HttpConnection> &connection : connections)
        if (connection) connection->abort();
}

bool FakeMoravineServer::restart() {
    if (_port == 0) {
        _errorString = QStringLiteral("The server has never listened");
        return false;
    }
    return listen(_address, _port);
}

bool FakeMoravineServer::isListening() const { return _server->isListening(); }

QUrl FakeMoravineServer::baseUrl() const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(_address.toString());
    url.setPort(_port);
    return url;
}

QUrl FakeMoravineServer::url(const QString &pathAndQuery) const {
    // Plain joining, so the argument has to bring its own leading slash.
    return QUrl(baseUrl().toString() + pathAndQuery);
}

void FakeMoravineServer::route(const QByteArray &method, const QString &pattern, Handler handler) {
    addRoute(Route{method, pattern, std::move(handler), {}});
}

void FakeMoravineServer::route(const QByteArray &method, const QString &pattern, const HttpResponse &response) {
    // The response is copied into the handler and sent again for each request.
    route(method, pattern, [response](const RecordedRequest &) { return response; });
}

void FakeMoravineServer::routeDeferred(const QByteArray &method, const QString &pattern, DeferredHandler handler) {
    addRoute(Route{method, pattern, {}, std::move(handler)});
}

void FakeMoravineServer::addRoute(Route route) {
    // Registering the same method and pattern again replaces the handler in place. Order matters
    // because dispatch takes the first match: /a/:id registered before /a/ids also catches /a/ids.
    for (Route &existing : _routes) {
        if (existing.method == route.method && existing.pattern == route.pattern) {
            existing = std::move(route);
            return;
        }
    }
    _routes.append(std::move(route));
}

bool FakeMoravineServer::removeRoute(const QByteArray &method, const QString &pattern) {
    return _routes.removeIf([&](const Route &r) { return r.method == method && r.pattern == pattern; }) > 0;
}

void FakeMoravineServer::resetRoutes() {
    // Recorded requests are kept; only the routes return to the base set.
    _routes.clear();
    registerBaseRoutes();
}

void FakeMoravineServer::registerBaseRoutes() {
    // The health check: a healthy Moravine server answers a JSON map whose
    // "status" is "ok".
    route("GET", QStringLiteral("/healthz"), HttpResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}));
}

QList<RecordedRequest> FakeMoravineServer::requestsTo(const QString &path) const {
    QList<RecordedRequest> matching;
    // Compares the decoded path without its query.
    for (const RecordedRequest &request : _requests)
        if (request.path == path) matching.append(request);
    return matching;
}

QList<RecordedRequest> FakeMoravineServer::requestsTo(const QByteArray &method, const QString &path) const {
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : _requests)
        if (request.method == method && request.path == path) matching.append(request);
    return matching;
}

RecordedRequest FakeMoravineServer::lastRequest() const {
    return _requests.isEmpty() ? RecordedRequest() : _requests.last();
}

RecordedRequest FakeMoravineServer::lastRequest(const QString &path) const {
    const QList<RecordedRequest> matching = requestsTo(path);
    return matching.isEmpty() ? RecordedRequest() : matching.last();
}

void FakeMoravineServer::onNewConnection() {
    // Several clients may be waiting behind one signal, so the queue is emptied.
    while (QTcpSocket *socket = _server->nextPendingConnection()) {
        // Closed connections leave null pointers behind, which are cleared out as new ones come
        // in.
        _connections.removeIf([](const QPointer<HttpConnection> &c) { return c.isNull(); });
        // Counts what the socket really wrote, so heads and chunk framing are included.
        connect(socket, &QIODevice::bytesWritten, this, [this](qint64 bytes) { _bytesSent += bytes; });
        _connections.append(new HttpConnection(this, socket, ++_connectionSerial));
    }
}

void FakeMoravineServer::dispatch(HttpConnection *connection, quint64 serial, RecordedRequest request) {
    // Slots and handlers run below may delete the connection, so the guard is checked again after
    // each of them.
    const QPointer<HttpConnection> guard(connection);
    std::optional<Route> match;
    for (const Route &route : std::as_const(_routes)) {
        // Made anew for each route, since a failed match can leave some parameters behind.
        QHash<QString, QString> params;
        if ((route.method == "*" || route.method == request.method) &&
            matchPattern(route.pattern, connection->_rawPath, &params)) {
            // A copy, because the handler may change the route list while it runs.
            match = route;
            request.params = params;
            break;
        }
    }
    // Recorded before any handler runs and even without a matching route, so tests can also see
    // requests that got a 404.
    _requests.append(request);
    emit requestReceived(request);
    if (!guard) return;

    if (!match) {
        connection->answer(serial, HttpResponse::error(404,
                                                       QStringLiteral("No route for %1 %2")
                                                           .arg(QString::fromUtf8(request.method), request.path),
                                                       QStringLiteral("not_found")));
        return;
    }
    const auto failed = [](const char *what) {
        return HttpResponse::error(500, QStringLiteral("The fake server's handler failed: %1").arg(QString::fromUtf8(what)),
                                   QStringLiteral("handler_failed"));
    };
    if (match->handler) {
        HttpResponse response;
        try {
            response = match->handler(request);
        } catch (const std::exception &e) {
            response = failed(e.what());
        }
        // Emitted when the handler returns, before any delay set on the response; replies of
        // deferred handlers don't come through here.
        if (response.status() < 400 && response.contentType().contains("json")) emit jsonReplied(response.body());
        if (guard) connection->answer(serial, response);
        return;
    }
    // After dispatch returns, only responders kept by the handler hold this state. If it kept none
    // and didn't answer, the 500 goes out right away.
    auto state = std::make_shared<ResponderState>();
    state->connection = connection;
    state->serial = serial;
    HttpResponder responder(state);
    try {
        match->deferred(request, responder);
    } catch (const std::exception &e) {
        // Does nothing if the handler had already answered or begun a stream before throwing.
        responder.reply(failed(e.what()));
    }
}

}  // namespace moravine::test
