import QtQuick
import Moravine

// Stands in for a page whose feature is not built yet: the page's title over
// an empty content area.
Rectangle {
    id: page
    objectName: "unbound-page-" + pageName
    // The page component that is missing, and its title.
    property string pageName
    property string title
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    // Primary pages have no way back.
    property bool backButtonVisible: true
    readonly property string fallbackLocation: {
        if (["AccountSettingsPage", "AboutPage", "LegalDocumentPage", "SupportAuthorPage"].indexOf(pageName) >= 0)
            return "/settings"
        if (pageName === "PlaylistDetailPage") return "/collections"
        return "/tracks"
    }

    color: Theme.pageBackground

    Row {
        id: header
        x: 16
        y: 12
        height: 48
        spacing: 8
        AdaptiveAppBarLeading {
            visible: page.backButtonVisible
            anchors.verticalCenter: parent.verticalCenter
            fallbackLocation: page.fallbackLocation
        }
        Text {
            objectName: "unbound-page-title"
            anchors.verticalCenter: parent.verticalCenter
            text: page.title
            color: Theme.onSurface
            font.pixelSize: 22
            font.weight: Font.Bold
            textFormat: Text.PlainText
        }
    }

    Item {
        objectName: "unbound-page-content"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
