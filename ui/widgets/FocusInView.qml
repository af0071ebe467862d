// Keeps the input that has the keyboard in view of a scrolled page: when an
// item inside the content of `flickable` takes the keyboard (by Tab,
// Shift+Tab or a click), the view scrolls the least that shows it whole, or
// its top where it is higher than the view. What is shown is the widget
// around the focused item: its nearest focus scope (a text field or area),
// else the item itself. The item clicked stays under the pointer, so the
// click goes on. Draws nothing; the holder puts it beside the Flickable.
import QtQuick

Item {
    id: root

    required property Flickable flickable

    readonly property Item focus_item: root.Window.activeFocusItem

    onFocus_itemChanged: root.reveal()

    // The part of the content to show for `item`, or null when it lies
    // outside the content.
    function shown_part(item: Item): Item {
        const content = root.flickable.contentItem
        let scope = null
        for (let up = item.parent; up !== null; up = up.parent) {
            if (up === content)
                return scope !== null ? scope : item
            if (scope === null && up.activeFocus)
                scope = up
        }
        return null
    }

    function reveal() {
        const item = root.focus_item
        const view = root.flickable
        if (item === null || view === null)
            return
        const part = root.shown_part(item)
        if (part === null)
            return
        const box = part.mapToItem(view.contentItem, 0, 0, part.width, part.height)
        const top = box.y - view.originY
        const bottom = top + box.height
        const offset = view.contentY - view.originY
        let wanted = offset
        if (bottom > wanted + view.height)
            wanted = bottom - view.height
        if (top < wanted)
            wanted = top
        wanted = Math.max(0, Math.min(wanted, view.contentHeight - view.height))
        if (wanted !== offset)
            view.contentY = view.originY + wanted
    }
}
