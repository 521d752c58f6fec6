/*
 * Runs a fake server on its own thread by posting blocking calls to a context object living there.
 * The constructor returns after setup and the listen attempt, and the destructor tears down in
 * reverse.
 */
#include "support/fake_server_thread.h"

#include <QMetaObject>
#include <QRandomGenerator>

namespace moravine::test {

FakeServerThread::FakeServerThread(Setup setup, bool lowPort) {
    _thread.setObjectName(QStringLiteral("fake-server"));
    _thread.start();
    _context = new QObject;
    _context->moveToThread(&_thread);
    // Blocking makes it safe to capture setup by reference and to read _listening and _baseUrl
    // afterwards.
    QMetaObject::invokeMethod(
        _context,
        [this, &setup, lowPort] {
            _server = new FakeMoravineServer(_context);
            if (setup) setup(*_server);
            const QHostAddress loopback(QStringLiteral("127.0.0.1"));
            if (lowPort) {
                // bounded(12000) yields 0 to 11999, hence ports 20000 to 31999; a taken port costs
                // one of 100 attempts.
                for (int attempt = 0; attempt < 100 && !_listening; ++attempt)
                    _listening = _server->listen(loopback, quint16(20000 + QRandomGenerator::global()->bounded(12000)));
            } else {
                _listening = _server->listen(loopback, 0);
            }
            _baseUrl = _server->baseUrl();
        },
        Qt::BlockingQueuedConnection);
    if (!_listening) qWarning("fake server thread: could not listen");
}

FakeServerThread::~FakeServerThread() {
    // Deletion must finish while the event loop still runs, so quit() comes after it.
    QMetaObject::invokeMethod(
        _context,
        [this] {
            delete _context;  // the server and its connections with it
            _context = nullptr;
            _server = nullptr;
        },
        Qt::BlockingQueuedConnection);
    _thread.quit();
    _thread.wait();
}

QUrl FakeServerThread::url(const QString &pathAndQuery) const {
    return QUrl(_baseUrl.toString() + pathAndQuery);
}

// Calling this from the server's own thread would deadlock.
void FakeServerThread::runOnThread(const std::function<void(FakeMoravineServer &)> &fn) {
    QMetaObject::invokeMethod(
        _context, [this, &fn] { fn(*_server); }, Qt::BlockingQueuedConnection);
}

}  // namespace moravine::test
