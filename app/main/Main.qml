import QtQuick
import Moravine

// PlayerApp: the root view, above every screen.
//
// From the outside in: the glass scope carrying the glass flag and the
// theme's brightness; then the application: the route-content wrapper (the
// title bar, the shortcut host, the routed content at the compact text scale,
// Theme.textScale). While a session exists the widget feed host and the
// system media host are shown as well; they start their services the first
// time, and those services then live for the rest of the run.
//
// The state object (PlayerAppState) runs the foreground and session-start
// tasks; app-level dialogs are shown over this view.
Rectangle {
    id: root
    objectName: "player-app"
    implicitWidth: 1200
    implicitHeight: 780
    color: Theme.pageBackground

    // The window under the view (seen before the first frame of the view
    // and while it resizes) has the page background as well.
    Binding {
        target: root.Window.window
        when: root.Window.window !== null
        property: "color"
        value: Theme.pageBackground
    }

    // The routed content shows a finished page (the login form, the shell
    // with its navigation, or the shell's outline while a stored session is
    // read), not an empty page waiting for the sign-in state. The start-up
    // benchmark waits for the first frame where this holds.
    readonly property bool viewComplete: Router.current.found === true
        && (Router.path !== "/auth/loading" || startupHint.sessionExpected)

    AuthStartupHint { id: startupHint }

    LiquidGlassScope.enabled: LiquidGlassFlag.enabled
    LiquidGlassScope.dark: Theme.dark

    PlayerAppState {
        id: appState
        objectName: "player-app-state"
        dialogHost: root
        routeLocation: Router.location
    }

    // Only while signed in.
    Loader {
        objectName: "session-hosts"
        active: appState.hasSession
        sourceComponent: WidgetSyncHost {
            objectName: "widget-sync-host"
            SystemMediaHost {
                objectName: "system-media-host"
            }
        }
    }

    // The route-content wrapper.
    WindowsTitleBar {
        id: titleBar
        objectName: "windows-title-bar"
        anchors.fill: parent
        platform: null

        ShortcutHost {
            objectName: "shortcut-host"
            anchors.fill: parent

            // The routed content (reads Theme.textScale for its text sizes).
            Item {
                id: routedContent
                objectName: "routed-content"
                anchors.fill: parent

                RouterView {
                    anchors.fill: parent
                    shellSource: Qt.resolvedUrl("../features/navigation/presentation/GuardedNavigationShell.qml")
                }
            }
        }
    }

    // Signed in: changes to favourites or playlists the server refused.
    Loader {
        objectName: "collections-refusal-host"
        anchors.fill: parent
        z: 10
        active: appState.hasSession
        sourceComponent: Item {
            CollectionsRefusalBar {}
        }
    }

    // Over everything: the session lasts for this run only (no keyring).
    SessionNotRememberedBanner {
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 12
        width: Math.min(parent.width - 24, 720)
        z: 10
    }
}
