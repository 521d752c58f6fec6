import QtQuick
import Moravine

// A short message at the bottom of its parent, shown for a few seconds.
MessageBar {
    duration: 3000
}
