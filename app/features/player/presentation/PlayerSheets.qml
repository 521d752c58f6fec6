import QtQuick
import Moravine

// The sheets the mini player opens over the window: the queue panel, the
// sleep timer sheet and the playback quality sheet. Each opening builds its
// sheet afresh, so a form starts from its defaults every time.
Item {
    id: sheets
    property Item anchor
    // What a sheet's blurred frame blurs (none: the frame draws no blur
    // where the renderer has shaders).
    property Item backdrop: null

    function openQueue() { return open(queueComponent) }
    function openSleepTimer() { return open(sleepComponent) }
    function openQuality() { return open(qualityComponent) }

    function open(component) {
        const sheet = component.createObject(sheets.anchor)
        if (!sheet) return null
        sheet.closed.connect(sheet.destroy)
        sheet.open()
        return sheet
    }

    Component {
        id: queueComponent
        PlayerBottomSheet {
            id: queueSheet
            objectName: "queue-sheet"
            heightFactor: 0.78
            // The queue panel draws its own glass or blurred frame.
            framed: false
            QueuePanel {
                anchors.fill: parent
                compact: true
                // The sheet lies in the window's overlay, above the page.
                backdropSource: sheets.backdrop
                onCloseRequested: queueSheet.close()
            }
        }
    }
    Component {
        id: sleepComponent
        SleepTimerSheet {}
    }
    Component {
        id: qualityComponent
        PlayerBottomSheet {
            id: qualitySheet
            objectName: "quality-sheet"
            heightFactor: 0.8
            PlaybackQualitySheet {
                anchors.fill: parent
                extension: Player.trackExtension
                onCloseRequested: qualitySheet.close()
            }
        }
    }
}
