// The HTTP client's file downloads with a caller that looks at the reply
// before writing (onAccepted) and at each written piece (onChunk), against
// the fake server on 127.0.0.1 and real files.

#include "core/network/http_client.h"
#include "support/await_task.h"
#include "support/fake_moravine_server.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace moravine;
using namespace moravine::test;

namespace {

QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

class TestHttpDownloadHooks : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMoravineServer> _server;
    std::unique_ptr<QTemporaryDir> _dir;
    const QByteArray _body = QByteArray(100000, 'b');

    HttpRequest request(const QString &path, qint64 startOffset) {
        HttpRequest http = HttpRequest::get(_server->url(QStringLiteral("/file")).toString());
        http.downloadTo(path, /*append=*/true);
        http.download->startOffset = startOffset;
        return http;
    }

private slots:
    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _server->route("GET", QStringLiteral("/file"), HttpResponse::bytes(_body, "application/octet-stream")
                                                          .withHeader("X-Version", "7"));
        _dir = std::make_unique<QTemporaryDir>();
    }

    void refusedReplyLeavesTheFileAsItWas() {
        const QString path = _dir->filePath(QStringLiteral("f.part"));
        writeFile(path, "kept");
        HttpRequest http = request(path, 4);
        int seenStatus = 0;
        QByteArray seenVersion;
        http.download->onAccepted = [&](int status, const moravine::HttpHeaders &headers) -> std::optional<qint64> {
            seenStatus = status;
            seenVersion = headers.value("x-version");
            return std::nullopt;
        };
        HttpClient client;
        try {
            awaitTask(client.send(std::move(http)));
            QFAIL("refused reply passed");
        } catch (const HttpFailure &failure) {
            QCOMPARE(failure.kind(), HttpFailureKind::cancel);
        }
        QCOMPARE(seenStatus, 200);
        QCOMPARE(seenVersion, QByteArray("7"));
        QCOMPARE(readFile(path), QByteArray("kept"));
    }

    void acceptedOffsetDecidesWhereWritingStarts_data() {
        QTest::addColumn<qint64>("offset");
        QTest::newRow("keep what is there") << qint64(4);
        QTest::newRow("start over") << qint64(0);
    }
    void acceptedOffsetDecidesWhereWritingStarts() {
        QFETCH(qint64, offset);
        const QString path = _dir->filePath(QStringLiteral("f.part"));
        writeFile(path, "kept");
        HttpRequest http = request(path, 4);
        http.download->onAccepted = [offset](int, const moravine::HttpHeaders &) -> std::optional<qint64> { return offset; };
        QByteArray seen;
        http.download->onChunk = [&](const QByteArray &chunk) { seen += chunk; };
        HttpClient client;
        awaitTask(client.send(std::move(http)));
        QCOMPARE(seen, _body);
        QCOMPARE(readFile(path), (offset ? QByteArray("kept") : QByteArray()) + _body);
    }
};

QTEST_GUILESS_MAIN(TestHttpDownloadHooks)
#include "tst_http_download_hooks.moc"
