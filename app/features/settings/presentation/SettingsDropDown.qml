import QtQuick
import QtQuick.Controls
import Moravine

// A settings drop-down. `options` is a list of {value, text}; it shows
// `value` and asks through `chosen` (the stored value changes only when the
// page stores the choice).
ThemedComboBox {
    id: control
    property var options: []
    property string value
    signal chosen(string value)

    model: options
    textRole: "text"
    valueRole: "value"
    currentIndex: indexOfChoice()
    function indexOfChoice() {
        for (let i = 0; i < options.length; ++i) if (options[i].value === value) return i
        return -1
    }
    onActivated: (index) => {
        const picked = index >= 0 && index < options.length ? options[index].value : ""
        currentIndex = Qt.binding(() => control.indexOfChoice())
        if (picked !== "" && picked !== control.value) control.chosen(picked)
    }
    // Selects a value as a user would (tests, keyboard helpers).
    function choose(v) {
        for (let i = 0; i < options.length; ++i) if (options[i].value === v) { activated(i); return }
    }
}
