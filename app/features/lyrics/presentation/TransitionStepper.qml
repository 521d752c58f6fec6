import QtQuick

// The timer a lyric view's change of line moves on, one step at a time: each
// step redraws what moves. On the software renderer, where that redraw is
// the frame's whole cost, there are 30 steps a second instead of one per
// frame the window could draw; elsewhere one per frame.
Timer {
    // The view that moves: its window's renderer sets the pace.
    required property Item view

    interval: view.GraphicsInfo.api === GraphicsInfo.Software ? 33 : 16
    repeat: true
}
