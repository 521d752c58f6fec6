import QtQuick
import Moravine

// What the player shows when nothing is current.
EmptyState {
    objectName: "empty-player-stage"
    title: L10n.current.text("playerPage.emptyTitle")
    message: L10n.current.text("playerPage.emptyMessage")
    icon: "play"
}
