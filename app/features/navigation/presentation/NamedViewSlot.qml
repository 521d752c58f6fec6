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
    // Given to a view that has a glass frame (`glassBackdrop`): what lies
    // beneath the slot, for the frame to frost.
    property Item viewBackdrop: null

    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    height: active && loader.item ? implicitHeight : 0
    visible: active && loader.item !== null

    Loader {
        id: loader
        anchors.fill: parent
        active: slot.active && slot.viewUrl.toString() !== ""
        source: slot.viewUrl
        onLoaded: slot._viewTakesBackdrop = item.hasOwnProperty("glassBackdrop")
    }
    property bool _viewTakesBackdrop: false
    Binding {
        target: loader.item
        when: slot.viewBackdrop !== null && loader.item !== null && slot._viewTakesBackdrop
        property: "glassBackdrop"
        value: slot.viewBackdrop
    }
}
