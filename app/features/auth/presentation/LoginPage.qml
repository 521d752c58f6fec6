import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Moravine

// The login screen, shown by the router at /auth/login while no session
// exists: the server's LAN and public addresses with their HTTPS boxes, the
// user's name and password, discovery of servers on the LAN, the QR
// sign-in entries and the legal links. The logic lives in
// LoginPageController; a successful sign-in changes the sign-in state and
// the router leaves this page by itself.
//
// The page is on the way to the first frame: its controls are the bare
// templates drawn here, not the control style's, whose types would add to
// the start-up (tool tips and the progress indicator come from the style
// when first shown).
Rectangle {
    id: page

    // Given by the router (unused here).
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation: ""

    // Every colour comes from the theme (mode and accent of the preferences).
    readonly property color primaryColor: Theme.primary
    readonly property color textColor: Theme.onSurface
    readonly property color mutedColor: Theme.onSurfaceVariant
    readonly property color surfaceColor: Theme.surfaceContainer
    readonly property color fieldColor: Theme.surfaceContainerHigh
    readonly property color errorColor: Theme.error
    readonly property color errorContainerColor: Theme.errorContainer
    readonly property color errorContainerTextColor: Theme.onErrorContainer

    readonly property alias controller: login

    implicitWidth: 960
    implicitHeight: 820
    color: Theme.pageBackground

    LoginPageController { id: login }

    function t(key, args) { return L10n.current.text(key, args || {}) }

    // The QR scanner page (paste page) above this one; it hands back an
    // optional server address for the LAN field.
    function openQRScanner() {
        if (login.submitting) return
        scannerLoader.active = true
    }

    // The QR hand-over offered by this device; its failures go to the
    // error box. The offer lives as long as this page.
    function showQrLogin() {
        if (login.submitting) return
        login.setErrorText("")
        if (qrLoginLoader.item) qrLoginLoader.item.start()
        else qrLoginLoader.active = true
    }

    // ---- building blocks ----

    readonly property url activityIndicator: Qt.resolvedUrl("../../../core/widgets/ActivityIndicator.qml")

    component FieldLabel: Text {
        textFormat: Text.PlainText
        color: page.mutedColor
        font.pixelSize: 13
    }

    component FieldError: Text {
        visible: text !== ""
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: page.errorColor
        font.pixelSize: 12
    }

    component FormField: T.TextField {
        id: field
        Layout.fillWidth: true
        implicitWidth: implicitBackgroundWidth + leftInset + rightInset
                       || Math.max(contentWidth, placeholder.implicitWidth) + leftPadding + rightPadding
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                 contentHeight + topPadding + bottomPadding,
                                 placeholder.implicitHeight + topPadding + bottomPadding)
        padding: 6
        leftPadding: 12
        rightPadding: 12
        verticalAlignment: TextInput.AlignVCenter
        color: page.textColor
        selectionColor: page.primaryColor
        selectedTextColor: Theme.onPrimary
        placeholderTextColor: Qt.rgba(page.mutedColor.r, page.mutedColor.g, page.mutedColor.b, 0.7)
        selectByMouse: true
        font.pixelSize: 15
        Text {
            id: placeholder
            x: field.leftPadding
            y: field.topPadding
            width: field.width - (field.leftPadding + field.rightPadding)
            height: field.height - (field.topPadding + field.bottomPadding)
            text: field.placeholderText
            textFormat: Text.PlainText
            font: field.font
            color: field.placeholderTextColor
            verticalAlignment: field.verticalAlignment
            elide: Text.ElideRight
            visible: !field.length && !field.preeditText
        }
        background: Rectangle {
            implicitHeight: 42
            radius: 10
            color: page.fieldColor
            border.width: field.activeFocus ? 2 : 1
            border.color: field.activeFocus ? page.primaryColor : Theme.alpha(page.textColor, 0.12)
            opacity: field.enabled ? 1 : 0.6
        }
    }

    component HttpsBox: T.CheckBox {
        id: box
        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                implicitContentWidth + leftPadding + rightPadding)
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                 implicitContentHeight + topPadding + bottomPadding,
                                 implicitIndicatorHeight + topPadding + bottomPadding)
        padding: 6
        spacing: 6
        text: page.t("login.https")
        // The box and its tick, in the page's colours.
        indicator: Rectangle {
            implicitWidth: 16
            implicitHeight: 16
            x: box.leftPadding
            y: box.topPadding + (box.availableHeight - height) / 2
            radius: 3
            color: box.checked ? page.primaryColor : "transparent"
            border.width: box.checked ? 0 : 1.5
            border.color: box.visualFocus ? page.primaryColor : Theme.alpha(page.textColor, 0.45)
            opacity: box.enabled ? 1 : 0.5
            // The tick: a short and a long stroke.
            Rectangle {
                visible: box.checked
                // (3.5, 8.5) to (6.5, 11.5)
                x: 1.88; y: 9; width: 6.24; height: 2; radius: 1
                rotation: 45
                antialiasing: true
                color: Theme.onPrimary
            }
            Rectangle {
                visible: box.checked
                // (6.5, 11.5) to (12.5, 4.5)
                x: 3.89; y: 7; width: 11.22; height: 2; radius: 1
                rotation: -49.4
                antialiasing: true
                color: Theme.onPrimary
            }
        }
        contentItem: Text {
            text: box.text
            textFormat: Text.PlainText
            color: page.textColor
            leftPadding: box.indicator.width + box.spacing
            verticalAlignment: Text.AlignVCenter
            opacity: box.enabled ? 1 : 0.5
        }
    }

    // A button sized by its content and background, as the control style's.
    component PageButton: T.Button {
        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                implicitContentWidth + leftPadding + rightPadding)
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                 implicitContentHeight + topPadding + bottomPadding)
        padding: 6
        horizontalPadding: 8
    }

    component PillButton: PageButton {
        id: button
        property bool filled: false
        property bool outlined: false
        property bool busy: false
        Layout.fillWidth: true
        contentItem: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            // Made only while busy.
            Loader {
                active: button.busy
                visible: active
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                source: page.activityIndicator
            }
            Text {
                text: button.text
                textFormat: Text.PlainText
                color: button.filled ? Theme.onPrimary : page.textColor
                font.pixelSize: 15
                font.weight: button.filled ? Font.DemiBold : Font.Normal
            }
            Item { Layout.fillWidth: true }
        }
        background: Rectangle {
            implicitHeight: 44
            radius: 12
            color: button.filled ? (button.down ? Qt.darker(page.primaryColor, 1.2) : page.primaryColor)
                 : button.outlined ? "transparent" : (button.hovered ? Theme.alpha(page.textColor, 0.06) : "transparent")
            border.width: button.outlined || button.visualFocus ? 1 : 0
            border.color: button.visualFocus ? page.textColor : Theme.alpha(page.textColor, 0.25)
            opacity: button.enabled ? 1 : 0.55
        }
    }

    component LinkButton: T.AbstractButton {
        id: link
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        contentItem: Text {
            text: link.text
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.underline: true
            color: page.mutedColor
        }
    }

    // ---- the card ----

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        T.ScrollBar.vertical: T.ScrollBar {
            id: scrollBar
            padding: 2
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            contentItem: Rectangle {
                implicitWidth: 6
                implicitHeight: 6
                radius: 3
                color: Theme.alpha(page.textColor, scrollBar.pressed ? 0.5 : 0.3)
                opacity: scrollBar.policy === T.ScrollBar.AlwaysOn || (scrollBar.active && scrollBar.size < 1.0) ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
            }
        }

        Rectangle {
            id: card
            objectName: "login-card"
            width: Math.min(460, scroller.width - 32)
            x: (scroller.width - width) / 2
            y: Math.max(24, (scroller.contentHeight - implicitHeight) / 2)
            implicitHeight: column.implicitHeight + 56
            radius: 24
            color: page.surfaceColor
            border.color: Theme.alpha(page.textColor, 0.08)

            ColumnLayout {
                id: column
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 28
                spacing: 12

                // 1. The product mark.
                Item {
                    objectName: "login-logo"
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 52
                    implicitHeight: 52
                    Rectangle {
                        anchors.fill: parent
                        radius: 14
                        gradient: Gradient {
                            GradientStop { position: 0; color: Qt.lighter(page.primaryColor, 1.18) }
                            GradientStop { position: 1; color: Qt.darker(page.primaryColor, 1.25) }
                        }
                    }
                    // The "M": four strokes with round ends, as bars laid
                    // from point to point (the ends overlap into round
                    // joins).
                    Repeater {
                        model: [[12, 37, 20, 16], [20, 16, 26, 30], [26, 30, 32, 16], [32, 16, 40, 37]]
                        Rectangle {
                            required property var modelData
                            readonly property real dx: modelData[2] - modelData[0]
                            readonly property real dy: modelData[3] - modelData[1]
                            readonly property real stroke: 3.5
                            width: Math.sqrt(dx * dx + dy * dy) + stroke
                            height: stroke
                            radius: stroke / 2
                            x: (modelData[0] + modelData[2]) / 2 - width / 2
                            y: (modelData[1] + modelData[3]) / 2 - height / 2
                            rotation: Math.atan2(dy, dx) * 180 / Math.PI
                            antialiasing: true
                            color: "#FFFFFF"
                        }
                    }
                }

                // 2. Title and the line under it.
                Text {
                    objectName: "login-title"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: login.initialized ? page.t("login.titleInitialized") : page.t("login.titleSetup")
                    color: page.textColor
                    font.pixelSize: 24
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "login-subtitle"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 8
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: login.initialized ? page.t("login.subtitleInitialized") : page.t("login.subtitleSetup")
                    color: page.mutedColor
                    font.pixelSize: 14
                }

                // 3. The LAN address.
                FieldLabel { text: page.t("login.internalAddressLabel") }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    FormField {
                        id: internalField
                        objectName: "auth-server-field"
                        focus: true
                        enabled: !login.submitting
                        placeholderText: page.t("login.internalAddressHint")
                        inputMethodHints: Qt.ImhUrlCharacters | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        text: login.internalAddress
                        onTextEdited: login.editInternalAddress(text)
                        Keys.onReturnPressed: externalField.forceActiveFocus()
                        Keys.onEnterPressed: externalField.forceActiveFocus()
                    }
                    HttpsBox {
                        objectName: "auth-internal-https-checkbox"
                        enabled: !login.submitting
                        checked: login.internalHttps
                        onToggled: login.setInternalHttpsByHand(checked)
                    }
                }
                FieldError { objectName: "auth-server-field-error"; text: login.internalAddressError }

                // 4. The public address.
                FieldLabel { text: page.t("login.externalAddressLabel") }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    FormField {
                        id: externalField
                        objectName: "auth-external-server-field"
                        enabled: !login.submitting
                        placeholderText: login.externalAddressHint
                        inputMethodHints: Qt.ImhUrlCharacters | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        text: login.externalAddress
                        onTextEdited: login.editExternalAddress(text)
                        Keys.onReturnPressed: usernameField.forceActiveFocus()
                        Keys.onEnterPressed: usernameField.forceActiveFocus()
                    }
                    HttpsBox {
                        objectName: "auth-external-https-checkbox"
                        enabled: !login.submitting
                        checked: login.externalHttps
                        onToggled: login.setExternalHttpsByHand(checked)
                    }
                }
                FieldError { objectName: "auth-external-server-field-error"; text: login.externalAddressError }

                // 5. LAN discovery.
                PageButton {
                    id: discoverButton
                    objectName: "auth-discover-lan-button"
                    Layout.alignment: Qt.AlignRight
                    enabled: !login.submitting && !login.discovering
                    text: login.discovering ? page.t("login.discoveringLan") : page.t("login.discoverLan")
                    onClicked: login.discoverLanServers()
                    contentItem: RowLayout {
                        spacing: 6
                        Loader {
                            active: login.discovering
                            visible: active
                            Layout.preferredWidth: 16
                            Layout.preferredHeight: 16
                            source: page.activityIndicator
                        }
                        GlobeIcon {
                            visible: !login.discovering
                            color: page.primaryColor
                        }
                        Text {
                            text: discoverButton.text
                            textFormat: Text.PlainText
                            color: page.primaryColor
                            font.pixelSize: 13
                        }
                    }
                    background: Rectangle {
                        implicitHeight: 32
                        radius: 8
                        color: discoverButton.hovered ? Theme.alpha(page.textColor, 0.06) : "transparent"
                        border.width: discoverButton.visualFocus ? 1 : 0
                        border.color: page.textColor
                        opacity: discoverButton.enabled ? 1 : 0.55
                    }
                }

                // 6. User name.
                FieldLabel { text: page.t("login.username") }
                FormField {
                    id: usernameField
                    objectName: "auth-username-field"
                    enabled: !login.submitting
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    text: login.username
                    onTextEdited: login.username = text
                    Keys.onReturnPressed: passwordField.forceActiveFocus()
                    Keys.onEnterPressed: passwordField.forceActiveFocus()
                }
                FieldError { objectName: "auth-username-field-error"; text: login.usernameError }

                // 7. Password with its eye button.
                FieldLabel { text: page.t("login.password") }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    FormField {
                        id: passwordField
                        objectName: "auth-password-field"
                        enabled: !login.submitting
                        echoMode: login.passwordVisible ? TextInput.Normal : TextInput.Password
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        text: login.password
                        onTextEdited: login.password = text
                        Keys.onReturnPressed: login.submit()
                        Keys.onEnterPressed: login.submit()
                    }
                    T.ToolButton {
                        id: eyeButton
                        objectName: "auth-password-visibility-button"
                        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                                implicitContentWidth + leftPadding + rightPadding)
                        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                                 implicitContentHeight + topPadding + bottomPadding)
                        padding: 6
                        enabled: !login.submitting
                        T.ToolTip.visible: hovered
                        T.ToolTip.text: login.passwordVisible ? page.t("login.hidePassword") : page.t("login.showPassword")
                        Accessible.name: T.ToolTip.text
                        onClicked: login.passwordVisible = !login.passwordVisible
                        background: Rectangle {
                            radius: 8
                            color: eyeButton.down ? Theme.alpha(page.textColor, 0.12)
                                 : eyeButton.hovered ? Theme.alpha(page.textColor, 0.06) : "transparent"
                            border.width: eyeButton.visualFocus ? 1 : 0
                            border.color: page.primaryColor
                        }
                        contentItem: Item {
                            implicitWidth: 22
                            implicitHeight: 22
                            Rectangle {
                                anchors.centerIn: parent
                                width: 20; height: 12; radius: 6
                                color: "transparent"
                                border.color: page.mutedColor
                                border.width: 1.5
                            }
                            Rectangle {
                                anchors.centerIn: parent
                                width: 6; height: 6; radius: 3
                                color: page.mutedColor
                            }
                            Rectangle {
                                visible: login.passwordVisible
                                anchors.centerIn: parent
                                width: 24; height: 1.5
                                rotation: -35
                                color: page.mutedColor
                            }
                        }
                    }
                }
                FieldError { objectName: "auth-password-field-error"; text: login.passwordError }

                // 8. The error box.
                Rectangle {
                    objectName: "auth-error-box"
                    visible: login.errorText !== ""
                    Layout.fillWidth: true
                    implicitHeight: errorLabel.implicitHeight + 24
                    radius: 12
                    color: page.errorContainerColor
                    Text {
                        id: errorLabel
                        objectName: "auth-error-message"
                        anchors.fill: parent
                        anchors.margins: 12
                        text: login.errorText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: page.errorContainerTextColor
                        font.pixelSize: 13
                    }
                }

                // 9. Submit.
                PillButton {
                    objectName: "auth-submit-button"
                    Layout.topMargin: 4
                    filled: true
                    busy: login.submitting
                    enabled: !login.submitting
                    text: login.submitting ? page.t("login.connecting")
                        : login.initialized ? page.t("login.submitLogin") : page.t("login.submitRegister")
                    onClicked: login.submit()
                }

                // 10. - 11. The QR sign-in entries.
                PillButton {
                    objectName: "auth-qr-login-button"
                    outlined: true
                    enabled: !login.submitting
                    text: page.t("login.qrLogin")
                    onClicked: page.showQrLogin()
                }
                PillButton {
                    objectName: "auth-qr-scanner-button"
                    enabled: !login.submitting
                    text: page.t("login.qrScanner")
                    onClicked: page.openQRScanner()
                }

                // 12. The note.
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: page.t("login.submitNote")
                    color: page.mutedColor
                    font.pixelSize: 12
                }

                // 13. Legal links.
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 6
                    LinkButton {
                        objectName: "login-open-user-notice"
                        text: page.t("login.userNotice")
                        onClicked: Router.push("/legal/notice")
                    }
                    Text { textFormat: Text.PlainText; text: "·"; color: page.mutedColor; font.pixelSize: 12 }
                    LinkButton {
                        objectName: "login-open-privacy-policy"
                        text: page.t("login.privacyPolicy")
                        onClicked: Router.push("/legal/privacy")
                    }
                }
            }
        }
    }

    // The transient message (the empty discovery).
    Rectangle {
        objectName: "login-transient-message"
        visible: login.transientMessage !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(parent.width - 32, transientLabel.implicitWidth + 32)
        height: transientLabel.implicitHeight + 20
        radius: 10
        color: Theme.toastColor
        z: 10
        Text {
            id: transientLabel
            anchors.centerIn: parent
            width: Math.min(implicitWidth, page.width - 64)
            text: login.transientMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.onToastColor
            font.pixelSize: 13
        }
    }

    // The discovery sheet: one row per server found; a row closes the sheet
    // with that server, anything else closes it with nothing.
    T.Popup {
        id: sheet
        objectName: "login-discovery-sheet"
        parent: page
        modal: true
        dim: true
        width: Math.min(page.width, 560)
        x: (page.width - width) / 2
        y: page.height - height
        height: Math.min(page.height * 0.7, sheetContent.implicitHeight + 32)
        padding: 16
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        onClosed: login.dismissDiscoverySheet()
        background: Rectangle { color: page.surfaceColor; radius: 18 }
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }

        // The rows are made when the sheet opens (its title alone would
        // load a font face the page does not otherwise need).
        Loader {
            id: sheetContent
            anchors.fill: parent
            active: sheet.visible
            sourceComponent: ColumnLayout {
                spacing: 4
                Text {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 8
                    text: page.t("login.discoverySheetTitle")
                    textFormat: Text.PlainText
                    color: page.textColor
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                }
                Repeater {
                    model: login.discoveredServers
                    delegate: T.ItemDelegate {
                        id: row
                        required property var modelData
                        required property int index
                        objectName: "login-discovered-server-" + index
                        Layout.fillWidth: true
                        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                                implicitContentWidth + leftPadding + rightPadding)
                        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                                 implicitContentHeight + topPadding + bottomPadding)
                        padding: 12
                        verticalPadding: 8
                        onClicked: login.chooseDiscoveredServer(modelData.url)
                        background: Rectangle {
                            radius: 10
                            color: row.down ? Theme.alpha(page.textColor, 0.12) : row.hovered || row.visualFocus ? Theme.alpha(page.textColor, 0.06)
                                                                                                       : "transparent"
                        }
                        contentItem: RowLayout {
                            spacing: 12
                            Rectangle {
                                implicitWidth: 28; implicitHeight: 20; radius: 4
                                color: "transparent"
                                border.color: page.primaryColor
                                border.width: 1.5
                                Rectangle { x: 5; y: 8; width: 4; height: 4; radius: 2; color: page.primaryColor }
                            }
                            ColumnLayout {
                                spacing: 2
                                Layout.fillWidth: true
                                Text {
                                    Layout.fillWidth: true
                                    text: row.modelData.url
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: page.textColor
                                    font.pixelSize: 14
                                }
                                Text {
                                    visible: text !== ""
                                    Layout.fillWidth: true
                                    text: row.modelData.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: page.mutedColor
                                    font.pixelSize: 12
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: login
        function onDiscoverySheetChanged() {
            if (login.discoverySheetOpen) sheet.open()
            else sheet.close()
        }
    }

    Loader {
        id: qrLoginLoader
        objectName: "login-qr-hand-over"
        active: false
        source: "QrLoginDialog.qml"
        onLoaded: {
            item.failed.connect(function(message) { login.setErrorText(message) })
            item.start()
        }
    }

    // The scanner page covers this one until it finishes.
    Loader {
        id: scannerLoader
        objectName: "login-qr-scanner"
        anchors.fill: parent
        z: 20
        active: false
        source: "QRLoginScannerPage.qml"
        onLoaded: {
            item.finished.connect(function(result) {
                scannerLoader.active = false
                if (result !== undefined && result !== null && String(result).trim() !== "")
                    login.applyScannedAddress(String(result))
            })
            item.transientMessage.connect(function(text, durationMs) { login.showTransientMessage(text, durationMs) })
            item.navigateRequested.connect(function(location) { Router.go(location) })
        }
    }
}
