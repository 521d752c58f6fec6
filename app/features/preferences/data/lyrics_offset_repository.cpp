/*
 * Keeps each track's offset under its own key, which load() and save() both get from keyFor(), and
 * does the store work without suspending.
 */
#include "features/preferences/data/lyrics_offset_repository.h"

#include "core/providers/container_bound.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"

namespace moravine {

StoredLyricsOffsetRepository::StoredLyricsOffsetRepository(std::shared_ptr<PreferenceStore> store)
    : _store(std::move(store)) {}

QString StoredLyricsOffsetRepository::keyFor(const QString &trackId) {
    // For example, the id "a/b c" becomes "a%2Fb%20c". A percent sign is itself encoded as %25, so
    // an id that already looks encoded keeps a key of its own.
    return QStringLiteral("player_preferences.lyrics_offset.") +
           QString::fromLatin1(trackId.toUtf8().toPercentEncoding("!~*'()")) + QStringLiteral(".v1");
}

QCoro::Task<std::chrono::milliseconds> StoredLyricsOffsetRepository::load(QString trackId) {
    const auto stored = _store->value(keyFor(trackId));
    // A missing entry and a value that toInt() cannot give as an integer both end as 0 ms.
    const auto milliseconds = stored ? stored->toInt() : std::nullopt;
    co_return std::chrono::milliseconds(milliseconds.value_or(0));
}

QCoro::Task<void> StoredLyricsOffsetRepository::save(QString trackId, std::chrono::milliseconds offset) {
    const QString key = keyFor(trackId);
    // load() gives zero for a missing key, so removing the entry loses nothing.
    if (offset.count() == 0) {
        _store->remove(key);
    } else {
        _store->set(key, qint64(offset.count()));
    }
    co_return;
}

const Provider<LyricsOffsetRepository> lyricsOffsetRepositoryProvider(
    QStringLiteral("lyricsOffsetRepositoryProvider"),
    madeOver<LyricsOffsetRepository, StoredLyricsOffsetRepository>(preferenceStoreProvider));

}  // namespace moravine
