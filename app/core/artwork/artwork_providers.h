#pragma once
// The artwork cache in the provider registry.
//
// artworkCacheRepositoryProvider holds the repository of the signed-in user
// on the active server, made again whenever the sign-in state, the server
// configuration or the shared HTTP client (httpClientProvider, through which
// every download goes) changes; without a session it holds none. artworkImageUriProvider(request) resolves one request through
// it (or, for "local:" sources, takes the cover from the audio file's tags or
// a cover file next to it).

#include "core/artwork/artwork_cache_repository.h"
#include "core/artwork/artwork_cache_request.h"
#include "core/providers/provider.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace moravine {

// The session as the artwork cache needs it: whether one is published and
// its stable user id. Made again on every change of the sign-in state; the
// provider is defined by the sign-in feature
// (features/auth/application/artwork_session_binding.cpp), which it reads.
struct ArtworkSession {
    std::optional<QString> stableUserId;
    bool hasSession() const { return stableUserId.has_value(); }
};
extern const Provider<ArtworkSession> artworkSessionProvider;

struct ArtworkCacheRepositoryHolder {
    // None without a session or before the server configuration is known.
    std::shared_ptr<ArtworkCacheRepository> repository;
};
extern const Provider<ArtworkCacheRepositoryHolder> artworkCacheRepositoryProvider;

// The answer for one request: loading, then the local file's URL (or
// nothing), or the error of a failed resolution (views treat it like a
// missing image).
class ArtworkImageUri : public QObject {
    Q_OBJECT
public:
    enum class Status { loading, data, error };

    Status status() const { return _status; }
    const std::optional<QUrl> &url() const { return _url; }
    const QString &error() const { return _error; }

    void setData(const std::optional<QUrl> &url);
    void setError(const QString &error);

Q_SIGNALS:
    void changed();

private:
    Status _status = Status::loading;
    std::optional<QUrl> _url;
    QString _error;
};
extern const ProviderFamily<ArtworkImageUri, ArtworkCacheRequest> artworkImageUriProvider;

// The cover next to a local audio file: the first of cover.jpg, cover.png,
// folder.jpg, folder.png, album.jpg and album.png in its folder.
std::optional<QUrl> findLocalArtwork(const QString &audioFilePath);

// Reads the picture a local audio file carries in its own tags; bound at
// start-up to the tag reader of local music. Unset: files have none.
using EmbeddedCoverReader = std::function<QByteArray(const QString &audioFilePath)>;
void setEmbeddedCoverReader(EmbeddedCoverReader reader);

// A local track's cover as a file: the picture in the audio file's own tags,
// kept in `coverDirectory` under a name made of the file's path, size and
// modification time (a changed file gets a new one), else the cover next to
// the file (findLocalArtwork). Reads and writes files: call it off the UI
// thread. A local track's artwork never involves the server.
std::optional<QUrl> localTrackCover(const QString &audioFilePath, const QString &coverDirectory);

// Where localTrackCover keeps the pictures it took out of tags.
QString localCoverDirectory();

}  // namespace moravine
