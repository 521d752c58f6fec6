import QtQuick
import QtQuick.Controls
import Moravine

// The favourite button of every screen that has one (track rows of the
// album and artist pages, the player page in each layout): a 40-unit round
// button holding the one FavoriteHeart, with "Add to favorites" or "Remove
// from favorites" as its tooltip.
//
//   FavoriteButton { favorite: model.isFavorite; onClicked: model.toggleFavorite() }
//
// The button is its own pointer area (`clicked` is the area's): one item
// fewer walked in every frame.
MouseArea {
    id: button
    property bool favorite: false
    property alias outlineColor: heart.outlineColor
    property alias filledColor: heart.filledColor
    property alias heartSize: heart.size
    property string tooltip: L10n.current.text(favorite ? "library.removeFavorite" : "library.addFavorite")
    // A faint round ground at rest (the player heading's button), else only on hover.
    property bool grounded: false
    // A press answers with a ripple spreading from the centre (fading once
    // let go) instead of the darker press shade.
    property bool ripple: false
    readonly property alias heart: heart

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    cursorShape: Qt.PointingHandCursor
    onPressed: {
        if (!button.ripple) return
        fade.stop()
        wave.opacity = 1
        spread.restart()
    }
    onReleased: if (button.ripple) fade.restart()
    onCanceled: if (button.ripple) fade.restart()

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        // Shown, and in the button, only while it tints: every frame walks
        // each item in the scene, hidden ones too. The tint and the ripple
        // stay below the heart whatever order they come back in.
        visible: color.a > 0
        parent: color.a > 0 ? button : null
        z: -2
        color: Theme.alpha(Theme.onSurface, button.pressed && !button.ripple ? 0.14
                                            : button.containsMouse ? (button.grounded ? 0.1 : 0.07)
                                                                  : (button.grounded ? 0.07 : 0))
    }
    Rectangle {
        id: wave
        objectName: "favorite-ripple"
        property real size: 0
        anchors.centerIn: parent
        width: size
        height: size
        radius: size / 2
        visible: opacity > 0
        parent: opacity > 0 ? button : null
        z: -1
        opacity: 0
        color: Theme.alpha(Theme.onSurface, 0.12)
    }
    NumberAnimation {
        id: spread
        target: wave
        property: "size"
        from: 0
        to: button.width
        duration: 280
        easing.type: Easing.OutCubic
    }
    NumberAnimation { id: fade; target: wave; property: "opacity"; to: 0; duration: 220; easing.type: Easing.OutCubic }
    FavoriteHeart {
        id: heart
        anchors.centerIn: parent
        favorite: button.favorite
    }
    Accessible.role: Accessible.Button
    Accessible.name: button.tooltip
    Accessible.checkable: true
    Accessible.checked: button.favorite
    ToolTip.visible: button.containsMouse && button.tooltip !== ""
    ToolTip.delay: 500
    ToolTip.text: button.tooltip
}
