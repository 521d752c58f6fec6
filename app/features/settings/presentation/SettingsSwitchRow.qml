import QtQuick
import QtQuick.Layouts
import Moravine

// One settings row: a title (with a help button when there is help text),
// an optional subtitle, and a switch at the row's end. `switchName` is the
// switch's identifier. `active` false turns the switch off for input while
// the help stays reachable by mouse and keyboard (a row's help often says
// why it cannot be changed now): set it rather than `enabled`.
Item {
    id: row
    property string title
    property string helpText
    property string subtitle
    property string switchName
    property bool value: false
    property bool active: true
    property bool dense: false
    property alias control: toggle
    signal changeRequested(bool value)

    width: parent ? parent.width : 0
    implicitHeight: Math.max(layout.implicitHeight, dense ? 36 : 48)
    height: implicitHeight

    RowLayout {
        id: layout
        anchors.fill: parent
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            SettingHelpTitle {
                visible: row.helpText !== ""
                Layout.fillWidth: true
                title: row.title
                helpText: row.helpText
                dense: true
                opacity: row.active ? 1 : 0.6
            }
            Text {
                visible: row.helpText === ""
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurface
                opacity: row.active ? 1 : 0.6
                font.pixelSize: row.dense ? 14 : 15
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
        Item { Layout.fillWidth: true }
        SettingsSwitch {
            id: toggle
            objectName: row.switchName
            enabled: row.active
            value: row.value
            onChangeRequested: (v) => row.changeRequested(v)
        }
    }
}
