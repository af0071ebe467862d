import QtQuick
import QtTest
import Vozor.Widgets
import VozorTest

Item {
    id: top
    width: 600
    height: 400

    property string holderText: ""

    TextArea {
        id: area
        x: 12
        y: 10
        width: 300
        height: 120
        placeholder: "Описание"
        text: top.holderText
        onTextChanged: top.holderText = area.text
    }

    TextField {
        id: elsewhere
        x: 12
        y: 300
        width: 200
    }

    SignalSpy { id: editedSpy; target: area; signalName: "edited" }
    SignalSpy { id: pastedSpy; target: area; signalName: "pasted" }

    // Each edited_at as [position, removed, added], and the text that the
    // edited after it carried (Qt may tell one paste's text twice); the texts
    // of edits that came without a place.
    property var places: []
    property var textsAfter: []
    property var unplaced: []
    Connections {
        target: area
        function onEdited_at(position: int, removed: int, added: int) {
            top.places.push([position, removed, added])
            top.textsAfter.push(undefined)
        }
        function onEdited(text: string) {
            const last = top.textsAfter.length - 1
            if (last < 0 || (top.textsAfter[last] !== undefined && top.textsAfter[last] !== text))
                top.unplaced.push(text)
            else
                top.textsAfter[last] = text
        }
    }

    TestCase {
        name: "TextArea"
        when: windowShown

        property var edit: findChild(area, "input")
        property var view: findChild(area, "view")
        // Made on the first right click.
        property var menu: area.menu

        function init() {
            failOnWarning(/.?/)
            area.read_only = false
            area.height = 120
            top.holderText = ""
            area.text = Qt.binding(() => top.holderText)
            editedSpy.clear()
            pastedSpy.clear()
            top.places = []
            top.textsAfter = []
            top.unplaced = []
            TestSupport.set_clipboard("CLIP")
            mouseClick(area, 50, 20)
            verify(edit.activeFocus)
        }

        function cleanup() {
            // A composition a failed test left would end in the next one.
            if (edit.preeditText !== "")
                TestSupport.compose(area, "")
            if (!menu)
                return
            if (menu.visible)
                menu.close()
            tryCompare(menu, "visible", false)
        }

        function type_text(value: string) {
            for (const ch of value) {
                if (ch === "\n")
                    keyClick(Qt.Key_Return)
                else
                    TestSupport.click(area, ch.toUpperCase().codePointAt(0), Qt.NoModifier, ch)
            }
        }

        function test_placeholder_and_border() {
            const placeholder = findChild(area, "placeholder")
            compare(placeholder.text, "Описание")
            compare(Qt.point(placeholder.x, placeholder.y), Qt.point(10, 8))
            compare(findChild(area, "frame").border.color, Qt.color("#c7bdaa"))
            keyClick(Qt.Key_Q)
            compare(placeholder.text, "")
            keyClick(Qt.Key_Backspace)
            compare(placeholder.text, "Описание")
            mouseClick(elsewhere, 10, 10)
            compare(findChild(area, "frame").border.color, Qt.color("#e6e0d5"))
        }

        function test_composition_hides_the_placeholder() {
            const placeholder = findChild(area, "placeholder")
            TestSupport.compose(area, "при")
            compare(placeholder.text, "")
            TestSupport.compose(area, "")
            compare(placeholder.text, "Описание")
        }

        // The holder's two-way link: typing reaches the holder, and a change
        // of the holder's value (clearing a sent comment) reaches the area
        // without counting as an edit.
        function test_edited_only_by_the_user() {
            type_text("ab\nc")
            compare(top.holderText, "ab\nc")
            compare(editedSpy.count, 4)
            compare(editedSpy.signalArguments[3][0], "ab\nc")
            top.holderText = ""
            compare(area.text, "")
            compare(editedSpy.count, 4)
            top.holderText = "с сервера"
            compare(area.text, "с сервера")
            area.text = "напрямую"
            compare(editedSpy.count, 4)
            keyClick(Qt.Key_End)
            keyClick(Qt.Key_X)
            compare(editedSpy.count, 5)
            compare(top.holderText, "напрямуюx")
        }

        function test_undo_is_an_edit() {
            type_text("ab")
            TestSupport.click(area, Qt.Key_Z, Qt.ControlModifier, "\x1a")
            verify(area.text !== "ab")
            compare(editedSpy.count, 3)
        }

        // Each row starts from `text`, set from outside, with the caret at its
        // end, and runs its steps: "all" (Ctrl+A), "paste:TEXT" (Ctrl+V of
        // TEXT), "select:FROM,TO", "caret:AT", "home", "end", "type:TEXT",
        // "back" (Backspace), "del" (Delete), "undo" (Ctrl+Z), an input
        // method's "compose:TEXT" (a composition, empty to end it),
        // "commit:TEXT" (ends any composition) and "replace:FROM,LENGTH,TEXT"
        // (a commit over LENGTH units FROM units after the caret), and
        // "outside:TEXT" (`text` set as a holder sets it). `after` is the
        // text at the end where it is not the last told edit's.
        function test_edits_tell_their_place_data() {
            return [
                { tag: "paste over all", text: "abc", steps: ["all", "paste:abc def"], places: [[0, 3, 7]] },
                { tag: "paste over a part", text: "abc", steps: ["select:1,3", "paste:bc d"], places: [[1, 2, 4]] },
                { tag: "paste, then the first copy deleted", text: "abc",
                  steps: ["paste:abc", "select:0,3", "del"], places: [[3, 0, 3], [0, 3, 0]] },
                { tag: "typing after", text: "abc", steps: ["type: m"], places: [[3, 0, 1], [4, 0, 1]] },
                { tag: "typing before", text: "abc", steps: ["home", "type:X"], places: [[0, 0, 1]] },
                { tag: "typing over all", text: "abc", steps: ["all", "type:d"], places: [[0, 3, 1]] },
                { tag: "all deleted", text: "abc", steps: ["all", "del"], places: [[0, 3, 0]] },
                { tag: "undo of a paste over all", text: "abc", steps: ["all", "paste:abc def", "undo"],
                  places: [[0, 3, 7], [0, 7, 3]] },
                { tag: "backspace and retype", text: "abc", steps: ["back", "type:c"], places: [[2, 1, 0], [2, 0, 1]] },
                { tag: "a line break", text: "ab", steps: ["type:\nc"], places: [[2, 0, 1], [3, 0, 1]] },
                { tag: "after a pair of surrogates", text: "ok 😀", steps: ["type:!"], places: [[5, 0, 1]] },
                { tag: "a pair of surrogates pasted over all", text: "ok", steps: ["all", "paste:😀"], places: [[0, 2, 2]] },
                { tag: "a commit at the end", text: "abc", steps: ["commit:«"], places: [[3, 0, 1]] },
                { tag: "a commit at the start", text: "abc", steps: ["home", "commit:«"], places: [[0, 0, 1]] },
                { tag: "a commit beside the same letter", text: "abc", steps: ["caret:2", "commit:c"], places: [[2, 0, 1]] },
                { tag: "a commit over a selection", text: "abc def", steps: ["select:4,7", "commit:deaf"],
                  places: [[4, 3, 4]] },
                { tag: "a commit over all that keeps its start", text: "abc", steps: ["all", "commit:abc def"],
                  places: [[0, 3, 7]] },
                { tag: "a commit in the second paragraph", text: "one\ntwo", steps: ["caret:5", "commit:«"],
                  places: [[5, 0, 1]] },
                { tag: "a commit of a pair of surrogates", text: "ok", steps: ["commit:😀"], places: [[2, 0, 2]] },
                { tag: "a commit over the letter before the caret", text: "abc", steps: ["replace:-1,1,ĉ"],
                  places: [[2, 1, 1]] },
                { tag: "a composition, then its commit", text: "abc",
                  steps: ["compose:п", "compose:при", "commit:при"], places: [[3, 0, 3]] },
                { tag: "a composition ended", text: "abc", steps: ["compose:при", "compose:"], places: [] },
                { tag: "a composition, then the text set from outside", text: "abc",
                  steps: ["compose:при", "outside:с сервера"], places: [], after: "с сервера" }
            ]
        }

        function run_step(step: string) {
            const colon = step.indexOf(":")
            const name = colon < 0 ? step : step.slice(0, colon)
            const argument = colon < 0 ? "" : step.slice(colon + 1)
            if (name === "all") {
                TestSupport.click(area, Qt.Key_A, Qt.ControlModifier, "\x01")
            } else if (name === "paste") {
                TestSupport.set_clipboard(argument)
                TestSupport.click(area, Qt.Key_V, Qt.ControlModifier, "\x16")
            } else if (name === "select") {
                const ends = argument.split(",")
                edit.select(Number(ends[0]), Number(ends[1]))
            } else if (name === "caret") {
                edit.cursorPosition = Number(argument)
            } else if (name === "compose") {
                TestSupport.compose(area, argument)
            } else if (name === "commit") {
                TestSupport.compose(area, "", argument)
            } else if (name === "replace") {
                const [from, length, text] = argument.split(",")
                TestSupport.compose(area, "", text, Number(from), Number(length))
            } else if (name === "outside") {
                area.text = argument
            } else if (name === "home") {
                keyClick(Qt.Key_Home, Qt.ControlModifier)
            } else if (name === "end") {
                keyClick(Qt.Key_End, Qt.ControlModifier)
            } else if (name === "type") {
                type_text(argument)
            } else if (name === "back") {
                keyClick(Qt.Key_Backspace)
            } else if (name === "del") {
                keyClick(Qt.Key_Delete)
            } else if (name === "undo") {
                TestSupport.click(area, Qt.Key_Z, Qt.ControlModifier, "\x1a")
            } else {
                fail("no step " + step)
            }
        }

        // The places of the user's edits, counted in the text's own units:
        // each turns the text before it into the text its edited carries.
        function test_edits_tell_their_place(data) {
            area.text = "x"
            area.text = data.text
            edit.cursorPosition = edit.length
            compare(top.places, [])
            for (const step of data.steps)
                run_step(step)
            compare(top.places, data.places)
            compare(top.unplaced, [])
            compare(editedSpy.count, data.places.length)
            let before = data.text
            for (let i = 0; i < top.places.length; ++i) {
                const [position, removed, added] = top.places[i]
                const after = top.textsAfter[i]
                compare(before.slice(0, position) + after.substr(position, added) + before.slice(position + removed),
                        after, "edit " + i)
                before = after
            }
            compare(area.text, data.after ?? before)
            compare(edit.preeditText, "")
        }

        // Each row sets `text` from outside, selects from `anchor` to `caret`
        // and takes `length` units from `at` off; `selection` and `caret` are
        // where they stand after it.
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
                { tag: "a line break in the span", text: "se\nnt more", anchor: 10, caret: 10, at: 0, length: 6,
                  after: "more", selection: [4, 4], caretAfter: 4 },
                { tag: "everything", text: "sent", anchor: 4, caret: 4, at: 0, length: 4,
                  after: "", selection: [0, 0], caretAfter: 0 }
            ]
        }

        function test_take_off(data) {
            area.text = data.text
            edit.select(data.anchor, data.caret)
            area.take_off(data.at, data.length)
            compare(area.text, data.after)
            compare(top.places, [[data.at, data.length, 0]])
            compare(top.textsAfter, [data.after])
            compare(editedSpy.count, 1)
            compare([edit.selectionStart, edit.selectionEnd], data.selection)
            compare(edit.cursorPosition, data.caretAfter)
            verify(edit.activeFocus)
            // The next key goes where the caret stands.
            keyClick(Qt.Key_Z)
            compare(area.text, data.after.slice(0, data.selection[0]) + "z" + data.after.slice(data.selection[1]))
        }

        function test_take_off_is_one_step_of_the_undo_history() {
            area.text = "sent"
            keyClick(Qt.Key_End)
            type_text(" more")
            area.take_off(0, 4)
            compare(area.text, " more")
            TestSupport.click(area, Qt.Key_Z, Qt.ControlModifier, "\x1a")
            compare(area.text, "sent more")
            TestSupport.click(area, Qt.Key_Z, Qt.ControlModifier, "\x1a")
            compare(area.text, "sent")
            compare(top.places.slice(-2), [[0, 0, 4], [4, 5, 0]])
        }

        // Where the layout puts each position of the text, a composition in
        // it taken in.
        function positions(): var {
            const xs = []
            for (let i = 0; i <= edit.length; ++i)
                xs.push(edit.positionToRectangle(i))
            return xs
        }

        function test_take_off_keeps_a_composition_data() {
            return [
                { tag: "in the same paragraph", text: "sent mo", at: 0, length: 5, after: "moКe" },
                { tag: "after a taken line break", text: "se\nnt mo", at: 0, length: 6, after: "moКe" }
            ]
        }

        // Taken off before the caret, the composition stays at the caret in
        // the words that stay, drawn there as a fresh one would be.
        function test_take_off_keeps_a_composition(data) {
            area.text = data.text + "e"
            edit.cursorPosition = data.text.length
            TestSupport.compose(area, "кк")
            area.take_off(data.at, data.length)
            compare(edit.preeditText, "кк")
            const kept = positions()
            const caret = edit.cursorPosition
            TestSupport.compose(area, "")
            TestSupport.compose(area, "кк")
            compare(edit.cursorPosition, caret)
            compare(kept, positions())
            TestSupport.compose(area, "", "К")
            compare(area.text, data.after)
            compare(top.places, [[data.at, data.length, 0], [caret, 0, 1]])
        }

        // Each row starts from "hello world" with "hello" selected and "CLIP"
        // on the clipboard; read-only swallows paste and cut.
        function test_shortcuts_data() {
            const ctrl = Qt.ControlModifier
            const shift = Qt.ShiftModifier
            const same = { text: "hello world", selected: "hello", clip: "CLIP", pasted: 0 }
            const copied = { text: "hello world", selected: "hello", clip: "hello", pasted: 0 }
            const all = { text: "hello world", selected: "hello world", clip: "CLIP", pasted: 0 }
            const pastedIn = { text: "CLIP world", selected: "", clip: "CLIP", pasted: 1 }
            const cutOut = { text: " world", selected: "", clip: "hello", pasted: 0 }
            const rows = [
                ["Ctrl+A", Qt.Key_A, ctrl, "\x01", all, all],
                ["Ctrl+ф", 0x0424, ctrl, "ф", all, all],
                ["Ctrl+C", Qt.Key_C, ctrl, "\x03", copied, copied],
                ["Ctrl+С", 0x0421, ctrl, "с", copied, copied],
                ["Ctrl+V", Qt.Key_V, ctrl, "\x16", pastedIn, same],
                ["Ctrl+Shift+V", Qt.Key_V, ctrl | shift, "\x16", pastedIn, same],
                ["Ctrl+М", 0x041c, ctrl, "м", pastedIn, same],
                ["Ctrl+М no text", 0x041c, ctrl, "", pastedIn, same],
                ["Ctrl+X", Qt.Key_X, ctrl, "\x18", cutOut, same],
                ["Ctrl+Ч", 0x0427, ctrl, "ч", cutOut, same],
                ["Ctrl+Insert", Qt.Key_Insert, ctrl, "", copied, copied],
                ["Ctrl+Shift+Insert", Qt.Key_Insert, ctrl | shift, "", copied, copied],
                ["Shift+Insert", Qt.Key_Insert, shift, "", pastedIn, same],
                ["Shift+Delete", Qt.Key_Delete, shift, "", cutOut, same]
            ]
            const table = []
            for (const r of rows) {
                table.push({ tag: r[0], key: r[1], mods: r[2], keyText: r[3], readOnly: false, expect: r[4] })
                table.push({ tag: r[0] + " read-only", key: r[1], mods: r[2], keyText: r[3], readOnly: true, expect: r[5] })
            }
            return table
        }

        function test_shortcuts(data) {
            area.text = "hello world"
            area.read_only = data.readOnly
            edit.select(0, 5)
            TestSupport.click(area, data.key, data.mods, data.keyText)
            compare(area.text, data.expect.text)
            compare(edit.selectedText, data.expect.selected)
            compare(TestSupport.clipboard(), data.expect.clip)
            compare(pastedSpy.count, data.expect.pasted)
            compare(editedSpy.count, data.expect.text !== "hello world" ? 1 : 0)
        }

        function test_paste_of_an_empty_clipboard_still_reports() {
            TestSupport.set_clipboard("")
            TestSupport.click(area, Qt.Key_V, Qt.ControlModifier, "\x16")
            compare(area.text, "")
            compare(pastedSpy.count, 1)
        }

        function test_read_only_refuses_typing() {
            area.text = "описание"
            area.read_only = true
            keyClick(Qt.Key_Q)
            keyClick(Qt.Key_Return)
            compare(area.text, "описание")
            compare(editedSpy.count, 0)
        }

        function open_menu(x: real, y: real) {
            mouseClick(area, x, y, Qt.RightButton)
            tryCompare(menu, "opened", true)
        }

        function test_menu_entries_data() {
            return [
                { tag: "empty", text: "", readOnly: false, enabled: [true, false, true, false] },
                { tag: "with text", text: "abc", readOnly: false, enabled: [true, true, true, true] },
                { tag: "read-only", text: "abc", readOnly: true, enabled: [false, true, false, true] },
                { tag: "read-only empty", text: "", readOnly: true, enabled: [false, false, false, false] }
            ]
        }

        function test_menu_entries(data) {
            area.text = data.text
            area.read_only = data.readOnly
            open_menu(40, 30)
            const enabled = [0, 1, 2, 3].map(i => menu.itemAt(i).enabled)
            compare(enabled, data.enabled)
            // The entries follow the state while the menu is open.
            area.read_only = !data.readOnly
            compare(menu.itemAt(0).enabled, data.readOnly)
        }

        function test_menu_paste_reports_the_paste() {
            open_menu(40, 30)
            mouseClick(menu.itemAt(2))
            compare(area.text, "CLIP")
            compare(pastedSpy.count, 1)
            compare(editedSpy.count, 1)
        }

        function lines(count: int): string {
            const result = []
            for (let i = 0; i < count; ++i)
                result.push("строка " + i)
            return result.join("\n")
        }

        function test_long_text_scrolls_vertically_only() {
            const vbar = findChild(area, "verticalBar")
            const hbar = findChild(area, "horizontalBar")
            area.text = "коротко"
            compare(view.contentHeight, 104)
            verify(!(vbar.size < 1))
            area.text = lines(30)
            verify(view.contentHeight > 104)
            verify(vbar.size < 1)
            compare(view.contentWidth, view.width)
            verify(!(hbar.size < 1))
            // A word longer than the box wraps instead of running sideways.
            area.text = "ж".repeat(200)
            compare(edit.contentWidth <= view.width, true)
        }

        function press_times(key: int, count: int) {
            for (let i = 0; i < count; ++i)
                keyClick(key)
        }

        // The visible part is 104 high; each line is one cursor height.
        function test_cursor_is_followed() {
            area.text = lines(30)
            const visibleHeight = 104
            press_times(Qt.Key_Down, 3)
            compare(view.contentY, 0)
            // Below the visible part: the cursor's top ends 28 px above its bottom.
            press_times(Qt.Key_Down, 3)
            compare(view.contentY, edit.cursorRectangle.y + 28 - visibleHeight)
            verify(view.contentY > 0)
            // On the last line the content stops at its bottom.
            keyClick(Qt.Key_End, Qt.ControlModifier)
            compare(view.contentY, view.contentHeight - visibleHeight)
            type_text("\nещё")
            compare(view.contentY, view.contentHeight - visibleHeight)
            // Above it: the cursor line starts 8 px below the top.
            press_times(Qt.Key_Up, 10)
            compare(view.contentY, edit.cursorRectangle.y - 8)
            keyClick(Qt.Key_Home, Qt.ControlModifier)
            compare(view.contentY, 0)
        }

        function test_wheel_scrolls_without_drag() {
            area.text = "коротко"
            mouseWheel(area, 100, 50, 0, -120)
            compare(view.contentY, 0)
            area.text = lines(30)
            keyClick(Qt.Key_Home, Qt.ControlModifier)
            compare(view.contentY, 0)
            mouseWheel(area, 100, 50, 0, -120)
            verify(view.contentY > 0)
            mouseWheel(area, 100, 50, 0, 1200)
            compare(view.contentY, 0)
            // Dragging selects text and does not move the content.
            mouseDrag(area, 100, 50, 0, -30)
            verify(edit.selectedText !== "")
            compare(view.contentY, 0)
        }
    }
}
