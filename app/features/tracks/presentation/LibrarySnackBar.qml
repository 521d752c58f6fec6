import QtQuick
import Moravine

// The message bar of the library views: a new text replaces the one shown.
Rectangle {
    id: snack
    objectName: "library-snack"
    property string text
    function show(message) {
        text = message
        visible = true
        snackTimer.restart()
    }
    // Another message bar of the window took over.
    function dismissMessage() { visible = false }
    visible: false
    z: 20
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 24
    width: Math.min(parent.width - 32, snackText.implicitWidth + 40)
    height: 48
    radius: 8
    color: Theme.toastColor
    Text {
        id: snackText
        objectName: "library-snack-text"
        anchors.centerIn: parent
        text: snack.text
        textFormat: Text.PlainText
        color: Theme.onToastColor
        font.pixelSize: 14
    }
    Timer { id: snackTimer; interval: 4000; onTriggered: snack.visible = false }
}
