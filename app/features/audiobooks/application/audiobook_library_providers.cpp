/*
 * Both providers take the same path: they subscribe to the session key and the API, start one
 * request and hand its pending result to loadingHolder, whose async value is what pages observe.
 */
#include "features/audiobooks/application/audiobook_library_providers.h"

#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_account_key.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "library/application/loading_holder.h"

namespace moravine {

const Provider<TracksAsyncValue<QList<AudiobookSummary>>> audiobookBooksProvider(
    QStringLiteral("audiobookBooksProvider"),
    [](ProviderRef &ref) {
        // Another account or server: its own shelf, asked for again.
        ref.watch(audiobookSessionKeyProvider);
        const auto api = ref.watch(audiobookApiProvider);
        return loadingHolder(ref, api->books());
    },
    ProviderLifetime::keepAlive);

const ProviderFamily<TracksAsyncValue<AudiobookDetail>, QString> audiobookDetailProvider(
    QStringLiteral("audiobookDetailProvider"),
    [](ProviderRef &ref, const QString &bookId) {
        // The key's value is not used; the watch alone ties a book's entry to the session, which
        // bookId by itself would not do.
        ref.watch(audiobookSessionKeyProvider);
        const auto api = ref.watch(audiobookApiProvider);
        return loadingHolder(ref, api->book(bookId));
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
