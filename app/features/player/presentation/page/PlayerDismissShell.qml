import QtQuick
import Moravine

// The portrait and landscape player's frame while it is dragged away: with
// the progress p, e eases to 1 at p = 0.72 and t runs on to 1 at p = 1. The
// page moves down (0.34 e + 0.72 t screen heights), shrinks to 0.9, fades
// out and rounds its corners (28 e), over a dimmed scrim. At rest it is
// drawn unchanged.
Item {
    id: shell
    property QtObject dismiss
    default property alias content: scaffold.data

    readonly property real p: dismiss ? Math.max(0, Math.min(1, dismiss.progress)) : 0
    readonly property real e: PlayerArtwork.dismissEase(p)
    readonly property real t: PlayerArtwork.dismissTail(p)
    readonly property real screenHeight: Window.window ? Window.window.height : height

    Rectangle {
        objectName: "player-dismiss-scrim"
        anchors.fill: parent
        color: "black"
        opacity: (Theme.dark ? 0.34 : 0.10) * shell.e
    }
    Item {
        id: translate
        objectName: "player-dismiss-translate"
        width: shell.width
        height: shell.height
        y: shell.screenHeight * (0.34 * shell.e + 0.72 * shell.t)
        Item {
            objectName: "player-dismiss-scale"
            anchors.fill: parent
            scale: 1 - 0.1 * shell.e
            opacity: 1 - (0.75 * shell.e + 0.25 * shell.t)
            // The lifted page's shadow, only while it moves: painted once at
            // its full size and faded in with the drag (no repaint per frame).
            PlayerShadowBox {
                objectName: "player-dismiss-shadow"
                anchors.fill: parent
                visible: shell.e > 0.01
                opacity: shell.e
                radius: 28
                shadowColor: Qt.rgba(0, 0, 0, 0.3)
                shadowOffsetY: 10
                shadowBlur: 34
            }
            Rectangle {
                objectName: "player-dismiss-clip"
                anchors.fill: parent
                radius: 28 * shell.e
                clip: shell.e > 0
                color: Theme.pageBackground
                Item {
                    id: scaffold
                    anchors.fill: parent
                }
            }
        }
    }
}
