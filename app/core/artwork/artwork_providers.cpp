/*
 * Finds the picture file for an artwork request and publishes its URL through an ArtworkImageUri
 * that tells listeners when it changes. A source starting with "local:" is looked up on the thread
 * pool, first in the audio file's tags, then among the pictures in its folder. Other requests go
 * to the repository built for the current session and server configuration. Both paths hold the
 * value weakly while they wait, so a result that comes after the value is gone is dropped.
 */
#include "core/artwork/artwork_providers.h"

#include "core/config/server_config_controller.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

namespace moravine {

const Provider<ArtworkCacheRepositoryHolder> artworkCacheRepositoryProvider(
    QStringLiteral("artworkCacheRepositoryProvider"),
    [](ProviderRef &ref) {
        auto holder = std::make_shared<ArtworkCacheRepositoryHolder>();
        // All three are watched before the early return, so a holder left empty is rebuilt once a
        // session or configuration arrives.
        const auto session = ref.watch(artworkSessionProvider);
        const auto config = ref.watch(serverConfigControllerProvider);
        const auto client = ref.watch(httpClientProvider);
        if (!session->hasSession() || !config->current()) return holder;
        holder->repository = std::make_shared<ArtworkCacheRepository>(
            ArtworkCacheRepository::defaultDirectory(),
            ArtworkCacheScope{config->current()->cacheScopeId(), *session->stableUserId}, client);
        return holder;
    },
    ProviderLifetime::keepAlive);

void ArtworkImageUri::setData(const std::optional<QUrl> &url) {
    // An empty URL is a result too: the first one after another status still emits, which tells
    // "no artwork" from "not known yet".
    if (_status == Status::data && _url == url) return;
    _status = Status::data;
    _url = url;
    _error.clear();
    emit changed();
}

void ArtworkImageUri::setError(const QString &error) {
    _status = Status::error;
    _url.reset();
    _error = error;
    emit changed();
}

std::optional<QUrl> findLocalArtwork(const QString &audioFilePath) {
    if (audioFilePath.isEmpty()) return std::nullopt;
    const QDir folder = QFileInfo(audioFilePath).absoluteDir();
    // The order is the priority: with folder.jpg and cover.png both present, cover.png wins.
    static const char *const names[] = {"cover.jpg", "cover.png", "folder.jpg", "folder.png", "album.jpg", "album.png"};
    for (const char *name : names) {
        const QFileInfo candidate(folder.filePath(QLatin1String(name)));
        if (candidate.isFile()) return QUrl::fromLocalFile(candidate.absoluteFilePath());
    }
    return std::nullopt;
}

namespace {

QMutex g_coverReaderLock;
EmbeddedCoverReader g_coverReader;  // guarded by g_coverReaderLock

// Hands out a copy, so that the lock is not held during a slow tag read and a reader replaced
// meanwhile stays callable until that read ends.
EmbeddedCoverReader coverReader() {
    QMutexLocker lock(&g_coverReaderLock);
    return g_coverReader;
}

// Goes by the leading bytes. Each suffix returned here must also be in the list embeddedCover()
// searches, or the kept file would never be found again.
QString pictureSuffix(const QByteArray &bytes) {
    if (bytes.startsWith("\x89PNG")) return QStringLiteral(".png");
    if (bytes.startsWith("\xff\xd8")) return QStringLiteral(".jpg");
    if (bytes.startsWith("GIF8")) return QStringLiteral(".gif");
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return QStringLiteral(".webp");
    if (bytes.startsWith("BM")) return QStringLiteral(".bmp");
    return {};
}

// The picture in the file's tags as a file of the cover directory, written
// once per version of the audio file.
std::optional<QUrl> embeddedCover(const QString &audioFilePath, const QString &coverDirectory) {
    const EmbeddedCoverReader read = coverReader();
    const QFileInfo audio(audioFilePath);
    if (!read || !audio.isFile() || coverDirectory.isEmpty()) return std::nullopt;
    // Path, size and modification time make the key, so a retagged file gets a new cover. The
    // newlines keep the fields apart: size 12 with time 3 differs from size 1 with time 23.
    const QByteArray key = QCryptographicHash::hash(
        audio.absoluteFilePath().toUtf8() + '\n' + QByteArray::number(audio.size()) + '\n' +
            QByteArray::number(audio.lastModified().toMSecsSinceEpoch()),
        QCryptographicHash::Sha256).toHex();
    const QDir folder(coverDirectory);
    for (const char *suffix : {".jpg", ".png", ".gif", ".webp", ".bmp"}) {
        const QString kept = folder.filePath(QString::fromLatin1(key) + QLatin1String(suffix));
        if (QFileInfo(kept).isFile()) return QUrl::fromLocalFile(kept);
    }
    const QByteArray picture = read(audio.absoluteFilePath());
    const QString suffix = pictureSuffix(picture);
    if (suffix.isEmpty()) return std::nullopt;  // none, or not a picture a view can show
    if (!QDir().mkpath(coverDirectory)) return std::nullopt;
    const QString path = folder.filePath(QString::fromLatin1(key) + suffix);
    // The file gets its final name only at commit(), so the isFile() check above cannot take a
    // half-written picture for a finished one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size() || !file.commit())
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

// The parameters are taken by value because the coroutine outlives its caller's locals; references
// could dangle after the first suspension.
QCoro::Task<void> resolveLocalInto(std::weak_ptr<ArtworkImageUri> target, QString audioFilePath) {
    const QString directory = localCoverDirectory();
    auto work = QtConcurrent::run(localTrackCover, audioFilePath, directory);
    const std::optional<QUrl> url = co_await std::move(work);
    if (const auto value = target.lock()) value->setData(url);
}

QCoro::Task<void> resolveInto(std::weak_ptr<ArtworkImageUri> target,
                              std::shared_ptr<ArtworkCacheRepository> repository, ArtworkCacheRequest request) {
    std::optional<QUrl> url;
    QString error;
    try {
        auto resolve = repository->resolve(std::move(request));
        url = co_await std::move(resolve);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    // Locked only after the wait, so that a slow download does not keep an unwanted value alive.
    auto value = target.lock();
    if (!value) co_return;
    if (error.isEmpty())
        value->setData(url);
    else
        value->setError(error);
}

}  // namespace

const ProviderFamily<ArtworkImageUri, ArtworkCacheRequest> artworkImageUriProvider(
    QStringLiteral("artworkImageUriProvider"),
    [](ProviderRef &ref, const ArtworkCacheRequest &request) {
        auto value = std::make_shared<ArtworkImageUri>();
        ref.bindChanges(value.get(), &ArtworkImageUri::changed);
        const QString localPrefix = QStringLiteral("local:");
        // Returns before the repository is watched, so local covers need no session and are not
        // looked up again at a sign-in. "local:/music/a.flac" gives the path "/music/a.flac".
        if (request.source.startsWith(localPrefix)) {
            // Read off the UI thread: tags can be large.
            std::weak_ptr<ArtworkImageUri> target = value;
            const QString path = request.source.mid(localPrefix.size());
            resolveLocalInto(target, path);
            return value;
        }
        const auto holder = ref.watch(artworkCacheRepositoryProvider);
        // Having no repository counts as data without a URL, not as an error, so
        // ArtworkImages::noArtwork() reports true for it.
        if (!holder->repository) {
            value->setData(std::nullopt);
            return value;
        }
        // Named arguments: g++ 12 destroys a temporary passed to a coroutine twice.
        std::weak_ptr<ArtworkImageUri> target = value;
        auto repository = holder->repository;
        // The task may be dropped: a QCoro coroutine starts at once and runs on without its
        // handle.
        resolveInto(target, repository, request);
        return value;
    },
    ProviderLifetime::autoDispose);

void setEmbeddedCoverReader(EmbeddedCoverReader reader) {
    QMutexLocker lock(&g_coverReaderLock);
    g_coverReader = std::move(reader);
}

std::optional<QUrl> localTrackCover(const QString &audioFilePath, const QString &coverDirectory) {
    if (audioFilePath.isEmpty()) return std::nullopt;
    try {
        if (std::optional<QUrl> embedded = embeddedCover(audioFilePath, coverDirectory)) return embedded;
    } catch (...) {
        // A file whose tags cannot be read falls back to the folder's cover.
    }
    return findLocalArtwork(audioFilePath);
}

// Only names the folder; embeddedCover() creates it when it has a picture to write.
QString localCoverDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/local-covers");
}

}  // namespace moravine
