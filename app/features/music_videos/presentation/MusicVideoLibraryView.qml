import QtQuick
import QtQuick.Controls
import Moravine

// The library page's music-video section: two filter chips and, with two or
// more video libraries, the library picker, above a grid of the server's
// newest videos (at most 200). A tap opens the player with the shown list.
Item {
    id: view
    objectName: "mv-library-view"
    property string searchText: ""
    signal message(string text)
    // The grid moved: its position from the top, the change since the last
    // report, and whether a finger or the mouse is dragging it.
    signal scrolled(real position, real delta, bool dragging)

    function t(key) { return L10n.current.text(key) }

    MvLibraryViewModel {
        id: library
        searchText: view.searchText
    }

    component FilterChip: Rectangle {
        id: chip
        property string icon
        property string label
        property bool selected: false
        signal chosen()
        height: 34
        width: chipRow.implicitWidth + 24
        radius: 8
        color: selected ? Theme.chipSelectedColor : Theme.chipColor
        border.color: selected ? Theme.chipSelectedColor : Theme.chipBorderColor
        border.width: 1
        // From the keyboard: Tab reaches the chip, Space or Return chooses it.
        activeFocusOnTab: true
        readonly property bool takesActivationKeys: true
        Keys.onPressed: (event) => {
            if (event.modifiers & ~Qt.KeypadModifier) return
            if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                chip.chosen()
                event.accepted = true
            }
        }
        Accessible.role: Accessible.Button
        Accessible.name: chip.label
        Accessible.onPressAction: chip.chosen()
        FocusRing { anchors.margins: -3; radius: chip.radius + 3; shown: chip.activeFocus }
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            MvIcon { anchors.verticalCenter: parent.verticalCenter; name: chip.icon; size: 17; color: chip.selected ? Theme.onSecondaryContainer : Theme.onSurface }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.label
                textFormat: Text.PlainText
                color: chip.selected ? Theme.onSecondaryContainer : Theme.onSurface
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: chip.chosen() }
    }

    Row {
        id: filterBar
        objectName: "mv-filter-bar"
        x: 16
        y: 10
        spacing: 8
        FilterChip {
            objectName: "mv-filter-ktv"
            icon: "equalizer"
            label: view.t("mv.filterKtvOnly")
            selected: library.ktvOnly
            onChosen: library.toggleKtvOnly()
        }
        FilterChip {
            objectName: "mv-filter-unlinked"
            icon: "linkOff"
            label: view.t("mv.filterStandaloneOnly")
            selected: library.unlinkedOnly
            onChosen: library.toggleUnlinkedOnly()
        }
        FilterChip {
            id: picker
            objectName: "mv-library-switcher"
            visible: library.showPicker
            icon: "videoLibrary"
            label: library.pickerLabel
            onChosen: libraryMenu.popup(picker, 0, picker.height + 4)
            ToolTip.visible: pickerHover.hovered
            ToolTip.text: L10n.current.text("mv.switchLibrary")
            HoverHandler { id: pickerHover }
            Menu {
                id: libraryMenu
                Repeater {
                    model: library.libraries
                    // Library names come from the server: drawn as plain text.
                    delegate: MenuItem {
                        id: libraryItem
                        objectName: "mv-library-" + modelData.id
                        text: modelData.name
                        font.weight: modelData.id === library.pickerValue ? Font.DemiBold : Font.Normal
                        contentItem: Text {
                            objectName: "mv-library-name-" + modelData.id
                            leftPadding: libraryItem.indicator && libraryItem.indicator.visible ? libraryItem.indicator.width + libraryItem.spacing : 0
                            text: libraryItem.text
                            textFormat: Text.PlainText
                            font: libraryItem.font
                            color: Theme.onSurface
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                        }
                        onTriggered: library.selectLibrary(modelData.id)
                    }
                }
            }
        }
    }

    Item {
        id: body
        anchors.top: filterBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        LoadingState { anchors.fill: parent; visible: library.status === "loading" }
        Column {
            objectName: "mv-library-error"
            visible: library.status === "error"
            anchors.centerIn: parent
            spacing: 10
            LibraryGlyph { anchors.horizontalCenter: parent.horizontalCenter; name: "cloudOff"; size: 44; color: Theme.onSurfaceVariant }
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: view.t("mv.requestFailed"); textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 16 }
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: library.errorText; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 13 }
        }
        EmptyState {
            objectName: "mv-library-empty"
            anchors.centerIn: parent
            visible: library.status === "data" && library.cards.length === 0
            icon: "movie"
            title: view.t("mv.emptyTitle")
            message: view.t("mv.emptyMessage")
        }
        GridView {
            id: grid
            objectName: "mv-library-grid"
            property real _lastY: 0
            onContentYChanged: {
                const position = contentY - originY + topMargin
                view.scrolled(position, position - _lastY, dragging)
                _lastY = position
            }
            visible: library.status === "data" && library.cards.length > 0
            anchors.fill: parent
            readonly property var layout: library.layoutFor(width)
            leftMargin: 16
            rightMargin: 16
            topMargin: 12
            bottomMargin: 24 + PageInsets.bottom
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            cellWidth: (width - 32) / layout.columns
            cellHeight: layout.tileHeight + 14
            model: library.cards
            // From the keyboard: Tab reaches the cards, the arrows move the
            // ringed one and Return opens it as a click does.
            activeFocusOnTab: true
            readonly property int takesArrowKeys: Qt.Horizontal | Qt.Vertical
            Keys.onPressed: (event) => gridKeys.handleKey(event)
            ItemViewKeys { id: gridKeys; view: grid; onActivated: (index) => library.open(index) }
            delegate: Item {
                id: cell
                width: grid.cellWidth
                height: grid.cellHeight
                MusicVideoCard {
                    focusRingShown: cell.GridView.isCurrentItem && grid.activeFocus
                    // Tiles 12 apart: each column's tile sits 12 / columns further into its cell.
                    x: (index % grid.layout.columns) * 12 / grid.layout.columns
                    width: grid.layout.tileWidth
                    height: grid.layout.tileHeight
                    card: modelData
                    onTapped: library.open(index)
                }
            }
        }
    }
}
