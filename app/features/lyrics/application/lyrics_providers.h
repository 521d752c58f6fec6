#pragma once
// Where every view and output gets a track's lyrics and its lyric offset.
//
// lyricsProvider(track id) settles with the track's Lyrics (empty content
// when it has none), trying in order:
//   1. the online override store, when online lyrics are switched on in the
//      loaded preferences (read, not watched) and the id is not "local:..."
//      (a failure is logged as "online_override_unavailable" and skipped);
//   2. for "local:..." ids, the lyrics kept for the local file, else empty
//      lyrics (never the server);
//   3. the lyric file of the track's offline download (a failure is logged
//      as "cache_fallback" and skipped);
//   4. the lyrics API (lyricsApiProvider), which the app binds to read a
//      404 as empty lyrics.
// It fails only when the server request fails otherwise. The value is built
// again when a source it used changes (the store, local music, the offline
// lyrics of the track, the lyrics API) and is released when nothing listens.
//
// lyricsOffsetProvider(track id) holds the track's lyric offset
// (LyricsOffsetController), loaded once from the offset repository and kept
// for the life of the app.

#include "core/async/serial_queue.h"
#include "core/providers/provider.h"
#include "features/lyrics/domain/lyrics.h"
#include "library/application/tracks_async_value.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace moravine {

class LyricsOffsetRepository;

using LyricsValue = TracksAsyncValue<Lyrics>;
extern const ProviderFamily<LyricsValue, QString> lyricsProvider;

class LyricsOffsetController : public QObject {
    Q_OBJECT
public:
    LyricsOffsetController(QString trackId, std::shared_ptr<LyricsOffsetRepository> repository,
                           QObject *parent = nullptr);

    const QString &trackId() const { return _trackId; }
    // None until the stored offset has loaded (or a new one was set); none
    // for good when the load failed.
    const std::optional<std::chrono::milliseconds> &offset() const { return _offset; }
    // The stored offset could not be read.
    bool loadFailed() const { return _loadFailed; }
    std::chrono::milliseconds offsetOrZero() const { return _offset.value_or(std::chrono::milliseconds(0)); }

    // Shows the new offset at once, then stores it (zero removes the stored
    // value). Stores run one at a time in call order; the returned task
    // completes when this store has finished and fails with its error. A
    // failed store does not roll the offset back.
    QCoro::Task<void> setOffset(std::chrono::milliseconds offset);

    // Starts loading the stored offset (the provider does this once).
    static void startLoading(const std::shared_ptr<LyricsOffsetController> &controller);

Q_SIGNALS:
    void stateChanged();

private:
    static QCoro::Task<void> _load(std::weak_ptr<LyricsOffsetController> controller,
                                   std::shared_ptr<LyricsOffsetRepository> repository, QString trackId);

    QString _trackId;
    std::shared_ptr<LyricsOffsetRepository> _repository;
    bool _loadFailed = false;
    std::optional<std::chrono::milliseconds> _offset;
    SerialQueue _stores{QStringLiteral("lyrics_offset")};
};

extern const ProviderFamily<LyricsOffsetController, QString> lyricsOffsetProvider;

}  // namespace moravine
