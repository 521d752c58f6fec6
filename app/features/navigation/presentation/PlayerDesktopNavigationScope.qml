import QtQuick

// Tells nested pages whether the shell's desktop frame is around them and
// whether its side rail is hidden. A page finds it with
// Navigation.desktopScopeOf(item) (null when there is none or the desktop
// frame is not in use) and reads `railHidden`.
Item {
    // The desktop frame is in use.
    property bool active: false
    property bool railHidden: false
}
