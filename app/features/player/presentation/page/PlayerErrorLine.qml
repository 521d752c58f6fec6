import QtQuick
import Moravine

// Why the track cannot play (no sound output, a file that will not open,
// ...), in the error colour above the times that would otherwise stand at
// 0:00; hidden while there is nothing to say. `model` is the page's model
// (its `errorMessage`).
Text {
    property var model: null
    property int lines: 4

    objectName: "player-error-message"
    textFormat: Text.PlainText
    visible: text !== ""
    text: model ? model.errorMessage : ""
    color: Theme.error
    font.pixelSize: 12
    wrapMode: Text.Wrap
    maximumLineCount: lines
    elide: Text.ElideRight
    bottomPadding: 6
}
