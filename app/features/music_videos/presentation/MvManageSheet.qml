import QtQuick
import QtQuick.Controls
import Moravine

// The management sheet of one music video: edit its details, rescrape them
// from a metadata source, review and remove its links to songs. Every
// change goes to the server, which decides; a 403 reads as a missing
// contribute permission.
MvSheet {
    id: sheet
    objectName: "mv-manage-sheet"
    property var video
    alwaysSheet: true
    sheetFraction: 0.88

    function t(key) { return L10n.current.text(key) }

    MvManageSheetModel {
        id: manage
        video: sheet.video
        onFieldsFilled: (fields) => {
            titleField.text = fields.title
            artistField.text = fields.artist
            albumField.text = fields.album
            versionField.text = fields.versionTag
            yearField.text = fields.year
        }
    }
    Component.onCompleted: {
        const f = manage.initialFields()
        titleField.text = f.title
        artistField.text = f.artist
        albumField.text = f.album
        versionField.text = f.versionTag
        yearField.text = f.year
        searchField.text = f.title
    }

    component Banner: Rectangle {
        property string text
        property string tone: "info"
        width: parent ? parent.width : 0
        height: bannerText.implicitHeight + 20
        radius: 10
        color: tone === "error" ? Theme.errorContainer : (tone === "success" ? Theme.secondaryContainer : Theme.surfaceContainer)
        Text {
            id: bannerText
            anchors.verticalCenter: parent.verticalCenter
            x: 12
            width: parent.width - 24
            text: parent.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: parent.tone === "error" ? Theme.onErrorContainer
                 : (parent.tone === "success" ? Theme.onSecondaryContainer : Theme.onSurface)
        }
    }
    component SectionLabel: Text {
        textFormat: Text.PlainText
        color: Theme.onSurface
        font.pixelSize: 14
        font.weight: Font.Bold
    }
    // An outlined field whose label sits on its top border, so it shows
    // whether the field is empty or prefilled.
    component Field: TextField {
        id: field
        property string label
        width: parent ? parent.width : 200
        topPadding: 14
        bottomPadding: 10
        leftPadding: 12
        rightPadding: 12
        color: Theme.onSurface
        font.pixelSize: 14
        background: Rectangle {
            radius: 8
            color: "transparent"
            border.color: field.activeFocus ? Theme.primary : Theme.outline
            border.width: field.activeFocus ? 2 : 1
            Rectangle {
                x: 8
                y: -height / 2
                width: fieldLabel.implicitWidth + 8
                height: fieldLabel.implicitHeight
                color: Theme.sheetColor
                Text {
                    id: fieldLabel
                    objectName: field.objectName + "-label"
                    anchors.centerIn: parent
                    text: field.label
                    textFormat: Text.PlainText
                    color: field.activeFocus ? Theme.primary : Theme.onSurfaceVariant
                    font.pixelSize: 11
                }
            }
        }
    }

    contentItem: Flickable {
        id: flick
        clip: true
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: column
            x: 20
            y: 24
            width: flick.width - 40
            spacing: 14

            Text {
                width: parent.width
                text: sheet.t("mv.management")
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "mv-manage-heading"
                width: parent.width
                text: manage.heading
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 13
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Banner { objectName: "mv-manage-error"; visible: manage.errorText !== ""; tone: "error"; text: manage.errorText }
            Banner { objectName: "mv-manage-notice"; visible: manage.noticeText !== ""; tone: "success"; text: manage.noticeText }

            SectionLabel { text: sheet.t("mv.editDetails") }
            Field { id: titleField; objectName: "mv-manage-title"; label: sheet.t("mv.fieldTitle") }
            Field { id: artistField; objectName: "mv-manage-artist"; label: sheet.t("mv.fieldArtist") }
            Field { id: albumField; objectName: "mv-manage-album"; label: sheet.t("mv.fieldAlbum") }
            Field { id: versionField; objectName: "mv-manage-version"; label: sheet.t("mv.fieldVersionTag") }
            Field { id: yearField; objectName: "mv-manage-year"; label: sheet.t("mv.fieldYear"); inputMethodHints: Qt.ImhDigitsOnly }
            FilledButton {
                objectName: "mv-manage-save"
                text: sheet.t("mv.save")
                enabled: !manage.busy
                onClicked: manage.save(titleField.text, artistField.text, albumField.text, versionField.text, yearField.text)
            }

            Divider {}
            SectionLabel { text: sheet.t("mv.rescrape") }
            Row {
                width: parent.width
                spacing: 10
                Field { id: searchField; objectName: "mv-manage-search-title"; width: parent.width - searchButton.width - 10; label: sheet.t("mv.fieldTitle") }
                FilledButton {
                    id: searchButton
                    objectName: "mv-manage-search"
                    anchors.verticalCenter: parent.verticalCenter
                    text: sheet.t("mv.searchCandidates")
                    enabled: !manage.busy
                    onClicked: manage.search(searchField.text)
                }
            }
            Column {
                objectName: "mv-manage-candidates"
                width: parent.width
                spacing: 8
                visible: manage.searched && !manage.busy
                Banner { visible: !manage.configured; text: sheet.t("mv.noScrapeSource") }
                Banner { visible: manage.configured && manage.candidates.length === 0; text: sheet.t("mv.noCandidates") }
                Repeater {
                    model: manage.configured ? manage.candidates : []
                    delegate: Rectangle {
                        width: parent.width
                        height: candidateColumn.implicitHeight + 20
                        radius: 10
                        color: Theme.surfaceContainer
                        Column {
                            id: candidateColumn
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - applyButton.width - 36
                            spacing: 2
                            Text { objectName: "mv-manage-link-title-" + modelData.trackId; width: parent.width; text: modelData.title; textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 14; elide: Text.ElideRight; maximumLineCount: 1 }
                            Text { objectName: "mv-manage-link-detail-" + modelData.trackId; width: parent.width; visible: text !== ""; text: modelData.detail; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12; elide: Text.ElideRight; maximumLineCount: 1 }
                            Text { width: parent.width; text: modelData.source; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                        }
                        ThemedPushButton {
                            id: applyButton
                            objectName: "mv-manage-apply-" + index
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            flat: true
                            text: sheet.t("mv.applyCandidate")
                            onClicked: manage.apply(index)
                        }
                    }
                }
            }

            Divider {}
            SectionLabel { text: sheet.t("mv.changeBinding") }
            BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; visible: manage.linksLoading; running: visible }
            Text {
                objectName: "mv-manage-no-links"
                visible: !manage.linksLoading && manage.links.length === 0
                width: parent.width
                text: sheet.t("mv.noBoundSongs")
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 13
            }
            Repeater {
                model: manage.linksLoading ? [] : manage.links
                delegate: Rectangle {
                    width: column.width
                    height: linkColumn.implicitHeight + 20
                    radius: 10
                    color: Theme.surfaceContainer
                    Column {
                        id: linkColumn
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - unlinkButton.width - 36
                        spacing: 2
                        Text { objectName: "mv-manage-link-title-" + modelData.trackId; width: parent.width; text: modelData.title; textFormat: Text.PlainText; color: modelData.deleted ? Theme.onSurfaceVariant : Theme.onSurface; font.pixelSize: 14; elide: Text.ElideRight; maximumLineCount: 1 }
                        Text { objectName: "mv-manage-link-detail-" + modelData.trackId; width: parent.width; visible: text !== ""; text: modelData.detail; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12; elide: Text.ElideRight; maximumLineCount: 1 }
                    }
                    ThemedPushButton {
                        id: unlinkButton
                        objectName: "mv-manage-unlink-" + modelData.trackId
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        flat: true
                        enabled: !manage.busy
                        text: sheet.t("mv.unlink")
                        onClicked: manage.unlink(modelData.trackId)
                    }
                }
            }
        }
    }
}
