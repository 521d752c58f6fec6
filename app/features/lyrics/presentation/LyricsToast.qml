import QtQuick
import Moravine

// A short message at the bottom of its parent, shown for a few seconds.
Rectangle {
    id: toast
    property string text: ""
    function show(message) {
        toast.text = message
        hideTimer.restart()
    }

    visible: text !== ""
    z: 100
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 24
    width: Math.min(parent.width - 32, label.implicitWidth + 40)
    height: label.implicitHeight + 24
    radius: 12
    color: Theme.inverseSurface

    Text {
        id: label
        anchors.centerIn: parent
        width: parent.width - 40
        text: toast.text
        textFormat: Text.PlainText
        color: Theme.onInverseSurface
        font.pixelSize: 14
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    Timer {
        id: hideTimer
        interval: 3000
        onTriggered: toast.text = ""
    }
}
