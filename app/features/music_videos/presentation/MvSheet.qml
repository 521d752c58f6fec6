import QtQuick
import QtQuick.Controls
import Moravine

// A music-video sheet: a centred dialog when the window is at least 700
// wide (at most `dialogWidth` × `dialogHeight`), else a bottom sheet of
// `sheetFraction` of the height. Destroyed once closed.
Popup {
    id: sheet
    property real dialogWidth: 460
    property real dialogHeight: 560
    property real sheetFraction: 0.62
    // Bottom sheet whatever the width (the manage sheet).
    property bool alwaysSheet: false
    readonly property real _w: parent ? parent.width : 800
    readonly property real _h: parent ? parent.height : 600
    readonly property bool dialogForm: !alwaysSheet && _w >= 700

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: dialogForm ? Math.min(dialogWidth, _w - 32) : _w
    height: dialogForm ? Math.min(dialogHeight, _h - 48) : _h * sheetFraction
    x: dialogForm ? (_w - width) / 2 : 0
    y: dialogForm ? (_h - height) / 2 : _h - height
    onClosed: destroy()

    background: Rectangle {
        color: Theme.sheetColor
        radius: 20
        Rectangle {
            // Square bottom corners for the bottom sheet.
            visible: !sheet.dialogForm
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 20
            color: parent.color
        }
        Rectangle {
            visible: !sheet.dialogForm
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            width: 32; height: 4; radius: 2
            color: Theme.alpha(Theme.onSurface, 0.3)
        }
    }
}
