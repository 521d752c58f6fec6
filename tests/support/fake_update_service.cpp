/*
 * Runs a small HTTPS server on the loopback address, with certificates made on the spot. start()
 * checks for TLS support and the openssl command, has makeCertificates() fill the authority,
 * certificate and key, and then listens, so a connection finds them ready. incomingConnection()
 * wraps an accepted socket in TLS and attaches a Connection, which gathers one request, hands it
 * back for recording and route lookup, and writes the reply. A client in the same process needs
 * trustInThisProcess() after start() and before it connects.
 */
#include "support/fake_update_service.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>

namespace moravine::test {

namespace {

QByteArray reasonOf(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

bool runOpenssl(const QString &folder, const QStringList &arguments) {
    // Working in the given folder lets the arguments use plain file names. The merged channels put
    // openssl's error output into the warning below.
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // A program that cannot start or runs past 60 seconds fails the wait; the exit status is
    // checked too because a crash has no meaningful exit code.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("openssl %s failed: %s", qPrintable(arguments.join(u' ')), process.readAll().constData());
        return false;
    }
    return true;
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    // An unreadable file gives empty data, which then parses to a null certificate or key and
    // makes makeCertificates() fail.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One connection: reads one request, answers it, closes.
class Connection : public QObject {
public:
    Connection(QSslSocket *socket, FakeUpdateService *service, std::function<FakeUpdateService::Response(
                                                                    const FakeUpdateService::Request &)> answer)
        : QObject(socket), _socket(socket), _answer(std::move(answer)) {
        Q_UNUSED(service);
        connect(socket, &QSslSocket::readyRead, this, [this] { onData(); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Covers errors that leave the socket unconnected. If disconnected fires as well, the
        // second deleteLater() does no harm.
        connect(socket, &QSslSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError) {
            if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
        });
    }

private:
    void onData() {
        if (_answered) return;
        _buffer += _socket->readAll();
        const qsizetype end = _buffer.indexOf("\r\n\r\n");
        // Data can arrive in pieces, so it is gathered over several calls until the blank line
        // that ends the headers is there.
        if (end < 0) return;
        FakeUpdateService::Request request;
        const QList<QByteArray> lines = _buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        // The path keeps its query string, and routes are matched on the exact text: "/a?b=1" does
        // not find a route for "/a".
        request.path = QString::fromUtf8(first.value(1));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // The body starts 4 bytes after the end of the headers. With end at 80 and a length of 10,
        // the request is complete at 94 bytes; until then the next readyRead parses it again.
        if (_buffer.size() - (end + 4) < length) return;
        request.body = _buffer.mid(end + 4, length);
        // Set before the handler runs, so data arriving later cannot cause a second answer.
        _answered = true;

        const FakeUpdateService::Response response = _answer(request);
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) + "\r\n";
        for (const auto &[name, value] : response.headers) head += name + ": " + value + "\r\n";
        if (response.sendContentLength) head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        // The announced length is still that of the full body. With 1000 bytes and holdAfter 100
        // the client is promised 1000, gets 100 and waits; 0 sends the headers alone.
        if (response.holdAfter >= 0) {
            _socket->write(head + response.body.left(response.holdAfter));
            return;
        }
        _socket->write(head + response.body);
        // Pending data is still written before the connection closes. This close also marks the
        // end of a body sent without a length.
        _socket->disconnectFromHost();
    }

    QSslSocket *_socket;
    std::function<FakeUpdateService::Response(const FakeUpdateService::Request &)> _answer;
    QByteArray _buffer;
    bool _answered = false;
};

}  // namespace

FakeUpdateService::FakeUpdateService(QObject *parent) : QTcpServer(parent) {}

FakeUpdateService::~FakeUpdateService() { close(); }

bool FakeUpdateService::makeCertificates() {
    if (!_dir.isValid()) return false;
    const QString folder = _dir.path();
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The self-signed authority comes first, since the server certificate is signed with its key.
    // CA:TRUE is what lets clients accept it as an issuer.
    if (!runOpenssl(folder, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                                QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                            QStringLiteral("ca.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                                            QStringLiteral("-subj"), QStringLiteral("/CN=Moravine Test Authority"),
                                            QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                            QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}))
        return false;
    if (!runOpenssl(folder, QStringList{QStringLiteral("req")} + ec +
                                QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                            QStringLiteral("server.csr"), QStringLiteral("-subj"),
                                            QStringLiteral("/CN=127.0.0.1")}))
        return false;
    QFile extensions(folder + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly)) return false;
    // Clients compare the address they connect to with subjectAltName, so this must match the host
    // in url().
    extensions.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
    // Closed here so the text is on disk before openssl reads it.
    extensions.close();
    if (!runOpenssl(folder, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                             QStringLiteral("-CA"), QStringLiteral("ca.crt"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                             QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.crt"),
                             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                             QStringLiteral("server.ext")}))
        return false;
    _authority = QSslCertificate(readFile(folder + QStringLiteral("/ca.crt")), QSsl::Pem);
    _certificate = QSslCertificate(readFile(folder + QStringLiteral("/server.crt")), QSsl::Pem);
    // The key type has to match the "ec" keys requested above, or the key comes out null.
    _key = QSslKey(readFile(folder + QStringLiteral("/server.key")), QSsl::Ec, QSsl::Pem);
    return !_authority.isNull() && !_certificate.isNull() && !_key.isNull();
}

bool FakeUpdateService::start() {
    if (!QSslSocket::supportsSsl()) {
        qWarning("no TLS support in this Qt");
        return false;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        qWarning("the openssl command is not installed");
        return false;
    }
    if (!makeCertificates()) return false;
    // Port 0 lets the system pick a free port, which url() reads back through serverPort().
    return listen(QHostAddress::LocalHost, 0);
}

void FakeUpdateService::trustInThisProcess() const {
    // Connections made after this call use the new default; existing ones keep theirs. The
    // authority is null until start() has made it.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(_authority);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

QUrl FakeUpdateService::url(const QString &path) const {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(serverPort());
    url.setPath(path);
    return url;
}

// A second handler for a path replaces the first. The method plays no part in the lookup, so GET
// and POST share a handler that can check request.method.
void FakeUpdateService::route(const QString &path, Handler handler) { _routes.insert(path, std::move(handler)); }

int FakeUpdateService::count(const QString &path) const {
    // Counts requests of any method, including those answered 404 for want of a route.
    return int(std::count_if(_requests.begin(), _requests.end(), [&](const Request &r) { return r.path == path; }));
}

FakeUpdateService::Response FakeUpdateService::json(const QByteArray &body, int status) {
    Response response;
    response.status = status;
    response.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    response.body = body;
    return response;
}

FakeUpdateService::Response FakeUpdateService::bytes(const QByteArray &body, int status) {
    Response response;
    response.status = status;
    response.headers.append({QByteArray("Content-Type"), QByteArray("application/octet-stream")});
    response.body = body;
    return response;
}

FakeUpdateService::Response FakeUpdateService::redirect(const QUrl &to, int status) {
    Response response;
    response.status = status;
    response.headers.append({QByteArray("Location"), to.toEncoded()});
    return response;
}

void FakeUpdateService::incomingConnection(qintptr descriptor) {
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Certificate and key must be in place before the handshake starts below. The server asks the
    // client for no certificate.
    socket->setLocalCertificate(_certificate);
    socket->setPrivateKey(_key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    new Connection(socket, this, [this](const Request &request) {
        // Recorded before the lookup, so requests to unknown paths are listed too.
        _requests.append(request);
        const auto handler = _routes.constFind(request.path);
        if (handler == _routes.constEnd()) return bytes("not found", 404);
        return (*handler)(request);
    });
    socket->startServerEncryption();
}

}  // namespace moravine::test
