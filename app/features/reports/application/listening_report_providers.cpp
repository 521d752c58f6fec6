#include "features/reports/application/listening_report_providers.h"

#include "core/providers/provider_container.h"
#include "features/reports/data/listening_report_api.h"

namespace moravine {

const ProviderFamily<TracksAsyncValue<ListeningReport>, int> listeningReportProvider(
    QStringLiteral("listeningReportProvider"),
    [](ProviderRef &ref, const int &year) {
        const auto api = ref.watch(listeningReportApiProvider);
        auto holder = std::make_shared<TracksAsyncValue<ListeningReport>>();
        ref.bindChanges(holder.get(), &TracksAsyncNotifier::changed);
        TracksAsyncValue<ListeningReport>::settleFrom(holder, api->fetchReport(year));
        return holder;
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
