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
            // Each choice is its own pointer area; the current one's tint is
            // in it only while it shows (every frame walks each item).
            MouseArea {
                id: choice
                required property var modelData
                objectName: "side-panel-" + modelData.panel
                readonly property bool current: switcher.sidePanel === modelData.panel
                // Icon 17, padded 9 across and 6 down.
                width: 17 + 18
                height: 17 + 12
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: switcher.selected(modelData.panel)
                Rectangle {
                    anchors.fill: parent
                    visible: choice.current
                    parent: choice.current ? choice : null
                    z: -1
                    radius: height / 2
                    color: Theme.alpha(Theme.primary, 0.22)
                }
                PlayerIcon {
                    anchors.centerIn: parent
                    name: choice.modelData.icon
                    size: 17
                    color: choice.current ? Theme.primary : Theme.alpha(Theme.onSurface, 0.72)
                }
                ToolTip.visible: choice.containsMouse
                ToolTip.delay: 500
                ToolTip.text: L10n.current.text(modelData.tip)
            }
        }
    }
}
