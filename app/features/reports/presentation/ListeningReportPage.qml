import QtQuick
import QtQuick.Controls
import Moravine

// The listening report page (/report): this calendar year's total listening
// time, four counters, the heatmap and the popular tracks. A failure says
// that the report could not be loaded, above a Retry button; a
// pull-to-refresh keeps the report on screen until the new one arrives.
Rectangle {
    id: page
    objectName: "listening-report-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: false

    color: Theme.pageBackground

    ListeningReportPageModel {
        id: report
        onRouteRequested: (path) => Router.push(path)
    }

    BusyIndicator {
        objectName: "listening-report-loading"
        anchors.centerIn: parent
        running: report.status === "loading"
        visible: running
    }

    Text {
        objectName: "listening-report-error"
        visible: report.status === "error"
        anchors.bottom: retryButton.top
        anchors.bottomMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 48, 420)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: L10n.current.text("report.loadFailed")
        color: Theme.onSurfaceVariant
        font.pixelSize: 15
    }

    // Retry: a filled button with a refresh icon.
    Rectangle {
        id: retryButton
        objectName: "listening-report-retry"
        signal clicked()
        anchors.centerIn: parent
        visible: report.status === "error"
        width: retryRow.implicitWidth + 40
        height: 40
        radius: 20
        color: retryMouse.pressed ? Qt.darker(Theme.primary, 1.15) : Theme.primary
        Row {
            id: retryRow
            anchors.centerIn: parent
            spacing: 8
            LibraryGlyph { name: "refresh"; size: 18; color: Theme.onPrimary; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.current.text("report.retry")
                color: Theme.onPrimary
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }
        MouseArea {
            id: retryMouse
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: retryButton.clicked()
        }
        onClicked: report.retry()
    }

    ListeningReportView {
        anchors.fill: parent
        visible: report.status === "data"
        heroLabel: L10n.current.text("report.heroLabel")
        heroValue: report.heroValue
        metrics: report.metrics
        heatPoints: report.heatPoints
        rankSections: report.rankSections
        isEmpty: report.isEmpty
        refreshing: report.refreshing
        leadingSource: function(item, size) { return report.artworkSource(item.id, size, Screen.devicePixelRatio) }
        onRefreshRequested: report.refresh()
        onItemTapped: (section, index, item) => report.playTrack(item.id)
    }
}
