#pragma once
// The file an accepted reply streams into. Without `append` the content
// goes to a temporary file that replaces the target only on commit, so a
// download that fails halfway leaves the old file in place. A target
// without a path has no file: each piece only goes to its onChunk.

#include "core/network/http_request.h"

#include <QFile>
#include <QSaveFile>

#include <memory>

class QNetworkReply;

namespace moravine {

class HttpDownloadFile {
public:
    explicit HttpDownloadFile(HttpDownloadTarget target) : _target(std::move(target)) {}

    bool isOpen() const { return _device != nullptr || _openWithoutFile; }
    bool hasFile() const { return !_target.path.isEmpty(); }

    // Lets the caller look at the accepted reply first (HttpDownloadTarget::onAccepted).
    bool accept(int status, QNetworkReply *reply);

    // False with `error` set when the file cannot be made ready.
    bool open(QString *error);

    bool write(const QByteArray &data, QString *error);
    // A target without a file that takes the bytes where they lie.
    bool takesBytesInPlace() const { return !hasFile() && _target.onArrivedInPlace != nullptr; }
    void arrivedInPlace(const QSharedPointer<char> &whole, qint64 arrived) { _target.onArrivedInPlace(whole, arrived); }

    // Everything is on disk: the buffered rest flushed, the file closed (the
    // replacement renamed over the target). A full disk shows here.
    bool commit(QString *error);

    // The download failed: a replacement is thrown away, an appended file
    // keeps what was written (the next attempt cuts it back).
    void discard();

private:
    bool failed(const QFileDevice &file, QString *error) const;

    HttpDownloadTarget _target;
    std::unique_ptr<QFile> _appended;
    std::unique_ptr<QSaveFile> _replacement;
    QFileDevice *_device = nullptr;
    bool _openWithoutFile = false;
};

}  // namespace moravine
