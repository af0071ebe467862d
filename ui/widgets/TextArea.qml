// Multi-line text input: a white rounded box with a placeholder; the text
// wraps and scrolls vertically (a wheel it cannot use goes on to the items
// below), the view follows the text cursor; the edit
// shortcuts (Latin and Cyrillic layout) and the right-click edit menu.
//
// Public: text (string, in-out: the input's own text; typing keeps the
// holder's binding), placeholder (string), read_only (bool: no edits, the
// paste and cut shortcuts are swallowed, "Вырезать" and "Вставить" are off;
// select all and copy still work), signals edited(string text) (the user's
// edits, input methods' commits among them, and take_off; never a change of
// `text` from outside, also not one during a composition), edited_at(int
// position, int removed, int added) (the place of each of those edits, just
// before its edited: at `position`, `removed` UTF-16 units of the text gave
// way to `added` units; a composition's update that changes no character
// is none; a handler must not change the text) and pasted() (after each
// paste through the shortcuts or the menu, whether or not the clipboard held
// text), and function take_off(position, length) (takes that span of UTF-16
// units off as an edit of the area: the caret and the selection keep their
// place in what stays, one inside the span goes to `position`; the undo
// history is kept and the take-off is one step of it; a composition in
// progress stays at the caret; the focus stays). The input is in the Tab
// chain, in element order: Tab and Shift+Tab move the focus on instead of
// typing a tab. Height 120 unless set; the holder sets x, y, width, height.
//
// Assistive technologies see the input alone, named by its placeholder; a
// holder whose area has none names it with Accessible.name (the label beside
// it or its section's title). A read-only area reads read-only.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Vozor.Widgets
import "edit_keys.js" as EditKeys

FocusScope {
    id: root

    property alias text: edit.text
    property string placeholder: ""
    property bool read_only: false

    signal edited(string text)
    signal edited_at(int position, int removed, int added)
    signal pasted()

    implicitHeight: 120
    // The holder's Accessible.name goes to the input.
    Accessible.ignored: true

    // Takes `length` UTF-16 units from `position` off the text as an edit
    // of the area's own (told by edited_at and edited, one undo step).
    function take_off(position: int, length: int) {
        edits.take_off(position, length)
    }

    function run(command: int) {
        switch (command) {
        case EditKeys.SelectAll:
            edit.selectAll()
            break
        case EditKeys.Copy:
            edit.copy()
            break
        case EditKeys.Paste:
            if (!root.read_only) {
                edit.paste()
                root.pasted()
            }
            break
        case EditKeys.Cut:
            if (!root.read_only)
                edit.cut()
            break
        }
    }

    // Keeps the cursor line in sight: at least 8 px below the top of the
    // visible part and its top 28 px above the bottom.
    function follow_cursor() {
        const visibleHeight = root.height - 16
        const contentHeight = Math.max(visibleHeight, edit.implicitHeight)
        const cursorY = edit.cursorRectangle.y
        let offset = -view.contentY
        if (offset + cursorY < 8)
            offset = Math.min(Math.max(8 - cursorY, visibleHeight - contentHeight), 0)
        else if (offset + cursorY > visibleHeight - 8 - 20)
            offset = Math.min(Math.max(visibleHeight - cursorY - 8 - 20, visibleHeight - contentHeight), 0)
        else
            return
        view.contentY = -offset
    }

    Rectangle {
        objectName: "frame"
        width: root.width
        height: root.height
        color: Colors.white
        radius: 8
        border.width: 1
        border.color: edit.activeFocus ? Colors.field_focus_border : Colors.field_border

        Text {
            objectName: "placeholder"
            // The area carries it as its name.
            Accessible.ignored: true
            x: 10
            y: 8
            width: root.width - 20
            height: root.height - 16
            clip: true
            text: edit.text === "" && edit.preeditText === "" ? root.placeholder : ""
            textFormat: Text.PlainText
            color: Colors.placeholder
            font.family: "Segoe UI"
            font.pixelSize: 14
        }

        MouseArea {
            id: menuArea
            objectName: "menuArea"
            width: root.width
            height: root.height
            acceptedButtons: Qt.RightButton
            onPressed: mouse => root.show_menu(menuArea, mouse.x, mouse.y)

            Flickable {
                id: view
                objectName: "view"
                x: 10
                y: 8
                width: root.width - 20
                height: root.height - 16
                clip: true
                interactive: false
                boundsBehavior: Flickable.StopAtBounds
                contentWidth: width
                contentHeight: Math.max(height, edit.implicitHeight)

                Basic.ScrollBar.vertical: ViewScrollBar {
                    objectName: "verticalBar"
                    policy: Basic.ScrollBar.AsNeeded
                }
                Basic.ScrollBar.horizontal: ViewScrollBar {
                    objectName: "horizontalBar"
                    policy: Basic.ScrollBar.AsNeeded
                }

                TextEdit {
                    id: edit
                    objectName: "input"
                    Accessible.role: Accessible.EditableText
                    Accessible.name: root.Accessible.name !== "" ? root.Accessible.name : root.placeholder
                    Accessible.multiLine: true
                    Accessible.readOnly: root.read_only
                    Accessible.editable: !root.read_only
                    width: view.width
                    height: view.contentHeight
                    focus: true
                    activeFocusOnTab: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    readOnly: root.read_only
                    color: Colors.text
                    selectionColor: "#0078d4"
                    selectedTextColor: StylePalette.background
                    font.family: "Segoe UI"
                    font.pixelSize: 14
                    selectByMouse: true
                    // Qt leaves it off for read-only text.
                    selectByKeyboard: true

                    DocumentEdits {
                        id: edits
                        input: edit
                        onEdited: (position, removed, added) => {
                            root.edited_at(position, removed, added)
                            root.edited(edit.text)
                        }
                    }

                    onCursorRectangleChanged: root.follow_cursor()

                    Keys.onShortcutOverride: event => {
                        event.accepted = EditKeys.command(event.key, event.text, event.modifiers) !== EditKeys.None
                    }
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
                            event.accepted = true
                            const next = edit.nextItemInFocusChain(event.key === Qt.Key_Tab)
                            if (next)
                                next.forceActiveFocus(Qt.TabFocusReason)
                            return
                        }
                        const command = EditKeys.command(event.key, event.text, event.modifiers)
                        if (command !== EditKeys.None) {
                            event.accepted = true
                            root.run(command)
                        }
                    }
                }
            }

            // A wheel the text has no use for (it fits) goes on to the page.
            WheelScroller {
                anchors.fill: view
                flickable: view
            }
        }
    }

    // The edit menu is made from its file on the first right click: a page
    // of inputs builds no menu for each, and the controls module behind the
    // menu is loaded only when a menu is first asked for.
    property var menu: null

    function show_menu(area: Item, x: real, y: real) {
        if (root.menu === null) {
            const component = Qt.createComponent("EditContextMenu.qml")
            root.menu = component.createObject(root, {
                objectName: "editMenu",
                parent: root,
                cut_enabled: Qt.binding(() => !root.read_only),
                copy_enabled: Qt.binding(() => edit.text !== ""),
                paste_enabled: Qt.binding(() => !root.read_only),
                select_all_enabled: Qt.binding(() => edit.text !== "")
            })
            root.menu.cut_chosen.connect(() => root.run(EditKeys.Cut))
            root.menu.copy_chosen.connect(() => root.run(EditKeys.Copy))
            root.menu.paste_chosen.connect(() => root.run(EditKeys.Paste))
            root.menu.select_all_chosen.connect(() => root.run(EditKeys.SelectAll))
        }
        root.menu.show_at(area, x, y)
    }
}
