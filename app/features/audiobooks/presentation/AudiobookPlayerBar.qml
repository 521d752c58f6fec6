import QtQuick
import QtQuick.Controls
import Moravine

// The audiobook mini player under the primary pages in audiobook mode: the
// book and chapter the audiobook player holds, a thin chapter progress line
// (a tap on it seeks, acted on at press) and, from 620 wide, previous,
// back 30 s, forward 30 s, next, the volume, a bookmark and the full player.
// The play button always shows. Without a loaded chapter it shows the
// restoring frame. Hidden on the full player page, and on a book's page
// until a chapter is loaded. A tap elsewhere on the bar opens the full
// player.
Item {
    id: bar
    objectName: "audiobook-player-bar"

    readonly property bool hiddenOnRoute: Router.path === "/audiobooks/player"
                                          || (Router.path.startsWith("/audiobooks/books/") && !barModel.hasChapter)
    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property bool compact: windowWidth < 620
    readonly property bool glass: LiquidGlassScope.enabled
    // What lies beneath the bar, for its glass frame to frost (the shell
    // gives its page background).
    property Item glassBackdrop: LiquidGlassScope.backdrop
    readonly property real radius: compact ? 22 : 25

    implicitHeight: hiddenOnRoute ? 0 : frame.height + 8
    visible: !hiddenOnRoute

    AudiobookBarModel {
        id: barModel
        view: bar
        onMessageRequested: (text) => messages.show(text)
    }
    // The player's failures reach the user wherever the bar shows (the
    // full player page tells them itself).
    readonly property string playerError: barModel.errorText
    onPlayerErrorChanged: if (playerError !== "" && !hiddenOnRoute) messages.showError(playerError)

    Item {
        id: frame
        objectName: "audiobook-player-bar-frame"
        x: bar.compact ? 8 : 14
        width: bar.width - 2 * x
        height: barModel.hasChapter ? content.implicitHeight : 56

        // The frame: glass capsule with glass on, else a nearly opaque
        // surface with a thin outline and a soft shadow.
        Loader {
            anchors.fill: parent
            active: bar.glass
            sourceComponent: LiquidGlassCapsule {
                objectName: "audiobook-player-bar-glass"
                capsuleHeight: frame.height
                dense: true
                padding: 0
                backdropSource: bar.glassBackdrop
            }
        }
        PlayerShadowBox {
            objectName: "audiobook-player-bar-shell"
            anchors.fill: parent
            visible: !bar.glass
            radius: bar.radius
            color: Theme.alpha(Theme.surfaceContainerHigh, 0.97)
            borderColor: Theme.outlineVariant
            borderWidth: 1
            shadowColor: Theme.alpha("black", Theme.dark ? 0.48 : 0.14)
            shadowOffsetY: 10
            shadowBlur: 28
        }

        // Waiting for a book.
        Row {
            objectName: "audiobook-player-bar-restoring"
            visible: !barModel.hasChapter
            anchors.centerIn: parent
            spacing: 10
            BusyIndicator { width: 20; height: 20; running: parent.visible; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.current.text("audiobookPages.restoring")
                color: Theme.onSurfaceVariant
                font.pixelSize: 13
            }
        }

        // A tap on the bar outside its buttons opens the full player (a
        // handler, not an item: the buttons lie over it and take their own).
        TapHandler {
            objectName: "audiobook-player-bar-open"
            enabled: barModel.hasChapter
            onTapped: barModel.openPlayer()
        }
        HoverHandler {
            enabled: barModel.hasChapter
            cursorShape: Qt.PointingHandCursor
        }

        Item {
            id: content
            objectName: "audiobook-player-bar-content"
            visible: barModel.hasChapter
            anchors.fill: parent
            implicitHeight: line.height + row.implicitHeight
            clip: true

            Item {
                id: line
                objectName: "audiobook-player-bar-line"
                // The whole width of the bar. Track and fill are the top
                // strip of a box shaped like the frame, so the line follows
                // the frame's rounded corners (the capsule's round ends with
                // glass on) instead of running square past them.
                anchors.left: parent.left
                anchors.right: parent.right
                height: 3
                clip: true
                readonly property real shapeRadius: bar.glass ? frame.height / 2 : bar.radius
                Rectangle {
                    width: line.width
                    height: frame.height
                    radius: line.shapeRadius
                    color: Theme.alpha(Theme.onSurface, 0.10)
                }
                Item {
                    objectName: "audiobook-player-bar-progress"
                    height: parent.height
                    width: parent.width * barModel.progress
                    clip: true
                    Rectangle {
                        width: line.width
                        height: frame.height
                        radius: line.shapeRadius
                        color: Theme.primary
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    anchors.topMargin: -6
                    anchors.bottomMargin: -6
                    onPressed: (mouse) => barModel.seekFraction(mouse.x / Math.max(1, line.width))
                }
            }

            Row {
                id: row
                anchors.top: line.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                topPadding: 6
                bottomPadding: 7
                spacing: 8
                readonly property real side: bar.compact ? 48 : 52

                AudiobookCover {
                    objectName: "audiobook-bar-cover"
                    width: row.side
                    height: row.side
                    radius: bar.compact ? 14 : 16
                    url: barModel.coverUrl
                    cacheKey: barModel.coverKey
                    title: barModel.bookTitle
                    anchors.verticalCenter: parent.verticalCenter
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: row.width - row.side - controls.width - row.spacing * 2 - 4
                    spacing: 2
                    Text {
                        objectName: "audiobook-player-bar-title"
                        textFormat: Text.PlainText
                        width: parent.width
                        text: barModel.bookTitle
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.onSurface
                        font.pixelSize: 14
                        font.weight: Font.Bold
                    }
                    Text {
                        objectName: "audiobook-player-bar-chapter"
                        textFormat: Text.PlainText
                        width: parent.width
                        text: barModel.chapterTitle
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 12
                    }
                }
                Row {
                    id: controls
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    PlayerIconButton {
                        objectName: "audiobook-bar-previous"
                        visible: !bar.compact
                        icon: "skipPrevious"; tooltip: L10n.current.text("audiobookPages.previousChapter")
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: barModel.previous()
                    }
                    PlayerIconButton {
                        objectName: "audiobook-bar-back30"
                        visible: !bar.compact
                        icon: "replay30"; tooltip: L10n.current.text("audiobookPages.back30")
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: barModel.skip(-30)
                    }
                    MiniPlayButton {
                        objectName: "audiobook-bar-play"
                        isPlaying: barModel.isPlaying
                        tooltip: L10n.current.text(barModel.isPlaying ? "audiobookPages.pause" : "audiobookPages.play")
                        anchors.verticalCenter: parent.verticalCenter
                        onPressed: barModel.togglePlayback()
                    }
                    PlayerIconButton {
                        objectName: "audiobook-bar-forward30"
                        visible: !bar.compact
                        icon: "forward30"; tooltip: L10n.current.text("audiobookPages.forward30")
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: barModel.skip(30)
                    }
                    PlayerIconButton {
                        objectName: "audiobook-bar-next"
                        visible: !bar.compact
                        icon: "skipNext"; tooltip: L10n.current.text("audiobookPages.nextChapter")
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: barModel.next()
                    }
                    Row {
                        visible: !bar.compact
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        PlayerIcon { name: "volumeUp"; size: 16; color: Theme.onSurfaceVariant; anchors.verticalCenter: parent.verticalCenter }
                        Item {
                        width: 108
                        height: 32
                        anchors.verticalCenter: parent.verticalCenter
                        Slider {
                            objectName: "audiobook-bar-volume"
                            anchors.fill: parent
                            padding: 6
                            from: 0; to: 100
                            value: barModel.volume
                            onMoved: barModel.setVolume(value)
                            background: Rectangle {
                                x: parent.leftPadding
                                y: parent.topPadding + parent.availableHeight / 2 - height / 2
                                width: parent.availableWidth
                                height: 4
                                radius: 2
                                color: Theme.alpha(Theme.onSurface, 0.14)
                                Rectangle {
                                    width: parent.parent.visualPosition * parent.width
                                    height: parent.height
                                    radius: 2
                                    color: Theme.primary
                                }
                            }
                            handle: Rectangle {
                                x: parent.leftPadding + parent.visualPosition * (parent.availableWidth - width)
                                y: parent.topPadding + parent.availableHeight / 2 - height / 2
                                width: 12
                                height: 12
                                radius: 6
                                color: Theme.primary
                            }
                        }
                        }
                    }
                    PlayerIconButton {
                        objectName: "audiobook-bar-bookmark"
                        visible: !bar.compact
                        icon: "bookmarkAdd"; tooltip: L10n.current.text("audiobookPages.addBookmark")
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: barModel.addBookmark()
                    }
                    PlayerIconButton {
                        objectName: "audiobook-bar-open-full"
                        visible: !bar.compact
                        icon: "openInFull"; tooltip: L10n.current.text("audiobookPages.openFullPlayer")
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: barModel.openPlayer()
                    }
                }
            }
        }
    }

    MessageBar {
        id: messages
        objectName: "audiobook-player-bar-message"
        parent: bar.Window.window ? bar.Window.window.contentItem : bar
    }
}
