import QtQuick
import QtQuick.Controls
import Moravine

// A pending load: a centred progress indicator above "Loading...".
Item {
    id: state
    objectName: "loading-state"

    Column {
        anchors.centerIn: parent
        spacing: 12
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: state.visible
            palette.dark: Theme.primary
            palette.text: Theme.primary
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: L10n.current.text("widgets.loading")
            color: Theme.onSurfaceVariant
            font.pixelSize: 14
        }
    }
}
