import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// One of the app's legal documents (/legal/notice, /legal/privacy), read
// from the app's own resources. A document that cannot be read shows the
// error and a retry button.
Rectangle {
    id: page
    objectName: "legal-document-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation

    readonly property alias model: legal
    color: Theme.pageBackground

    function t(key) { return L10n.current.text(key) }

    LegalDocumentPageModel {
        id: legal
        kind: page.routeParams.kind || ""
    }

    Item {
        id: appBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        AdaptiveAppBarLeading {
            id: leading
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            fallbackLocation: "/settings"
        }
        Text {
            anchors { left: leading.right; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: legal.title
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: legal.status === "loading"
        running: visible
    }
    Column {
        objectName: "legal-document-error"
        visible: legal.status === "error"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 12
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "⚠"; textFormat: Text.PlainText; color: Theme.error; font.pixelSize: 32 }
        Text {
            objectName: "legal-document-error-text"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: legal.errorText
            textFormat: Text.PlainText
            color: Theme.onSurface
        }
        ThemedButton {
            objectName: "legal-document-retry"
            anchors.horizontalCenter: parent.horizontalCenter
            look: "outlined"
            text: page.t("legal.retry")
            onClicked: legal.retry()
        }
    }

    LegalDocumentView {
        objectName: "legal-document-view"
        visible: legal.status === "data"
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        documentTitle: legal.documentTitle
        meta: legal.meta
        blocks: legal.blocks
    }
}
