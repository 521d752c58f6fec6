import QtQuick

// The administrator's WebDAV sources (filled in below).
Item {
    id: card
    objectName: "webdav-settings-card"
    signal messageRequested(string text)
    width: parent ? parent.width : 0
    height: 0
}
