// One chosen watcher: its name; "Удалить" drops the user by id.
import QtQuick
import Vozor.App

RemovableRow {
    id: row

    required property int index
    required property var model

    x: 6
    y: 6 + 25 * index
    text: row.model.name
    onRemove_requested: App.remove_chosen_watcher(row.model.id)
}
