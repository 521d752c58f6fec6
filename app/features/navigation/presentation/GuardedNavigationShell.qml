import QtQuick
import Moravine

// The navigation shell inside the root back guard. On "/folders" a back
// request goes to the folder page first: while it has a library open
// (FoldersBack.canHandleBack) the request steps up one folder level instead
// of leaving the page. Escape is this desktop build's back request: the
// router view asks the shell for its nested step before it pops.
RootBackExitGuard {
    id: guard
    objectName: "guarded-navigation-shell"

    // The shell's stack entries (maps as in Router.stack), bottom first.
    property var entries: []
    readonly property string path: entries.length > 0 ? entries[entries.length - 1].path : ""

    atRoot: {
        Navigation.foldersBrowseEnabled
        Navigation.musicDownloadSearchEnabled
        return Navigation.primaryDestinationFor(path) !== "" || path === "/player" || !Router.canPop
    }
    nestedBackAvailable: path === "/folders" && FoldersBack.canHandleBack
    onNestedBack: FoldersBack.requestBack()

    PrimaryNavigationShell {
        anchors.fill: parent
        entries: guard.entries
    }
}
