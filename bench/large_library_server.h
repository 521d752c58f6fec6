#pragma once
// The large-library bench's fake server, in a process of its own (the bench
// started again with --serve), so that its library, its replies and its send
// buffers are not in the measured process's RSS; and the measuring side's
// handle on it.

#include "bench_library_routes.h"
#include "support/fake_stream_routes.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpSocket>
#include <QUrl>

#include <cstdio>

namespace large_library_bench {

using namespace moravine;
using namespace moravine::test;

// Resident set size of a process in KiB (Linux), from its status file.
inline long residentKiBOf(const QString &statusPath) {
    QFile status(statusPath);
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

inline constexpr QLatin1StringView kBenchPath("/__bench/");

// The server process (this program with --serve): the routes, and two of
// the bench's own for the measuring process: the targets it received (its
// own left out) and a reset of them. Prints "LISTENING <port>".
inline int serve(int size) {
    FakeMoravineServer s;
    s.route("GET", QStringLiteral("/__bench/targets"), [&s](const RecordedRequest &) {
        QJsonArray targets;
        for (const RecordedRequest &request : s.requests())
            if (!request.path.startsWith(kBenchPath)) targets.append(QString::fromUtf8(request.target));
        return HttpResponse::json(targets);
    });
    s.route("POST", QStringLiteral("/__bench/clear"), [&s](const RecordedRequest &) {
        s.clearRequests();
        return HttpResponse::empty(204);
    });
    registerBenchLibraryRoutes(s, size, generateToneWav(600000), "audio/wav");
    if (!s.listen()) return 1;
    std::printf("LISTENING %d\n", int(s.port()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// The fake server in a process of its own, so that its library, its
// replies and its send buffers are not in the measured process's RSS.
class ServerProcess {
public:
    explicit ServerProcess(int size) {
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), QString::number(size)});
        if (!_process.waitForStarted(30000)) return;
        while (_port == 0 && _process.waitForReadyRead(300000)) {
            while (_process.canReadLine()) {
                const QByteArray line = _process.readLine().trimmed();
                if (line.startsWith("LISTENING ")) _port = line.mid(10).toInt();
            }
        }
    }
    ~ServerProcess() {
        _process.kill();
        _process.waitForFinished(10000);
    }

    bool isListening() const { return _port > 0; }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_port)); }
    QUrl url(const QString &pathAndQuery) const { return QUrl(baseUrl().toString() + pathAndQuery); }
    long residentKiB() const { return residentKiBOf(QStringLiteral("/proc/%1/status").arg(_process.processId())); }

    QList<QByteArray> targets() const {
        QList<QByteArray> out;
        for (const QJsonValue &t : QJsonDocument::fromJson(ask("GET", "/__bench/targets")).array())
            out.append(t.toString().toUtf8());
        return out;
    }
    int requestCount() const { return int(targets().size()); }
    void clearRequests() const { ask("POST", "/__bench/clear"); }

private:
    // One request on a connection of its own; the body of the answer.
    QByteArray ask(const char *method, const char *path) const {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(_port));
        if (!socket.waitForConnected(10000)) return {};
        socket.write(QByteArray(method) + ' ' + path +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        QByteArray reply;
        while (socket.waitForReadyRead(10000)) reply += socket.readAll();
        const qsizetype body = reply.indexOf("\r\n\r\n");
        return body < 0 ? QByteArray() : reply.mid(body + 4);
    }

    mutable QProcess _process;
    int _port = 0;
};

}  // namespace large_library_bench
