#pragma once
// Failures of the offline caches. The argument, state, format and type
// errors carry the same texts the rest of the app shows for such faults;
// the download exceptions are what a failed or stopped download reports.

#include <QString>

#include <stdexcept>

namespace moravine {

// An argument that is not acceptable: `name` says which, `message` why.
class OfflineArgumentError : public std::invalid_argument {
public:
    OfflineArgumentError(QString name, QString message, QString value = {})
        : std::invalid_argument(
              (value.isEmpty() ? QStringLiteral("Invalid argument (%1): %2").arg(name, message)
                               : QStringLiteral("Invalid argument (%1): %2: %3").arg(name, message, value))
                  .toStdString()),
          name(std::move(name)), message(std::move(message)), value(std::move(value)) {}
    QString name;
    QString message;
    QString value;
};

// An operation that cannot run in the present state of the files.
class OfflineStateError : public std::logic_error {
public:
    explicit OfflineStateError(const QString &message) : std::logic_error(message.toStdString()), message(message) {}
    QString message;
};

// Text that is not valid JSON (or not a valid URI) where a record was expected.
class OfflineFormatError : public std::runtime_error {
public:
    explicit OfflineFormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A stored member of the wrong JSON type.
class OfflineTypeError : public std::runtime_error {
public:
    explicit OfflineTypeError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A file operation of the offline file system failed. `notFound` tells a
// missing file from other failures.
class OfflineFileSystemError : public std::runtime_error {
public:
    OfflineFileSystemError(const QString &message, bool notFound = false)
        : std::runtime_error(message.toStdString()), notFound(notFound) {}
    bool notFound;
};

class OfflineDownloadException : public std::runtime_error {
public:
    explicit OfflineDownloadException(QString message)
        : std::runtime_error(QStringLiteral("OfflineDownloadException: %1").arg(message).toStdString()),
          message(std::move(message)) {}
    QString message;
};

class OfflineDownloadPausedException : public OfflineDownloadException {
public:
    OfflineDownloadPausedException() : OfflineDownloadException(QStringLiteral("Download paused.")) {}
};

class OfflineIntegrityException : public OfflineDownloadException {
public:
    using OfflineDownloadException::OfflineDownloadException;
};

class OfflineQuotaExceededException : public std::runtime_error {
public:
    OfflineQuotaExceededException(qint64 limitBytes, qint64 requestedBytes, qint64 usedBytes)
        : std::runtime_error(QStringLiteral("Offline cache quota exceeded: %1 bytes used, %2 additional bytes "
                                            "requested, %3 byte limit.")
                                 .arg(usedBytes)
                                 .arg(requestedBytes)
                                 .arg(limitBytes)
                                 .toStdString()),
          limitBytes(limitBytes), requestedBytes(requestedBytes), usedBytes(usedBytes) {}
    qint64 limitBytes;
    qint64 requestedBytes;
    qint64 usedBytes;
};

}  // namespace moravine
