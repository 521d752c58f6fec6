import QtQuick
import QtQuick.Controls
import Moravine

// A modal sheet rising from the bottom of the window, `heightFactor` of its
// height (or as tall as its content when 0), 10 units from the left, right
// and bottom edges, on a rounded surface (none when the body draws its own
// frame: `framed` false).
Popup {
    id: sheet
    property bool framed: true
    property real heightFactor: 0
    property real maxWidth: 640
    // The framed surface's colour.
    property color surfaceColor: Theme.surfaceContainer
    default property alias body: holder.data

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    readonly property real areaWidth: parent ? parent.width : 0
    readonly property real areaHeight: parent ? parent.height : 0
    width: Math.min(areaWidth - 20, maxWidth)
    // Lifted above a keyboard, the sheet gives up height rather than leave
    // the window at the top.
    readonly property real naturalHeight: heightFactor > 0 ? areaHeight * heightFactor
                                                           : Math.min(holder.childrenRect.height, areaHeight - 20)
    height: keyboardLift > 0 ? Math.max(0, Math.min(naturalHeight, areaHeight - 20 - keyboardLift)) : naturalHeight
    x: (areaWidth - width) / 2
    // Sheets with fields rise above an on-screen keyboard, 16 units clear.
    property bool liftAboveKeyboard: false
    readonly property real keyboardLift: liftAboveKeyboard && Qt.inputMethod.visible
                                         ? Qt.inputMethod.keyboardRectangle.height + 16 : 0
    y: areaHeight - height - 10 - keyboardLift

    background: Rectangle {
        objectName: "player-bottom-sheet-surface"
        radius: 30
        color: sheet.framed ? sheet.surfaceColor : "transparent"
        border.width: sheet.framed ? 1 : 0
        border.color: Theme.alpha(Theme.outlineVariant, 0.6)
    }
    contentItem: Item {
        id: holder
    }

    // A closed popup leaves the keys on no item, so that those a page takes
    // (Escape going back, a list's arrows) would reach none: the item that
    // had them before the sheet opened gets them back, unless something else
    // took them meanwhile.
    readonly property var hostWindow: parent ? parent.Window.window : null
    property Item focusBefore: null
    onAboutToShow: focusBefore = hostWindow ? hostWindow.activeFocusItem : null
    onClosed: {
        const item = focusBefore
        focusBefore = null
        if (!item || !hostWindow || !item.visible || !item.enabled) return
        const now = hostWindow.activeFocusItem
        if (now === null || now === hostWindow.contentItem) item.forceActiveFocus()
    }
}
