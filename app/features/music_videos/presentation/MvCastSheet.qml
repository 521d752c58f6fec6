import QtQuick
import QtQuick.Controls
import Moravine

// Casts the shown music video to a DLNA renderer on the LAN (AirPlay
// receivers are not offered).
MvSheet {
    id: sheet
    objectName: "mv-cast-sheet"
    property var video
    dialogWidth: 460
    dialogHeight: 560
    sheetFraction: 0.62

    MvCastSheetModel {
        id: cast
        video: sheet.video
        onCastSucceeded: (message) => {
            const host = sheet.parent
            sheet.close()
            if (host && host.showMessage) host.showMessage(message)
        }
        onMessageRequested: (text) => messages.show(text)
    }
    // Searching starts after the first frame.
    Component.onCompleted: Qt.callLater(cast.discover)

    contentItem: Item {
        Column {
            anchors.fill: parent
            anchors.margins: 20
            anchors.topMargin: sheet.dialogForm ? 16 : 22
            spacing: 10
            Row {
                width: parent.width
                spacing: 8
                MvIcon { anchors.verticalCenter: parent.verticalCenter; name: "cast"; size: 22; color: Theme.onSurface }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 22 - 2 * 40 - 24
                    text: L10n.current.text("mv.castTitle")
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                }
                Item {
                    objectName: "mv-cast-refresh"
                    width: 40; height: 40
                    enabled: !cast.discovering
                    BusyIndicator { anchors.centerIn: parent; width: 22; height: 22; running: cast.discovering; visible: cast.discovering }
                    MvIcon { anchors.centerIn: parent; visible: !cast.discovering; name: "refresh"; size: 22; color: Theme.onSurface }
                    MouseArea { id: rescan; anchors.fill: parent; hoverEnabled: true; onClicked: cast.discover() }
                    ToolTip.visible: rescan.containsMouse
                    ToolTip.text: L10n.current.text("mv.rescan")
                }
                Item {
                    objectName: "mv-cast-close"
                    width: 40; height: 40
                    MvIcon { anchors.centerIn: parent; name: "close"; size: 22; color: Theme.onSurface }
                    MouseArea { id: closeTap; anchors.fill: parent; hoverEnabled: true; onClicked: sheet.close() }
                    ToolTip.visible: closeTap.containsMouse
                    ToolTip.text: L10n.current.text("mv.close")
                }
            }
            Text {
                objectName: "mv-cast-title"
                width: parent.width
                text: cast.title
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Item {
                width: parent.width
                height: parent.height - y
                ListView {
                    id: list
                    anchors.fill: parent
                    clip: true
                    spacing: 8
                    visible: count > 0
                    model: cast.devices
                    delegate: Rectangle {
                        objectName: "mv-cast-" + modelData.compositeId
                        width: list.width
                        height: 60
                        radius: 12
                        color: Theme.surfaceContainer
                        readonly property bool busy: cast.castingId === modelData.compositeId
                        Row {
                            anchors.fill: parent
                            anchors.leftMargin: 14
                            anchors.rightMargin: 10
                            spacing: 12
                            MvIcon { anchors.verticalCenter: parent.verticalCenter; name: "tv"; size: 24; color: Theme.onSurface }
                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 24 - 80 - 24
                                Text { width: parent.width; text: modelData.name; textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 14; elide: Text.ElideRight; maximumLineCount: 1 }
                                Text { width: parent.width; text: modelData.subtitle; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12; elide: Text.ElideRight; maximumLineCount: 1 }
                            }
                            Item {
                                width: 80; height: parent.height
                                BusyIndicator { anchors.centerIn: parent; width: 24; height: 24; visible: busy; running: busy }
                                FilledButton {
                                    objectName: "mv-cast-button-" + modelData.compositeId
                                    anchors.centerIn: parent
                                    visible: !busy
                                    enabled: cast.castingId === ""
                                    text: L10n.current.text("mv.castButton")
                                    onClicked: cast.castTo(modelData.compositeId)
                                }
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            z: -1
                            enabled: cast.castingId === ""
                            onClicked: cast.castTo(modelData.compositeId)
                        }
                    }
                }
                Column {
                    objectName: "mv-cast-empty"
                    visible: list.count === 0
                    anchors.centerIn: parent
                    width: parent.width
                    spacing: 8
                    MvIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "tvOff"; size: 40; color: Theme.onSurfaceVariant }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: L10n.current.text(cast.discovering ? "mv.scanning" : "mv.noDlnaDevice")
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        font.pixelSize: 15
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: L10n.current.text("mv.castHint")
                        textFormat: Text.PlainText
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 13
                    }
                }
            }
        }
        MessageBar { id: messages; textObjectName: "mv-cast-message" }
    }
}
