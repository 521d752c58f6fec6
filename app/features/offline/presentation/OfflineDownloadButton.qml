import QtQuick
import QtQuick.Controls
import Moravine

// The download button of one track: download, cancel a queued download,
// pause, continue or retry; disabled once the track is downloaded. While
// downloading, a ring around the pause glyph shows the progress.
ThemedToolButton {
    id: button
    objectName: "offline-download-button"
    property alias trackId: download.trackId
    property alias title: download.title
    // The page's controller, which finds the whole track by its id.
    property alias tracks: download.tracks
    signal messageRequested(string text)

    enabled: download.enabled
    ToolTip.visible: hovered
    ToolTip.text: download.tooltip
    implicitWidth: 40
    implicitHeight: 40

    OfflineDownloadButtonModel {
        id: download
        onMessageRequested: (text) => button.messageRequested(text)
    }

    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24
        Canvas {
            id: ring
            anchors.fill: parent
            visible: download.downloading
            property real progress: download.progress
            onProgressChanged: requestPaint()
            onVisibleChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.lineWidth = 2
                ctx.strokeStyle = Theme.primary
                ctx.beginPath()
                const sweep = progress < 0 ? Math.PI / 2 : Math.max(0.02, progress) * 2 * Math.PI
                ctx.arc(width / 2, height / 2, width / 2 - 1.5, -Math.PI / 2, -Math.PI / 2 + sweep)
                ctx.stroke()
            }
            RotationAnimator on rotation {
                from: 0; to: 360; duration: 1000
                loops: Animation.Infinite
                running: ring.visible && ring.progress < 0
            }
        }
        Loader {
            anchors.centerIn: parent
            sourceComponent: download.glyph === "hourglass" || download.glyph === "pause" ? playerGlyph : libraryGlyph
        }
        Component {
            id: libraryGlyph
            LibraryGlyph {
                objectName: "offline-download-glyph"
                name: download.glyph
                size: download.downloading ? 14 : 22
                color: button.enabled ? Theme.onSurface : Theme.onSurfaceVariant
            }
        }
        Component {
            id: playerGlyph
            PlayerIcon {
                objectName: "offline-download-glyph"
                name: download.glyph === "hourglass" ? "timer" : "pause"
                size: download.downloading ? 14 : 22
                color: Theme.onSurface
            }
        }
    }

    onClicked: download.trigger()
}
