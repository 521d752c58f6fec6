import QtQuick
import QtQuick.Controls
import Moravine

// One music video in a list: the cover frame (16:9, or 3:4 for a portrait
// video) with its badges, version tag, length and play glyph, then the
// title and the artist. `card` is what mvCardData gives; a tap anywhere
// runs tapped() once.
Item {
    id: root
    property var card: ({})
    // Ringed while the keyboard is on this card.
    property bool focusRingShown: false
    signal tapped()

    objectName: "mv-card-" + (card.mvId || "")
    implicitWidth: 200
    implicitHeight: frame.height + texts.implicitHeight + 10

    readonly property real _aspect: card.portrait ? 0.75 : 16 / 9

    // With the glass effect the card is the glass card (its gradient,
    // hairline border and shadow); without it a plain surface.
    BoxDecorationItem {
        objectName: "mv-card-glass-shadow"
        anchors.fill: parent
        anchors.margins: -shadowExtent
        visible: Theme.glass
        decoration: LiquidGlass.cardDecoration(true, Theme.dark)
    }

    Rectangle {
        id: surface
        anchors.fill: parent
        radius: Theme.glass ? 16 : 14
        color: Theme.glass ? "transparent" : Theme.cardColor
        border.color: Theme.cardBorderColor
        border.width: Theme.glass ? 0 : 1
        clip: true

        Item {
            id: frame
            objectName: "mv-card-frame"
            // A portrait frame stays 3:4: where the tile is too low for the
            // full width, it narrows (centred) rather than flattening.
            readonly property real _portraitHeight: Math.min(parent.width / root._aspect,
                                                             Math.max(60, root.height - texts.implicitHeight - 10))
            x: (parent.width - width) / 2
            width: root.card.portrait ? _portraitHeight * root._aspect : parent.width
            height: root.card.portrait ? _portraitHeight : width / root._aspect
            clip: true
            // The frame's top corners follow the card's: a rounded box
            // taller than the frame, its lower corners cut off by the clip.
            Rectangle {
                objectName: "mv-card-frame-fill"
                width: parent.width
                height: parent.height + radius
                radius: surface.radius
                color: Theme.surfaceContainerHigh
            }
            // The picture shown before the cover's shape changed (a resize
            // of the grid, a switch of the glass), kept on screen until the
            // cover in its new shape is ready, so that a cover once shown
            // never goes blank nor fades in again.
            Image {
                id: heldCover
                objectName: "mv-card-held-cover"
                anchors.fill: parent
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                cache: true
                sourceSize.width: 512
                visible: status === Image.Ready && cover.status !== Image.Ready
            }
            Image {
                id: cover
                objectName: "mv-card-cover"
                anchors.fill: parent
                // Through the artwork cache: no view downloads covers itself.
                // Decoded at the frame's shape with its top corners rounded
                // like the card's, so nothing is left to clip. The corner is
                // worked out for the width in steps of 16 (under a pixel
                // off), so that a resized grid decodes again only now and then.
                readonly property real _shapeWidth: Math.max(16, Math.round(frame.width / 16) * 16)
                source: root.card.coverUrl && frame.width > 0
                        ? ArtworkImages.roundedFrame(ArtworkImages.source(root.card.coverUrl, "mv:" + root.card.mvId, 512),
                                                     root._aspect, surface.radius / _shapeWidth,
                                                     1 | 2)
                        : ""
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                cache: true
                sourceSize.width: 512
                // A cover that has to be fetched or decoded first passes
                // through Loading and fades in; one the image cache already
                // holds is Ready at once and shows at once, and so does the
                // same cover in a new shape while the old one stays shown.
                // Driven from the status itself, so that no binding's order
                // decides it.
                property bool arrivedLater: false
                // The source and video of the picture last shown.
                property url shownSource: ""
                property string shownCover: ""
                opacity: 0
                onSourceChanged: {
                    arrivedLater = false
                    const same = shownCover !== "" && shownCover === (root.card.coverUrl || "")
                    // Still kept from a change before: it stays.
                    heldCover.source = same && (opacity > 0 || heldCover.status === Image.Ready) ? shownSource : ""
                    // Ready at once (the cache held it): nothing to keep. A
                    // timer of the card's own, so that nothing runs after it.
                    settleHeld.restart()
                }
                Timer { id: settleHeld; interval: 0; onTriggered: cover._settleHeld() }
                function _settleHeld() {
                    if (status !== Image.Ready) return
                    shownSource = source
                    heldCover.source = ""
                }
                onStatusChanged: {
                    if (status === Image.Ready) {
                        const replacing = heldCover.status === Image.Ready
                        shownSource = source
                        shownCover = root.card.coverUrl || ""
                        heldCover.source = ""
                        if (arrivedLater && !replacing) {
                            fadeIn.restart()
                        } else {
                            fadeIn.stop()
                            opacity = 1
                        }
                        return
                    }
                    if (status === Image.Loading) arrivedLater = true
                    else heldCover.source = ""
                    fadeIn.stop()
                    opacity = 0
                }
                Component.onCompleted: if (status === Image.Ready) {
                    opacity = 1
                    shownSource = source
                    shownCover = root.card.coverUrl || ""
                }
                NumberAnimation { id: fadeIn; target: cover; property: "opacity"; from: 0; to: 1; duration: 180 }
            }
            // The placeholder while the cover loads or when it failed.
            MvIcon {
                anchors.centerIn: parent
                visible: cover.status !== Image.Ready && !heldCover.visible
                name: "movie"
                size: 36
                color: Theme.alpha(Theme.onSurface, 0.4)
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.height * 0.45
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.55) }
                }
            }
            Row {
                objectName: "mv-card-badges"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 8
                spacing: 6
                visible: root.card.ktv || (root.card.resolution || "") !== ""
                MvBadge { visible: !!root.card.ktv; objectName: "mv-badge-ktv"; text: L10n.current.text("mv.ktvDualTrack"); accent: true }
                MvBadge { visible: (root.card.resolution || "") !== ""; objectName: "mv-badge-resolution"; text: root.card.resolution || "" }
            }
            MvBadge {
                objectName: "mv-badge-version"
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.margins: 8
                visible: (root.card.versionTag || "") !== ""
                text: root.card.versionTag || ""
            }
            Row {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                spacing: 6
                Text {
                    objectName: "mv-card-duration"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text !== ""
                    text: root.card.durationText || ""
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    width: 26; height: 26; radius: 13
                    color: Qt.rgba(1, 1, 1, 0.9)
                    MvIcon { anchors.centerIn: parent; name: "play"; size: 16; color: "#1b1b1f" }
                }
            }
        }
        Column {
            id: texts
            anchors.top: frame.bottom
            anchors.topMargin: 6
            x: 10
            width: parent.width - 20
            spacing: 2
            Text {
                objectName: "mv-card-title"
                width: parent.width
                text: root.card.title || ""
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                objectName: "mv-card-artist"
                width: parent.width
                text: root.card.artist || ""
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 12
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Rectangle {
            objectName: "mv-card-hover-shade"
            anchors.fill: parent
            radius: surface.radius
            color: Theme.onSurface
            opacity: tap.pressed ? 0.10 : (tap.containsMouse ? 0.04 : 0)
        }
        MouseArea {
            id: tap
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.tapped()
        }
        FocusRing { radius: surface.radius; shown: root.focusRingShown }
    }
}
