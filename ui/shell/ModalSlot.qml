// The slot of a modal surface over the page: it holds the surface, made
// anew, while `open` is true, and keeps the item that had the keyboard just
// before it opened (`focusBefore`), for the holder to give it back on
// `closed`, which comes once the surface is gone. The surface is named by
// file, so its module is read only when it first opens.
import QtQuick

Loader {
    id: slot

    property bool open: false
    property Item focusBefore: null
    // The surface while it is open, for the keyboard.
    readonly property Item surface: slot.item as Item

    signal closed()

    function sync() {
        if (slot.open === slot.active)
            return
        if (slot.open)
            slot.focusBefore = slot.Window.activeFocusItem
        slot.active = slot.open
        if (!slot.open)
            slot.closed()
    }

    active: false
    onOpenChanged: slot.sync()
    Component.onCompleted: slot.sync()
}
