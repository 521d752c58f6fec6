import QtQuick
import QtQuick.Controls
import Moravine

// The four-way choice of the side panel (lyrics, visualizer, spectrum,
// info), the current one highlighted; a tap calls `selected(panel)`.
Item {
    id: switcher
    property string sidePanel: "lyrics"
    signal selected(string panel)

    readonly property var choices: [
        { panel: "lyrics", icon: "subtitles", tip: "playerPage.panelLyrics" },
        { panel: "visualizer", icon: "equalizer", tip: "playerPage.panelVisualizer" },
        { panel: "spectrum", icon: "landscape", tip: "playerPage.panelSpectrum" },
        { panel: "info", icon: "tune", tip: "playerPage.panelInfo" }
    ]
    // Padded 3 all round; the glass capsule keeps its own height of 38.
    implicitWidth: row.implicitWidth + 6
    implicitHeight: LiquidGlassScope.enabled ? 38 : row.implicitHeight + 6

    // A glass capsule while the glass effect is on, else a faint pill.
    Loader {
        anchors.fill: parent
        active: LiquidGlassScope.enabled
        visible: active
        sourceComponent: LiquidGlassCapsule {
            capsuleHeight: 38
            padding: 3
        }
    }
    Rectangle {
        objectName: "side-panel-switcher-pill"
        anchors.fill: parent
        visible: !LiquidGlassScope.enabled
        radius: height / 2
        color: Theme.alpha(Theme.onSurface, 0.06)
        border.width: 1
        border.color: Theme.alpha(Theme.outlineVariant, 0.3)
    }
    Row {
        id: row
        anchors.centerIn: parent
        Repeater {
            model: switcher.choices
            Rectangle {
                required property var modelData
                objectName: "side-panel-" + modelData.panel
                readonly property bool current: switcher.sidePanel === modelData.panel
                // Icon 17, padded 9 across and 6 down.
                width: 17 + 18
                height: 17 + 12
                radius: height / 2
                color: current ? Theme.alpha(Theme.primary, 0.22) : "transparent"
                PlayerIcon {
                    anchors.centerIn: parent
                    name: parent.modelData.icon
                    size: 17
                    color: parent.current ? Theme.primary : Theme.alpha(Theme.onSurface, 0.72)
                }
                MouseArea {
                    id: tap
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: switcher.selected(parent.modelData.panel)
                }
                ToolTip.visible: tap.containsMouse
                ToolTip.delay: 500
                ToolTip.text: L10n.current.text(modelData.tip)
            }
        }
    }
}
