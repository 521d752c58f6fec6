#include "features/reports/application/listening_report_providers.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

namespace moravine {

const ProviderFamily<ListeningReport, int> listeningReportProvider(
    QStringLiteral("listeningReportProvider"),
    [](ProviderRef &, const int &year) {
        warnProviderUnbound(QStringLiteral("reports"), QStringLiteral("listeningReportProvider"));
        auto report = std::make_shared<ListeningReport>();
        report->year = year;
        return report;
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
