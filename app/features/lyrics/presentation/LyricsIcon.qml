import QtQuick
import Moravine

// The lyric views' glyphs, drawn from paths on a 24 × 24 grid; filled
// glyphs are painted, the others stroked.
GlyphSet {
    id: icon
    strokeWidth: 1.9
    fallback: "lyrics"
    paths: ({
        "back": { d: "M15 5 L8 12 L15 19", fill: false },
        "lyrics": { d: "M4 5 H14 M4 9 H14 M4 13 H10 M17 17.5 A2 2 0 1 1 17 17.49 V6 L21 5", fill: false },
        "searchWeb": { d: "M10.5 4 A6.5 6.5 0 1 0 10.501 4 Z M4.2 10.5 H16.8 M10.5 4 Q7.5 10.5 10.5 17 M10.5 4 Q13.5 10.5 10.5 17 M15.5 15.5 L20 20", fill: false },
        "tune": { d: "M4 7 H13 M17 7 H20 M15 5 V9 M4 17 H7 M11 17 H20 M9 15 V19 M4 12 H20", fill: false },
        "minus": { d: "M5 12 H19", fill: false },
        "plus": { d: "M12 5 V19 M5 12 H19", fill: false },
        "close": { d: "M6 6 L18 18 M18 6 L6 18", fill: false },
        "refresh": { d: "M19 12 A7 7 0 1 1 16.5 6.6 M19 4.5 V8.5 H15", fill: false },
        "verified": { d: "M12 3 L14.5 5 L17.8 4.8 L18.5 8 L21 10.2 L19.5 13.2 L20 16.5 L16.8 17.5 L15 20.3 L12 19 L9 20.3 L7.2 17.5 L4 16.5 L4.5 13.2 L3 10.2 L5.5 8 L6.2 4.8 L9.5 5 Z M8.5 12 L11 14.5 L15.5 9.5", fill: false },
        "alignLeft": { d: "M4 6 H20 M4 10 H14 M4 14 H20 M4 18 H14", fill: false },
        "openInFull": { d: "M14 4 H20 V10 M20 4 L13 11 M10 20 H4 V14 M4 20 L11 13", fill: false }
    })
}
