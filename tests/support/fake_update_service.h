#pragma once
// A local HTTPS server standing in for the maker's web service (update
// manifest, packages, statistics event), on 127.0.0.1 with a random port.
//
// At start it makes a throw-away certificate authority and a server
// certificate for 127.0.0.1 with the `openssl` command, in a temporary
// folder. trustInThisProcess() adds that authority to the process's default
// TLS configuration, so only the test process trusts it.
//
//   FakeUpdateService service;
//   QVERIFY(service.start());
//   service.trustInThisProcess();
//   service.route("/updates/latest.json", [](const auto &) { return FakeUpdateService::json(...); });
//   QUrl url = service.url("/updates/latest.json");

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

namespace moravine::test {

class FakeUpdateService : public QTcpServer {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QString path;
        QHash<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
    };
    struct Response {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool sendContentLength = true;  // false: the end of the body is the end of the connection
        // When not negative: only this many bytes of the body are sent and the
        // connection is then held open (a download that stalls).
        qint64 holdAfter = -1;
    };
    using Handler = std::function<Response(const Request &)>;

    explicit FakeUpdateService(QObject *parent = nullptr);
    ~FakeUpdateService() override;

    // Makes the certificates and listens; false (with a warning) when either fails.
    bool start();
    void trustInThisProcess() const;
    const QSslCertificate &authority() const { return _authority; }

    QUrl url(const QString &path = QString()) const;
    void route(const QString &path, Handler handler);
    const QList<Request> &requests() const { return _requests; }
    int count(const QString &path) const;

    static Response json(const QByteArray &body, int status = 200);
    static Response bytes(const QByteArray &body, int status = 200);
    static Response redirect(const QUrl &to, int status = 302);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    bool makeCertificates();

    QTemporaryDir _dir;
    QSslCertificate _authority;
    QSslCertificate _certificate;
    QSslKey _key;
    QHash<QString, Handler> _routes;
    QList<Request> _requests;
};

}  // namespace moravine::test
