import QtQuick
import Moravine

// A row of the quality sheet: title with its tag, the description under it,
// and "Selected" or "Switch" at its end; highlighted while selected.
Rectangle {
    id: row
    property string title
    property string subtitle
    property string badge
    property bool selected: false
    property color accentColor: Theme.primary
    signal tapped()

    implicitHeight: texts.implicitHeight + 20
    radius: 14
    color: selected ? Theme.alpha(accentColor, 0.08) : Theme.alpha(Theme.onSurface, 0.05)
    border.width: 1
    border.color: selected ? Theme.alpha(accentColor, 0.7) : "transparent"

    Column {
        id: texts
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: action.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Row {
            spacing: 6
            width: parent.width
            Text {
                textFormat: Text.PlainText
                id: titleText
                width: Math.min(implicitWidth, parent.width - tag.width - 6)
                text: row.title
                font.pixelSize: 13
                font.weight: Font.ExtraBold
                color: Theme.onSurface
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Rectangle {
                id: tag
                anchors.verticalCenter: titleText.verticalCenter
                width: tagText.implicitWidth + 10
                height: tagText.implicitHeight + 4
                radius: 5
                color: Theme.alpha(row.accentColor, 0.16)
                Text {
                    textFormat: Text.PlainText
                    id: tagText
                    objectName: "quality-row-tag"
                    anchors.centerIn: parent
                    text: row.selected ? L10n.current.text("playerBar.qualityCurrent") : row.badge
                    font.pixelSize: 9
                    font.bold: true
                    color: row.accentColor
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: row.subtitle
            // 10.5 pixels (at 96 dots per inch).
            font.pointSize: 7.875
            color: Theme.alpha(Theme.onSurface, 0.5)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Text {
        textFormat: Text.PlainText
        id: action
        objectName: "quality-row-action"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: L10n.current.text(row.selected ? "playerBar.qualitySelected" : "playerBar.qualitySwitch")
        // 11.5 pixels (at 96 dots per inch).
        font.pointSize: 8.625
        font.bold: true
        color: row.accentColor
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: row.tapped()
    }
    Accessible.role: Accessible.Button
    Accessible.name: row.title
    Accessible.checked: row.selected
}
