import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// A drop-down in the theme's colours (light, dark and glass) with every
// ComboBox's API kept (`model`, `textRole`, `valueRole`, `currentIndex`,
// `activated()`, the keys). The shown choice and every entry of the list are
// plain text. Unless the page gives it a width it is as wide as its longest
// entry, so that no choice is cut; a row with less room narrows it (and the
// text then ends in an ellipsis). The list opens below the field, or above
// it where the window has no room below, and never leaves the window.
//
//   ThemedComboBox { model: page.sizes; onActivated: (index) => page.pick(index) }
ComboBox {
    id: control
    // Drawn before the text of every entry of the list (a glyph), or none;
    // `entryLeadingWidth` is the room it takes.
    property Component entryLeading: null
    property real entryLeadingWidth: 26

    // The widest entry's text, in the field's font.
    readonly property real widestEntry: {
        let widest = metrics.advanceWidth(displayText)
        // Read through `model` too, so a new list of as many entries is measured.
        const n = model ? count : 0
        for (let i = 0; i < n; ++i) widest = Math.max(widest, metrics.advanceWidth(textAt(i)))
        return Math.ceil(widest)
    }

    leftPadding: 12
    rightPadding: 32
    font.pixelSize: 14
    implicitWidth: Math.max(96, widestEntry + leftPadding + rightPadding + 2)
    implicitHeight: 36
    // In a row, a long title gives way before the drop-down does.
    Layout.minimumWidth: Math.min(implicitWidth, 240)

    // The height of one entry of the list.
    readonly property real entryHeight: 40

    FontMetrics { id: metrics; font: control.font }

    contentItem: PlainLabel {
        objectName: control.objectName !== "" ? control.objectName + "-text" : ""
        text: control.displayText
        font: control.font
        color: control.enabled ? Theme.onSurface : Theme.alpha(Theme.onSurface, 0.38)
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    indicator: PlainLabel {
        x: control.width - width - 12
        anchors.verticalCenter: parent.verticalCenter
        text: "▾"
        color: control.enabled ? Theme.onSurfaceVariant : Theme.alpha(Theme.onSurface, 0.38)
    }
    background: Rectangle {
        radius: 8
        color: Theme.alpha(Theme.onSurface, control.pressed || control.popup.visible ? 0.12 : control.hovered && control.enabled ? 0.08 : 0.05)
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? Theme.primary : Theme.outlineVariant
        opacity: control.enabled ? 1 : 0.45
    }
    popup: Popup {
        // Below the field; above it where the window has more room there
        // than below. The margins keep it inside the window either way.
        readonly property real listHeight: Math.min(control.count * control.entryHeight + 2 * padding,
                                                    control.Window.height - topMargin - bottomMargin)
        y: control.height + 2
        width: Math.max(control.width, control.widestEntry + 2 * 12 + 2 * padding
                                       + (control.entryLeading ? control.entryLeadingWidth : 0))
        height: listHeight
        margins: 8
        padding: 4
        onAboutToShow: {
            const top = control.mapToItem(null, 0, 0).y
            const roomBelow = control.Window.height - bottomMargin - (top + control.height + 2)
            const roomAbove = top - 2 - topMargin
            y = listHeight <= roomBelow || roomBelow >= roomAbove ? control.height + 2 : -listHeight - 2
        }
        contentItem: ListView {
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            highlightMoveDuration: 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator {}
        }
        background: Rectangle {
            radius: Math.min(Theme.menuRadius, 12)
            color: Theme.menuColor
            border.width: 1
            border.color: Theme.outlineVariant
        }
    }
    delegate: ItemDelegate {
        id: entry
        required property int index
        width: ListView.view ? ListView.view.width : control.width
        height: control.entryHeight
        highlighted: control.highlightedIndex === index
        text: control.textAt(index)
        leftPadding: 12
        rightPadding: 12
        contentItem: PlainLabel {
            leftPadding: control.entryLeading ? control.entryLeadingWidth : 0
            text: entry.text
            font.pixelSize: control.font.pixelSize
            color: control.currentIndex === entry.index ? Theme.primary : Theme.onSurface
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Loader {
            x: entry.leftPadding
            anchors.verticalCenter: parent.verticalCenter
            active: control.entryLeading !== null
            sourceComponent: control.entryLeading
        }
        background: Rectangle {
            radius: 6
            color: entry.down ? Theme.alpha(Theme.primary, 0.22)
                 : entry.highlighted || entry.hovered ? Theme.alpha(Theme.primary, 0.14) : "transparent"
        }
    }
}
