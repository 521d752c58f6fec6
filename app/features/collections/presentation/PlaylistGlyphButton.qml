import QtQuick
import QtQuick.Controls
import Moravine

// A round icon button of the playlist screens with its tooltip.
Rectangle {
    id: button
    property string glyph
    property string tip
    signal clicked()

    implicitWidth: 40
    implicitHeight: 40
    radius: 20
    opacity: enabled ? 1 : 0.4
    color: mouse.containsMouse ? Theme.surfaceContainerHigh : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: tip
    LibraryGlyph { anchors.centerIn: parent; name: button.glyph; size: 22; color: Theme.onSurfaceVariant }
    MouseArea { id: mouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: button.clicked() }
    ToolTip.visible: mouse.containsMouse && tip !== ""
    ToolTip.text: tip
}
