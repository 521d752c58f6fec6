/*
 * Computes the metric card widths and the heatmap cells. reportHeatmap indexes the points by day,
 * then walks the whole year so that days without a point get a cell too.
 */
#include "features/reports/domain/report_layout.h"

#include <QHash>

#include <algorithm>

namespace moravine {

namespace {
constexpr double kMetricSpacing = 10;
}

int reportMetricColumns(double availableWidth) { return availableWidth >= 760 ? 4 : 2; }

double reportMetricCardWidth(double availableWidth) {
    const int columns = reportMetricColumns(availableWidth);
    // At 760 wide there are 4 columns: (760 - 3 * 10) / 4 = 182.5. A width below the spacing would
    // go negative and gives 0.
    return std::max(0.0, (availableWidth - (columns - 1) * kMetricSpacing) / columns);
}

ReportHeatmap reportHeatmap(const QList<ReportHeatPoint> &points, QDate today) {
    QHash<QDate, qint64> byDay;
    qint64 max = 0;
    for (const ReportHeatPoint &point : points) {
        if (!point.date.isValid()) continue;
        byDay.insert(QDate(point.date.year(), point.date.month(), point.date.day()), point.count);
        max = std::max(max, point.count);
    }
    ReportHeatmap map;
    const QDate first = points.isEmpty() || !points.first().date.isValid() ? today : points.first().date;
    map.year = first.year();
    const QDate start(map.year, 1, 1);
    const int days = start.daysInYear();
    map.cells.reserve(days);
    for (int i = 0; i < days; ++i) {
        const QDate date = start.addDays(i);
        const qint64 count = byDay.value(date, 0);
        double strength = 0;
        // With a maximum of 200, a count of 100 gives 0.5, and 10 gives 0.05, raised to 0.15 so a
        // day with listening stays apart from an empty one.
        if (count > 0 && max > 0) strength = std::clamp(double(count) / double(max), 0.15, 1.0);
        map.cells.append({date, count, strength});
    }
    return map;
}

}  // namespace moravine
