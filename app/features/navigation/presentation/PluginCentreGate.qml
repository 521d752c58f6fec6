import QtQuick
import QtQuick.Controls
import Moravine

// Asked before a plug-in page opens while the plug-in centre is switched
// off (where the router would turn the page away): says so and offers the
// switch. Created on an item that outlives the caller (a sheet that closes
// as it links away), it removes itself once answered.
//
//   Component { id: gateComponent; PluginCentreGate {} }
//   gateComponent.createObject(host, { location: "/plugins/airplay" }).open()
Popup {
    id: gate
    objectName: "plugin-centre-gate"

    property string location

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 420) - 32)
    modal: true
    focus: true
    padding: 24
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: gate.destroy()

    background: Rectangle {
        radius: 20
        color: Theme.dialogColor
        border.color: Theme.outlineVariant
        border.width: 1
    }

    contentItem: Column {
        spacing: 12
        Text {
            objectName: "plugin-centre-gate-title"
            width: gate.availableWidth
            wrapMode: Text.WordWrap
            text: L10n.current.text("navigation.pluginCentreOff")
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        Text {
            width: gate.availableWidth
            wrapMode: Text.WordWrap
            text: L10n.current.text("navigation.pluginCentreOffText")
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            font.pixelSize: 14
        }
        Row {
            x: gate.availableWidth - width
            spacing: 8
            TextAction {
                objectName: "plugin-centre-gate-cancel"
                text: L10n.current.text("navigation.pluginCentreNotNow")
                onClicked: gate.close()
            }
            FilledButton {
                objectName: "plugin-centre-gate-enable"
                text: L10n.current.text("navigation.pluginCentreTurnOn")
                onClicked: {
                    Navigation.enablePluginCentreThenPush(gate.location, null)
                    gate.close()
                }
            }
        }
    }

    component TextAction: Rectangle {
        id: action
        property string text
        signal clicked()
        implicitWidth: actionLabel.implicitWidth + 32
        implicitHeight: 40
        radius: height / 2
        color: actionMouse.pressed ? Theme.alpha(Theme.primary, 0.16)
             : actionMouse.containsMouse ? Theme.alpha(Theme.primary, 0.08) : "transparent"
        Text {
            id: actionLabel
            anchors.centerIn: parent
            text: action.text
            textFormat: Text.PlainText
            color: Theme.primary
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        MouseArea {
            id: actionMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: action.clicked()
        }
    }
}
