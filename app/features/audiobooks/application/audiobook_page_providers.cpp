#include "features/audiobooks/application/audiobook_page_providers.h"

#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_account_key.h"
#include "features/audiobooks/data/audiobook_api.h"

namespace moravine {

namespace {

template <typename T, typename Load>
std::shared_ptr<AudiobookAsyncValue<T>> fetched(ProviderRef &ref, Load load) {
    const auto key = ref.watch(audiobookSessionKeyProvider);
    const auto api = ref.watch(audiobookApiProvider);
    auto holder = std::make_shared<AudiobookAsyncValue<T>>();
    holder->account = key->account();
    ref.bindChanges(holder.get(), &TracksAsyncNotifier::changed);
    TracksAsyncValue<T>::settleFrom(holder, load(*api));
    return holder;
}

}  // namespace

const Provider<AudiobookContinueValue> audiobookContinueProvider(
    QStringLiteral("audiobookContinueProvider"),
    [](ProviderRef &ref) {
        return fetched<QList<AudiobookContinueItem>>(ref, [](AudiobookApi &api) { return api.continueListening(); });
    },
    ProviderLifetime::keepAlive);

const Provider<AudiobookUserBookmarksValue> audiobookUserBookmarksProvider(
    QStringLiteral("audiobookUserBookmarksProvider"),
    [](ProviderRef &ref) {
        return fetched<QList<AudiobookUserBookmark>>(ref, [](AudiobookApi &api) { return api.userBookmarks(); });
    },
    ProviderLifetime::keepAlive);

const ProviderFamily<AudiobookBookmarksValue, QString> audiobookBookmarksProvider(
    QStringLiteral("audiobookBookmarksProvider"),
    [](ProviderRef &ref, const QString &bookId) {
        return fetched<QList<AudiobookBookmark>>(ref, [bookId](AudiobookApi &api) { return api.bookmarks(bookId); });
    },
    ProviderLifetime::keepAlive);

const ProviderFamily<AudiobookReportValue, int> audiobookReportProvider(
    QStringLiteral("audiobookReportProvider"),
    [](ProviderRef &ref, const int &year) {
        return fetched<AudiobookReport>(ref, [year](AudiobookApi &api) { return api.report(year); });
    },
    ProviderLifetime::keepAlive);

const Provider<AudiobookProvidersValue> audiobookProvidersProvider(
    QStringLiteral("audiobookProvidersProvider"),
    [](ProviderRef &ref) {
        return fetched<QList<AudiobookProvider>>(ref, [](AudiobookApi &api) { return api.providers(); });
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
