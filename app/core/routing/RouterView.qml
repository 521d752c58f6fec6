import QtQuick
import Moravine

// Renders the router's current location (Router, i.e. routerProvider):
//
//   RouterView {
//       anchors.fill: parent
//       shell: Component { MyShell {} }   // has `property var entries`
//   }
//
// Pages outside the shell (the loading and login screens) fill the view on
// their own; every other route is shown inside the shell the owner gives
// (the application's navigation shell), which stays alive as long as shell
// routes are on the stack and receives those entries (maps as in
// Router.stack, bottom first). A location that matches no route shows the
// loading page for one frame and then goes back (or to "/discover").
//
// Escape, Alt+Left and the mouse's back button go back on pushed pages (when
// the router can pop), unless the focused item used the key itself or the
// shell steps back inside its page (its `nestedBackAvailable` and
// `nestedBack()`, see GuardedNavigationShell). Ctrl+W closes the topmost
// sheet, dialog or menu, or else the pushed page; Ctrl+Q closes the window
// (as its close button does, which ends the program).
//
// Pages are found by their component name (see Router.createPage for the
// route properties a page receives).
FocusScope {
    id: view
    focus: true

    // Stock controls (menus, dialogs, fields, sliders) follow the theme.
    ThemePalette { window: view.Window.window; theme: Theme }
    // Tool tips show server and file text: always as plain text.
    PlainTextToolTips {}

    // The frame of shell routes; it receives `entries`. Either a component
    // or the address of one; an address is read only when a shell route is
    // first shown (the sign-in pages do not need the shell's types).
    property Component shell: null
    property url shellSource

    readonly property var current: Router.current
    readonly property var stack: Router.stack
    readonly property bool unknown: !current.found
    readonly property var shellEntries: stack.filter(e => e.found && e.inShell)
    // The loading page shows while the sign-in state resolves. With no
    // session that could be stored it would show nothing but the page
    // background, which the root view draws anyway, before the login form
    // follows (the server's configuration read in a moment): it is made only
    // when the wait lasts long enough for its progress indicator
    // (loadingPatience), never on the way to the login form's first frame.
    AuthStartupHint { id: startupHint }
    property bool _loadingPageDue: startupHint.sessionExpected
    readonly property bool _onLoadingRoute: current.found && Router.path === "/auth/loading"
    Timer {
        id: loadingPatience
        interval: 800
        running: view._onLoadingRoute && !view._loadingPageDue
        onTriggered: view._loadingPageDue = true
    }
    readonly property var topLevelEntries: (current.found && !current.inShell && (view._loadingPageDue || !view._onLoadingRoute))
                                           ? [current] : []
    // The shell lives while its routes are shown (also under an unknown
    // location that was pushed above them).
    readonly property bool shellActive: shellEntries.length > 0 && (current.inShell || unknown)

    RouteStack {
        id: topLevel
        objectName: "router-top-level"
        anchors.fill: parent
        animated: false
        visible: view.topLevelEntries.length > 0
        entries: view.topLevelEntries
    }

    Loader {
        id: shellLoader
        objectName: "router-shell"
        anchors.fill: parent
        active: view.shellActive && (view.shell !== null || view.shellSource.toString() !== "")
        sourceComponent: view.shell
        source: view.shellSource
    }
    Binding {
        target: shellLoader.item
        when: shellLoader.item !== null
        property: "entries"
        value: view.shellEntries
    }

    // One back request: answers whether anything went back.
    function goBack() {
        // A shell that can step back inside its page (the folder page's
        // levels, through the root back guard) takes the request first.
        const frame = shellLoader.item
        if (frame && frame.nestedBackAvailable === true && typeof frame.nestedBack === "function") {
            frame.nestedBack()
            return true
        }
        if (Router.canPop) return Router.pop()
        // The player pages never stay as a dead end: with nothing under
        // them, back closes them to the library, as their close button does.
        if (Router.onPlayerRoute) {
            Router.go("/")
            return true
        }
        return false
    }

    // Ctrl+W: the topmost popup, or else the pushed page.
    function closeTop() {
        if (OpenPopups.closeTopmost(view)) return true
        return Router.canPop && Router.pop()
    }

    Keys.onEscapePressed: event => { event.accepted = view.goBack() }

    // A popup that closes leaves the keys on no item of the window, so that
    // Escape and the pages' own keys would reach nothing: once no popup is
    // open, the view takes them back (its pages keep the item that had them).
    function _reclaimKeys() {
        const w = view.Window.window
        if (!w || !w.active || !view.visible) return
        const item = w.activeFocusItem
        if (item !== null && item !== w.contentItem) return
        if (OpenPopups.count(view) === 0) view.forceActiveFocus()
    }
    Connections {
        target: view.Window.window
        function onActiveFocusItemChanged() { Qt.callLater(view._reclaimKeys) }
    }

    Shortcut {
        objectName: "router-back-shortcut"
        sequences: ["Alt+Left", "Back"]
        // Not while a sheet or dialog is open: it is closed first.
        enabled: view.visible
        onActivated: {
            if (OpenPopups.count(view) === 0) view.goBack()
        }
    }
    Shortcut {
        objectName: "router-close-shortcut"
        sequence: "Ctrl+W"
        // A window shortcut would be held back while a sheet is open (an
        // open popup takes the window's shortcuts), and closing the sheet is
        // the point: the shortcut is the application's, acting only while
        // this window is the active one.
        context: Qt.ApplicationShortcut
        onActivated: if (view.Window.window && view.Window.window.active) view.closeTop()
    }
    Shortcut {
        objectName: "router-quit-shortcut"
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: if (view.Window.window) view.Window.window.close()
    }
    TapHandler {
        objectName: "router-mouse-back"
        acceptedButtons: Qt.BackButton
        onTapped: if (OpenPopups.count(view) === 0) view.goBack()
    }

    Loader {
        objectName: "router-not-found"
        anchors.fill: parent
        active: view.unknown
        sourceComponent: RouteNotFoundFallback {}
    }
}
