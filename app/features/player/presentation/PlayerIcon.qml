import QtQuick
import Moravine

// The player views' glyphs, drawn from paths on a 24 × 24 grid; filled
// glyphs are painted, the others stroked.
GlyphSet {
    id: icon
    strokeWidth: 1.9
    fallback: "musicNote"
    paths: ({
        "replay30": { d: "M5 12 A7 7 0 1 0 7.2 6.9 M7.5 3.5 V7.2 H3.8 M9.5 10 H12 L10.6 12 A1.5 1.5 0 1 1 9.6 14.5 M14 10.5 A1.5 2 0 1 1 14 14.5 A1.5 2 0 1 1 14 10.5", fill: false },
        "forward30": { d: "M19 12 A7 7 0 1 1 16.8 6.9 M16.5 3.5 V7.2 H20.2 M9.5 10 H12 L10.6 12 A1.5 1.5 0 1 1 9.6 14.5 M14 10.5 A1.5 2 0 1 1 14 14.5 A1.5 2 0 1 1 14 10.5", fill: false },
        "bookmarkAdd": { d: "M7 4 H14 M7 4 V20 L12 16.5 L17 20 V11 M17 3 V9 M14 6 H20", fill: false },
        "openInFull": { d: "M14 4 H20 V10 M20 4 L13.5 10.5 M10 20 H4 V14 M4 20 L10.5 13.5", fill: false },
        "stop": { d: "M6.5 6.5 H17.5 V17.5 H6.5 Z", fill: true },
        "tv": { d: "M3.5 6 H20.5 V17 H3.5 Z M8 20.5 H16 M12 17 V20.5", fill: false },
        "headphones": { d: "M4 17 V12 A8 8 0 0 1 20 12 V17 M4 14 H7 V20 H4 Z M17 14 H20 V20 H17 Z", fill: false },
        "extension": { d: "M5 8 H9 V6.5 A2 2 0 0 1 13 6.5 V8 H17 V12 H18.5 A2 2 0 0 1 18.5 16 H17 V20 H5 Z", fill: false },
        "extensionOff": { d: "M5 8 H9 V6.5 A2 2 0 0 1 13 6.5 V8 H17 V12 H18.5 A2 2 0 0 1 18.5 16 H17 V20 H5 Z M3.5 3.5 L20.5 20.5", fill: false },
        "chevronRight": { d: "M9.5 6 L15.5 12 L9.5 18", fill: false },
        "settings": { d: "M12 9 A3 3 0 1 0 12 15 A3 3 0 1 0 12 9 M12 3 V5.5 M12 18.5 V21 M3 12 H5.5 M18.5 12 H21 M5.6 5.6 L7.4 7.4 M16.6 16.6 L18.4 18.4 M5.6 18.4 L7.4 16.6 M16.6 7.4 L18.4 5.6", fill: false },
        "play": { d: "M8 5.2 Q8 4.2 8.9 4.7 L19 11.2 Q19.8 11.9 19 12.6 L8.9 19.2 Q8 19.8 8 18.7 Z", fill: true },
        "pause": { d: "M6.5 5 H10 V19 H6.5 Z M14 5 H17.5 V19 H14 Z", fill: true },
        "skipPrevious": { d: "M6 5 H8 V19 H6 Z M18.5 5.5 V18.5 L9.5 12 Z", fill: true },
        "skipNext": { d: "M16 5 H18 V19 H16 Z M5.5 5.5 V18.5 L14.5 12 Z", fill: true },
        "volumeUp": { d: "M4 9.5 H8 L13 5 V19 L8 14.5 H4 Z M15.5 9 A4 4 0 0 1 15.5 15 M17.5 6.5 A7.5 7.5 0 0 1 17.5 17.5", fill: false },
        "volumeDown": { d: "M5 9.5 H9 L14 5 V19 L9 14.5 H5 Z M16.5 9 A4 4 0 0 1 16.5 15", fill: false },
        "volumeOff": { d: "M4 9.5 H8 L13 5 V19 L8 14.5 H4 Z M16 9.5 L21 14.5 M21 9.5 L16 14.5", fill: false },
        "queue": { d: "M4 6 H16 M4 11 H16 M4 16 H11 M15 14 V20 L20 17 Z", fill: false },
        "close": { d: "M6 6 L18 18 M18 6 L6 18", fill: false },
        "add": { d: "M12 5 V19 M5 12 H19", fill: false },
        "delete": { d: "M5 7 H19 M10 7 V4.5 H14 V7 M7 7 L8 20 H16 L17 7 M10.5 10.5 V16.5 M13.5 10.5 V16.5", fill: false },
        "myLocation": { d: "M12 5 A7 7 0 1 0 12.001 5 Z M12 9.5 A2.5 2.5 0 1 0 12.001 9.5 Z M12 2 V5 M12 19 V22 M2 12 H5 M19 12 H22", fill: false },
        "cast": { d: "M3 8 V6 A1 1 0 0 1 4 5 H20 A1 1 0 0 1 21 6 V18 A1 1 0 0 1 20 19 H14 M3 12 A7 7 0 0 1 10 19 M3 15.5 A3.5 3.5 0 0 1 6.5 19 M3 19 H3.5", fill: false },
        "removeCircle": { d: "M12 3 A9 9 0 1 0 12.001 3 Z M7.5 12 H16.5", fill: false },
        "dragHandle": { d: "M5 9 H19 M5 15 H19", fill: false },
        "equalizer": { d: "M5 20 V12 H8 V20 Z M10.5 20 V5 H13.5 V20 Z M16 20 V9 H19 V20 Z", fill: true },
        "pausedCircle": { d: "M12 3 A9 9 0 1 0 12.001 3 Z M10 8.5 V15.5 M14 8.5 V15.5", fill: false },
        "timer": { d: "M12 6 A7.5 7.5 0 1 0 12.001 6 Z M12 9 V13.5 L14.5 15 M9.5 2.5 H14.5", fill: false },
        "timerFilled": { d: "M12 5.5 A8 8 0 1 0 12.001 5.5 Z M9.5 2 H14.5 V3.6 H9.5 Z", fill: true },
        "bedtime": { d: "M14.5 3.5 A8.5 8.5 0 1 0 20.5 15 A7 7 0 0 1 14.5 3.5 Z", fill: false },
        "bolt": { d: "M13.5 2.5 L5.5 13.5 H11.5 L10.5 21.5 L18.5 10.5 H12.5 Z", fill: true },
        "sync": { d: "M5 12 A7 7 0 0 1 17.5 7.5 M19 12 A7 7 0 0 1 6.5 16.5 M17.5 3.5 V7.5 H13.5 M6.5 20.5 V16.5 H10.5", fill: false },
        "search": { d: "M10.5 4 A6.5 6.5 0 1 0 10.501 4 Z M15.5 15.5 L20 20", fill: false },
        "heart": { d: "M12 20 L4.5 12.6 A4.4 4.4 0 0 1 12 6.8 A4.4 4.4 0 0 1 19.5 12.6 Z", fill: true },
        "musicNote": { d: "M10 17.5 A2.5 2.5 0 1 1 10 17.49 V5 L18 3.5 V6.5 L12.5 7.6 V17.5", fill: false },
        "addCircle": { d: "M12 3 A9 9 0 1 0 12.001 3 Z M12 8 V16 M8 12 H16", fill: false },
        "clock": { d: "M12 3.5 A8.5 8.5 0 1 0 12.001 3.5 Z M12 7.5 V12 L15 14", fill: false },
        "chevronDown": { d: "M6 9.5 L12 15.5 L18 9.5", fill: false },
        "heartOutline": { d: "M12 20 L4.5 12.6 A4.4 4.4 0 0 1 12 6.8 A4.4 4.4 0 0 1 19.5 12.6 Z", fill: false },
        "repeat": { d: "M5 11 V9 A2 2 0 0 1 7 7 H18 M15 4 L18 7 L15 10 M19 13 V15 A2 2 0 0 1 17 17 H6 M9 20 L6 17 L9 14", fill: false },
        "repeatOne": { d: "M5 11 V9 A2 2 0 0 1 7 7 H18 M15 4 L18 7 L15 10 M19 13 V15 A2 2 0 0 1 17 17 H6 M9 20 L6 17 L9 14 M11.5 10.5 L12.5 10 V14", fill: false },
        "shuffle": { d: "M4 7 H7 L15 17 H19 M16 14 L19 17 L16 20 M4 17 H7 L9.5 14 M12.5 10 L15 7 H19 M16 4 L19 7 L16 10", fill: false },
        "lyrics": { d: "M4 5 H20 V16 H9 L5 19.5 V16 H4 Z M8 9 H16 M8 12.5 H13", fill: false },
        "subtitles": { d: "M3.5 5.5 H20.5 V18.5 H3.5 Z M7 11 H10 M12 11 H17 M7 14.5 H13 M15 14.5 H17", fill: false },
        "speaker": { d: "M7 3 H17 V21 H7 Z M12 6.5 A0.5 0.5 0 1 0 12.001 6.5 Z M12 11 A3.5 3.5 0 1 0 12.001 11 Z", fill: false },
        "album": { d: "M12 3 A9 9 0 1 0 12.001 3 Z M12 9.5 A2.5 2.5 0 1 0 12.001 9.5 Z", fill: false },
        "landscape": { d: "M3 19 L9 10 L13 15 L16 11 L21 19 Z M16.5 5 A1.5 1.5 0 1 0 16.501 5 Z", fill: false },
        "tune": { d: "M4 7 H13 M17 7 H20 M15 5 V9 M4 12 H7 M11 12 H20 M9 10 V14 M4 17 H15 M19 17 H20 M17 15 V19", fill: false },
        "playCircle": { d: "M12 3 A9 9 0 1 0 12.001 3 Z M10 8.5 V15.5 L15.5 12 Z", fill: false },
        "download": { d: "M12 4 V15 M7.5 10.5 L12 15 L16.5 10.5 M5 19.5 H19", fill: false },
        "queueMusic": { d: "M4 6 H15 M4 10.5 H15 M4 15 H10 M17.5 18 A2 2 0 1 1 17.5 17.99 V7 H20.5", fill: false }
    })
}
