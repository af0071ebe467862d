import QtQuick
import QtTest
import Vozor.Widgets
import VozorTest

Item {
    id: top
    width: 500
    height: 300

    property string holderText: ""
    property int shortcutCount: 0

    // Window shortcuts on the same keys: the field must take the key first,
    // or the command would run twice.
    Shortcut {
        sequences: ["Ctrl+C", "Ctrl+V", "Ctrl+A", "Ctrl+X", "Ctrl+С", "Ctrl+М", "Ctrl+Ф", "Ctrl+Ч",
            "Ctrl+Ins", "Shift+Ins", "Shift+Del", "Ctrl+Shift+Ins", "Ctrl+Shift+C"]
        onActivated: top.shortcutCount += 1
    }

    TextField {
        id: field
        x: 10
        y: 10
        width: 300
        placeholder: "Поиск"
        text: top.holderText
    }

    TextField {
        id: other
        x: 10
        y: 60
        width: 300
    }

    SignalSpy { id: editedSpy; target: field; signalName: "edited" }
    SignalSpy { id: acceptedSpy; target: field; signalName: "accepted" }

    // Each edited_at as [position, removed, added], and the text that the
    // edited after it carried; the texts of edits that came without a place.
    // With `keep` above 0 the holder takes each edit's text and then keeps
    // that many units of it, as a form keeps a subject short.
    property var places: []
    property var textsAfter: []
    property var unplaced: []
    property int keep: 0
    Connections {
        target: field
        function onEdited_at(position: int, removed: int, added: int) {
            top.places.push([position, removed, added])
            top.textsAfter.push(undefined)
        }
        function onEdited(text: string) {
            const last = top.textsAfter.length - 1
            if (last < 0 || top.textsAfter[last] !== undefined)
                top.unplaced.push(text)
            else
                top.textsAfter[last] = text
            if (top.keep > 0) {
                top.holderText = text
                top.holderText = text.slice(0, top.keep)
            }
        }
    }

    TestCase {
        id: testCase
        name: "TextField"
        when: windowShown

        property var input: findChild(field, "input")
        // Made on the first right click.
        property var menu: field.menu

        function init() {
            failOnWarning(/.?/)
            field.input_type = 0
            field.placeholder = "Поиск"
            top.holderText = ""
            field.text = Qt.binding(() => top.holderText)
            editedSpy.clear()
            acceptedSpy.clear()
            top.places = []
            top.textsAfter = []
            top.unplaced = []
            top.keep = 0
            top.shortcutCount = 0
            TestSupport.set_clipboard("CLIP")
            mouseClick(field, 50, 16)
            verify(input.activeFocus)
        }

        function cleanup() {
            // A composition a failed test left would end in the next one.
            if (input.preeditText !== "")
                TestSupport.compose(field, "")
            if (!menu)
                return
            if (menu.visible)
                menu.close()
            tryCompare(menu, "visible", false)
        }

        function test_placeholder_follows_text() {
            const placeholder = findChild(field, "placeholder")
            compare(placeholder.text, "Поиск")
            compare(placeholder.color, Qt.color("#9b8f7d"))
            keyClick(Qt.Key_Q)
            compare(placeholder.text, "")
            keyClick(Qt.Key_Backspace)
            compare(placeholder.text, "Поиск")
            field.placeholder = ""
            compare(placeholder.text, "")
        }

        function test_composition_hides_the_placeholder() {
            const placeholder = findChild(field, "placeholder")
            TestSupport.compose(field, "при")
            compare(placeholder.text, "")
            compare(field.text, "")
            TestSupport.compose(field, "")
            compare(placeholder.text, "Поиск")
        }

        function test_border_follows_focus() {
            const frame = findChild(field, "frame")
            compare(frame.border.color, Qt.color("#c7bdaa"))
            mouseClick(other, 50, 16)
            compare(frame.border.color, Qt.color("#e6e0d5"))
            compare(findChild(other, "frame").border.color, Qt.color("#c7bdaa"))
        }

        function test_edited_only_by_the_user() {
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            compare(editedSpy.count, 2)
            compare(editedSpy.signalArguments[1][0], "ab")
            keyClick(Qt.Key_Backspace)
            compare(editedSpy.count, 3)
            compare(editedSpy.signalArguments[2][0], "a")
            // The holder's binding is still in place after typing.
            top.holderText = "с сервера"
            compare(field.text, "с сервера")
            field.text = "напрямую"
            compare(editedSpy.count, 3)
        }

        // A holder that cuts the text from its handler of edited sets it
        // from outside: that is no edit of the field's.
        function test_text_cut_by_the_holder_tells_no_place() {
            top.keep = 3
            for (const key of [Qt.Key_A, Qt.Key_B, Qt.Key_C, Qt.Key_D, Qt.Key_E])
                keyClick(key)
            compare(field.text, "abc")
            compare(top.places, [[0, 0, 1], [1, 0, 1], [2, 0, 1], [3, 0, 1], [3, 0, 1]])
            compare(top.textsAfter, ["a", "ab", "abc", "abcd", "abce"])
            compare(top.unplaced, [])
            keyClick(Qt.Key_Home)
            keyClick(Qt.Key_X)
            compare(top.places[5], [0, 0, 1])
            compare(field.text, "xab")
        }

        function type_text(value: string) {
            for (const ch of value)
                TestSupport.click(field, ch.toUpperCase().codePointAt(0), Qt.NoModifier, ch)
        }

        function run_step(step: string) {
            const colon = step.indexOf(":")
            const name = colon < 0 ? step : step.slice(0, colon)
            const argument = colon < 0 ? "" : step.slice(colon + 1)
            if (name === "all") {
                TestSupport.click(field, Qt.Key_A, Qt.ControlModifier, "\x01")
            } else if (name === "paste") {
                TestSupport.set_clipboard(argument)
                TestSupport.click(field, Qt.Key_V, Qt.ControlModifier, "\x16")
            } else if (name === "cut") {
                TestSupport.click(field, Qt.Key_X, Qt.ControlModifier, "\x18")
            } else if (name === "select") {
                const ends = argument.split(",")
                input.select(Number(ends[0]), Number(ends[1]))
            } else if (name === "caret") {
                input.cursorPosition = Number(argument)
            } else if (name === "type") {
                type_text(argument)
            } else if (name === "back") {
                keyClick(Qt.Key_Backspace)
            } else if (name === "del") {
                keyClick(Qt.Key_Delete)
            } else if (name === "undo") {
                TestSupport.click(field, Qt.Key_Z, Qt.ControlModifier, "\x1a")
            } else if (name === "compose") {
                TestSupport.compose(field, argument)
            } else if (name === "commit") {
                TestSupport.compose(field, "", argument)
            } else if (name === "outside") {
                field.text = argument
            } else {
                fail("no step " + step)
            }
        }

        // Each row starts from `text`, set from outside, with the caret at
        // its end, and runs its steps: "all" (Ctrl+A), "paste:TEXT" (Ctrl+V
        // of TEXT), "cut" (Ctrl+X), "select:FROM,TO", "caret:AT",
        // "type:TEXT", "back" (Backspace), "del" (Delete), "undo" (Ctrl+Z),
        // an input method's "compose:TEXT" (a composition, empty to end it)
        // and "commit:TEXT", and "outside:TEXT" (`text` set from outside).
        // `after` is the text at the end where it is not the last told
        // edit's.
        function test_edits_tell_their_place_data() {
            return [
                { tag: "typing", text: "abc", steps: ["type: m"], places: [[3, 0, 1], [4, 0, 1]] },
                { tag: "typing before the same letter", text: "abc", steps: ["caret:2", "type:c"],
                  places: [[2, 0, 1]] },
                { tag: "paste over all", text: "abc", steps: ["all", "paste:abc def"], places: [[0, 3, 7]] },
                { tag: "paste over a part", text: "abc", steps: ["select:1,3", "paste:bc d"], places: [[1, 2, 4]] },
                { tag: "cut", text: "abc def", steps: ["select:3,7", "cut"], places: [[3, 4, 0]] },
                { tag: "backspace", text: "abcc", steps: ["caret:3", "back"], places: [[2, 1, 0]] },
                { tag: "delete", text: "abcc", steps: ["caret:2", "del"], places: [[2, 1, 0]] },
                { tag: "undo of a paste over all", text: "abc", steps: ["all", "paste:abc def", "undo"],
                  places: [[0, 3, 7], [3, 4, 0]] },
                { tag: "a commit at the end", text: "abc", steps: ["commit:«"], places: [[3, 0, 1]] },
                { tag: "a commit at the start", text: "abc", steps: ["caret:0", "commit:«"], places: [[0, 0, 1]] },
                { tag: "a commit over a selection", text: "abc def", steps: ["select:4,7", "commit:deaf"],
                  places: [[4, 3, 4]] },
                { tag: "a composition, then its commit", text: "abc",
                  steps: ["compose:п", "compose:при", "commit:при"], places: [[3, 0, 3]] },
                { tag: "a composition, then the text set from outside", text: "abc",
                  steps: ["compose:при", "outside:с сервера"], places: [], after: "с сервера" },
                { tag: "typing after a pair of surrogates", text: "ok 😀", steps: ["type:!"], places: [[5, 0, 1]] },
                { tag: "backspace over a pair of surrogates", text: "ok 😀", steps: ["back"], places: [[3, 2, 0]] },
                { tag: "a pair of surrogates pasted over all", text: "ok", steps: ["all", "paste:😀"],
                  places: [[0, 2, 2]] },
                { tag: "a pair of surrogates committed", text: "😀", steps: ["caret:0", "commit:😁"],
                  places: [[0, 0, 2]] }
            ]
        }

        // The places of the user's edits, counted in the text's own units:
        // each turns the text before it into the text its edited carries.
        function test_edits_tell_their_place(data) {
            field.text = data.text
            input.cursorPosition = input.length
            for (const step of data.steps)
                run_step(step)
            compare(top.places, data.places)
            compare(top.unplaced, [])
            let before = data.text
            for (let i = 0; i < top.places.length; ++i) {
                const [position, removed, added] = top.places[i]
                const after = top.textsAfter[i]
                compare(before.slice(0, position) + after.substr(position, added) + before.slice(position + removed),
                        after, "edit " + i)
                before = after
            }
            compare(field.text, data.after ?? before)
        }

        // Each row sets `text` from outside, selects from `anchor` to `caret`
        // and takes `length` units from `at` off; `selection` and `caret` are
        // where they stand after it. The holder takes each edit's text back,
        // as a form that keeps a subject short does.
        function test_take_off_data() {
            return [
                { tag: "caret after the span", text: "sent more", anchor: 9, caret: 9, at: 0, length: 5,
                  after: "more", selection: [4, 4], caretAfter: 4 },
                { tag: "caret before the span", text: "ab sent", anchor: 1, caret: 1, at: 3, length: 4,
                  after: "ab ", selection: [1, 1], caretAfter: 1 },
                { tag: "the same words after the span", text: "okok", anchor: 4, caret: 4, at: 0, length: 2,
                  after: "ok", selection: [2, 2], caretAfter: 2 },
                { tag: "caret inside the span", text: "sent more", anchor: 2, caret: 2, at: 0, length: 5,
                  after: "more", selection: [0, 0], caretAfter: 0 },
                { tag: "selection after the span", text: "sent more", anchor: 5, caret: 9, at: 0, length: 5,
                  after: "more", selection: [0, 4], caretAfter: 4 },
                { tag: "selection across the span's end", text: "sent more", anchor: 7, caret: 2, at: 0, length: 5,
                  after: "more", selection: [0, 2], caretAfter: 0 },
                { tag: "selection across the span's start", text: "abcdef", anchor: 1, caret: 3, at: 2, length: 3,
                  after: "abf", selection: [1, 2], caretAfter: 2 },
                { tag: "span inside the selection", text: "abcdef", anchor: 1, caret: 5, at: 2, length: 1,
                  after: "abdef", selection: [1, 4], caretAfter: 4 },
                { tag: "everything", text: "sent", anchor: 4, caret: 4, at: 0, length: 4,
                  after: "", selection: [0, 0], caretAfter: 0 }
            ]
        }

        function test_take_off(data) {
            top.keep = 50
            top.holderText = data.text
            input.select(data.anchor, data.caret)
            field.take_off(data.at, data.length)
            compare(field.text, data.after)
            compare(top.places, [[data.at, data.length, 0]])
            compare(top.textsAfter, [data.after])
            compare(editedSpy.count, 1)
            compare([input.selectionStart, input.selectionEnd], data.selection)
            compare(input.selectedText, data.after.slice(data.selection[0], data.selection[1]))
            compare(input.cursorPosition, data.caretAfter)
            verify(input.activeFocus)
            // The next key goes where the caret stands.
            keyClick(Qt.Key_Z)
            compare(field.text, data.after.slice(0, data.selection[0]) + "z" + data.after.slice(data.selection[1]))
        }

        // The input undoes a run of edits at once, and the take-off joins the
        // run before it.
        function test_take_off_keeps_the_undo_history() {
            field.text = "sent"
            type_text(" more")
            field.take_off(0, 4)
            compare(field.text, " more")
            TestSupport.click(field, Qt.Key_Z, Qt.ControlModifier, "\x1a")
            compare(field.text, "sent")
            TestSupport.click(field, Qt.Key_Z, Qt.ControlModifier | Qt.ShiftModifier, "\x1a")
            compare(field.text, " more")
        }

        // The input keeps a composition's text through a take-off, and its
        // commit goes in at the caret in the words that stay.
        function test_take_off_keeps_a_composition() {
            field.text = "sent more"
            input.cursorPosition = 7
            TestSupport.compose(field, "кк")
            field.take_off(0, 5)
            compare(input.preeditText, "кк")
            compare(input.cursorPosition, 2)
            TestSupport.compose(field, "", "К")
            compare(field.text, "moКre")
            compare(top.places, [[0, 5, 0], [2, 0, 1]])
        }

        function test_enter_accepts_once_and_inserts_nothing() {
            keyClick(Qt.Key_O)
            keyClick(Qt.Key_K)
            keyClick(Qt.Key_Return)
            compare(acceptedSpy.count, 1)
            compare(acceptedSpy.signalArguments[0][0], "ok")
            compare(field.text, "ok")
            keyClick(Qt.Key_Enter)
            compare(acceptedSpy.count, 2)
        }

        function test_password_mode_masks_but_delivers_the_text() {
            field.input_type = 1
            keyClick(Qt.Key_S)
            keyClick(Qt.Key_E)
            keyClick(Qt.Key_C)
            compare(input.echoMode, TextInput.Password)
            compare(field.text, "sec")
            verify(input.displayText !== "sec")
            compare(editedSpy.signalArguments[2][0], "sec")
            keyClick(Qt.Key_Return)
            compare(acceptedSpy.signalArguments[0][0], "sec")
            // A password never reaches the clipboard; cut leaves it in place.
            TestSupport.click(field, Qt.Key_A, Qt.ControlModifier, "\x01")
            TestSupport.click(field, Qt.Key_C, Qt.ControlModifier, "\x03")
            TestSupport.click(field, Qt.Key_X, Qt.ControlModifier, "\x18")
            compare(TestSupport.clipboard(), "CLIP")
            compare(field.text, "sec")
            // Paste still works.
            TestSupport.click(field, Qt.Key_V, Qt.ControlModifier, "\x16")
            compare(field.text, "CLIP")
            compare(editedSpy.signalArguments[editedSpy.count - 1][0], "CLIP")
        }

        // Each row starts from "hello world" with "hello" selected and "CLIP"
        // on the clipboard. `text` is the key text as the platform gives it:
        // a control character for Control with a Latin letter; the Cyrillic
        // layout gives the letter's code, with or without its text.
        function test_shortcuts_data() {
            const ctrl = Qt.ControlModifier
            const shift = Qt.ShiftModifier
            const copied = { text: "hello world", selected: "hello", clip: "hello", edits: 0 }
            const all = { text: "hello world", selected: "hello world", clip: "CLIP", edits: 0 }
            const pastedIn = { text: "CLIP world", selected: "", clip: "CLIP", edits: 1 }
            const cutOut = { text: " world", selected: "", clip: "hello", edits: 1 }
            const rows = [
                ["Ctrl+A", Qt.Key_A, ctrl, "\x01", all],
                ["Ctrl+Ф", 0x0424, ctrl, "ф", all],
                ["Ctrl+Ф no text", 0x0424, ctrl, "", all],
                ["Ctrl+C", Qt.Key_C, ctrl, "\x03", copied],
                ["Ctrl+С", 0x0421, ctrl, "с", copied],
                ["Ctrl+С upper text", 0x0421, ctrl, "С", copied],
                ["Ctrl+С control char", 0x0421, ctrl, "\x03", copied],
                ["Ctrl+Shift+C", Qt.Key_C, ctrl | shift, "\x03", copied],
                ["Ctrl+V", Qt.Key_V, ctrl, "\x16", pastedIn],
                ["Ctrl+М", 0x041c, ctrl, "м", pastedIn],
                ["Ctrl+X", Qt.Key_X, ctrl, "\x18", cutOut],
                ["Ctrl+Ч", 0x0427, ctrl, "ч", cutOut],
                ["Ctrl+Insert", Qt.Key_Insert, ctrl, "", copied],
                ["Ctrl+Shift+Insert", Qt.Key_Insert, ctrl | shift, "", copied],
                ["Shift+Insert", Qt.Key_Insert, shift, "", pastedIn],
                ["Shift+Delete", Qt.Key_Delete, shift, "", cutOut],
                ["Delete", Qt.Key_Delete, Qt.NoModifier, "", { text: " world", selected: "", clip: "CLIP", edits: 1 }],
                ["Insert", Qt.Key_Insert, Qt.NoModifier, "", { text: "hello world", selected: "hello", clip: "CLIP", edits: 0 }],
                ["Home", Qt.Key_Home, Qt.NoModifier, "", { text: "hello world", selected: "", clip: "CLIP", edits: 0 }]
            ]
            return rows.map(r => ({ tag: r[0], key: r[1], mods: r[2], keyText: r[3], expect: r[4] }))
        }

        function test_shortcuts(data) {
            field.text = "hello world"
            input.select(0, 5)
            TestSupport.click(field, data.key, data.mods, data.keyText)
            compare(field.text, data.expect.text)
            compare(input.selectedText, data.expect.selected)
            compare(TestSupport.clipboard(), data.expect.clip)
            compare(editedSpy.count, data.expect.edits)
            compare(top.shortcutCount, 0)
        }

        function test_undo_is_left_to_the_input() {
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            TestSupport.click(field, Qt.Key_Z, Qt.ControlModifier, "\x1a")
            verify(field.text !== "ab")
        }

        function test_copy_with_nothing_selected_keeps_the_clipboard() {
            field.text = "hello"
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(TestSupport.clipboard(), "CLIP")
            compare(top.shortcutCount, 0)
        }

        function open_menu(x: real) {
            mouseClick(field, x, 16, Qt.RightButton)
            tryCompare(menu, "opened", true)
        }

        function test_menu_entries_follow_the_text_data() {
            return [
                { tag: "empty", text: "", cut: true, copy: false, paste: true, all: false },
                { tag: "with text", text: "abc", cut: true, copy: true, paste: true, all: true }
            ]
        }

        function test_menu_entries_follow_the_text(data) {
            field.text = data.text
            open_menu(40)
            compare(menu.count, 4)
            const titles = [menu.itemAt(0).text, menu.itemAt(1).text, menu.itemAt(2).text, menu.itemAt(3).text]
            compare(titles, ["Вырезать", "Копировать", "Вставить", "Выделить всё"])
            compare(menu.itemAt(0).enabled, data.cut)
            compare(menu.itemAt(1).enabled, data.copy)
            compare(menu.itemAt(2).enabled, data.paste)
            compare(menu.itemAt(3).enabled, data.all)
            // A disabled entry is drawn in another colour than an enabled one.
            for (let i = 0; i < 4; ++i) {
                const item = menu.itemAt(i)
                verify(Qt.colorEqual(item.contentItem.color, item.enabled ? "#e6000000" : "#61000000"),
                       item.text + " " + item.contentItem.color)
            }
        }

        function test_menu_paste_into_empty_field_is_an_edit() {
            open_menu(40)
            mouseClick(menu.itemAt(2))
            compare(field.text, "CLIP")
            compare(editedSpy.count, 1)
            compare(editedSpy.signalArguments[0][0], "CLIP")
            tryCompare(menu, "visible", false)
        }

        function test_menu_copy_takes_the_selection() {
            field.text = "hello world"
            input.select(6, 11)
            open_menu(40)
            mouseClick(menu.itemAt(1))
            compare(TestSupport.clipboard(), "world")
        }

        function test_second_request_reopens_at_the_new_place() {
            open_menu(40)
            const firstX = menu.x
            // Beside the open menu, which is 200 wide.
            open_menu(290)
            compare(menu.x, firstX + 250)
            compare(menu.visible, true)
        }

        Component {
            id: freshField
            TextField { width: 300 }
        }

        // A field builds no menu until it is asked for one, and then keeps
        // that one menu.
        function test_menu_is_made_on_the_first_right_click_only() {
            const fresh = createTemporaryObject(freshField, top, { x: 10, y: 120 })
            compare(fresh.menu, null)
            compare(findChild(fresh, "editMenu"), null)
            mouseClick(fresh, 40, 16, Qt.RightButton)
            verify(fresh.menu)
            tryCompare(fresh.menu, "opened", true)
            const first = fresh.menu
            compare(findChild(fresh, "editMenu"), first)
            first.close()
            tryCompare(first, "visible", false)
            mouseClick(fresh, 60, 16, Qt.RightButton)
            tryCompare(first, "opened", true)
            verify(fresh.menu === first)
            first.close()
            tryCompare(first, "visible", false)
        }
    }
}
