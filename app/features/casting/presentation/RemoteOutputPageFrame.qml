import QtQuick
import QtQuick.Controls
import Moravine

// The frame of a remote output page: an app bar with the back arrow, the
// title and buttons at its end (`actions`), a scrolling column of cards
// that is refreshed by pulling it down (`pulled`; a spinner shows while
// `refreshing`, in a row of its own that stays), and the page's messages (2 seconds; failures on the error
// colour). Escape and Alt+Left go back as the arrow does.
FocusScope {
    id: frame
    property string title
    property alias actions: actionRow.data
    default property alias cards: column.data
    property bool refreshing: false
    signal pulled()

    function showMessage(text, error) {
        messageText.text = text
        messageBox.error = error
        messageBox.visible = true
        messageTimer.restart()
    }
    function goBack() { leading.activate() }

    focus: true
    Component.onCompleted: frame.forceActiveFocus()
    Keys.onEscapePressed: (event) => { frame.goBack(); event.accepted = true }
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Left && (event.modifiers & Qt.AltModifier)) {
            frame.goBack()
            event.accepted = true
        }
    }

    Rectangle { anchors.fill: parent; color: Theme.pageBackground }

    Item {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        AdaptiveAppBarLeading {
            id: leading
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            fallbackLocation: "/plugins"
        }
        Text {
            anchors { left: leading.right; leftMargin: 12; right: actionRow.left; verticalCenter: parent.verticalCenter }
            text: frame.title
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.Bold
            elide: Text.ElideRight
        }
        Row {
            id: actionRow
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        }
    }
    Flickable {
        id: flick
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
        contentHeight: column.y + column.implicitHeight + 24
        clip: true
        ScrollBar.vertical: ScrollBar {}
        onDragEnded: if (contentY < -60 && !frame.refreshing) frame.pulled()
        // The spinner has a row of its own above the first card, kept
        // while nothing refreshes: the cards never move under the pointer.
        BusyIndicator {
            id: spinner
            objectName: "remote-page-refreshing"
            x: (flick.width - width) / 2
            y: 4
            width: 28; height: 28
            visible: frame.refreshing
            running: visible
        }
        Column {
            id: column
            x: Math.max(16, (flick.width - 720) / 2)
            objectName: "remote-page-cards"
            y: spinner.y + spinner.height + 8
            width: Math.min(720, flick.width - 32)
            spacing: 12
        }
    }
    Rectangle {
        id: messageBox
        property bool error: false
        objectName: "remote-page-message"
        visible: false
        z: 10
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 24 }
        width: Math.min(parent.width - 32, messageText.implicitWidth + 40)
        height: Math.max(44, messageText.implicitHeight + 20)
        radius: 12
        color: error ? Theme.error : Theme.toastColor
        Text {
            id: messageText
            objectName: "remote-page-message-text"
            anchors.centerIn: parent
            width: parent.width - 40
            textFormat: Text.PlainText
            color: messageBox.error ? Theme.onError : Theme.onToastColor
            font.pixelSize: 14
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
        }
        Timer { id: messageTimer; interval: 2000; onTriggered: messageBox.visible = false }
    }
}
