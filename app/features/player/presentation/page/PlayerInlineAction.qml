import QtQuick
import Moravine

// A small icon action of the control block (icon 20), drawn in its highlight
// colour while highlighted.
PlayerIconButton {
    id: action
    property bool active: false
    property color activeColor: "#C6B8FF"
    iconSize: 20
    color: active ? activeColor : Theme.alpha(Theme.onSurface, 0.62)
}
