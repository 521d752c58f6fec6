import QtQuick
import QtQuick.Controls
import Moravine

// A short notice after the update dialog closed, shown for four seconds.
Popup {
    id: notice
    objectName: "update-notice"
    property QtObject completion: null
    property string text

    modal: false
    closePolicy: Popup.NoAutoClose
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 24 : 0
    padding: 14
    background: Rectangle { radius: 12; color: Theme.toastColor }
    contentItem: Text {
        objectName: "update-notice-text"
        text: notice.text
        textFormat: Text.PlainText
        color: Theme.onToastColor
        font.pixelSize: 14
    }
    Timer { running: notice.opened; interval: 4000; onTriggered: notice.close() }
    onClosed: if (completion) completion.finish("")
}
