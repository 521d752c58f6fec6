import QtQuick
import QtQuick.Controls
import Moravine

// The bar over a library section's list: the library switcher (where the
// section has one), play all in order or shuffled, the favourites' view
// style, jump to the playing track and the sort control. While tracks are
// being selected it shows only how many are listed and chosen.
Item {
    id: heading
    property var controller
    property bool showSwitcher: false
    property string section
    implicitHeight: 44
    LibrarySwitcher {
        visible: parent.showSwitcher
        controller: heading.controller
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        objectName: "section-selection-summary"
        visible: heading.controller.selectionMode
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
        text: heading.controller.selectionSummary
        color: Theme.onSurface
        font.pixelSize: 16
        font.weight: Font.DemiBold
    }
    // Play the shown list in order or shuffled.
    Row {
        visible: !heading.controller.selectionMode
        anchors.right: headingStyle.visible ? headingStyle.left : headingJump.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Repeater {
            model: [{ name: "section_play_sequential", glyph: "play", shuffle: false, tip: "library.playAllSequential" },
                    { name: "section_play_shuffle", glyph: "shuffle", shuffle: true, tip: "library.playAllShuffle" }]
            delegate: Rectangle {
                id: playButton
                required property var modelData
                readonly property bool enabled_: heading.controller.sectionTracks.count > 0
                objectName: modelData.name
                width: 36; height: 36; radius: 18
                opacity: enabled_ ? 1 : 0.38
                color: playMouse.containsMouse && enabled_ ? Theme.surfaceContainerHigh : Theme.secondaryContainer
                LibraryGlyph { anchors.centerIn: parent; name: playButton.modelData.glyph; size: 20; color: Theme.onSecondaryContainer }
                MouseArea {
                    id: playMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    enabled: playButton.enabled_
                    onClicked: heading.controller.playAll(playButton.modelData.shuffle)
                }
                ToolTip.visible: playMouse.containsMouse
                ToolTip.text: L10n.current.text(playButton.modelData.tip)
            }
        }
    }
    // The favourites choose their view style here.
    Rectangle {
        id: headingStyle
        objectName: "section-view-style"
        visible: !heading.controller.selectionMode && heading.section === "favorites"
        anchors.right: headingJump.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 36; height: 36; radius: 18
        color: headingStyleMouse.containsMouse ? Theme.surfaceContainerHigh : "transparent"
        LibraryGlyph { anchors.centerIn: parent; name: heading.controller.viewStyle; size: 20; color: Theme.onSurface }
        MouseArea { id: headingStyleMouse; anchors.fill: parent; hoverEnabled: true; onClicked: headingStyleMenu.open() }
        ToolTip.visible: headingStyleMouse.containsMouse && !headingStyleMenu.visible
        ToolTip.text: L10n.current.text("libraryPage.viewStyle")
        Menu {
            id: headingStyleMenu
            y: headingStyle.height
            Repeater {
                model: [{ v: "detailed", k: "libraryPage.viewDetailed" }, { v: "list", k: "libraryPage.viewList" },
                        { v: "grid", k: "libraryPage.viewGrid" }]
                delegate: MenuItem {
                    objectName: "section-view-" + modelData.v
                    text: L10n.current.text(modelData.k)
                    onTriggered: heading.controller.setViewStyle(modelData.v)
                }
            }
        }
    }
    Rectangle {
        id: headingJump
        objectName: "tracks-jump-to-now-playing"
        visible: !heading.controller.selectionMode
        anchors.right: headingSort.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 36; height: 36; radius: 18
        color: jumpMouse.containsMouse ? Theme.surfaceContainerHigh : "transparent"
        LibraryGlyph { anchors.centerIn: parent; name: "myLocation"; size: 20; color: Theme.onSurface }
        MouseArea { id: jumpMouse; anchors.fill: parent; hoverEnabled: true; onClicked: heading.controller.jumpToNowPlaying() }
        ToolTip.visible: jumpMouse.containsMouse
        ToolTip.text: L10n.current.text("allTracks.nowPlaying")
    }
    LibrarySortControl {
        id: headingSort
        visible: !heading.controller.selectionMode
        controller: heading.controller
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
    }
}
