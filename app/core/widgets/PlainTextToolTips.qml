import QtQuick
import QtQuick.Controls

// Every `ToolTip.text` in one engine is drawn by a single shared tool tip
// whose label, as the stock styles make it, guesses the text's format. Tool
// tips show titles and names from the server and from files, so a text that
// looks like markup would be laid out as rich text (and could even fetch an
// image). Placed once under a window, this makes the shared label plain text.
Item {
    visible: false
    width: 0
    height: 0

    function makePlain() {
        const tip = ToolTip.toolTip
        if (tip && tip.contentItem && tip.contentItem.textFormat !== undefined)
            tip.contentItem.textFormat = Text.PlainText
    }
    Component.onCompleted: makePlain()
}
