import QtQuick
import QtQuick.Controls
import Moravine

// The frame of a plug-in tool page: a title bar with the back button and
// optional trailing controls, a scrolling column with 16 px margins, and a
// message bar.
Rectangle {
    id: frame
    property string title
    property bool backButtonVisible: true
    property alias trailing: trailingHolder.data
    property alias flickable: scroller
    default property alias content: column.data
    property real bottomSpace: 16
    signal pulled()

    function showMessage(text) { snack.show(text) }

    color: Theme.pageBackground

    Item {
        id: appBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        AdaptiveAppBarLeading {
            id: leading
            visible: frame.backButtonVisible
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            fallbackLocation: "/plugins"
        }
        Text {
            textFormat: Text.PlainText
            anchors { left: leading.visible ? leading.right : parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: frame.title
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        Row {
            id: trailingHolder
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            spacing: 4
        }
    }

    Flickable {
        id: scroller
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        contentHeight: column.implicitHeight + 16 + frame.bottomSpace
        clip: true
        ScrollBar.vertical: ScrollBar {}
        onDragEnded: if (contentY < -72) frame.pulled()

        Column {
            id: column
            x: Math.max(16, (scroller.width - width) / 2)
            y: 8
            width: Math.min(scroller.width - 32, 960)
            spacing: 12
        }
    }

    LibrarySnackBar {
        id: snack
        objectName: frame.objectName + "-snack"
    }
}
