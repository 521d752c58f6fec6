import QtQuick
import Moravine

// The music mini player under the pages: a rounded bar with a thin progress
// strip, the track's artwork, title and artist and the transport. A tap on
// it opens the full player. Below 620 units of window width it keeps only
// the play button; wider it adds previous, next and the volume control.
//
// Hidden on the player itself (/player and /player/lyrics/...) and while
// nothing is current. Only the strip follows position reports; the rest
// changes with the track, the busy and playing flags and the skip abilities.
//
// The queue panel, the sleep timer sheet and the quality sheet open over
// the window through openQueuePanel(), openSleepTimer() and openQualitySheet().
Item {
    id: bar
    objectName: "player-bar"

    readonly property string routePath: Router.path
    readonly property bool hiddenOnRoute: routePath === "/player" || routePath.startsWith("/player/lyrics/")
    readonly property bool shown: !hiddenOnRoute && Player.hasTrack
    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property bool compact: windowWidth < 620
    readonly property bool glass: LiquidGlassScope.enabled
    // What lies beneath the bar, for its glass frame to frost (the shell
    // gives its page background).
    property Item glassBackdrop: LiquidGlassScope.backdrop

    implicitHeight: shown ? frame.height + 8 : 0
    visible: shown

    function openQueuePanel() { return sheets.openQueue() }
    function openSleepTimer() { return sheets.openSleepTimer() }
    function openQualitySheet() { return sheets.openQuality() }

    PlayerSheets {
        id: sheets
        anchor: bar
    }

    Item {
        id: frame
        objectName: "player-bar-frame"
        x: bar.compact ? 8 : 14
        width: bar.width - 2 * x
        height: content.implicitHeight

        // The frame: glass when the glass effect is on, else a nearly opaque
        // surface with a rim and a soft shadow.
        Loader {
            anchors.fill: parent
            active: bar.glass
            sourceComponent: LiquidGlassCapsule {
                objectName: "player-bar-glass"
                dense: true
                padding: 0
                backdropSource: bar.glassBackdrop
            }
        }
        // Without glass: a nearly opaque surface with a rim and a soft
        // shadow 10 units down, painted once per size.
        PlayerShadowBox {
            id: shell
            objectName: "player-bar-shell"
            anchors.fill: parent
            visible: !bar.glass
            radius: bar.compact ? 22 : 25
            color: Theme.alpha(Theme.surfaceContainerHigh, 0.97)
            borderColor: Theme.outlineVariant
            borderWidth: 1
            shadowColor: Theme.alpha("black", Theme.dark ? 0.48 : 0.14)
            shadowOffsetY: 10
            shadowBlur: 28
        }

        // A tap anywhere but on a control opens the full player.
        MouseArea {
            objectName: "player-bar-open"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: Router.push("/player")
        }

        Item {
            id: content
            objectName: "player-bar-content"
            anchors.fill: parent
            implicitHeight: strip.height + row.implicitHeight
            clip: true

            // The strip runs along the whole top edge, inside the rounded
            // corners.
            PlayerBarProgress {
                id: strip
                anchors.left: parent.left
                anchors.right: parent.right
                cornerRadius: bar.glass ? 28 : shell.radius
                progressColor: Theme.primary
                trackColor: Theme.surfaceContainerHighest
            }

            PlayerBarRow {
                id: row
                anchors.top: strip.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                compact: bar.compact
            }
        }
    }
}
