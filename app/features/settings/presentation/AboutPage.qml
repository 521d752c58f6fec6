import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// Who the app is (logo, name, version, slogan) and a card of actions:
// update check, diagnostic log export, the project's addresses, the chat
// group, the support dialog and the two legal documents.
Rectangle {
    id: page
    objectName: "about-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    readonly property alias model: about

    color: Theme.pageBackground

    function t(key) { return L10n.current.text(key) }

    AboutPageModel {
        id: about
        onMessage: (text, duration) => { snack.duration = duration; snack.show(text) }
    }

    component ActionRow: Item {
        id: row
        property string title
        property string subtitle
        property string icon
        property bool external: false
        property bool busy: false
        signal activated()
        width: parent ? parent.width : 0
        implicitHeight: Math.max(56, rowLayout.implicitHeight + 16)
        height: implicitHeight
        opacity: enabled ? 1 : 0.55
        Rectangle { anchors.fill: parent; radius: 10; color: rowMouse.containsMouse ? Theme.alpha(Theme.onSurface, 0.05) : "transparent" }
        MouseArea { id: rowMouse; anchors.fill: parent; hoverEnabled: true; enabled: row.enabled; cursorShape: Qt.PointingHandCursor; onClicked: row.activated() }
        RowLayout {
            id: rowLayout
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 8; rightMargin: 8 }
            spacing: 12
            Item {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                Text { anchors.centerIn: parent; visible: !row.busy; text: row.icon; textFormat: Text.PlainText; color: Theme.primary; font.pixelSize: 18 }
                BusyIndicator { anchors.fill: parent; visible: row.busy; running: visible }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text { Layout.fillWidth: true; text: row.title; textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 15 }
                Text { Layout.fillWidth: true; visible: row.subtitle !== ""; wrapMode: Text.Wrap; text: row.subtitle; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
            }
            Text { text: row.external ? "↗" : "›"; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 18 }
        }
    }

    Item {
        id: appBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        AdaptiveAppBarLeading {
            id: leading
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            fallbackLocation: "/settings"
        }
        Text {
            anchors { left: leading.right; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: page.t("about.title")
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }

    Flickable {
        id: scroller
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: Math.min(scroller.width - 32, 420)
            x: (scroller.width - width) / 2
            y: 16
            spacing: 10

            Rectangle {
                objectName: "about-logo"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 136; height: 136; radius: 32
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.primary }
                    GradientStop { position: 1; color: Theme.tertiary }
                }
                Accessible.role: Accessible.Graphic
                Accessible.name: page.t("about.name")
                NavigationIcon { anchors.centerIn: parent; name: "brand"; size: 84; color: Theme.onPrimary }
            }
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: page.t("about.name"); textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 28; font.weight: Font.Bold }
            Text { objectName: "about-version"; anchors.horizontalCenter: parent.horizontalCenter; text: L10n.current.text("about.version", { version: about.version }); textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 14 }
            Text { width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; text: page.t("about.slogan"); textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 15 }
            Item { width: 1; height: 8 }

            SettingsCard {
                spacing: 0
                padding: 8
                ActionRow {
                    objectName: "about-check-updates"
                    icon: "⟳"
                    title: page.t("about.checkUpdates")
                    subtitle: page.t("about.checkUpdatesSubtitle")
                    busy: about.checkingUpdates
                    enabled: !about.checkingUpdates
                    onActivated: about.checkForUpdates(page)
                }
                Divider {}
                ActionRow {
                    objectName: "about-export-diagnostic-log"
                    icon: "⚕"
                    title: page.t("about.exportLog")
                    subtitle: page.t("about.exportLogSubtitle")
                    busy: about.exporting
                    enabled: !about.exporting
                    onActivated: about.exportDiagnostics()
                }
                Divider {}
                ActionRow { objectName: "about-project-address"; icon: "⌂"; external: true; title: page.t("about.project"); subtitle: about.repositoryUri; onActivated: about.openUri(about.repositoryUri) }
                Divider {}
                ActionRow { objectName: "about-author-homepage"; icon: "☺"; external: true; title: page.t("about.author"); subtitle: about.authorUri; onActivated: about.openUri(about.authorUri) }
                Divider {}
                ActionRow { objectName: "about-contact-author"; icon: "✉"; external: true; title: page.t("about.contact"); subtitle: about.contactAddress; onActivated: about.openUri(about.contactUri) }
                Divider {}
                ActionRow {
                    objectName: "about-qq-group"
                    icon: "☏"
                    external: true
                    title: page.t("about.qqGroup")
                    subtitle: about.qqGroupNumber
                    onActivated: { about.openUri(about.qqGroupUri); qqDialog.open() }
                }
                Divider {}
                ActionRow { objectName: "about-sponsor"; icon: "♥"; title: page.t("about.sponsor"); subtitle: page.t("about.sponsorSubtitle"); onActivated: about.openSponsorDialog(page) }
                Divider {}
                ActionRow { objectName: "about-user-notice"; icon: "§"; title: page.t("about.userNotice"); subtitle: page.t("about.userNoticeSubtitle"); onActivated: Router.push("/legal/notice") }
                Divider {}
                ActionRow { objectName: "about-privacy-policy"; icon: "☖"; title: page.t("about.privacy"); subtitle: page.t("about.privacySubtitle"); onActivated: Router.push("/legal/privacy") }
            }
        }
    }

    Dialog {
        id: qqDialog
        objectName: "about-qq-dialog"
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        modal: true
        title: page.t("about.qqGroup")
        background: Rectangle { color: Theme.dialogColor; radius: 16 }
        // The group's code image is not part of this build: the group number
        // and a plain note stand in its place (the invitation link opened in
        // the browser when the row was pressed).
        Flickable {
            implicitWidth: 280
            implicitHeight: Math.min(280, qqContent.implicitHeight)
            contentHeight: qqContent.implicitHeight
            clip: true
            Column {
                id: qqContent
                width: 280
                spacing: 12
                Rectangle {
                    objectName: "about-qq-code"
                    width: parent.width
                    height: 180
                    radius: 12
                    color: Theme.surfaceContainer
                    border.color: Theme.outlineVariant
                    border.width: 1
                    Accessible.role: Accessible.Graphic
                    Accessible.name: page.t("about.qqGroupCode")
                    Text {
                        objectName: "about-qq-code-note"
                        anchors.centerIn: parent
                        width: parent.width - 32
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: page.t("about.qqGroupCodeMissing")
                        textFormat: Text.PlainText
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 13
                    }
                }
                Text {
                    objectName: "about-qq-number"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: L10n.current.text("about.qqGroupNumber", { number: about.qqGroupNumber })
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                    font.pixelSize: 15
                }
            }
        }
        footer: DialogButtonBox {
            background: Item {}
            ThemedPushButton {
                objectName: "about-qq-close"
                text: page.t("about.close")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    MessageBar {
        id: snack
        textObjectName: "about-snack"
    }
}
