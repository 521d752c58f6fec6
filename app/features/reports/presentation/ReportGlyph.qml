import QtQuick
import Moravine

// Glyphs of the discovery and report screens on a 24 × 24 grid; names the
// library glyphs already draw are drawn by them.
GlyphSet {
    id: glyph
    width: size
    height: size
    paths: ({
        "calendar": "M4.5 6 H19.5 V20 H4.5 Z M4.5 10 H19.5 M8.5 3.5 V7.5 M15.5 3.5 V7.5",
        "calendarDay": "M4.5 6 H19.5 V20 H4.5 Z M4.5 10 H19.5 M8.5 3.5 V7.5 M15.5 3.5 V7.5 M8 13.5 H11 V16.5 H8 Z",
        "headphones": "M4.5 17 V12.5 A7.5 7.5 0 0 1 19.5 12.5 V17 M4.5 14 H7.5 V20 H4.5 Z M16.5 14 H19.5 V20 H16.5 Z",
        "sparkle": "M12 3.5 L13.8 10.2 L20.5 12 L13.8 13.8 L12 20.5 L10.2 13.8 L3.5 12 L10.2 10.2 Z",
        "insights": "M4 19 L9 13 L13 16 L20 8 M16.5 8 H20 V11.5",
        "arrowForward": "M5 12 H19 M13.5 6.5 L19 12 L13.5 17.5",
        "libraryMusic": "M7 3.5 H20.5 V17 H7 Z M3.5 7 V20.5 H17 M12 14.5 A1.8 1.8 0 1 1 13.8 12.7 V7 H16.5"
    })
    LibraryGlyph {
        visible: !glyph.has
        anchors.centerIn: parent
        name: glyph.has ? "" : glyph.name
        size: glyph.size
        color: glyph.color
    }
}
