import QtQuick
import QtQuick.Controls
import Moravine

// The video player's control deck: the progress slider (sought once, when
// the drag ends), the two times, the transport row and the audio-role chips.
Column {
    id: deck
    property MusicVideoPlayerPageModel model
    readonly property bool several: model && model.count >= 2
    spacing: 4

    ThemedSlider {
        id: progress
        objectName: "mv-player-progress"
        x: 16
        width: parent.width - 32
        height: 28
        from: 0
        to: 1
        value: deck.model ? deck.model.sliderValue : 0
        live: true
        onPressedChanged: {
            if (!deck.model) return
            if (pressed) {
                deck.model.sliderDragStarted()
                deck.model.sliderDragChanged(value)
            } else {
                deck.model.sliderDragEnded()
            }
        }
        onMoved: if (deck.model) deck.model.sliderDragChanged(value)
        // A thin white track over the picture.
        trackHeight: 3
        trackColor: Qt.rgba(1, 1, 1, 0.28)
        fillColor: "white"
        handleSize: 12
        handleColor: "white"
        handleBorderColor: "transparent"
    }
    Item {
        x: 20
        width: parent.width - 40
        height: 18
        Text {
            objectName: "mv-player-position"
            anchors.left: parent.left
            text: deck.model ? deck.model.positionText : ""
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.8)
            font.pixelSize: 12
        }
        Text {
            objectName: "mv-player-duration"
            anchors.right: parent.right
            text: deck.model ? deck.model.durationText : ""
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.8)
            font.pixelSize: 12
        }
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10
        MvRoundButton {
            objectName: "mv-player-previous"
            anchors.verticalCenter: parent.verticalCenter
            icon: "skipPrevious"
            enabled: deck.several
            onClicked: deck.model.previous()
        }
        MvRoundButton {
            objectName: "mv-player-play-pause"
            anchors.verticalCenter: parent.verticalCenter
            size: 64
            iconSize: 48
            icon: deck.model && deck.model.controller && deck.model.controller.playing ? "pauseCircle" : "playCircle"
            onClicked: deck.model.togglePlayback()
        }
        MvRoundButton {
            objectName: "mv-player-next"
            anchors.verticalCenter: parent.verticalCenter
            icon: "skipNext"
            enabled: deck.several
            onClicked: deck.model.next()
        }
        MvRoundButton {
            objectName: "mv-player-autoplay"
            anchors.verticalCenter: parent.verticalCenter
            icon: deck.model && deck.model.autoplayNext ? "repeatOne" : "repeat"
            color: deck.model && deck.model.autoplayNext ? "white" : Qt.rgba(1, 1, 1, 0.45)
            tip: L10n.current.text("mv.autoplayNext")
            enabled: deck.several
            onClicked: deck.model.toggleAutoplay()
        }
        MvRoundButton {
            objectName: "mv-player-orientation"
            anchors.verticalCenter: parent.verticalCenter
            icon: deck.model && deck.model.forcedLandscape ? "lockPortrait" : "lockLandscape"
            tip: L10n.current.text(deck.model && deck.model.forcedLandscape ? "mv.restorePortrait" : "mv.forceLandscape")
            onClicked: deck.model.toggleOrientation()
        }
        MvRoundButton {
            objectName: "mv-player-set-primary"
            anchors.verticalCenter: parent.verticalCenter
            visible: deck.model && deck.model.hasLinkedTrack
            icon: "starOutline"
            tip: L10n.current.text("mv.setDefaultVersion")
            onClicked: deck.model.setPrimaryVersion()
        }
    }
    Flow {
        id: roleFlow
        objectName: "mv-role-chips"
        visible: deck.model && deck.model.roleChips.length >= 2
        x: 16
        width: parent.width - 32
        spacing: 8
        // Centred: the padding is half of what the chips leave free on one
        // line. Their width is measured from the chips themselves (the
        // flow's own extent counts the padding and the repeater with it).
        property real chipsWidth: 0
        function measure() {
            let total = 0
            for (let i = 0; i < roleRepeater.count; ++i) {
                const chip = roleRepeater.itemAt(i)
                if (chip) total += chip.width
            }
            chipsWidth = total + spacing * Math.max(0, roleRepeater.count - 1)
        }
        leftPadding: Math.max(0, (width - chipsWidth) / 2)
        Repeater {
            id: roleRepeater
            model: deck.model ? deck.model.roleChips : []
            onItemAdded: Qt.callLater(roleFlow.measure)
            onItemRemoved: Qt.callLater(roleFlow.measure)
            delegate: Rectangle {
                onWidthChanged: Qt.callLater(roleFlow.measure)
                objectName: "mv-role-" + modelData.streamIndex
                height: 32
                width: chipText.implicitWidth + 28
                radius: 16
                color: modelData.selected ? "white" : Qt.rgba(1, 1, 1, 0.12)
                border.color: modelData.selected ? "white" : Qt.rgba(1, 1, 1, 0.4)
                border.width: 1
                Behavior on color { ColorAnimation { duration: 200 } }
                Text {
                    id: chipText
                    anchors.centerIn: parent
                    text: modelData.label
                    textFormat: Text.PlainText
                    color: modelData.selected ? "#1b1b1f" : "white"
                    font.pixelSize: 13
                    Behavior on color { ColorAnimation { duration: 200 } }
                }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: deck.model.switchRole(modelData.streamIndex) }
            }
        }
    }
}
