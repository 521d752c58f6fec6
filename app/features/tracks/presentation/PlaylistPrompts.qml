import QtQuick
import Moravine

// Shows the track workflow's playlist questions over the window: the
// playlist sheet and the playlist name dialog, each built afresh for its
// request and destroyed once closed. A view connects its controller's
// playlistPickerRequested / playlistNameRequested to openPicker / askName.
Item {
    id: prompts

    function openPicker(request) {
        return _show(pickerComponent, { request: request })
    }
    function askName(request) {
        return _show(nameComponent, { request: request, title: request.title })
    }
    function _show(component, properties) {
        const popup = component.createObject(prompts, properties)
        if (!popup) return null
        popup.closed.connect(popup.destroy)
        popup.open()
        return popup
    }

    Component {
        id: pickerComponent
        PlaylistPickerSheet {}
    }
    Component {
        id: nameComponent
        PlaylistNameDialog {}
    }
}
