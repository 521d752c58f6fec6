import QtQuick
import Moravine

// The glyphs of the audiobook screens that the player's set lacks, on the
// same 24 × 24 grid; any other name is drawn by PlayerIcon.
GlyphSet {
    id: icon
    strokeWidth: 1.9
    paths: ({
        "speed": { d: "M4.5 17 A8 8 0 1 1 19.5 17 M12 13.5 L16 8.5 M12 13.5 A1 1 0 1 0 12.001 13.5 Z", fill: false },
        "fastForward": { d: "M4 6 L11 12 L4 18 Z M12 6 L19 12 L12 18 Z", fill: true },
        "edit": { d: "M4 20 H8 L19 9 L15 5 L4 16 Z M13 7 L17 11", fill: false },
        "folder": { d: "M3.5 7 A1.5 1.5 0 0 1 5 5.5 H9.5 L11.5 7.5 H19 A1.5 1.5 0 0 1 20.5 9 V17.5 A1.5 1.5 0 0 1 19 19 H5 A1.5 1.5 0 0 1 3.5 17.5 Z", fill: false },
        "grid": { d: "M4.5 4.5 H10.5 V10.5 H4.5 Z M13.5 4.5 H19.5 V10.5 H13.5 Z M4.5 13.5 H10.5 V19.5 H4.5 Z M13.5 13.5 H19.5 V19.5 H13.5 Z", fill: false },
        "list": { d: "M8 6.5 H20 M8 12 H20 M8 17.5 H20 M4 6.5 H4.5 M4 12 H4.5 M4 17.5 H4.5", fill: false },
        "agenda": { d: "M4.5 4.5 H19.5 V10.5 H4.5 Z M4.5 13.5 H19.5 V19.5 H4.5 Z", fill: false },
        "arrowBack": { d: "M19 12 H5 M11 6 L5 12 L11 18", fill: false },
        "arrowUp": { d: "M12 19 V5 M6 11 L12 5 L18 11", fill: false },
        "arrowDown": { d: "M12 5 V19 M6 13 L12 19 L18 13", fill: false },
        "chevronRight": { d: "M9.5 6 L15.5 12 L9.5 18", fill: false },
        "chevronLeft": { d: "M14.5 6 L8.5 12 L14.5 18", fill: false },
        "book": { d: "M5 4.5 H17 A1.5 1.5 0 0 1 18.5 6 V19.5 H6.5 A1.5 1.5 0 0 1 5 18 Z M5 16.5 A1.5 1.5 0 0 1 6.5 15 H18.5 M9 8.5 H15", fill: false },
        "refresh": { d: "M19 12 A7 7 0 1 1 16.9 7 M17.5 3.5 V7.5 H13.5", fill: false },
        "doneAll": { d: "M2.5 12.5 L7 17 L15.5 8 M11.5 15.5 L13 17 L21.5 8", fill: false },
        "moreVert": { d: "M12 5.5 A0.6 0.6 0 1 0 12.001 5.5 Z M12 12 A0.6 0.6 0 1 0 12.001 12 Z M12 18.5 A0.6 0.6 0 1 0 12.001 18.5 Z", fill: false },
        "check": { d: "M5 12.5 L10 17.5 L19 7", fill: false },
        "search": { d: "M10.5 4.5 A6 6 0 1 0 10.501 4.5 Z M15 15 L20 20", fill: false }
    })
    PlayerIcon {
        visible: !icon.has
        anchors.centerIn: parent
        name: icon.has ? "" : icon.name
        size: icon.size
        color: icon.color
    }
}
