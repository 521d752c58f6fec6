import QtQuick
import Moravine

// Text as it is: a server's or a file's words are never read as markup. The
// base of every text control here; a page that shows text it did not write
// uses this (or one built on it) instead of a bare Text.
Text {
    textFormat: Text.PlainText
    color: Theme.onSurface
    font.pixelSize: 14
}
