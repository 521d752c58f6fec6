/*
 * Turns this year's report into the lists and strings the QML page binds to, and computes the
 * heatmap cells. Provider values arrive through followCurrentYearReport in _holder; sync() derives
 * _status and _shown from it and _refreshing, and the report's figures are read from _shown.
 * retry() and refresh() both bring the subscription to the current year before they invalidate the
 * report; refresh() also waits for the outcome. ReportHeatmapModel works separately: its points go
 * through pointsOf() and reportHeatmap(), and cells() turns the result into records.
 */
#include "features/reports/presentation/listening_report_page_model.h"

#include "core/artwork/artwork_image_provider.h"
#include "core/config/server_config.h"
#include "core/config/server_config_controller.h"
#include "core/diagnostics/logged_task.h"
#include "features/reports/application/current_year_report.h"
#include "features/reports/application/listening_report_providers.h"
#include "l10n/catalog_text.h"
#include "library/application/track_workflow.h"
#include "library/presentation/library_presentation.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_helpers.h"

#include <QDate>

namespace moravine {

namespace {

const QString kListeningReportPageModelModule = QStringLiteral("reports");
// heatPoints() writes dates in this form and pointsOf() reads them back, so a change must suit
// both.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

QVariantMap metric(const char *icon, const char *labelKey, int value) {
    return {{QStringLiteral("icon"), QString::fromLatin1(icon)},
            {QStringLiteral("label"), catalogText(labelKey)},
            {QStringLiteral("value"), QString::number(value)}};
}

}  // namespace

// ---- ListeningReportPageModel ----

ListeningReportPageModel::ListeningReportPageModel(QObject *parent) : QObject(parent) {
    _workflow = new TrackWorkflow(this);
    connect(_workflow, &TrackWorkflow::routeRequested, this, &ListeningReportPageModel::routeRequested);
    connect(_workflow, &TrackWorkflow::messageRequested, this, &ListeningReportPageModel::messageRequested);
    listenToYear();
}

ListeningReportPageModel::~ListeningReportPageModel() = default;

void ListeningReportPageModel::listenToYear() {
    // The report is this calendar year's; another year's shown report goes.
    followCurrentYearReport(
        _subscription, _year,
        [this](const std::shared_ptr<TracksAsyncValue<ListeningReport>> &value) {
            _holder = value;
            sync();
        },
        [this] { _shown.reset(); });
}

// Order matters: a value wins, then an error, and only a holder with neither can fall back on the
// kept report. What remains is "loading", where _shown may still hold the last report.
void ListeningReportPageModel::sync() {
    QString status = QStringLiteral("loading");
    if (_holder && _holder->value()) {
        _shown = *_holder->value();
        status = QStringLiteral("data");
    } else if (_holder && _holder->hasError()) {
        // A failed refresh drops the old report as well, so the page shows the error and not stale
        // figures.
        _shown.reset();
        status = QStringLiteral("error");
    } else if (_shown && _refreshing) {
        // A refresh keeps the report on screen until the new one arrives.
        status = QStringLiteral("data");
    }
    _status = status;
    emit reportChanged();
}

QString ListeningReportPageModel::heroValue() const { return formatReportDuration(_shown ? _shown->totalSeconds : 0); }

QVariantList ListeningReportPageModel::metrics() const {
    const ListeningReport report = _shown.value_or(ListeningReport{});
    return {metric("playCircle", "report.plays", report.playCount),
            metric("calendar", "report.listeningDays", report.activeDays),
            metric("music", "report.songs", report.songCount),
            metric("album", "report.albums", report.albumCount)};
}

QVariantList ListeningReportPageModel::heatPoints() const {
    QVariantList points;
    if (!_shown) return points;
    for (const ListeningHeatmapEntry &entry : _shown->heatmap)
        points.append(QVariantMap{{QStringLiteral("date"), entry.date.toString(kDateFormat)},
                                  {QStringLiteral("count"), entry.count}});
    return points;
}

QVariantList ListeningReportPageModel::rankSections() const {
    const AppLocalizations &l10n = AppLocalizations::of();
    QVariantList items;
    if (_shown) {
        for (const RankedTrack &row : _shown->topTracks) {
            const QString label = artworkPlaceholderLabel(row.track, l10n);
            // The letter is the first character of the label; at(0) needs the empty check, since
            // an empty string has no first character.
            items.append(QVariantMap{
                {QStringLiteral("id"), row.track.id},
                {QStringLiteral("title"), TrackL10n::localizedTitle(row.track, l10n)},
                {QStringLiteral("subtitle"), TrackL10n::localizedArtist(row.track, l10n)},
                {QStringLiteral("trailing"), QString::number(row.playCount) + catalogText("report.playCountSuffix")},
                {QStringLiteral("letter"), label.isEmpty() ? QString() : QString(label.at(0)).toUpper()},
                {QStringLiteral("pair"), artworkPlaceholderPair(label)}});
        }
    }
    // The section is there even without a report, with an empty item list.
    return {
        QVariantMap{{QStringLiteral("title"), catalogText("report.popularTracks")}, {QStringLiteral("items"), items}}};
}

void ListeningReportPageModel::retry() {
    // Comes first so that _year is the current year: after New Year the new report is invalidated,
    // not the old one.
    listenToYear();
    // Unlike refresh(), this leaves _refreshing alone, so outside a refresh a holder still loading
    // shows as "loading" even if a report was on screen.
    ProviderContainer::instance().invalidate(listeningReportProvider(_year));
}

void ListeningReportPageModel::refresh() {
    if (_refreshing) return;
    // Set before the report is invalidated, so that a loading value arriving meanwhile leaves the
    // shown report in place.
    _refreshing = true;
    emit refreshingChanged();
    runRefresh(QPointer<ListeningReportPageModel>(this));
}

// Static with a guarded pointer, because the model can be destroyed during the wait; self is used
// unchecked only before co_await.
QCoro::Task<void> ListeningReportPageModel::runRefresh(QPointer<ListeningReportPageModel> self) {
    self->listenToYear();
    ProviderContainer &container = ProviderContainer::instance();
    container.invalidate(listeningReportProvider(self->_year));
    // Read after invalidate(), so the wait is for the new request, and kept in a local while
    // waiting.
    auto holder = container.read(listeningReportProvider(self->_year));
    try {
        auto task = holder->future();
        co_await task;
    } catch (...) {
        // The page shows the failure through the provider.
    }
    if (!self) co_return;
    // Cleared before sync(), so the final status is computed without the refresh exception;
    // refreshFinished() goes out last, when status and flag are settled.
    self->_refreshing = false;
    self->sync();
    emit self->refreshingChanged();
    emit self->refreshFinished();
}

// Only tracks of the shown ranking can be played; an unknown id does nothing.
void ListeningReportPageModel::playTrack(const QString &trackId) {
    if (!_shown) return;
    for (const RankedTrack &row : _shown->topTracks) {
        if (row.track.id != trackId) continue;
        finishLogged(kListeningReportPageModelModule, _workflow->playNow(row.track));
        return;
    }
}

QString ListeningReportPageModel::artworkSource(const QString &trackId, double logicalSize,
                                                double devicePixelRatio) const {
    const int pixels = artworkPixelSize(logicalSize, devicePixelRatio);
    auto config = ProviderContainer::instance().read(serverConfigControllerProvider);
    const QString base = config && config->current() ? config->current()->baseUrl : resolveDefaultServerUrl();
    if (base.isEmpty()) return {};
    return ArtworkImages().source(trackArtworkUrl(base, trackId, pixels), trackId, pixels);
}

// ---- ReportHeatmapModel ----

QList<ReportHeatPoint> ReportHeatmapModel::pointsOf(const QVariantList &points) {
    QList<ReportHeatPoint> out;
    for (const QVariant &point : points) {
        const QVariantMap map = point.toMap();
        const QVariant rawDate = map.value(QStringLiteral("date"));
        QDate date = rawDate.typeId() == QMetaType::QDate ? rawDate.toDate()
                                                          : QDate::fromString(rawDate.toString(), kDateFormat);
        // A QDateTime turned to text carries a time that kDateFormat does not match, so its date
        // part is taken directly.
        if (rawDate.typeId() == QMetaType::QDateTime) date = rawDate.toDateTime().date();
        if (!date.isValid()) continue;
        // A missing or non-numeric count reads as 0 and the point stays, which matters when it is
        // the first and sets the year.
        out.append({date, map.value(QStringLiteral("count")).toLongLong()});
    }
    return out;
}

void ReportHeatmapModel::setPoints(const QVariantList &points) {
    _points = points;
    // The current date only decides the year when no point is usable.
    _map = reportHeatmap(pointsOf(points), QDate::currentDate());
    emit pointsChanged();
}

QVariantList ReportHeatmapModel::cells() const {
    QVariantList out;
    out.reserve(_map.cells.size());
    for (const ReportHeatCell &cell : _map.cells) {
        const QString date = cell.date.toString(kDateFormat);
        out.append(QVariantMap{{QStringLiteral("date"), date},
                               {QStringLiteral("count"), cell.count},
                               {QStringLiteral("strength"), cell.strength},
                               {QStringLiteral("tooltip"), date + QStringLiteral(" · ") + QString::number(cell.count)}});
    }
    return out;
}

}  // namespace moravine
