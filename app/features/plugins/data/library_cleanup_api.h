#pragma once
// The server's library clean-up calls:
//
//   GET  /api/v1/tracks/duplicates?strategy=<s>     duplicate groups
//   POST /api/v1/tracks/duplicates/hide             {"track_ids": [...]} → hidden count
//   GET  /api/v1/tracks/encrypted[?library_id=<id>] tracks that cannot be played
//   POST /api/v1/tracks/encrypted/prune             {"track_ids", "delete_physical_files"}
//
// Failures arrive as the HTTP client's own (HttpFailure) or as a reading
// error (json::JsonTypeError); the pages show their text.

#include "core/providers/provider.h"
#include "features/plugins/domain/library_cleanup_models.h"

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpClient;

class DeduplicationApi {
public:
    explicit DeduplicationApi(std::shared_ptr<HttpClient> client);
    virtual ~DeduplicationApi() = default;
    virtual QCoro::Task<DuplicateScanResult> scanDuplicates(QString strategy);
    // The number the server hid ("count", else "hidden_count", else 0).
    virtual QCoro::Task<qint64> batchHideDuplicates(QStringList trackIds);

private:
    std::shared_ptr<HttpClient> _client;
};

class EncryptedCleanerApi {
public:
    explicit EncryptedCleanerApi(std::shared_ptr<HttpClient> client);
    virtual ~EncryptedCleanerApi() = default;
    // A blank library id: every library.
    virtual QCoro::Task<EncryptedTrackScanResult> scanEncryptedTracks(std::optional<QString> libraryId = std::nullopt);
    virtual QCoro::Task<EncryptedTrackPruneResult> pruneEncryptedTracks(QStringList trackIds, bool deleteFiles);

private:
    std::shared_ptr<HttpClient> _client;
};

extern const Provider<DeduplicationApi> deduplicationApiProvider;
extern const Provider<EncryptedCleanerApi> encryptedCleanerApiProvider;

}  // namespace moravine
