#include "features/audiobooks/application/audiobook_library_providers.h"

#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_account_key.h"
#include "features/audiobooks/data/audiobook_api.h"

namespace moravine {

const Provider<TracksAsyncValue<QList<AudiobookSummary>>> audiobookBooksProvider(
    QStringLiteral("audiobookBooksProvider"),
    [](ProviderRef &ref) {
        // Another account or server: its own shelf, asked for again.
        ref.watch(audiobookSessionKeyProvider);
        const auto api = ref.watch(audiobookApiProvider);
        auto holder = std::make_shared<TracksAsyncValue<QList<AudiobookSummary>>>();
        ref.bindChanges(holder.get(), &TracksAsyncNotifier::changed);
        TracksAsyncValue<QList<AudiobookSummary>>::settleFrom(holder, api->books());
        return holder;
    },
    ProviderLifetime::keepAlive);

const ProviderFamily<TracksAsyncValue<AudiobookDetail>, QString> audiobookDetailProvider(
    QStringLiteral("audiobookDetailProvider"),
    [](ProviderRef &ref, const QString &bookId) {
        ref.watch(audiobookSessionKeyProvider);
        const auto api = ref.watch(audiobookApiProvider);
        auto holder = std::make_shared<TracksAsyncValue<AudiobookDetail>>();
        ref.bindChanges(holder.get(), &TracksAsyncNotifier::changed);
        TracksAsyncValue<AudiobookDetail>::settleFrom(holder, api->book(bookId));
        return holder;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
