/*
 * Ties a report's request to a provider keyed by year, so watchers of the same year share one
 * holder.
 */
#include "features/reports/application/listening_report_providers.h"

#include "core/providers/provider_container.h"
#include "features/reports/data/listening_report_api.h"
#include "library/application/loading_holder.h"

namespace moravine {

const ProviderFamily<TracksAsyncValue<ListeningReport>, int> listeningReportProvider(
    QStringLiteral("listeningReportProvider"),
    [](ProviderRef &ref, const int &year) {
        // watch() makes the report depend on the API object, not just use it.
        const auto api = ref.watch(listeningReportApiProvider);
        return loadingHolder(ref, api->fetchReport(year));
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
