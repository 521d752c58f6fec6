import QtQuick
import QtQuick.Controls
import Moravine

// The report destination in audiobook mode: this calendar year's audiobook
// listening in the shared report layout. Pull-to-refresh and the retry view
// ask again; a refresh keeps the report on screen until the new one arrives.
Rectangle {
    id: page
    objectName: "audiobook-report-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: false

    color: Theme.pageBackground

    AudiobookReportPageModel { id: report }

    BusyIndicator {
        anchors.centerIn: parent
        running: report.status === "loading"
        visible: running
    }
    AudiobookRetryView {
        visible: report.status === "error"
        onClicked: report.retry()
    }

    ListeningReportView {
        anchors.fill: parent
        visible: report.status === "data"
        heroLabel: L10n.current.text("audiobookPages.reportHero")
        heroValue: report.heroValue
        metrics: report.metrics
        heatPoints: report.heatPoints
        rankSections: report.rankSections
        isEmpty: report.isEmpty
        refreshing: report.refreshing
        onRefreshRequested: report.refresh()
    }
}
