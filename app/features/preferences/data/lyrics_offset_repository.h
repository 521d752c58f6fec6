#pragma once
// Per-track lyric offsets, kept on this device only: one key of the
// preference store per track with a non-zero offset,
// "player_preferences.lyrics_offset.<track id, URI-component encoded>.v1",
// holding the offset in whole milliseconds (negative allowed). A track
// without an entry has offset zero.

#include "core/providers/provider.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>

namespace moravine {

class PreferenceStore;

class LyricsOffsetRepository {
public:
    virtual ~LyricsOffsetRepository() = default;
    virtual QCoro::Task<std::chrono::milliseconds> load(QString trackId) = 0;
    // Zero removes the track's entry. Throws when the store cannot write.
    virtual QCoro::Task<void> save(QString trackId, std::chrono::milliseconds offset) = 0;
};

class StoredLyricsOffsetRepository : public LyricsOffsetRepository {
public:
    explicit StoredLyricsOffsetRepository(std::shared_ptr<PreferenceStore> store);

    QCoro::Task<std::chrono::milliseconds> load(QString trackId) override;
    QCoro::Task<void> save(QString trackId, std::chrono::milliseconds offset) override;

    // The key of a track: the id (untrimmed) encoded like a URI component
    // (letters, digits and - _ . ! ~ * ' ( ) kept, every other UTF-8 byte as
    // %XX).
    static QString keyFor(const QString &trackId);

private:
    std::shared_ptr<PreferenceStore> _store;
};

extern const Provider<LyricsOffsetRepository> lyricsOffsetRepositoryProvider;

}  // namespace moravine
