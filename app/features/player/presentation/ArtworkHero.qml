import QtQuick
import Moravine

// One end of the cover's flight between the mini player disc and the player
// page. The end the user leaves departs (records where its cover stands);
// the end that appears, within a second, flies a copy of the cover from
// there onto its own, following it while it moves (the page slides in),
// moving and scaling over 300 ms. The cover it flies to stays hidden until
// the copy lands. Without a departure nothing flies.
Item {
    id: hero
    // The cover this end shows.
    property Item target: null
    property string tag: "moravine-player-artwork-hero"
    property bool active: true
    // Departs by itself when the page closing asks for it.
    property bool departsOnRequest: false
    property string url
    property string trackId
    property string title

    readonly property bool flying: _shuttle !== null
    property Item _shuttle: null

    function _rectOf(item) { return item.mapToItem(null, 0, 0, item.width, item.height) }

    function depart() {
        if (!active || !target || !target.visible || target.width <= 0) return
        ArtworkFlight.depart(tag, _rectOf(target), hero)
    }
    function land() {
        if (!active || !target || !visible || !hero.Window.window) return
        const from = ArtworkFlight.takeDeparture(tag, hero)
        if (from === undefined || from === null) return
        if (_shuttle) _shuttle.destroy()
        target.opacity = 0
        _shuttle = shuttleComponent.createObject(hero.Window.window.contentItem, { fromRect: from })
    }
    function _landed() {
        if (target) target.opacity = 1
        if (_shuttle) _shuttle.destroy()
        _shuttle = null
    }

    Component.onCompleted: Qt.callLater(hero.land)
    Component.onDestruction: if (_shuttle) _shuttle.destroy()
    onVisibleChanged: if (visible) Qt.callLater(hero.land)
    Connections {
        target: ArtworkFlight
        function onDeparted(tag) { if (tag === hero.tag && hero.visible) Qt.callLater(hero.land) }
        function onDepartureRequested(tag) { if (tag === hero.tag && hero.departsOnRequest && hero.visible) hero.depart() }
    }

    Component {
        id: shuttleComponent
        Item {
            id: shuttle
            property rect fromRect
            property real progress: 0
            // Where the cover stands now (it may be moving).
            readonly property rect toRect: {
                shuttle.progress
                return hero.target ? hero._rectOf(hero.target) : fromRect
            }
            z: 100000
            x: fromRect.x + (toRect.x - fromRect.x) * progress
            y: fromRect.y + (toRect.y - fromRect.y) * progress
            width: fromRect.width + (toRect.width - fromRect.width) * progress
            height: fromRect.height + (toRect.height - fromRect.height) * progress
            ArtworkFlightShuttle {
                anchors.fill: parent
                url: hero.url
                trackId: hero.trackId
                title: hero.title
            }
            NumberAnimation on progress {
                from: 0
                to: 1
                duration: 300
                easing.type: Easing.OutCubic
                onFinished: hero._landed()
            }
        }
    }
}
