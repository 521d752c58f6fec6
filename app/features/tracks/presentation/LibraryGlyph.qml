import QtQuick
import QtQuick.Shapes
import Moravine

// The library screens' glyphs, drawn from paths on a 24 × 24 grid.
Item {
    id: glyph
    property string name
    property color color: Theme.onSurface
    property real size: 24

    implicitWidth: size
    implicitHeight: size

    readonly property var _paths: ({
        "music": "M8 5.5 L19 3 V15.5 A2.5 2.5 0 1 1 17 13.05 V7.3 L10 8.9 V17.5 A2.5 2.5 0 1 1 8 15.05 Z",
        "musicOff": "M8 5.5 L19 3 V15.5 A2.5 2.5 0 1 1 17 13.05 V7.3 L10 8.9 V17.5 A2.5 2.5 0 1 1 8 15.05 Z M3.5 3.5 L20.5 20.5",
        "heart": "M12 20 L4.5 12.6 A4.4 4.4 0 0 1 12 6.8 A4.4 4.4 0 0 1 19.5 12.6 Z",
        "downloadDone": "M5 19.5 H19 M6.5 11.5 L10 15 L17.5 7.5",
        "copy": "M9 9 H19 V20 H9 Z M6 16 H5 V4 H15 V5",
        "folder": "M3 6.5 A1.5 1.5 0 0 1 4.5 5 H9 L11 7.5 H19.5 A1.5 1.5 0 0 1 21 9 V18 A1.5 1.5 0 0 1 19.5 19.5 H4.5 A1.5 1.5 0 0 1 3 18 Z",
        "album": "M12 3 A9 9 0 1 0 12.001 3 Z M12 9.5 A2.5 2.5 0 1 0 12.001 9.5 Z",
        "person": "M12 4 A3.8 3.8 0 1 0 12.001 4 Z M4.5 20.5 A7.5 6 0 0 1 19.5 20.5",
        "queue": "M4 6 H16 M4 10.5 H16 M4 15 H11 M15 13 V20 A2 2 0 1 1 13.5 18.1 M15 13 L19 12",
        "film": "M4 5 H20 V19 H4 Z M8 5 V19 M16 5 V19 M4 9.5 H8 M4 14.5 H8 M16 9.5 H20 M16 14.5 H20",
        "search": "M10.5 4 A6.5 6.5 0 1 0 10.501 4 Z M15.2 15.2 L20 20",
        "searchOff": "M10.5 4 A6.5 6.5 0 1 0 10.501 4 Z M15.2 15.2 L20 20 M4 4 L20 20",
        "close": "M6 6 L18 18 M18 6 L6 18",
        "more": "M12 5.5 A1 1 0 1 0 12.001 5.5 Z M12 11 A1 1 0 1 0 12.001 11 Z M12 16.5 A1 1 0 1 0 12.001 16.5 Z",
        "arrowUp": "M12 19 V5 M6.5 10.5 L12 5 L17.5 10.5",
        "arrowDown": "M12 5 V19 M6.5 13.5 L12 19 L17.5 13.5",
        "sort": "M4 7 H20 M7 12 H17 M10 17 H14",
        "expand": "M7 10 L12 15 L17 10",
        "check": "M5 12.5 L10 17.5 L19 7",
        "cloudOff": "M6.5 18 H17 A4 4 0 0 0 17.5 10 A6 6 0 0 0 6.3 9.1 A4.5 4.5 0 0 0 6.5 18 Z M4 4 L20 20",
        "refresh": "M19 12 A7 7 0 1 1 16.9 7 M17 3 V7.5 H12.5",
        "playCircle": "M12 3 A9 9 0 1 0 12.001 3 Z M10 8.5 L15.5 12 L10 15.5 Z",
        "skipNext": "M6 6 L14 12 L6 18 Z M17 6 V18",
        "addQueue": "M4 6 H15 M4 10.5 H15 M4 15 H10 M17 12 V20 M13 16 H21",
        "cloudUp": "M6.5 18 H17 A4 4 0 0 0 17.5 10 A6 6 0 0 0 6.3 9.1 A4.5 4.5 0 0 0 6.5 18 Z M12 16 V11 M9.5 13 L12 10.5 L14.5 13",
        "cloudDone": "M6.5 18 H17 A4 4 0 0 0 17.5 10 A6 6 0 0 0 6.3 9.1 A4.5 4.5 0 0 0 6.5 18 Z M9 13.5 L11.2 15.5 L15 11.5",
        "speaker": "M7 3 H17 V21 H7 Z M12 13 A3 3 0 1 0 12.001 13 Z M12 6.5 A0.8 0.8 0 1 0 12.001 6.5 Z",
        "playlistAdd": "M4 6 H15 M4 10.5 H15 M4 15 H10 M17 12 V20 M13 16 H21",
        "playlistRemove": "M4 6 H15 M4 10.5 H15 M4 15 H10 M13 16 H21",
        "info": "M12 3 A9 9 0 1 0 12.001 3 Z M12 11 V17 M12 7.5 V8",
        "eyeOff": "M2.5 12 Q12 3 21.5 12 Q12 21 2.5 12 Z M12 9.5 A2.5 2.5 0 1 0 12.001 9.5 Z M4 4 L20 20",
        "lyrics": "M4 5 H20 V16 H9 L5 20 V16 H4 Z M8 9 H16 M8 12.5 H13",
        "wand": "M4 20 L15 9 M14 4 V7 M19 9 H22 M17.5 5.5 L19.5 3.5 M12.5 4.5 L13.5 5.5",
        "pencil": "M4 20 L5 15.5 L15.5 5 L19 8.5 L8.5 19 Z M13.5 7 L17 10.5",
        "download": "M12 3.5 V14 M7.5 9.5 L12 14 L16.5 9.5 M5 19.5 H19",
        "delete": "M5 7 H19 M9.5 7 V4.5 H14.5 V7 M7 7 L8 20 H16 L17 7",
        "detailed": "M4 4.5 H20 V10.5 H4 Z M4 13.5 H20 V19.5 H4 Z",
        "list": "M4 6 H20 M4 12 H20 M4 18 H20",
        "play": "M8 5 L19 12 L8 19 Z",
        "shuffle": "M4 7 H8 L16 17 H20 M4 17 H8 L10.5 13.8 M13.5 10.2 L16 7 H20 M17.5 4.5 L20 7 L17.5 9.5 M17.5 14.5 L20 17 L17.5 19.5",
        "myLocation": "M12 7 A5 5 0 1 0 12.001 7 Z M12 10.5 A1.5 1.5 0 1 0 12.001 10.5 Z M12 3 V7 M12 17 V21 M3 12 H7 M17 12 H21",
        "selectAll": "M4 4 H16 V16 H4 Z M8 20 H20 V8 M7 10 L9.5 12.5 L13.5 8",
        "photoSize": "M4 4 H20 V20 H4 Z M4 16 L9 11 L14 16 M13 14 L15.5 11.5 L20 16",
        "grid": "M4 4 H10.5 V10.5 H4 Z M13.5 4 H20 V10.5 H13.5 Z M4 13.5 H10.5 V20 H4 Z M13.5 13.5 H20 V20 H13.5 Z",
        "chevronRight": "M9.5 6 L15.5 12 L9.5 18",
        "clock": "M12 3 A9 9 0 1 0 12.001 3 Z M12 7 V12 L15.5 14",
        "tag": "M4 4 H11 L20 13 L13 20 L4 11 Z M8 7.5 A0.8 0.8 0 1 0 8.001 7.5 Z",
        "category": "M12 3.5 L16 10 H8 Z M4 14 H10 V20 H4 Z M17 14 A3 3 0 1 0 17.001 14 Z",
        "audioFile": "M6 3 H14 L19 8 V21 H6 Z M14 3 V8 H19 M10.5 17.5 A1.5 1.5 0 1 1 12 16 V11 L15 10",
        "equalizer": "M6 20 V13 M6 9 V4 M12 20 V15 M12 11 V4 M18 20 V10 M18 6 V4 M4 13 H8 M10 15 H14 M16 10 H20",
        "speed": "M4 17 A8 8 0 1 1 20 17 M12 15 L16 9",
        "heartOutline": "M12 20 L4.5 12.6 A4.4 4.4 0 0 1 12 6.8 A4.4 4.4 0 0 1 19.5 12.6 Z",
        "addCircle": "M12 3 A9 9 0 1 0 12.001 3 Z M12 8 V16 M8 12 H16",
        "checkCircle": "M12 3 A9 9 0 1 0 12.001 3 Z M8 12.5 L10.8 15.2 L16.2 9.2",
        "filter": "M4 5 H20 L14 12.5 V18.5 L10 20.5 V12.5 Z",
        "globeSearch": "M10.5 3 A7.5 7.5 0 1 0 10.501 3 Z M3 10.5 H18 M10.5 3 C7.5 6.5 7.5 14.5 10.5 18 C13.5 14.5 13.5 6.5 10.5 3 M16 16 L21 21"
    })

    // The shape is made afresh each time the glyph comes into a window. Qt
    // 6.4's software shape renderer keeps a pointer to its scene-graph node
    // after the node is freed (the glyph left the window: a closed menu); a
    // new node at the same address on return is taken for the old one, and
    // the next change of the path crashes. A new shape has no old node.
    // (Nothing is done on leaving: the window may be going away.)
    Loader {
        id: shapeLoader
        anchors.centerIn: parent
        width: 24
        height: 24
        scale: glyph.size / 24
        readonly property var _window: glyph.Window.window
        property var _shownIn: null
        on_WindowChanged: {
            if (_window && _shownIn && _window === _shownIn) {
                active = false
                active = true
            }
            if (_window) _shownIn = _window
        }
        sourceComponent: Shape {
        ShapePath {
            strokeColor: glyph.color
            strokeWidth: 1.8
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: glyph._paths[glyph.name] || "" }
        }
        }
    }
}
