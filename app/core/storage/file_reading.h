#pragma once
// Reading a user's file (a playlist to import, a lyric file next to a local
// track) without stalling the window: the read runs on a worker thread, and
// a file larger than the caller's cap is refused before anything is read.

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace moravine {

class FileTooLargeError : public std::runtime_error {
public:
    FileTooLargeError(QString path, qint64 size, qint64 limit);
    QString path() const { return _path; }
    qint64 size() const { return _size; }
    qint64 limit() const { return _limit; }

private:
    QString _path;
    qint64 _size;
    qint64 _limit;
};

class FileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole file; none when it does not exist. Throws FileTooLargeError
// past `maxBytes` and FileReadError when it cannot be opened or read.
std::optional<QByteArray> readFileCapped(const QString &path, qint64 maxBytes);
// The same on a worker thread.
QCoro::Task<std::optional<QByteArray>> readFileInBackground(QString path, qint64 maxBytes);

}  // namespace moravine
