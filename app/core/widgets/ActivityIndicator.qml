import QtQuick
import QtQuick.Controls
import Moravine

// The control style's progress indicator in the accent colour. The sign-in
// pages load it by its address, and only while it shows, so the way to the
// first frame does not read the control style's types.
BusyIndicator {
    running: visible
    palette.dark: Theme.primary
    palette.text: Theme.primary
}
