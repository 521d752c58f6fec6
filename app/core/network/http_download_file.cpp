/*
 * Writes a download's bytes to a file, or only to callbacks when the target has no path. The order
 * is accept(), open(), write() for each piece, then commit() or discard(). Appending works
 * directly on the target through QFile, replacing goes through QSaveFile, and _device points at
 * whichever is in use.
 */
#include "core/network/http_download_file.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>

#include <algorithm>

namespace moravine {

bool HttpDownloadFile::accept(int status, QNetworkReply *reply) {
    if (!_target.onAccepted) return true;
    HttpHeaders headers;
    for (const auto &[name, value] : reply->rawHeaderPairs()) headers.set(name, value);
    const std::optional<qint64> offset = _target.onAccepted(status, headers);
    if (!offset) return false;
    // Must happen before open(), which cuts the file to this offset: if 1000 was asked for and the
    // callback answers 0, the old content is dropped.
    _target.startOffset = *offset;
    return true;
}

bool HttpDownloadFile::open(QString *error) {
    if (!hasFile()) {
        _openWithoutFile = true;
        return true;
    }
    QDir().mkpath(QFileInfo(_target.path).absolutePath());
    if (_target.append) {
        auto file = std::make_unique<QFile>(_target.path);
        const qint64 offset = std::max<qint64>(0, _target.startOffset);
        // ReadWrite keeps the existing content, which WriteOnly alone would truncate. With offset
        // 1000, a file of 1500 bytes loses its last 500.
        if (!file->open(QIODevice::ReadWrite) || !file->resize(offset) || !file->seek(offset))
            return failed(*file, error);
        _appended = std::move(file);
        _device = _appended.get();
    } else {
        auto file = std::make_unique<QSaveFile>(_target.path);
        if (!file->open(QIODevice::WriteOnly)) return failed(*file, error);
        _replacement = std::move(file);
        _device = _replacement.get();
    }
    return true;
}

bool HttpDownloadFile::write(const QByteArray &data, QString *error) {
    if (!hasFile()) {
        if (_target.onChunk) _target.onChunk(data);
        return true;
    }
    // A short write counts as a failure, and onChunk sees only bytes the file has taken.
    if (_device->write(data) != data.size()) return failed(*_device, error);
    if (_target.onChunk) _target.onChunk(data);
    return true;
}

bool HttpDownloadFile::commit(QString *error) {
    if (!hasFile()) return true;
    // Flushed here, not left to commit(): Qt 6.4's QSaveFile::commit()
    // does not report a failure of that last flush.
    if (!_device->flush()) {
        // The error text is taken before discard(), which can change the file's error state.
        const bool ok = failed(*_device, error);
        discard();
        return ok;
    }
    if (_replacement) return _replacement->commit() || failed(*_replacement, error);
    _appended->close();
    return _appended->error() == QFileDevice::NoError || failed(*_appended, error);
}

void HttpDownloadFile::discard() {
    _openWithoutFile = false;
    if (_replacement) _replacement->cancelWriting();
    if (_appended) _appended->close();
}

bool HttpDownloadFile::failed(const QFileDevice &file, QString *error) const {
    *error = QStringLiteral("Cannot write %1: %2").arg(_target.path, file.errorString());
    return false;
}

}  // namespace moravine
