import QtQuick
import QtQuick.Controls
import Moravine

// The view style button of the library pages: its glyph shows the style;
// its menu offers the detailed, list and icon styles.
AudiobookScreenIconButton {
    id: button
    objectName: "audiobook-view-button"
    property string viewStyle: "grid"
    signal chosen(string viewStyle)

    icon: viewStyle === "grid" ? "grid" : viewStyle === "list" ? "list" : "agenda"
    onClicked: menu.popup(button, 0, button.height)
    Menu {
        id: menu
        Repeater {
            model: [["detailed", "audiobookScreens.viewDetailed"], ["list", "audiobookScreens.viewList"], ["grid", "audiobookScreens.viewGrid"]]
            ThemedMenuItem {
                required property var modelData
                objectName: "audiobook-view-" + modelData[0]
                text: L10n.current.text(modelData[1])
                checkable: true
                checked: button.viewStyle === modelData[0]
                onTriggered: button.chosen(modelData[0])
            }
        }
    }
}
