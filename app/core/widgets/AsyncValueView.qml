import QtQuick
import Moravine

// Shows an asynchronous value: LoadingState while it loads (a refresh of a
// value that already had a result keeps showing that result), the error
// state for a failure, otherwise `content` made for the data.
//
//   AsyncValueView {
//       loading: controller.loading
//       hasValue: controller.loaded
//       value: controller.items
//       error: controller.error          // "" / null for none
//       content: Component { TrackList { tracks: value } }
//   }
//
// `error` is a text (shown as the message) or an object with `message` and
// an optional `statusCode` as an ApiError carries them; a server that cannot
// be reached shows the offline state (and what still plays).
Item {
    id: view
    objectName: "async-value-view"

    property bool loading: false
    // Whether the value has a result (data) at all.
    property bool hasValue: false
    property var value
    property var error: null
    // False when the value loads because its inputs changed: then the old
    // result is not kept while loading.
    property bool refreshing: true
    // Made with `value` in its context (the loaded item's `value` property
    // when it declares one).
    property Component content: null
    // A text here shows a button with it under the failure; a click emits
    // retryRequested().
    property string retryText: ""
    signal retryRequested()

    readonly property bool hasError: error !== null && error !== undefined && error !== ""
    readonly property string state_: (loading && !(hasValue && refreshing)) ? "loading"
                                   : (hasError ? "error" : "data")

    readonly property string errorText_: !hasError ? "" : typeof error === "string" ? error
                                         : (error.message !== undefined ? String(error.message) : String(error))
    readonly property var errorStatus_: hasError && typeof error !== "string" ? error.statusCode : undefined
    // No server at all: say so, and what still works.
    readonly property bool offline: hasError && L10n.current.isOfflineError(errorText_, errorStatus_)
    readonly property string errorMessage: !hasError ? ""
                                         : offline ? L10n.current.text("failure.offline")
                                         : L10n.current.apiErrorMessage(errorText_, errorStatus_)

    LoadingState {
        anchors.fill: parent
        visible: view.state_ === "loading"
    }

    Item {
        objectName: "async-error-state"
        anchors.fill: parent
        visible: view.state_ === "error"
        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 460)
            spacing: 10
            NavigationIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "cloudOff"
                size: 48
                color: Theme.onSurfaceVariant
            }
            Text {
                textFormat: Text.PlainText
                objectName: "async-error-title"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: view.offline ? L10n.current.text("failure.offlineTitle") : L10n.current.text("widgets.requestFailed")
                color: Theme.onSurface
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "async-error-message"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: view.errorMessage
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
            }
            // Filled, with a refresh glyph before its text.
            ThemedButton {
                id: retryButton
                objectName: "async-error-retry"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: view.retryText !== ""
                look: "filled"
                implicitWidth: retryRow.implicitWidth + 40
                implicitHeight: 40
                Accessible.name: view.retryText
                onClicked: view.retryRequested()
                Row {
                    id: retryRow
                    anchors.centerIn: parent
                    spacing: 8
                    NavigationIcon {
                        objectName: "async-error-retry-glyph"
                        anchors.verticalCenter: parent.verticalCenter
                        name: "refresh"
                        size: 18
                        color: retryButton._ink
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: view.retryText
                        textFormat: Text.PlainText
                        color: retryButton._ink
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }

    Loader {
        id: dataLoader
        objectName: "async-value-content"
        anchors.fill: parent
        active: view.state_ === "data" && view.content !== null
        sourceComponent: view.content
        onLoaded: {
            // Only a content item that declares `value` receives it.
            try {
                item.value = Qt.binding(() => view.value)
            } catch (e) {
            }
        }
    }
}
