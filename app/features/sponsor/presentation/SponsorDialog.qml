import QtQuick
import QtQuick.Controls
import Moravine

// The support prompt: thanks, the appreciation code, and three answers.
// "我已赞助" and "下次一定" close it with a decision; "不再提示" mutes the
// automatic prompt for good. A click outside closes it without an answer.
// Made by showSponsorDialog; `statisticsHost` is the host the anonymous
// statistics event goes to.
Dialog {
    id: dialog
    objectName: "sponsor-dialog"
    property QtObject completion: null
    property string statisticsHost
    // The appreciation code's image; the build ships none yet, so its
    // accessible name stands in for it.
    property url codeSource: ""
    property string answer: ""

    function choose(value) {
        dialog.answer = value
        dialog.close()
    }

    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: Math.min(420, (parent ? parent.width : 420) - 32)
    height: Math.min(implicitHeight, (parent ? parent.height : 700) - 48)
    padding: 0
    onClosed: if (completion) completion.finish(answer)

    background: Rectangle { color: Theme.dialogColor; radius: Theme.dialogRadius }

    contentItem: Flickable {
        id: flick
        clip: true
        implicitHeight: content.implicitHeight + 40
        contentHeight: content.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content
            x: 24
            y: 20
            width: flick.width - 48
            spacing: 12

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56; height: 56; radius: 28
                color: Theme.alpha(Theme.primary, 0.14)
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "♥"; color: Theme.primary; font.pixelSize: 26 }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "陪伴你超过一个月了"
                color: Theme.onSurface
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Moravine 是一个人的为爱发电项目\n服务器、域名、证书、打包机，都是作者自费在撑着\n没有广告，没有会员，没有数据买卖"
                color: Theme.onSurfaceVariant
                font.pixelSize: 13
                lineHeight: 1.3
            }
            Rectangle { width: parent.width; height: 1; color: Theme.outlineVariant }
            Rectangle {
                objectName: "sponsor-code"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 232; height: 232; radius: 12
                color: Theme.surfaceContainerHigh
                clip: true
                Accessible.role: Accessible.Graphic
                Accessible.name: "岚舟 Moravine 微信赞赏码"
                Image {
                    id: code
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectFit
                    source: dialog.codeSource
                }
                Text {
                    textFormat: Text.PlainText
                    visible: code.status !== Image.Ready
                    anchors.centerIn: parent
                    width: parent.width - 24
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "岚舟 Moravine 微信赞赏码"
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 13
                }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "微信扫码赞赏"
                color: Theme.onSurface
                font.pixelSize: 13
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "如果它帮到过你，欢迎请作者喝杯咖啡"
                color: Theme.onSurfaceVariant
                font.pixelSize: 13
            }
            FilledButton {
                objectName: "sponsor-claimed"
                width: parent.width
                text: "我已赞助"
                onClicked: dialog.choose("claimed")
            }
            Rectangle {
                objectName: "sponsor-dismissed"
                width: parent.width
                height: 40
                radius: 20
                color: "transparent"
                border.color: Theme.outline
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "下次一定"; color: Theme.primary; font.pixelSize: 14; font.weight: Font.DemiBold }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: dialog.choose("dismissed") }
            }
            Rectangle {
                width: parent.width
                height: note.implicitHeight + 20
                radius: 8
                color: Theme.alpha(Theme.primary, 0.08)
                Text {
                    id: note
                    objectName: "sponsor-statistics-note"
                    x: 10; y: 10
                    width: parent.width - 20
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: "点击上方任一按钮后，会向 " + dialog.statisticsHost + " 发送一次匿名统计：你点的是哪个按钮、应用版本、平台，以及一个随机生成的安装标识。不含账号、文件名、曲库内容或任何可定位到你的信息。统计仅用于了解有多少人在用，不影响任何功能。"
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "30 天内不再提示\n可在「设置 → 关于」里永久关闭"
                color: Theme.onSurfaceVariant
                font.pixelSize: 11
            }
            Text {
                textFormat: Text.PlainText
                objectName: "sponsor-mute"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "不再提示"
                color: Theme.primary
                font.pixelSize: 12
                font.underline: true
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: dialog.choose("mute") }
            }
        }
    }
}
