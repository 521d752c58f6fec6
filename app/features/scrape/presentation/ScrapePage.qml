import QtQuick
import QtQuick.Controls
import Moravine

// The metadata matching page (/tracks/:trackId/scrape): the track, the
// search terms, the candidates the server's metadata providers found, and
// the selected candidate's fields to apply. From 980 px on the candidates
// and the detail stand side by side; narrower, one column.
Rectangle {
    id: page
    objectName: "scrape-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: false
    readonly property alias controller: matching
    readonly property bool wide: body.width >= 980
    readonly property bool loading: matching.status === "loading"

    color: Theme.pageBackground

    function t(key, args) { return L10n.current.text(key, args || ({})) }

    ScrapePageController {
        id: matching
        trackId: page.routeParams && page.routeParams.trackId !== undefined ? String(page.routeParams.trackId) : ""
        routeExtra: page.routeExtra
        onMessageRequested: (text) => snack.show(text)
    }

    // ---- app bar ----
    Item {
        id: appBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: matching.local ? 64 : 56
        AdaptiveAppBarLeading {
            id: leading
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            fallbackLocation: "/tracks"
        }
        Column {
            anchors { left: leading.right; leftMargin: 12; right: refresh.left; verticalCenter: parent.verticalCenter }
            Text {
                objectName: "scrape-title"
                textFormat: Text.PlainText
                text: page.t("scrape.title")
                color: Theme.onSurface
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "scrape-local-note"
                visible: matching.local
                width: parent.width
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: page.t("scrape.localNote")
                color: Theme.primary
                font.pixelSize: 12
            }
        }
        ThemedToolButton {
            id: refresh
            objectName: "scrape-refresh"
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            text: "⟳"
            enabled: !page.loading
            ToolTip.visible: hovered
            ToolTip.text: page.t("scrape.searchAgain")
            onClicked: matching.searchAgain()
        }
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        Loader {
            anchors.fill: parent
            sourceComponent: page.wide ? wideLayout : narrowLayout
        }
    }

    LibrarySnackBar { id: snack; objectName: "scrape-snack" }

    // ---- layouts ----
    Component {
        id: wideLayout
        Item {
            objectName: "scrape-wide"
            Rectangle {
                id: leftPane
                x: 16; y: 8
                width: 372
                height: parent.height - 24
                radius: 20
                color: Theme.cardColor
                border.width: Theme.cardBorderWidth
                border.color: Theme.cardBorderColor
                Flickable {
                    anchors.fill: parent
                    anchors.margins: 16
                    clip: true
                    contentHeight: leftColumn.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    Column {
                        id: leftColumn
                        width: parent.width
                        spacing: 16
                        TrackSummary { width: parent.width }
                        SearchForm { width: parent.width }
                        ActiveSearch { width: parent.width }
                        CandidateList { width: parent.width }
                    }
                }
            }
            Rectangle {
                objectName: "scrape-detail-pane"
                anchors { left: leftPane.right; leftMargin: 16; right: parent.right; rightMargin: 16; top: leftPane.top; bottom: leftPane.bottom }
                radius: 20
                color: Theme.cardColor
                border.width: Theme.cardBorderWidth
                border.color: Theme.cardBorderColor
                Item {
                    anchors.fill: parent
                    anchors.margins: 20
                    Placeholder {
                        objectName: "scrape-searching"
                        visible: page.loading
                        anchors.centerIn: parent
                        width: parent.width
                        title: page.t("scrape.searching")
                        message: page.t("scrape.searchingHint")
                    }
                    ErrorView {
                        visible: matching.status === "error"
                        anchors.centerIn: parent
                        width: parent.width
                    }
                    Placeholder {
                        objectName: "scrape-empty"
                        visible: matching.status === "data" && !matching.hasSelectedCandidate
                        anchors.centerIn: parent
                        width: parent.width
                        title: page.t("scrape.noCandidates")
                        message: page.t("scrape.noCandidatesHint")
                    }
                    Flickable {
                        visible: matching.status === "data" && matching.hasSelectedCandidate
                        anchors.fill: parent
                        clip: true
                        contentHeight: detailColumn.implicitHeight
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        DetailArea { id: detailColumn; width: parent.width; framed: false }
                    }
                }
            }
        }
    }

    Component {
        id: narrowLayout
        Flickable {
            id: narrow
            objectName: "scrape-narrow"
            clip: true
            contentHeight: narrowColumn.implicitHeight + 32
            ScrollBar.vertical: ScrollBar {}
            // Pulling down searches again.
            onDragEnded: if (contentY < -64) matching.searchAgain()
            Column {
                id: narrowColumn
                x: 16; y: 16
                width: narrow.width - 32
                spacing: 16
                TrackSummary { width: parent.width }
                SearchForm { width: parent.width }
                ActiveSearch { width: parent.width }
                BusyIndicator {
                    visible: page.loading
                    running: visible
                    anchors.horizontalCenter: parent.horizontalCenter
                }
                ErrorView { visible: matching.status === "error"; width: parent.width }
                CandidateList { visible: matching.status === "data" && matching.hasSelectedCandidate; width: parent.width }
                DetailArea { visible: matching.status === "data" && matching.hasSelectedCandidate; width: parent.width; framed: true }
                Column {
                    objectName: "scrape-empty"
                    visible: matching.status === "data" && !matching.hasSelectedCandidate
                    width: parent.width
                    spacing: 12
                    Placeholder {
                        width: parent.width
                        title: page.t("scrape.noCandidates")
                        message: page.t("scrape.noCandidatesHint")
                    }
                    ThemedPushButton {
                        objectName: "scrape-empty-search-again"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: page.t("scrape.searchAgain")
                        onClicked: matching.searchAgain()
                    }
                }
            }
        }
    }

    // ---- parts ----
    component Hint: Text {
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }

    component Chip: Rectangle {
        property alias text: chipText.text
        width: chipText.implicitWidth + 20
        height: 28
        radius: 14
        color: Theme.surfaceContainerHigh
        Text {
            id: chipText
            anchors.centerIn: parent
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 12
        }
    }

    component Placeholder: Column {
        property string title
        property string message
        spacing: 8
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: "⌕"
            font.pixelSize: 32
            color: Theme.onSurfaceVariant
        }
        Heading { width: parent.width; horizontalAlignment: Text.AlignHCenter; text: parent.title }
        Hint { width: parent.width; horizontalAlignment: Text.AlignHCenter; text: parent.message }
    }

    component ErrorView: Column {
        objectName: "scrape-error"
        spacing: 8
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: "☁"
            font.pixelSize: 32
            color: Theme.error
        }
        Heading { width: parent.width; horizontalAlignment: Text.AlignHCenter; text: page.t("scrape.loadFailed") }
        Hint {
            objectName: "scrape-error-message"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: matching.errorText
        }
        ThemedPushButton {
            objectName: "scrape-retry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.t("scrape.retry")
            onClicked: matching.searchAgain()
        }
    }

    component TrackSummary: Column {
        objectName: "scrape-track-summary"
        readonly property var summary: matching.trackSummary
        spacing: 6
        Heading { text: "♪ " + page.t("scrape.currentTrack") }
        Text {
            objectName: "scrape-track-title"
            visible: parent.summary.hasTrack === true
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: parent.summary.title || ""
            color: Theme.onSurface
            font.pixelSize: 15
            font.weight: Font.Medium
        }
        Hint { visible: parent.summary.hasTrack === true; width: parent.width; text: parent.summary.artist || "" }
        Hint {
            visible: parent.summary.hasTrack === true && (parent.summary.album || "") !== ""
            width: parent.width
            text: parent.summary.album || ""
        }
        Flow {
            visible: parent.summary.hasTrack === true
            width: parent.width
            spacing: 6
            Repeater {
                model: parent.parent.summary.genres || []
                Chip { required property string modelData; text: modelData }
            }
        }
        Text {
            objectName: "scrape-track-unavailable"
            visible: parent.summary.hasTrack !== true
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: page.t("scrape.trackUnavailable")
            color: Theme.onSurface
            font.pixelSize: 14
        }
        TextEdit {
            visible: parent.summary.hasTrack !== true
            width: parent.width
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            text: parent.summary.trackId || ""
            color: Theme.onSurfaceVariant
            font.pixelSize: 12
        }
    }

    component SearchForm: Column {
        id: form
        spacing: 8
        readonly property bool row: width >= 640
        Heading { text: page.t("scrape.searchDetails") }
        Hint { width: parent.width; text: page.t("scrape.searchHint") }
        Flow {
            width: parent.width
            spacing: 8
            readonly property real fieldWidth: form.row ? (width - 16) / 3 : width
            ThemedTextField {
                id: titleField
                objectName: "scrape-search-title"
                width: parent.fieldWidth
                enabled: !page.loading
                placeholderText: page.t("scrape.field.title")
                text: matching.titleText
                onTextEdited: matching.titleText = text
                onAccepted: artistField.forceActiveFocus()
            }
            ThemedTextField {
                id: artistField
                objectName: "scrape-search-artist"
                width: parent.fieldWidth
                enabled: !page.loading
                placeholderText: page.t("scrape.field.artist")
                text: matching.artistText
                onTextEdited: matching.artistText = text
                onAccepted: albumField.forceActiveFocus()
            }
            ThemedTextField {
                id: albumField
                objectName: "scrape-search-album"
                width: parent.fieldWidth
                enabled: !page.loading
                placeholderText: page.t("scrape.field.album")
                text: matching.albumText
                onTextEdited: matching.albumText = text
                onAccepted: matching.searchWithEditedDetails()
            }
        }
        Row {
            spacing: 8
            ThemedPushButton {
                objectName: "scrape-reset"
                enabled: !page.loading
                text: page.t("scrape.reset")
                onClicked: matching.resetSearchFields()
            }
            ThemedPushButton {
                objectName: "scrape-search-again"
                enabled: !page.loading
                highlighted: true
                text: page.t("scrape.searchAgain")
                onClicked: matching.searchWithEditedDetails()
                BusyIndicator {
                    visible: page.loading
                    running: visible
                    width: 18; height: 18
                    anchors { left: parent.left; leftMargin: 6; verticalCenter: parent.verticalCenter }
                }
            }
        }
    }

    component ActiveSearch: Column {
        objectName: "scrape-active-search"
        spacing: 6
        Heading { text: page.t("scrape.activeSearch") }
        Flow {
            visible: matching.activeQueryChips.length > 0
            width: parent.width
            spacing: 6
            Repeater {
                model: matching.activeQueryChips
                Chip { required property string modelData; text: modelData }
            }
        }
        Hint {
            objectName: "scrape-saved-metadata"
            visible: matching.activeQueryChips.length === 0
            width: parent.width
            text: page.t("scrape.savedMetadata")
        }
    }

    component CandidateList: Column {
        objectName: "scrape-candidates"
        spacing: 8
        BusyIndicator {
            visible: page.loading
            running: visible
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Heading {
            visible: !page.loading
            width: parent.width
            text: matching.status === "error" ? page.t("scrape.loadFailed")
                : matching.candidates.length === 0 ? page.t("scrape.noCandidates") : page.t("scrape.candidates")
        }
        Hint {
            objectName: "scrape-candidate-count"
            visible: !page.loading && matching.status === "data" && matching.candidates.length > 0
            text: page.t("scrape.candidateCount", { count: matching.candidates.length })
        }
        Repeater {
            model: page.loading || matching.status !== "data" ? [] : matching.candidates
            delegate: Rectangle {
                required property var modelData
                required property int index
                objectName: "scrape-candidate-" + index
                width: parent ? parent.width : 0
                height: 64
                radius: 14
                color: modelData.selected ? Theme.primaryContainer : Theme.surfaceContainer
                Text {
                    id: mark
                    anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                    textFormat: Text.PlainText
                    text: modelData.selected ? "◉" : "○"
                    color: Theme.primary
                    font.pixelSize: 18
                }
                Column {
                    anchors { left: mark.right; leftMargin: 10; right: confidence.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    Text {
                        width: parent.width
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: modelData.title
                        color: modelData.selected ? Theme.onPrimaryContainer : Theme.onSurface
                        font.pixelSize: 14
                        font.weight: Font.Medium
                    }
                    Text {
                        width: parent.width
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: modelData.subtitle
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 12
                    }
                }
                Text {
                    id: confidence
                    anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                    textFormat: Text.PlainText
                    text: modelData.confidenceText
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: matching.selectCandidate(modelData.id) }
            }
        }
    }

    component DetailArea: Column {
        id: area
        property bool framed: false
        readonly property var detail: matching.detail
        spacing: 12
        Rectangle {
            objectName: "scrape-applied-notice"
            visible: matching.appliedNotice !== ""
            width: parent.width
            height: noticeText.implicitHeight + 24
            radius: 14
            color: Theme.primaryContainer
            Text {
                id: noticeText
                anchors { left: parent.left; right: parent.right; margins: 12; verticalCenter: parent.verticalCenter }
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: "✔ " + matching.appliedNotice
                color: Theme.onPrimaryContainer
                font.pixelSize: 14
            }
        }
        Heading { text: page.t("scrape.details") }
        Hint { width: parent.width; text: page.t("scrape.detailsHint") }
        Rectangle {
            width: parent.width
            height: panel.implicitHeight + (area.framed ? 32 : 0)
            radius: 16
            color: area.framed ? Theme.cardColor : "transparent"
            border.width: area.framed ? Theme.cardBorderWidth : 0
            border.color: Theme.cardBorderColor
            Column {
                id: panel
                objectName: "scrape-detail"
                x: area.framed ? 16 : 0
                y: area.framed ? 16 : 0
                width: parent.width - (area.framed ? 32 : 0)
                spacing: 10
                Item {
                    width: parent.width
                    height: Math.max(headerColumn.implicitHeight, detailConfidence.implicitHeight)
                    Column {
                        id: headerColumn
                        anchors { left: parent.left; right: detailConfidence.left; rightMargin: 8 }
                        Text {
                            objectName: "scrape-detail-title"
                            width: parent.width
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: area.detail.title || ""
                            color: Theme.onSurface
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                        }
                        Hint { objectName: "scrape-detail-provider"; text: area.detail.provider || "" }
                    }
                    Text {
                        id: detailConfidence
                        objectName: "scrape-detail-confidence"
                        anchors.right: parent.right
                        textFormat: Text.PlainText
                        text: area.detail.confidenceText || ""
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 13
                    }
                }
                ProgressBar { width: parent.width; from: 0; to: 1; value: area.detail.confidence || 0 }
                Column {
                    visible: (area.detail.sourceUrl || "") !== ""
                    width: parent.width
                    Hint { text: page.t("scrape.sourceLink") }
                    TextEdit {
                        objectName: "scrape-source-link"
                        width: parent.width
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        textFormat: TextEdit.PlainText
                        text: area.detail.sourceUrl || ""
                        color: Theme.primary
                        font.pixelSize: 13
                    }
                }
                Item {
                    visible: (area.detail.rows || []).length > 0
                    width: parent.width
                    height: toggle.implicitHeight
                    Hint {
                        objectName: "scrape-selected-count"
                        anchors.verticalCenter: parent.verticalCenter
                        text: area.detail.selectedText || ""
                    }
                    ThemedPushButton {
                        id: toggle
                        objectName: "scrape-toggle-all"
                        anchors.right: parent.right
                        flat: true
                        enabled: !matching.applying
                        text: area.detail.allSelected ? page.t("scrape.clearSelection") : page.t("scrape.selectAll")
                        onClicked: matching.toggleAll()
                    }
                }
                Repeater {
                    model: area.detail.rows || []
                    delegate: Row {
                        required property var modelData
                        objectName: "scrape-row-" + modelData.field
                        width: panel.width
                        spacing: 8
                        ThemedCheckBox {
                            objectName: "scrape-field-" + modelData.field
                            checked: modelData.selected
                            enabled: !matching.applying
                            onToggled: matching.toggleField(modelData.field)
                        }
                        Column {
                            width: parent.width - 56
                            spacing: 4
                            Text {
                                textFormat: Text.PlainText
                                text: modelData.label
                                color: Theme.onSurface
                                font.pixelSize: 14
                                font.weight: Font.Medium
                            }
                            Flow {
                                id: pair
                                width: parent.width
                                spacing: 8
                                readonly property bool sideBySide: width >= 420
                                readonly property real valueWidth: sideBySide ? (width - 40) / 2 : width
                                LabeledValue { width: pair.valueWidth; label: page.t("scrape.currentValue"); value: modelData.current }
                                Text {
                                    visible: pair.sideBySide
                                    width: 24
                                    textFormat: Text.PlainText
                                    text: "→"
                                    color: Theme.onSurfaceVariant
                                }
                                LabeledValue {
                                    objectName: "scrape-candidate-value-" + modelData.field
                                    width: pair.valueWidth
                                    label: page.t("scrape.candidateValue")
                                    value: modelData.candidate
                                    emphasised: modelData.changed
                                }
                            }
                        }
                    }
                }
                Hint {
                    objectName: "scrape-no-fields"
                    visible: (area.detail.rows || []).length === 0
                    width: parent.width
                    text: page.t("scrape.noFields")
                }
                ThemedButton {
                    objectName: "scrape-apply"
                    look: "filled"
                    enabled: area.detail.canApply === true
                    busy: matching.applying
                    text: matching.applying ? page.t("scrape.applying") : "✓ " + page.t("scrape.applySelected")
                    onClicked: matching.apply()
                }
            }
        }
    }

    component LabeledValue: Column {
        property string label
        property string value
        property bool emphasised: false
        Text { textFormat: Text.PlainText; text: parent.label; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: parent.value
            color: Theme.onSurface
            font.pixelSize: 13
            font.weight: parent.emphasised ? Font.Bold : Font.Normal
        }
    }
}
