// One file waiting to go with the new ticket: "name (size)"; "Удалить" drops
// it by its place in the list.
import QtQuick
import Vozor.App

RemovableRow {
    id: row

    required property int index
    required property var model

    x: 6
    y: 6 + 25 * index
    text: row.model.name + " (" + row.model.size_text + ")"
    onRemove_requested: App.remove_new_ticket_file(row.index)
}
