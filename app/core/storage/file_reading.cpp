#include "core/storage/file_reading.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace moravine {

FileTooLargeError::FileTooLargeError(QString path, qint64 size, qint64 limit)
    : std::runtime_error(QStringLiteral("%1 is %2 bytes, more than the %3 bytes allowed")
                             .arg(QFileInfo(path).fileName())
                             .arg(size)
                             .arg(limit)
                             .toStdString()),
      _path(std::move(path)), _size(size), _limit(limit) {}

std::optional<QByteArray> readFileCapped(const QString &path, qint64 maxBytes) {
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw FileReadError(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), file.errorString()).toStdString());
    // The size is checked before reading and the read stops one byte past
    // the cap, so a file that grows meanwhile is refused too.
    if (file.size() > maxBytes) throw FileTooLargeError(path, file.size(), maxBytes);
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw FileReadError(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), file.errorString()).toStdString());
    if (bytes.size() > maxBytes) throw FileTooLargeError(path, bytes.size(), maxBytes);
    return bytes;
}

namespace {

// What the worker hands back: the bytes or the failure (a thread pool does
// not carry standard exceptions across by itself).
struct ReadOutcome {
    std::optional<QByteArray> bytes;
    std::exception_ptr failure;
};

}  // namespace

QCoro::Task<std::optional<QByteArray>> readFileInBackground(QString path, qint64 maxBytes) {
    auto future = QtConcurrent::run([path, maxBytes]() {
        ReadOutcome outcome;
        try {
            outcome.bytes = readFileCapped(path, maxBytes);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
    ReadOutcome outcome = co_await future;
    if (outcome.failure) std::rethrow_exception(outcome.failure);
    co_return std::move(outcome.bytes);
}

}  // namespace moravine
