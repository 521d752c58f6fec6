#include "core/artwork/artwork_providers.h"

#include "core/config/server_config_controller.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"

#include <QDir>
#include <QFileInfo>

namespace moravine {

const Provider<ArtworkCacheRepositoryHolder> artworkCacheRepositoryProvider(
    QStringLiteral("artworkCacheRepositoryProvider"),
    [](ProviderRef &ref) {
        auto holder = std::make_shared<ArtworkCacheRepositoryHolder>();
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
    static const char *const names[] = {"cover.jpg", "cover.png", "folder.jpg", "folder.png", "album.jpg", "album.png"};
    for (const char *name : names) {
        const QFileInfo candidate(folder.filePath(QLatin1String(name)));
        if (candidate.isFile()) return QUrl::fromLocalFile(candidate.absoluteFilePath());
    }
    return std::nullopt;
}

namespace {

QCoro::Task<void> resolveInto(std::weak_ptr<ArtworkImageUri> target,
                              std::shared_ptr<ArtworkCacheRepository> repository, ArtworkCacheRequest request) {
    std::optional<QUrl> url;
    QString error;
    try {
        url = co_await repository->resolve(std::move(request));
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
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
        if (request.source.startsWith(localPrefix)) {
            value->setData(findLocalArtwork(request.source.mid(localPrefix.size())));
            return value;
        }
        const auto holder = ref.watch(artworkCacheRepositoryProvider);
        if (!holder->repository) {
            value->setData(std::nullopt);
            return value;
        }
        // Named arguments: g++ 12 destroys a temporary passed to a coroutine twice.
        std::weak_ptr<ArtworkImageUri> target = value;
        auto repository = holder->repository;
        resolveInto(target, repository, request);
        return value;
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
