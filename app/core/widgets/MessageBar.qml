import QtQuick
import Moravine

// A short message at the bottom of its parent, shown for a few seconds (or
// for the milliseconds show() is given); a new message replaces the one on
// show. showError() shows it in the
// theme's error colours. A long one is cut after a few lines with an
// ellipsis, so the bar never covers the window. showWithAction() adds a
// text button beside the message that runs a callback and hides the bar.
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
    // The action button's text while one is offered ("" for none).
    property string actionText: ""
    property var _onAction: null
    function show(message, durationMs) {
        bar.isError = false
        bar.actionText = ""
        bar._onAction = null
        bar.text = message
        hideTimer.interval = durationMs > 0 ? durationMs : bar.duration
        hideTimer.restart()
    }
    // Another message bar of the window took over.
    function dismissMessage() { bar.text = "" }
    function showError(message) {
        bar.show(message)
        bar.isError = true
    }
    function showWithAction(message, actionLabel, onAction, error) {
        bar.show(message)
        bar.isError = error === true
        bar.actionText = actionLabel
        bar._onAction = onAction
    }

    visible: text !== ""
    z: 100
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    // Above anything floating over the page's foot (the glass capsule).
    anchors.bottomMargin: 24 + PageInsets.bottom
    readonly property real _actionWidth: actionButton.visible ? actionButton.width + 12 : 0
    width: parent ? Math.min(parent.width - 32, label.implicitWidth + 40 + _actionWidth)
                  : label.implicitWidth + 40 + _actionWidth
    height: Math.max(48, label.implicitHeight + 24)
    radius: 12
    color: isError ? Theme.error : Theme.toastColor

    Text {
        id: label
        objectName: bar.textObjectName
        anchors.verticalCenter: parent.verticalCenter
        x: 20
        width: parent.width - 40 - bar._actionWidth
        text: bar.text
        textFormat: Text.PlainText
        color: bar.isError ? Theme.onError : Theme.onToastColor
        font.pixelSize: 14
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
    }
    Text {
        id: actionButton
        objectName: bar.textObjectName !== "" ? bar.textObjectName + "-action" : "message-bar-action"
        visible: bar.actionText !== ""
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: bar.actionText
        textFormat: Text.PlainText
        color: bar.isError ? Theme.onError : Theme.inversePrimary
        font.pixelSize: 14
        font.weight: Font.DemiBold
        MouseArea {
            anchors.fill: parent
            anchors.margins: -8
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                const run = bar._onAction
                bar.text = ""
                bar.actionText = ""
                bar._onAction = null
                if (run) run()
            }
        }
    }
    Timer {
        id: hideTimer
        onTriggered: bar.text = ""
    }
}
