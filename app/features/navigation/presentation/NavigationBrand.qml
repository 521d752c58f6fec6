import QtQuick
import QtQuick.Controls
import Moravine

// The brand header of the rail: the logo tile and, unless collapsed, the
// product name. A tap runs the toggle when there is one; otherwise, when
// audiobook mode is available, the brand action (or the mode switch).
Item {
    id: brand

    property bool collapsed: false
    property bool hasBrandAction: false
    property bool hasToggle: false
    property string tooltip

    signal toggled()
    signal brandActivated()

    readonly property bool tappable: hasToggle || Navigation.audiobookModeAvailable
    readonly property string effectiveTooltip: tooltip !== "" ? tooltip
        : (Navigation.audiobookModeAvailable ? L10n.current.text("navigation.switchMode")
                                             : L10n.current.text("navigation.productName"))

    // The name's natural width, measured apart from the laid-out text
    // (whose width follows the brand's).
    implicitWidth: collapsed ? 40 : 40 + 11 + nameMetrics.advanceWidth
    implicitHeight: 40

    function activate() {
        if (hasToggle) toggled()
        else if (Navigation.audiobookModeAvailable) {
            if (hasBrandAction) brandActivated()
            else Navigation.togglePlayerMode()
        }
    }

    BrandLogo {
        id: logo
        objectName: "player-navigation-logo"
        width: 40
        height: 40
        radius: 14
        glyphSize: 24
        Accessible.role: brand.tappable ? Accessible.Button : Accessible.Graphic
        Accessible.name: brand.effectiveTooltip
        MouseArea {
            id: mouse
            anchors.fill: parent
            // Hover shows the tooltip even when a tap does nothing.
            hoverEnabled: true
            cursorShape: brand.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: brand.activate()
        }
        ToolTip.visible: mouse.containsMouse
        ToolTip.delay: 600
        ToolTip.text: brand.effectiveTooltip
    }

    TextMetrics {
        id: nameMetrics
        font: name.font
        text: name.text
    }
    Text {
        textFormat: Text.PlainText
        id: name
        visible: !brand.collapsed
        anchors.left: logo.right
        anchors.leftMargin: 11
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: L10n.current.text("navigation.productName")
        color: Theme.onSurface
        font.pixelSize: 22
        font.weight: Font.ExtraBold
        font.letterSpacing: -0.3
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
