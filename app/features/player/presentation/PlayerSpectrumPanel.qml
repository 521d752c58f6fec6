import QtQuick
import Moravine

// The spectrum panel of the player: a header with the position, the
// server's spectrogram picture with a logarithmic frequency axis, the
// detected cutoff line, a playback cursor and a time axis, and under it
// the verdict on the track's frequency content (unless switched off).
// Texts are Chinese only.
Item {
    id: panel
    objectName: "mobile-spectrum-panel"
    property string trackId
    property bool carded: false

    readonly property alias model: spectrum
    readonly property real padding: carded ? 16 : 0
    readonly property color amber: "#B58A00"

    component TimeLabel: Rectangle {
        property alias text: label.text
        width: label.implicitWidth + 8
        height: label.implicitHeight + 2
        radius: 4
        color: Qt.rgba(0, 0, 0, 0.34)
        y: parent.height - height - 4
        Text {
            textFormat: Text.PlainText
            id: label
            anchors.centerIn: parent
            color: Qt.rgba(1, 1, 1, 0.85)
            font.pixelSize: 9
        }
    }

    SpectrumPanelModel {
        id: spectrum
        trackId: panel.trackId
        areaWidth: body.width
    }

    Rectangle {
        anchors.fill: parent
        visible: panel.carded
        radius: 22
        color: Theme.alpha(Theme.surfaceContainerHighest, 0.5)
        border.width: 1
        border.color: Theme.alpha(Theme.outlineVariant, 0.35)
    }

    Column {
        id: content
        anchors.fill: parent
        anchors.margins: panel.padding
        spacing: 8

        Item {
            id: header
            width: parent.width
            height: Math.max(title.implicitHeight, 20)
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                PlayerIcon { name: "equalizer"; size: 18; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    id: title
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.current.text("spectrum.title")
                    color: Theme.onSurface
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
            }
            Text {
                textFormat: Text.PlainText
                id: positionLabel
                objectName: "spectrum-position-label"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: spectrum.formatPosition(Player.positionMs)
                color: Theme.alpha(Theme.onSurface, 0.55)
                font.pixelSize: 11
            }
        }

        Item {
            id: body
            objectName: "spectrum-body"
            width: parent.width
            height: content.height - header.height - content.spacing
                    - (verdict.visible ? verdict.height + content.spacing : 0)
            readonly property bool showAxis: height >= 110
            readonly property real axisWidth: showAxis ? 30 : 0

            // Frequency axis.
            Item {
                id: axis
                objectName: "spectrum-frequency-axis"
                visible: body.showAxis
                width: body.axisWidth
                height: body.height
                Repeater {
                    model: spectrum.axisTicks
                    Text {
                        textFormat: Text.PlainText
                        required property var modelData
                        width: axis.width
                        y: axis.height - modelData.fraction * axis.height - height + 5
                        text: modelData.label
                        horizontalAlignment: Text.AlignRight
                        color: Theme.alpha(Theme.onSurface, 0.45)
                        font.pixelSize: 9
                    }
                }
                Rectangle {
                    objectName: "spectrum-cutoff-badge"
                    readonly property int cutoff: spectrum.effectiveCutoffHz
                    visible: cutoff > 0 && cutoff >= spectrum.axisStartHz && cutoff < spectrum.axisEndHz
                    width: axis.width
                    height: badgeText.implicitHeight + 2
                    radius: 4
                    color: Theme.error
                    y: axis.height - spectrum.axisPosition(cutoff) * axis.height + 7 - height
                    Text {
                        textFormat: Text.PlainText
                        id: badgeText
                        anchors.centerIn: parent
                        text: spectrum.shortHz(parent.cutoff)
                        color: "white"
                        font.pixelSize: 9
                        font.bold: true
                    }
                }
            }

            Item {
                id: area
                objectName: "spectrum-area"
                x: body.axisWidth + (body.showAxis ? 6 : 0)
                width: body.width - x
                height: body.height

                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: Theme.alpha(Theme.surfaceContainerHighest, 0.4)
                    visible: spectrum.imageStatus !== "file" || picture.status === Image.Error
                }
                // Stretched over the area with its corners rounded as it is
                // painted; the previous picture stays while the next one loads.
                RoundedPicture {
                    id: picture
                    objectName: "spectrogram-image"
                    anchors.fill: parent
                    radius: 12
                    source: spectrum.imageSource
                    visible: source.toString() !== "" && status !== Image.Error
                }
                SmallSpinner {
                    anchors.centerIn: parent
                    size: 22
                    visible: (spectrum.imageStatus === "loading" && picture.source.toString() === "")
                             || (spectrum.imageStatus === "failed" && spectrum.failureStatus === "loading")
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "spectrum-placeholder"
                    anchors.fill: parent
                    anchors.margins: 12
                    visible: text !== ""
                    text: spectrum.imageStatus === "file" && picture.status === Image.Error ? L10n.current.text("spectrum.fileUnreadable")
                        : spectrum.imageStatus === "failed" && spectrum.failureStatus !== "loading" ? spectrum.failureText
                        : ""
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: Theme.alpha(Theme.onSurface, 0.5)
                    font.pixelSize: 12
                }

                // Cutoff line.
                Rectangle {
                    objectName: "spectrum-cutoff-line"
                    readonly property int cutoff: spectrum.effectiveCutoffHz
                    visible: cutoff > 0 && spectrum.axisEndHz > spectrum.axisStartHz
                             && cutoff >= spectrum.axisStartHz && cutoff < spectrum.axisEndHz
                    width: area.width
                    height: 1.2
                    y: area.height - spectrum.axisPosition(cutoff) * area.height - height / 2
                    color: Theme.alpha(Theme.error, 0.85)
                }

                // Playback cursor.
                Rectangle {
                    objectName: "spectrum-cursor"
                    readonly property real fraction: Player.durationMs < 1 ? 0
                        : Math.max(0, Math.min(1, Math.floor(Player.positionMs) / Math.floor(Player.durationMs)))
                    width: 2
                    height: area.height
                    x: Math.round(fraction * (area.width - 2))
                    color: Theme.primary
                }

                // Time axis.
                Item {
                    objectName: "spectrum-time-axis"
                    visible: Player.durationMs > 0
                    anchors.fill: parent
                    TimeLabel { x: 4; text: "0:00" }
                    TimeLabel {
                        x: (parent.width - width) / 2
                        text: spectrum.formatPosition(Math.floor(Player.durationMs / 2000) * 1000)
                    }
                    TimeLabel { x: parent.width - width - 4; text: spectrum.formatPosition(Player.durationMs) }
                }
            }
        }

        Row {
            id: verdict
            objectName: "spectrum-verdict"
            visible: spectrum.verdictMode !== "off"
                     && (spectrum.visualizerStatus !== "data" || spectrum.verdictText !== "")
            width: parent.width
            spacing: 6
            readonly property color tint: spectrum.visualizerStatus === "loading" ? Theme.alpha(Theme.onSurface, 0.55)
                : spectrum.visualizerStatus === "error" ? Theme.error
                : spectrum.verdictSeverity === 0 ? Theme.primary
                : spectrum.verdictSeverity === 1 ? panel.amber : Theme.error
            Text {
                textFormat: Text.PlainText
                text: "ⓘ"
                color: verdict.tint
                font.pixelSize: 14
            }
            Text {
                textFormat: Text.PlainText
                id: verdictText
                objectName: "spectrum-verdict-text"
                width: verdict.width - 20
                text: spectrum.visualizerStatus === "loading" ? L10n.current.text("spectrum.analysingLimit")
                    : spectrum.visualizerStatus === "error" ? L10n.current.text("spectrum.limitFailed", { error: spectrum.visualizerErrorText })
                    : spectrum.verdictText
                wrapMode: Text.Wrap
                color: verdict.tint
                font.pixelSize: 12
                lineHeightMode: Text.ProportionalHeight
                lineHeight: 1.35
            }
        }
    }
}
