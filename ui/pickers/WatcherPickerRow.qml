// One candidate of the watcher picker: a tick that follows the record and
// the user's name; a click on the tick raises toggle_watcher with the id.
import QtQuick
import Vozor.App
import Vozor.Widgets

Rectangle {
    id: row

    required property int index
    required property var model

    width: 608
    height: 34
    implicitWidth: nameText.implicitWidth + 42
    color: row.model.selected ? Colors.highlight : Colors.white
    border.width: 1
    border.color: "#f0eadf"

    CheckBox {
        id: tick
        objectName: "tick"
        x: 6
        y: 6
        width: 22
        checked: row.model.selected
        Accessible.name: row.model.name
        // The handler rebuilds the list before it returns; the tick then shows
        // the record again, whatever the click made of it.
        onToggled: {
            App.toggle_watcher(row.model.id)
            BindingKeeper.write(tick, "checked", row.model.selected)
        }
    }

    TextLabel {
        id: nameText
        objectName: "nameText"
        x: 36
        y: 6
        width: Math.max(implicitWidth, row.width - 42)
        height: 22
        text: row.model.name
        // The tick reads it as its name.
        Accessible.ignored: true
    }
}
