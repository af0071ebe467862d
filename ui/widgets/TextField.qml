// Single-line text input: a white rounded box with a placeholder, an
// optional password mode, the edit shortcuts (Latin and Cyrillic layout) and
// the right-click edit menu.
//
// Public: text (string, in-out: the input's own text; typing keeps the
// holder's binding), cursor_position (int, in-out: the caret; a `text` from
// outside puts it at the end), placeholder (string), input_type (0 text, 1
// password), tab_stop (bool, default true: the input is in the window's Tab
// chain, in element order; a holder that moves the focus on Tab itself turns
// it off), signals edited(string text) (only the user's edits: typing,
// deleting, cut, paste, undo, an input method's commit, and take_off; never a
// change of `text` from outside, also not one made by a handler of edited),
// edited_at(int position, int removed, int added) (the place of each of those
// edits, just before its edited: at `position`, `removed` UTF-16 units of the
// text gave way to `added` units) and accepted(string text) (a press of Enter,
// not its auto-repeat; the key goes no further), and function
// take_off(position, length) (takes that span of UTF-16 units off as an edit
// of the field: the caret and the selection keep their place in what stays,
// one inside the span goes to `position`; the undo history is kept, and undo
// takes the take-off back together with the run of edits next to it; a
// composition in progress keeps its text and is committed at the caret, but
// the input draws it at the caret's old offset until the input method's next
// event; the focus stays). Height 32; the holder sets x, y, width.
//
// Assistive technologies see the input alone, named by its placeholder; a
// holder whose field has none names it with Accessible.name (the label beside
// it). In password mode it is a password text with no value
// (accessibility.h).
pragma ComponentBehavior: Bound
import QtQuick
import Vozor.Widgets
import "edit_keys.js" as EditKeys

FocusScope {
    id: root

    property alias text: input.text
    property alias cursor_position: input.cursorPosition
    property string placeholder: ""
    property int input_type: 0
    property bool tab_stop: true

    signal edited(string text)
    signal edited_at(int position, int removed, int added)
    signal accepted(string text)

    implicitHeight: 32
    // The holder's Accessible.name goes to the input.
    Accessible.ignored: true

    // Takes `length` UTF-16 units from `position` off the text as an edit
    // of the field's own (told by edited_at and edited).
    function take_off(position: int, length: int) {
        edits.take_off(position, length)
    }

    function run(command: int) {
        switch (command) {
        case EditKeys.SelectAll:
            input.selectAll()
            break
        case EditKeys.Copy:
            input.copy()
            break
        case EditKeys.Paste:
            input.paste()
            break
        case EditKeys.Cut:
            input.cut()
            break
        }
    }

    Rectangle {
        id: frame
        objectName: "frame"
        width: root.width
        height: 32
        color: Colors.white
        radius: 6
        border.width: 1
        border.color: input.activeFocus ? Colors.field_focus_border : Colors.field_border

        Text {
            objectName: "placeholder"
            // The field carries it as its name.
            Accessible.ignored: true
            x: 10
            width: root.width - 20
            height: 32
            clip: true
            text: input.text === "" && input.preeditText === "" ? root.placeholder : ""
            textFormat: Text.PlainText
            color: Colors.placeholder
            font.family: "Segoe UI"
            font.pixelSize: 14
            verticalAlignment: Text.AlignVCenter
        }

        MouseArea {
            id: menuArea
            objectName: "menuArea"
            width: root.width
            height: 32
            acceptedButtons: Qt.RightButton
            onPressed: mouse => root.show_menu(menuArea, mouse.x, mouse.y)

            TextInput {
                id: input
                objectName: "input"
                x: 10
                width: root.width - 20
                height: 32
                focus: true
                activeFocusOnTab: root.tab_stop
                clip: true
                color: Colors.text
                selectionColor: "#0078d4"
                selectedTextColor: StylePalette.background
                font.family: "Segoe UI"
                font.pixelSize: 14
                verticalAlignment: TextInput.AlignVCenter
                selectByMouse: true
                echoMode: root.input_type === 1 ? TextInput.Password : TextInput.Normal
                Accessible.role: Accessible.EditableText
                Accessible.name: root.Accessible.name !== "" ? root.Accessible.name : root.placeholder
                // A password stays out of input methods' dictionaries.
                inputMethodHints: root.input_type === 1
                    ? Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                      | Qt.ImhNoAutoUppercase
                    : Qt.ImhNone

                InputEdits {
                    id: edits
                    input: input
                    onEdited: (position, removed, added) => {
                        root.edited_at(position, removed, added)
                        root.edited(input.text)
                    }
                }

                Keys.onShortcutOverride: event => {
                    event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                        || EditKeys.command(event.key, event.text, event.modifiers) !== EditKeys.None
                }
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        event.accepted = true
                        if (!event.isAutoRepeat)
                            root.accepted(input.text)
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
                copy_enabled: Qt.binding(() => input.text !== ""),
                select_all_enabled: Qt.binding(() => input.text !== "")
            })
            root.menu.cut_chosen.connect(() => root.run(EditKeys.Cut))
            root.menu.copy_chosen.connect(() => root.run(EditKeys.Copy))
            root.menu.paste_chosen.connect(() => root.run(EditKeys.Paste))
            root.menu.select_all_chosen.connect(() => root.run(EditKeys.SelectAll))
        }
        root.menu.show_at(area, x, y)
    }
}
