#pragma once
// Following this calendar year's listening report: a page used after New
// Year reads the new year's report.

#include "core/providers/provider_container.h"
#include "features/reports/application/listening_report_providers.h"

#include <QDate>

#include <functional>
#include <memory>
#include <utility>

namespace moravine {

// Subscribes `subscription` to this year's report unless it follows that one
// already; `year` holds the year it follows. `yearChanged` runs first when
// the year is another than before. Every value of the report reaches
// `onValue`, the current one at once.
inline void followCurrentYearReport(
    ProviderSubscription &subscription, int &year,
    std::function<void(const std::shared_ptr<TracksAsyncValue<ListeningReport>> &)> onValue,
    const std::function<void()> &yearChanged = {}) {
    const int current = QDate::currentDate().year();
    if (current == year && subscription.active()) return;
    if (current != year && yearChanged) yearChanged();
    year = current;
    subscription = ProviderContainer::instance().listen<TracksAsyncValue<ListeningReport>>(
        listeningReportProvider(current), std::move(onValue), true);
}

}  // namespace moravine
