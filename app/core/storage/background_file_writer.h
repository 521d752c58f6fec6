#pragma once
// BackgroundFileWriter: writes one file's newest content on a worker thread,
// through writeFileAtomically. submit() hands over a function that makes the
// bytes (run on the worker, so that serialising a large state costs the GUI
// thread nothing); while a write runs, later submissions replace each other
// and only the newest is written next. flush() waits until nothing is
// pending or running. Failures are logged (on the GUI thread) and the next
// submission tries again.

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <functional>
#include <memory>

namespace moravine {

class BackgroundFileWriter : public std::enable_shared_from_this<BackgroundFileWriter> {
public:
    using Producer = std::function<QByteArray()>;

    static std::shared_ptr<BackgroundFileWriter> create(QString path);

    void submit(Producer produce);
    // Returns whether the last write succeeded.
    bool flush();
    // The last write that ended failed (does not wait for one under way).
    bool lastWriteFailed() const;

    // Writes done so far (tests).
    int writes() const;

    // Waits until every writer's write under way or queued has ended (a
    // test's folder is removed only after that).
    static void waitForAllWriters();

private:
    explicit BackgroundFileWriter(QString path) : _path(std::move(path)) {}
    void drain();

    const QString _path;
    mutable QMutex _mutex;
    QWaitCondition _idle;
    Producer _pending;
    bool _running = false;
    bool _lastOk = true;
    int _writes = 0;
};

}  // namespace moravine
