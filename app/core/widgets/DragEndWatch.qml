import QtQuick

// How a DragHandler's drag ended: `ended` when the finger or button let go
// (with the velocity at that moment), `cancelled` when the touch was
// cancelled or another item took the grab. The handler turns inactive the
// same way in both cases and says which only afterwards, within the same
// event (a release gives up the grab before the handler reports a cancel,
// a cancel reports it at once), so the outcome is told once that event is
// done. A pointer held still before it lets go flings nothing: once it
// has not moved for `stillAfter` ms the end velocity is 0, not the speed of
// its last movement (which the handler keeps through the pause).
//
//   DragHandler { id: drag }
//   DragEndWatch { handler: drag; onEnded: (vx, vy) => finish(vx); onCancelled: settleBack() }
QtObject {
    id: watch
    property DragHandler handler
    signal ended(real velocityX, real velocityY)
    signal cancelled()
    property int stillAfter: 100

    property real _lastMove: 0
    property bool _pending: false
    property bool _released: false
    property bool _cancelled: false
    property vector2d _velocity

    function _settle() {
        if (!_pending) return
        _pending = false
        if (_cancelled) cancelled()
        else ended(_velocity.x, _velocity.y)
    }

    readonly property Connections _events: Connections {
        target: watch.handler
        function onActiveChanged() {
            if (watch.handler.active) {
                watch._pending = false
                watch._lastMove = Date.now()
                return
            }
            watch._pending = true
            watch._released = false
            watch._cancelled = false
            const still = Date.now() - watch._lastMove >= watch.stillAfter
            watch._velocity = still ? Qt.vector2d(0, 0) : watch.handler.centroid.velocity
            Qt.callLater(watch._settle)
        }
        function onTranslationChanged() {
            if (watch.handler.active) watch._lastMove = Date.now()
        }
        function onGrabChanged(transition, point) {
            if (watch._pending && transition === PointerDevice.UngrabExclusive) watch._released = true
        }
        function onCanceled(point) {
            if (watch._pending && !watch._released) watch._cancelled = true
        }
    }
}
