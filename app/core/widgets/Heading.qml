import QtQuick
import Moravine

// A section heading of a page or a card, in plain text.
//
//   Heading { text: L10n.current.text("settings.features.heading") }
PlainLabel {
    // The smaller heading of a dense card.
    property bool dense: false
    font.pixelSize: dense ? 15 : 16
    font.weight: Font.DemiBold
    wrapMode: Text.Wrap
}
