import QtQuick
import Moravine

// Shows the view component named `viewName` when its QML file exists; while
// it does not, the slot is empty (no height) and the missing view is logged
// once.
Item {
    id: slot
    property string viewName
    property bool active: true
    readonly property url viewUrl: viewName !== "" ? Router.viewUrl(viewName) : ""
    readonly property Item view: loader.item

    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    height: active && loader.item ? implicitHeight : 0
    visible: active && loader.item !== null

    Loader {
        id: loader
        anchors.fill: parent
        active: slot.active && slot.viewUrl.toString() !== ""
        source: slot.viewUrl
    }
}
