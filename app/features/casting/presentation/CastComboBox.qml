import QtQuick
import QtQuick.Controls
import Moravine

// A drop-down of names from devices and servers: the chosen name and every
// entry of the list are plain text, cut with an ellipsis.
ThemedComboBox {
    id: box
    // A glyph drawn before every entry of the list ("speaker" …), or none.
    property string entryIcon: ""
    font.pixelSize: 13
    entryLeading: entryIcon !== "" ? iconGlyph : null
    Component {
        id: iconGlyph
        PlayerIcon { name: box.entryIcon; size: 18; color: Theme.onSurfaceVariant }
    }
}
