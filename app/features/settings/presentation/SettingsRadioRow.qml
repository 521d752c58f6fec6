import QtQuick
import QtQuick.Layouts
import Moravine

// A radio row: ring, title and optional subtitle; the whole row is the tap
// target. It shows `selected` and asks through `chosen`.
Item {
    id: row
    property string title
    property string subtitle
    property bool selected: false
    signal chosen()

    width: parent ? parent.width : 0
    implicitHeight: Math.max(44, layout.implicitHeight + 12)
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: mouse.containsMouse ? Theme.alpha(Theme.onSurface, 0.05) : "transparent"
    }
    RowLayout {
        id: layout
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 4; rightMargin: 4 }
        spacing: 12
        Rectangle {
            width: 20; height: 20; radius: 10
            color: row.selected ? Theme.radioSelectedFillColor : Theme.radioFillColor
            border.width: Math.max(2, Theme.radioRingWidth)
            border.color: row.selected ? Theme.radioSelectedRingColor : Theme.radioRingColor
            Rectangle {
                visible: row.selected
                anchors.centerIn: parent
                width: 10; height: 10; radius: 5
                color: Theme.primary
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurface
                font.pixelSize: 15
            }
            Text {
                visible: row.subtitle !== ""
                Layout.fillWidth: true
                text: row.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.pixelSize: 12
            }
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (!row.selected) row.chosen()
    }
}
