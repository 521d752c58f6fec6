/*
 * Saves file content off the calling thread, keeping at most one waiting version per writer.
 * submit() stores a producer and, if no drain is under way, starts drain() on a single-thread pool
 * shared by the writers; drain() loops until nothing is pending, and flush() waits for that
 * moment. One mutex guards the pending producer, the running flag, the last result and the write
 * count.
 */
#include "core/storage/background_file_writer.h"

#include "core/diagnostics/diag_log.h"
#include "core/storage/atomic_file.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

namespace moravine {

namespace {

// One thread for every state file: writes are short, and ordering between
// two files does not matter.
QThreadPool &writerPool() {
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool();
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

void backgroundFileWriterLogFailure(const QString &path, const QString &error) {
    auto log = [path, error]() {
        DiagLog::warn(QStringLiteral("storage"), QStringLiteral("state_file_not_saved"),
                      {{QStringLiteral("file"), path}}, error);
    };
    // Logging is posted to the application object's thread; without an application object the
    // failure is not logged.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, log, Qt::QueuedConnection);
}

}  // namespace

std::shared_ptr<BackgroundFileWriter> BackgroundFileWriter::create(QString path) {
    return std::shared_ptr<BackgroundFileWriter>(new BackgroundFileWriter(std::move(path)));
}

void BackgroundFileWriter::submit(Producer produce) {
    QMutexLocker lock(&_mutex);
    // A newer producer replaces one not yet taken: three submits during a running write lead to
    // one more write, with the third's content.
    _pending = std::move(produce);
    if (_running) return;
    _running = true;
    // The captured shared pointer keeps the writer alive until its drain ends, even if the owner
    // lets go earlier.
    writerPool().start([self = shared_from_this()]() { self->drain(); });
}

void BackgroundFileWriter::drain() {
    for (;;) {
        Producer produce;
        {
            QMutexLocker lock(&_mutex);
            // Testing for work and clearing the flag under one lock means a concurrent submit() is
            // either picked up here or starts a new drain.
            if (!_pending) {
                _running = false;
                _idle.wakeAll();
                return;
            }
            produce = std::move(_pending);
            _pending = nullptr;
        }
        QString error;
        bool ok = false;
        try {
            // The producer runs on the pool thread without the lock, so what it captures must be
            // usable there.
            ok = writeFileAtomically(_path, produce(), &error);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (!ok) backgroundFileWriterLogFailure(_path, error);
        QMutexLocker lock(&_mutex);
        _lastOk = ok;
        ++_writes;
    }
}

bool BackgroundFileWriter::flush() {
    QMutexLocker lock(&_mutex);
    while (_running) _idle.wait(&_mutex);
    return _lastOk;
}

bool BackgroundFileWriter::lastWriteFailed() const {
    QMutexLocker lock(&_mutex);
    return !_lastOk;
}

void BackgroundFileWriter::waitForAllWriters() { writerPool().waitForDone(-1); }

int BackgroundFileWriter::writes() const {
    QMutexLocker lock(&_mutex);
    return _writes;
}

}  // namespace moravine
