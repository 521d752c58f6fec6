import QtQuick
import Moravine

// A short message at the bottom of its parent, shown for a few seconds; a
// new message replaces the one on show. showError() shows it in the
// theme's error colours. A long one is cut after a few lines with an
// ellipsis, so the bar never covers the window.
//
//   MessageBar { id: messages }
//   onMessageRequested: (text) => messages.show(text)
Rectangle {
    id: bar
    property string text: ""
    // How long a message stays, in milliseconds.
    property int duration: 4000
    // The object name of the text inside, for tests that read it.
    property string textObjectName: ""
    // The message on show is an error.
    property bool isError: false
    function show(message) {
        bar.isError = false
        bar.text = message
        hideTimer.restart()
    }
    function showError(message) {
        bar.isError = true
        bar.text = message
        hideTimer.restart()
    }

    visible: text !== ""
    z: 100
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 24
    width: parent ? Math.min(parent.width - 32, label.implicitWidth + 40) : label.implicitWidth + 40
    height: Math.max(48, label.implicitHeight + 24)
    radius: 12
    color: isError ? Theme.error : Theme.toastColor

    Text {
        id: label
        objectName: bar.textObjectName
        anchors.centerIn: parent
        width: parent.width - 40
        text: bar.text
        textFormat: Text.PlainText
        color: bar.isError ? Theme.onError : Theme.onToastColor
        font.pixelSize: 14
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
    }
    Timer {
        id: hideTimer
        interval: bar.duration
        onTriggered: bar.text = ""
    }
}
