/*
 * Builds the audiobook page values with one shared recipe: `fetched` watches the session key and
 * the API, stamps a holder with the account and returns it without waiting for the answer that
 * settles it. The report takes a longer way, because its loader first lets an existing player send
 * what was heard and only then reads the year. Bookmarks and reports are families, so each book id
 * and each year has a holder of its own.
 */
#include "features/audiobooks/application/audiobook_page_providers.h"

#include "core/async/timeout.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/audiobooks/application/audiobook_account_key.h"
#include "features/audiobooks/data/audiobook_api.h"

#include <QPointer>

namespace moravine {

namespace {

// Bounds the wait for the player's send; once it runs out, the report is read with whatever the
// server has by then.
constexpr std::chrono::seconds kListeningSendLimit{10};

template <typename T, typename Load>
std::shared_ptr<AudiobookAsyncValue<T>> fetched(ProviderRef &ref, Load load) {
    // Both are watched, not just read: a change of either builds a new holder with its own account
    // instead of refilling the old one.
    const auto key = ref.watch(audiobookSessionKeyProvider);
    const auto api = ref.watch(audiobookApiProvider);
    auto holder = std::make_shared<AudiobookAsyncValue<T>>();
    // Set before the request starts, so a page that sees the holder still loading already knows
    // whose data is coming.
    holder->account = key->account();
    // Bound before the load is started, so an answer that settles at once still reaches the
    // readers.
    ref.bindChanges(holder.get(), &TracksAsyncNotifier::changed);
    TracksAsyncValue<T>::settleFrom(holder, load(*api));
    return holder;
}

// The year's report once the player handed the server what was heard (the
// time heard so far, what the last run could not send): a report read
// before would show less than was heard.
QCoro::Task<AudiobookReport> reportAfterListening(QPointer<ProviderContainer> container,
                                                  std::shared_ptr<AudiobookApi> api, int year) {
    // exists() comes before read(), which would otherwise build a player only to ask it for
    // listening time.
    if (container && container->exists(audiobookPlayerProvider)) {
        const auto player = container->read(audiobookPlayerProvider);
        try {
            auto sending = withTimeout(player->sendListening(), kListeningSendLimit);
            co_await std::move(sending);
        } catch (...) {
            // The report is read all the same.
        }
    }
    auto reading = api->report(year);
    co_return co_await std::move(reading);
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
        // The container is held weakly and the API by shared ownership, so the API stays usable
        // through the wait for the player. `year` is copied because the reference need not outlive
        // this call.
        const QPointer<ProviderContainer> container(&ref.container());
        const auto api = ref.watch(audiobookApiProvider);
        return fetched<AudiobookReport>(
            ref, [container, api, year](AudiobookApi &) { return reportAfterListening(container, api, year); });
    },
    ProviderLifetime::keepAlive);

const Provider<AudiobookProvidersValue> audiobookProvidersProvider(
    QStringLiteral("audiobookProvidersProvider"),
    [](ProviderRef &ref) {
        return fetched<QList<AudiobookProvider>>(ref, [](AudiobookApi &api) { return api.providers(); });
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
