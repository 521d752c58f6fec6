import QtQuick
import Moravine

// The music-video screens' glyphs on a 24 × 24 grid; filled glyphs are
// painted, the others stroked.
GlyphSet {
    id: icon
    strokeWidth: 1.9
    fallback: "movie"
    paths: ({
        "movie": { d: "M4 5 H20 V19 H4 Z M8 5 V19 M16 5 V19 M4 9.5 H8 M4 14.5 H8 M16 9.5 H20 M16 14.5 H20", fill: false },
        "movieFilled": { d: "M3.5 4.5 H20.5 V19.5 H3.5 Z M5 6.5 V8.5 H7 V6.5 Z M5 11 V13 H7 V11 Z M5 15.5 V17.5 H7 V15.5 Z M17 6.5 V8.5 H19 V6.5 Z M17 11 V13 H19 V11 Z M17 15.5 V17.5 H19 V15.5 Z", fill: true },
        "close": { d: "M6 6 L18 18 M18 6 L6 18", fill: false },
        "cast": { d: "M3 8 V6 A1 1 0 0 1 4 5 H20 A1 1 0 0 1 21 6 V18 A1 1 0 0 1 20 19 H14 M3 12 A7 7 0 0 1 10 19 M3 15.5 A3.5 3.5 0 0 1 6.5 19 M3 19 H3.5", fill: false },
        "moreVert": { d: "M12 4.5 A1.6 1.6 0 1 0 12.001 4.5 Z M12 10.4 A1.6 1.6 0 1 0 12.001 10.4 Z M12 16.3 A1.6 1.6 0 1 0 12.001 16.3 Z", fill: true },
        "skipPrevious": { d: "M6 5 H8 V19 H6 Z M18.5 5.5 V18.5 L9.5 12 Z", fill: true },
        "skipNext": { d: "M16 5 H18 V19 H16 Z M5.5 5.5 V18.5 L14.5 12 Z", fill: true },
        "playCircle": { d: "M12 2.5 A9.5 9.5 0 1 0 12.001 2.5 Z M10 8 V16 L16 12 Z", fill: false },
        "pauseCircle": { d: "M12 2.5 A9.5 9.5 0 1 0 12.001 2.5 Z M10 8.5 V15.5 M14 8.5 V15.5", fill: false },
        "play": { d: "M8 5.2 Q8 4.2 8.9 4.7 L19 11.2 Q19.8 11.9 19 12.6 L8.9 19.2 Q8 19.8 8 18.7 Z", fill: true },
        "repeat": { d: "M5 11 V9 A2 2 0 0 1 7 7 H18 M15 4 L18 7 L15 10 M19 13 V15 A2 2 0 0 1 17 17 H6 M9 20 L6 17 L9 14", fill: false },
        "repeatOne": { d: "M5 11 V9 A2 2 0 0 1 7 7 H18 M15 4 L18 7 L15 10 M19 13 V15 A2 2 0 0 1 17 17 H6 M9 20 L6 17 L9 14 M11.5 10.5 L12.5 10 V14", fill: false },
        "lockLandscape": { d: "M3 7 H21 V17 H3 Z M10 10.5 H14 V14 H10 Z M10.8 10.5 V9.5 A1.2 1.2 0 0 1 13.2 9.5 V10.5", fill: false },
        "lockPortrait": { d: "M7 3 H17 V21 H7 Z M10 10.5 H14 V14 H10 Z M10.8 10.5 V9.5 A1.2 1.2 0 0 1 13.2 9.5 V10.5", fill: false },
        "starOutline": { d: "M12 3.5 L14.5 9 L20.5 9.5 L16 13.5 L17.3 19.5 L12 16.4 L6.7 19.5 L8 13.5 L3.5 9.5 L9.5 9 Z", fill: false },
        "star": { d: "M12 3.5 L14.5 9 L20.5 9.5 L16 13.5 L17.3 19.5 L12 16.4 L6.7 19.5 L8 13.5 L3.5 9.5 L9.5 9 Z", fill: true },
        "equalizer": { d: "M5 20 V12 H8 V20 Z M10.5 20 V5 H13.5 V20 Z M16 20 V9 H19 V20 Z", fill: true },
        "linkOff": { d: "M9 7 H7 A5 5 0 0 0 7 17 H9 M15 7 H17 A5 5 0 0 1 19.5 16.3 M8 12 H11 M4 4 L20 20", fill: false },
        "videoLibrary": { d: "M7 4 H20 V17 H7 Z M4 7 V20 H17 M11.5 8 V13 L15.5 10.5 Z", fill: false },
        "tv": { d: "M3 6 H21 V17 H3 Z M8 20.5 H16 M12 17 V20.5", fill: false },
        "tvOff": { d: "M3 6 H21 V17 H3 Z M8 20.5 H16 M12 17 V20.5 M3 3 L21 21", fill: false },
        "refresh": { d: "M19 12 A7 7 0 1 1 16.9 7 M17 3 V7.5 H12.5", fill: false },
        "search": { d: "M10.5 4 A6.5 6.5 0 1 0 10.501 4 Z M15.3 15.3 L20 20", fill: false }
    })
}
