// The right-click edit menu of the text inputs: "Вырезать", "Копировать",
// "Вставить", "Выделить всё". The owner sets the enabled flags (they follow
// its state while the menu is open) and runs the chosen command on its input.
//
// Public: cut_enabled, copy_enabled, paste_enabled, select_all_enabled
// (bool); signals cut_chosen(), copy_chosen(), paste_chosen(),
// select_all_chosen(). Open it with show_at(item, x, y).
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic

Basic.Menu {
    id: menu

    property bool cut_enabled: true
    property bool copy_enabled: true
    property bool paste_enabled: true
    property bool select_all_enabled: true

    signal cut_chosen()
    signal copy_chosen()
    signal paste_chosen()
    signal select_all_chosen()

    // Closes a menu still open from an earlier request and opens it anew at
    // (x, y) of `area`: at most one edit menu per owner.
    function show_at(area: Item, x: real, y: real) {
        if (menu.opened || menu.visible)
            menu.close()
        menu.popup(area, x, y)
    }

    closePolicy: Basic.Popup.CloseOnPressOutside | Basic.Popup.CloseOnEscape
    // An entry that cannot run now is greyed.
    palette.active.windowText: StylePalette.foreground
    palette.inactive.windowText: StylePalette.foreground
    palette.disabled.windowText: StylePalette.disabled_foreground

    Basic.MenuItem {
        id: cutItem
        objectName: "cutItem"
        Accessible.name: cutItem.text
        Accessible.onPressAction: cutItem.triggered()
        text: "Вырезать"
        enabled: menu.cut_enabled
        onTriggered: menu.cut_chosen()
    }
    Basic.MenuItem {
        id: copyItem
        objectName: "copyItem"
        Accessible.name: copyItem.text
        Accessible.onPressAction: copyItem.triggered()
        text: "Копировать"
        enabled: menu.copy_enabled
        onTriggered: menu.copy_chosen()
    }
    Basic.MenuItem {
        id: pasteItem
        objectName: "pasteItem"
        Accessible.name: pasteItem.text
        Accessible.onPressAction: pasteItem.triggered()
        text: "Вставить"
        enabled: menu.paste_enabled
        onTriggered: menu.paste_chosen()
    }
    Basic.MenuItem {
        id: selectAllItem
        objectName: "selectAllItem"
        Accessible.name: selectAllItem.text
        Accessible.onPressAction: selectAllItem.triggered()
        text: "Выделить всё"
        enabled: menu.select_all_enabled
        onTriggered: menu.select_all_chosen()
    }
}
