#pragma once
// What the listening report page (/report) shows of this year's report: the
// total as the hero, four counters, the heatmap days and the popular tracks,
// in the records ListeningReportView draws. A tapped track plays at once.
//
//   ListeningReportPageModel { id: report; onRouteRequested: (path) => Router.push(path) }
//   ListeningReportView { heroValue: report.heroValue; metrics: report.metrics; ... }
//
// metrics:     [{ icon, label, value }]
// heatPoints:  [{ date: "YYYY-MM-DD", count }]
// rankSections:[{ title, items: [{ id, title, subtitle, trailing, letter, pair }] }]

#include "core/providers/provider_container.h"
#include "features/reports/domain/listening_report.h"
#include "features/reports/domain/report_layout.h"
#include "library/application/tracks_async_value.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class TrackWorkflow;

class ListeningReportPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "loading", "error" or "data". A refresh over a shown report stays "data".
    Q_PROPERTY(QString status READ status NOTIFY reportChanged)
    Q_PROPERTY(int year READ year NOTIFY reportChanged)
    Q_PROPERTY(QString heroValue READ heroValue NOTIFY reportChanged)
    Q_PROPERTY(QVariantList metrics READ metrics NOTIFY reportChanged)
    Q_PROPERTY(QVariantList heatPoints READ heatPoints NOTIFY reportChanged)
    Q_PROPERTY(QVariantList rankSections READ rankSections NOTIFY reportChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY reportChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

public:
    explicit ListeningReportPageModel(QObject *parent = nullptr);
    ~ListeningReportPageModel() override;

    QString status() const { return _status; }
    int year() const { return _year; }
    QString heroValue() const;
    QVariantList metrics() const;
    QVariantList heatPoints() const;
    QVariantList rankSections() const;
    bool isEmpty() const { return !_shown || !_shown->hasListeningHistory(); }
    bool refreshing() const { return _refreshing; }
    const std::optional<ListeningReport> &shownReport() const { return _shown; }

    // Asks for the report again (the Retry button).
    Q_INVOKABLE void retry();
    // Asks again and waits; refreshFinished() follows once it settled.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void playTrack(const QString &trackId);
    Q_INVOKABLE QString artworkSource(const QString &trackId, double logicalSize, double devicePixelRatio) const;

Q_SIGNALS:
    void reportChanged();
    void refreshingChanged();
    void refreshFinished();
    void routeRequested(const QString &path);
    void messageRequested(const QString &text);

private:
    static QCoro::Task<void> runRefresh(QPointer<ListeningReportPageModel> self);
    void listenToYear();
    void sync();

    TrackWorkflow *_workflow = nullptr;
    ProviderSubscription _subscription;
    std::shared_ptr<TracksAsyncValue<ListeningReport>> _holder;
    std::optional<ListeningReport> _shown;
    QString _status = QStringLiteral("loading");
    int _year = 0;
    bool _refreshing = false;
};

// The heatmap of the report view, computed from the view's points.
//   ReportHeatmapModel { id: heat; points: view.heatPoints }
//   Repeater { model: heat.cells; delegate: ... modelData.strength ... }
// cells: [{ date: "YYYY-MM-DD", count, strength, tooltip }]
class ReportHeatmapModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList points READ points WRITE setPoints NOTIFY pointsChanged)
    Q_PROPERTY(int year READ year NOTIFY pointsChanged)
    Q_PROPERTY(QVariantList cells READ cells NOTIFY pointsChanged)

public:
    using QObject::QObject;
    QVariantList points() const { return _points; }
    void setPoints(const QVariantList &points);
    int year() const { return _map.year; }
    QVariantList cells() const;

    // The points of the view's list: maps with "date" (a QDate or
    // "YYYY-MM-DD") and "count"; others are skipped.
    static QList<ReportHeatPoint> pointsOf(const QVariantList &points);

Q_SIGNALS:
    void pointsChanged();

private:
    QVariantList _points;
    ReportHeatmap _map = reportHeatmap({}, QDate::currentDate());
};

// The metric card layout for QML: columns and card width for a width.
class ReportMetricLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE int columns(double width) const { return reportMetricColumns(width); }
    Q_INVOKABLE double cardWidth(double width) const { return reportMetricCardWidth(width); }
};

}  // namespace moravine
