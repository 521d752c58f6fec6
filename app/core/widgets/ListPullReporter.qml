import QtQuick

// Reports a vertical list pulled down past its top to the nearest enclosing
// item that takes such pulls (one with `takesListPulls: true` and the
// functions beginScrollPull(), updateScrollPull(pull) and
// finishScrollPull()), such as the portrait player stage, which turns the
// pull into its dismiss gesture. Inside such an item the list may be
// dragged past its top; elsewhere the list is left as it is.
//
//   ListView { id: list; ListPullReporter { flickable: list } }
QtObject {
    id: reporter
    property Flickable flickable
    // The item the pulls go to (found once the list stands in its place).
    property Item sink: null
    property bool _pulling: false

    // How far the list is pulled down past its top edge (0 when it is not).
    function pull() {
        if (!flickable) return 0
        const top = flickable.originY - flickable.topMargin
        return Math.max(0, top - flickable.contentY, -flickable.verticalOvershoot)
    }
    function _findSink() {
        for (let item = flickable ? flickable.parent : null; item; item = item.parent)
            if (item.takesListPulls === true) return item
        return null
    }
    function _attach() {
        if (!flickable) return
        const found = _findSink()
        if (sink && sink !== found && sink.unregisterList) sink.unregisterList(flickable)
        sink = found
        if (!sink) return
        // A list inside the stage may be dragged past its top; it stays in
        // place and reports how far (the stage shows the pull).
        flickable.boundsBehavior = Flickable.DragOverBounds
        flickable.boundsMovement = Flickable.StopAtBounds
        if (sink.registerList) sink.registerList(flickable)
    }

    readonly property Connections _lists: Connections {
        target: reporter.flickable
        function onDraggingVerticallyChanged() {
            const list = reporter.flickable
            if (list.draggingVertically) {
                if (!reporter.sink) reporter._attach()
                if (!reporter.sink) return
                reporter._pulling = true
                reporter.sink.beginScrollPull()
                reporter.sink.updateScrollPull(reporter.pull())
            } else if (reporter._pulling) {
                reporter._pulling = false
                if (reporter.sink) reporter.sink.finishScrollPull()
            }
        }
        function onContentYChanged() {
            if (reporter._pulling && reporter.sink) reporter.sink.updateScrollPull(reporter.pull())
        }
        function onVerticalOvershootChanged() {
            if (reporter._pulling && reporter.sink) reporter.sink.updateScrollPull(reporter.pull())
        }
    }
    readonly property Connections _parents: Connections {
        target: reporter.flickable
        function onParentChanged() { Qt.callLater(reporter._attach) }
    }
    Component.onCompleted: Qt.callLater(reporter._attach)
    Component.onDestruction: {
        if (!sink) return
        if (_pulling) sink.finishScrollPull()
        if (sink.unregisterList) sink.unregisterList(flickable)
    }
}
