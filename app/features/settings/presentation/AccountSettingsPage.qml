import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// The account page (/settings/account): the signed-in account, the saved
// accounts by server, the server's addresses, sign-in approval, the
// accessible libraries, hidden tracks, the password change and sign-out.
Rectangle {
    id: page
    objectName: "account-settings-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    readonly property alias model: account

    color: Theme.pageBackground

    function t(key, args) { return L10n.current.text(key, args || ({})) }

    AccountSettingsPageModel {
        id: account
        onMessage: (text, duration) => { snack.duration = duration; snack.show(text) }
    }

    component Row2: Item {
        id: row
        property string icon
        property string title
        property string subtitle
        property string trailing
        property bool tappable: true
        signal activated()
        width: parent ? parent.width : 0
        implicitHeight: Math.max(52, rowLayout.implicitHeight + 14)
        height: implicitHeight
        opacity: enabled ? 1 : 0.6
        Rectangle { anchors.fill: parent; radius: 10; color: rowMouse.containsMouse && row.tappable ? Theme.alpha(Theme.onSurface, 0.05) : "transparent" }
        MouseArea { id: rowMouse; anchors.fill: parent; hoverEnabled: true; enabled: row.enabled && row.tappable; cursorShape: Qt.PointingHandCursor; onClicked: row.activated() }
        RowLayout {
            id: rowLayout
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 6; rightMargin: 6 }
            spacing: 12
            Text { visible: row.icon !== ""; text: row.icon; textFormat: Text.PlainText; color: Theme.primary; font.pixelSize: 18 }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text { Layout.fillWidth: true; elide: Text.ElideRight; text: row.title; textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 15 }
                Text { objectName: row.objectName + "-subtitle"; Layout.fillWidth: true; visible: row.subtitle !== ""; elide: Text.ElideRight; text: row.subtitle; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
            }
            Text { visible: row.trailing !== ""; text: row.trailing; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 16 }
        }
    }

    Item {
        id: appBar
        visible: account.hasSession
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        AdaptiveAppBarLeading {
            id: leading
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            fallbackLocation: "/settings"
        }
        Text {
            anchors { left: leading.right; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: page.t("account.title")
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }

    Flickable {
        id: scroller
        objectName: "account-settings-content"
        visible: account.hasSession
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        contentHeight: column.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: Math.max(16, (scroller.width - width) / 2)
            y: 8
            width: Math.min(scroller.width - 32, 760)
            spacing: 12

            SettingsCard {
                Row2 { objectName: "account-current"; icon: "☺"; title: account.username; subtitle: account.accountSubtitle; tappable: false }
            }

            SettingsCard {
                objectName: "account-saved-section"
                Heading { dense: true; text: page.t("account.saved") }
                ProgressBar { visible: account.savedStatus === "loading"; width: parent.width; indeterminate: true }
                Text { visible: account.savedStatus === "error"; width: parent.width; wrapMode: Text.Wrap; text: account.savedErrorText; textFormat: Text.PlainText; color: Theme.error }
                Text { objectName: "account-saved-empty"; visible: account.savedStatus === "data" && account.savedGroups.length === 0; text: page.t("account.savedNone"); textFormat: Text.PlainText; color: Theme.onSurfaceVariant }
                Repeater {
                    model: account.savedGroups
                    Column {
                        id: group
                        required property var modelData
                        width: parent.width
                        RowLayout {
                            width: parent.width
                            Text { text: "▤"; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                            Text { Layout.fillWidth: true; elide: Text.ElideRight; text: group.modelData.address; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                            Text { visible: group.modelData.current; text: page.t("account.current"); textFormat: Text.PlainText; color: Theme.primary; font.pixelSize: 12 }
                        }
                        Repeater {
                            model: group.modelData.accounts
                            RowLayout {
                                id: accountRow
                                required property var modelData
                                objectName: "saved-account-" + modelData.username
                                width: group.width
                                Row2 {
                                    objectName: "saved-account-row-" + accountRow.modelData.username
                                    Layout.fillWidth: true
                                    icon: accountRow.modelData.current ? "◉" : "○"
                                    title: accountRow.modelData.username
                                    subtitle: accountRow.modelData.subtitle
                                    enabled: !accountRow.modelData.current
                                    onActivated: account.switchAccount(accountRow.modelData.index)
                                }
                                ThemedToolButton {
                                    objectName: "saved-account-delete-" + accountRow.modelData.username
                                    visible: !accountRow.modelData.current
                                    ToolTip.visible: hovered; ToolTip.text: page.t("account.remove")
                                    contentItem: Text { text: "✕"; textFormat: Text.PlainText; color: Theme.error; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                                    onClicked: { removeDialog.index = accountRow.modelData.index; removeDialog.open() }
                                }
                            }
                        }
                    }
                }
            }

            TonalButton { objectName: "account-login-other"; glyph: "+"; width: parent.width; text: page.t("account.loginOther"); onClicked: account.loginOtherAccount() }

            SettingsCard {
                Heading { dense: true; text: page.t("account.serverSection") }
                Row2 { objectName: "account-internal-address"; icon: "⌂"; title: page.t("account.internal"); subtitle: account.server.internal || "-"; trailing: "✎"; onActivated: addressDialog.openWithPrefill() }
                Row2 { objectName: "account-fnid"; visible: (account.server.fnid || "") !== ""; icon: "☁"; title: page.t("account.fnid") + (account.server.fnid || ""); trailing: "✎"; onActivated: addressDialog.openWithPrefill() }
                Row2 {
                    objectName: "account-external-address"
                    visible: account.server.externalShown === true
                    icon: "◍"
                    title: page.t("account.external")
                    subtitle: (account.server.fnid || "") !== "" ? account.server.external : (account.server.externalText || "")
                    trailing: "✎"
                    onActivated: addressDialog.openWithPrefill()
                }
                Row2 { objectName: "account-server-user"; title: page.t("account.serverAccount"); subtitle: account.username; tappable: false }
                RowLayout {
                    visible: account.server.isFnos === true
                    width: parent.width
                    Row2 { Layout.fillWidth: true; icon: account.server.mode === "lan" ? "⌂" : (account.server.mode === "relay" ? "⇄" : "◍"); title: page.t("account.connectionType"); tappable: false }
                    Rectangle { radius: 8; color: Theme.secondaryContainer; implicitWidth: badge.implicitWidth + 16; implicitHeight: 24
                        Text { id: badge; anchors.centerIn: parent; text: account.server.modeLabel || ""; textFormat: Text.PlainText; color: Theme.onSecondaryContainer; font.pixelSize: 12 } }
                    ThemedToolButton {
                        objectName: "account-refresh-connection"
                        ToolTip.visible: hovered; ToolTip.text: page.t("account.refreshConnection")
                        contentItem: Text { text: "⟳"; textFormat: Text.PlainText; color: Theme.primary; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                        onClicked: account.refreshConnection()
                    }
                }
            }

            SettingsCard {
                Heading { dense: true; text: page.t("account.qrSection") }
                Item {
                    objectName: "account-qr-confirm"
                    width: parent.width
                    height: 44
                    // The whole row opens the sheet; the help button above it keeps its own clicks.
                    MouseArea { objectName: "account-qr-confirm-area"; anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: qrSheet.open() }
                    SettingHelpTitle { anchors.verticalCenter: parent.verticalCenter; title: page.t("account.qrTitle"); helpText: page.t("account.qrHelp"); dense: true }
                }
            }

            SettingsCard {
                visible: account.musicLibraries.length > 0
                Heading { dense: true; text: page.t("account.musicLibraries") }
                Repeater { model: account.musicLibraries; Row2 { required property string modelData; icon: "♪"; title: modelData; tappable: false } }
            }
            SettingsCard {
                visible: account.audiobookLibraries.length > 0
                Heading { dense: true; text: page.t("account.audiobookLibraries") }
                Repeater { model: account.audiobookLibraries; Row2 { required property string modelData; icon: "❒"; title: modelData; tappable: false } }
            }

            SettingsCard {
                Heading { dense: true; text: page.t("account.hiddenSection") }
                Row2 { objectName: "account-hidden-tracks"; icon: "⊘"; title: page.t("account.hiddenRow"); subtitle: account.hiddenSubtitle; trailing: "›"; onActivated: Router.push("/settings/hidden-tracks") }
            }

            ThemedButton {
                objectName: "account-change-password"
                visible: account.canChangePassword
                width: parent.width
                height: 40
                look: "outlined"
                text: "⚷  " + page.t("account.changePassword")
                onClicked: passwordDialog.open()
            }
            TonalButton { objectName: "account-logout"; glyph: "⎋"; width: parent.width; text: page.t("account.logout"); onClicked: account.logout() }
        }
    }

    AccountDialog {
        id: removeDialog
        objectName: "account-remove-dialog"
        property int index: -1
        width: 400
        title: page.t("account.removeTitle")
        confirmText: page.t("account.delete")
        confirmName: "account-remove-confirm"
        destructive: true
        Text { width: parent.width; wrapMode: Text.Wrap; text: account.removeQuestion(removeDialog.index); textFormat: Text.PlainText; color: Theme.onSurface }
        onAccepted: account.removeSavedAccount(index)
    }

    AccountDialog {
        id: addressDialog
        objectName: "account-address-dialog"
        width: 420
        title: page.t("account.editAddresses")
        confirmText: page.t("account.save")
        confirmName: "account-address-save"
        function openWithPrefill() {
            const prefill = account.addressPrefill()
            // Without a server configuration there is nothing to edit.
            if (prefill.externalLabel === undefined) return
            internalField.text = prefill.internal || ""
            externalField.text = prefill.external || ""
            externalLabel.text = prefill.externalLabel || ""
            open()
            internalField.forceActiveFocus()
        }
        ColumnLayout {
            width: parent.width
            Text { text: page.t("account.internal"); textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
            ThemedTextField { id: internalField; objectName: "account-internal-field"; Layout.fillWidth: true; placeholderText: "http://192.168.1.10:8080" }
            Text { id: externalLabel; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
            ThemedTextField { id: externalField; objectName: "account-external-field"; Layout.fillWidth: true }
        }
        onAccepted: account.saveServerAddresses(internalField.text, externalField.text)
        onClosed: { internalField.text = ""; externalField.text = "" }
    }

    AccountDialog {
        id: passwordDialog
        objectName: "account-password-dialog"
        width: 380
        title: page.t("account.changePassword")
        confirmText: page.t("account.save")
        confirmName: "account-password-save"
        // The label stays above the field while the user types.
        ColumnLayout {
            width: parent.width
            Text { objectName: "account-password-label"; text: page.t("account.newPassword"); textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
            ThemedTextField { id: passwordField; objectName: "account-password-field"; Layout.fillWidth: true; echoMode: TextInput.Password }
        }
        onOpened: passwordField.forceActiveFocus()
        onAccepted: account.changePassword(passwordField.text)
        onClosed: passwordField.text = ""
    }

    Popup {
        id: qrSheet
        objectName: "account-qr-sheet"
        parent: Overlay.overlay
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: true
        Loader {
            anchors.fill: parent
            active: qrSheet.visible
            source: "qrc:/qt/qml/Moravine/features/auth/presentation/QRLoginConfirmationPage.qml"
            onLoaded: item.finished.connect(() => qrSheet.close())
        }
    }

    MessageBar { id: snack; textObjectName: "account-snack" }
}
