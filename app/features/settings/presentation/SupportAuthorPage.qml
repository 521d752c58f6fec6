import QtQuick
import QtQuick.Controls
import Moravine

// The author's appreciation code to scan. This build does not ship the
// code's image, so a plain note takes its place: no code is ever drawn
// from an address the author does not own.
Rectangle {
    id: page
    objectName: "support-author-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation

    color: Theme.pageBackground

    function t(key) { return L10n.current.text(key) }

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
            text: page.t("about.supportTitle")
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }
    Flickable {
        id: scroller
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        contentHeight: column.implicitHeight + 48
        clip: true
        Column {
            id: column
            width: Math.min(scroller.width - 32, 420)
            x: (scroller.width - width) / 2
            y: 16
            spacing: 20
            Text { width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; text: page.t("about.supportIntro"); textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 15 }
            Rectangle {
                objectName: "support-appreciation-code"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 280; height: 280; radius: 16
                color: Theme.surfaceContainer
                border.color: Theme.outlineVariant
                border.width: 1
                Accessible.role: Accessible.Graphic
                Accessible.name: page.t("about.supportTitle")
                Text {
                    objectName: "support-appreciation-code-note"
                    anchors.centerIn: parent
                    width: parent.width - 40
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: page.t("about.appreciationCodeMissing")
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                }
            }
            Text { width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; text: page.t("about.supportThanks"); textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 14 }
        }
    }
}
