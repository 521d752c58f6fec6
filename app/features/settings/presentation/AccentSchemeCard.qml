import QtQuick
import Moravine

// The accent card: six colour schemes, each sampled in the current theme.
SettingsCard {
    id: card
    property string scheme
    property var pageModel
    signal changeRequested(string scheme)

    function t(key) { return L10n.current.text(key) }

    Row {
        spacing: 8
        Text { text: "◑"; textFormat: Text.PlainText; color: Theme.primary; font.pixelSize: 16; anchors.verticalCenter: parent.verticalCenter }
        SettingHelpTitle { title: card.t("settings.accent.title"); helpText: card.t("settings.accent.help"); dense: true }
    }
    Flow {
        width: parent.width
        spacing: 12
        Repeater {
            model: ["violet", "amber", "azure", "mint", "sakura", "gold"]
            Item {
                id: swatch
                required property string modelData
                readonly property bool selected: card.scheme === modelData
                readonly property color sample: card.pageModel ? card.pageModel.accentPrimary(modelData, Theme.dark) : Theme.primary
                objectName: "accent-scheme-" + modelData
                width: 84
                height: 96
                Rectangle {
                    id: circle
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 4
                    width: 48; height: 48; radius: 24
                    border.width: swatch.selected ? 3 : 0
                    border.color: Theme.onSurface
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Qt.rgba(swatch.sample.r, swatch.sample.g, swatch.sample.b, 0.78) }
                        GradientStop { position: 1; color: swatch.sample }
                    }
                    rotation: 45
                    Text {
                        visible: swatch.selected
                        anchors.centerIn: parent
                        rotation: -45
                        text: "✓"
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 22
                        font.weight: Font.Bold
                    }
                }
                Text {
                    anchors { top: circle.bottom; topMargin: 6; left: parent.left; right: parent.right }
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    text: card.t("settings.accent." + swatch.modelData)
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                    opacity: swatch.selected ? 1 : 0.7
                    font.pixelSize: 12
                    font.weight: swatch.selected ? Font.Bold : Font.Normal
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.changeRequested(swatch.modelData)
                }
            }
        }
    }
}
