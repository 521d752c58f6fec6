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
            // The lifted page's shadow, only while it moves: its darkness
            // (0.3), offset (10), blur (34) and spread (2) grow with e, in
            // steps of 1/20 so that it is painted again a few times per drag,
            // not every frame.
            PlayerShadowBox {
                readonly property real step: Math.round(shell.e * 20) / 20
                objectName: "player-dismiss-shadow"
                anchors.fill: parent
                anchors.margins: -2 * step
                visible: step > 0
                radius: 30 * step
                shadowColor: Qt.rgba(0, 0, 0, 0.3 * step)
                shadowOffsetY: 10 * step
                shadowBlur: 34 * step
            }
            // Clipped to its rounded corners while it moves: through a mask
            // where the scene graph runs shaders; the software renderer
            // clips to the rectangle only.
            Rectangle {
                objectName: "player-dismiss-clip"
                anchors.fill: parent
                radius: 28 * shell.e
                clip: shell.e > 0
                color: Theme.pageBackground
                layer.enabled: shell.e > 0 && GraphicsInfo.api !== GraphicsInfo.Software
                               && GraphicsInfo.api !== GraphicsInfo.Unknown
                layer.effect: ShaderEffect {
                    property vector2d u_size: Qt.vector2d(width, height)
                    property real u_radius: 28 * shell.e
                    fragmentShader: "qrc:/moravine/assets/shaders/rounded_mask.frag.qsb"
                }
                Item {
                    id: scaffold
                    anchors.fill: parent
                }
            }
        }
    }
}
