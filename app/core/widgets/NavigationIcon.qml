import QtQuick
import Moravine

// The navigation's icons, drawn from paths on a 24 × 24 grid: outlined, or
// filled when `solid` is set (the selected form of a destination) and the
// icon has a filled form. One item: the glyph is drawn at `size`, centred
// in the item however large it is.
PathGlyph {
    id: icon
    property string name
    property bool solid: false
    property real size: 24

    implicitWidth: size
    implicitHeight: size
    color: Theme.onSurface

    readonly property var _paths: ({
        "tracks": { d: "M8 5.5 L19 3 V15.5 A2.5 2.5 0 1 1 17 13.05 V7.3 L10 8.9 V17.5 A2.5 2.5 0 1 1 8 15.05 Z", fill: true },
        "bookshelf": { d: "M4 4 H8 V20 H4 Z M9.5 4 H13.5 V20 H9.5 Z M15 5.2 L18.6 4.2 L22.6 18.8 L19 19.8 Z", fill: true },
        "discover": { d: "M12 2.5 A9.5 9.5 0 1 0 12.001 2.5 Z M15.6 8.4 L13.3 13.3 L8.4 15.6 L10.7 10.7 Z", fill: true },
        "report": { d: "M4 20 V11 H7.5 V20 Z M10.25 20 V5 H13.75 V20 Z M16.5 20 V14 H20 V20 Z", fill: true },
        "folders": { d: "M3 6.5 A1.5 1.5 0 0 1 4.5 5 H9 L11 7.5 H19.5 A1.5 1.5 0 0 1 21 9 V18 A1.5 1.5 0 0 1 19.5 19.5 H4.5 A1.5 1.5 0 0 1 3 18 Z", fill: true },
        "plugins": { d: "M5 8 H8.5 A2 2 0 1 1 12.5 8 H16 V11.5 A2 2 0 1 1 16 15.5 V19 H5 Z", fill: true },
        "download": { d: "M12 3.5 V14 M7.5 9.5 L12 14 L16.5 9.5 M5 19.5 H19", fill: false },
        "library": { d: "M8 3 H20 V17 H8 Z M4 7 V21 H17 M14 6 V12.2 A1.8 1.8 0 1 1 12.6 10.6 H14", fill: false },
        "settings": { d: "M10.3 2.5 H13.7 L14.2 5.1 L16.1 5.9 L18.3 4.4 L20.7 6.8 L19.2 9 L20 10.9 L22.6 11.4 V14.8 L20 15.3 L19.2 17.2 L20.7 19.4 L18.3 21.8 L16.1 20.3 L14.2 21.1 L13.7 23.7 H10.3 L9.8 21.1 L7.9 20.3 L5.7 21.8 L3.3 19.4 L4.8 17.2 L4 15.3 L1.4 14.8 V11.4 L4 10.9 L4.8 9 L3.3 6.8 L5.7 4.4 L7.9 5.9 L9.8 5.1 Z M12 9.6 A3.5 3.5 0 1 0 12.001 9.6 Z", fill: false },
        "lock": { d: "M5.5 10.5 H18.5 V21 H5.5 Z M8.5 10.5 V7.5 A3.5 3.5 0 0 1 15.5 7.5 V10.5", fill: false },
        "back": { d: "M15 5 L8 12 L15 19", fill: false },
        "railHide": { d: "M14.5 6 L8.5 12 L14.5 18 M19 6 V18", fill: false },
        "railShow": { d: "M9.5 6 L15.5 12 L9.5 18 M5 6 V18", fill: false },
        "queueMusic": { d: "M4 6 H16 M4 10.5 H16 M4 15 H11 M15 13 V20 A2 2 0 1 1 13.5 18.1 M15 13 L19 12", fill: false },
        "refresh": { d: "M19 12 A7 7 0 1 1 16.9 7 M17 3 V7.5 H12.5", fill: false },
        "error": { d: "M12 2.5 A9.5 9.5 0 1 0 12.001 2.5 Z M12 7 V13.5 M12 16.2 V17.4", fill: false },
        "cloudOff": { d: "M6.5 18 H17 A4 4 0 0 0 17.5 10 A6 6 0 0 0 6.3 9.1 A4.5 4.5 0 0 0 6.5 18 Z M4 4 L20 20", fill: false },
        "movie": { d: "M4 5 H20 V19 H4 Z M8 5 V19 M16 5 V19 M4 9.5 H8 M4 14.5 H8 M16 9.5 H20 M16 14.5 H20", fill: false },
        "play": { d: "M12 2.5 A9.5 9.5 0 1 0 12.001 2.5 Z M10 8.3 L15.6 12 L10 15.7 Z", fill: false },
        "lyrics": { d: "M4 5 H14 M4 9 H14 M4 13 H10 M17 17.5 A2 2 0 1 1 17 17.49 V6 L21 5", fill: false },
        "inbox": { d: "M4 13 L6.5 5 H17.5 L20 13 V19 H4 Z M4 13 H9 L10 15 H14 L15 13 H20", fill: false },
        "brand": { d: "M4 17 L9 7 L12.5 13 L15 9 L20 17 Z", fill: true }
    })
    readonly property var _path: _paths[name] || _paths["inbox"]

    glyphSize: icon.size
    path: icon._path.d
    filled: icon.solid && icon._path.fill
    strokeWidth: filled ? 1 : 1.7
}
