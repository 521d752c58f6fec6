#pragma once
// The layout rules of the yearly report view, shared by the music and the
// audiobook report pages: how many metric cards share a row, and the cells
// of the day-by-day heatmap.

#include <QDate>
#include <QList>

namespace moravine {

// Four metric cards per row from 760 logical pixels of width on, else two;
// 10 between cards.
int reportMetricColumns(double availableWidth);
double reportMetricCardWidth(double availableWidth);

// One day of the heatmap. The count is plays (music) or listened
// milliseconds (audiobooks); both are drawn the same way.
struct ReportHeatPoint {
    QDate date;  // only its year, month and day count
    qint64 count = 0;
};

struct ReportHeatCell {
    QDate date;
    qint64 count = 0;
    // 0 for a day without listening (the neutral colour); otherwise the
    // blend position from the light to the strong tint, 0.15 .. 1.
    double strength = 0;
};

struct ReportHeatmap {
    int year = 0;
    QList<ReportHeatCell> cells;  // 1 January to 31 December, in date order
};

// The year drawn is the first point's year (today's year without points);
// a later point on the same day replaces an earlier one; the largest count
// of every point, other years included, is the strongest tint.
ReportHeatmap reportHeatmap(const QList<ReportHeatPoint> &points, QDate today);

}  // namespace moravine
