// The ticket page with the real handlers against the fake portal: the
// comment editor edited by keys, the clipboard and an input method while the
// portal holds the comment's answer keeps every character the user made; a
// created comment takes off only the sent words still untouched at the
// editor's start, as an edit that leaves the caret where the user typed; a
// refused one takes off nothing.
import QtQuick
import QtTest
import Vozor.App
import Vozor.Shell
import PortalShell

TestCase {
    id: testCase

    property Item shell: null

    name: "CommentWhileSending"
    width: 900
    height: 620
    visible: true
    when: windowShown

    Component {
        id: shellComponent
        ShellView { focus: true }
    }

    function named(name) {
        const item = findChild(shell, name)
        verify(item, name)
        return item
    }

    function typeText(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function paste(text) {
        Driver.set_clipboard(text)
        keyClick(Qt.Key_V, Qt.ControlModifier)
    }

    function press(key, modifiers, times) {
        for (let i = 0; i < times; ++i)
            keyClick(key, modifiers)
    }

    // Each row's edits run with "abc" sent and the caret after it; `during`
    // is the editor's text while the answer is held, `created` what it holds
    // after the comment was created; `typed` and `typed_refused` what it
    // holds once "Z" is typed after the answer's message is closed, after a
    // created and after a refused comment (the text set whole would put the
    // caret at the start). `then` replaces the "Z".
    function test_edits_while_the_answer_is_held_data() {
        const rows = [
            { tag: "paste over all", during: "abc def", created: "abc def", typed: "abc defZ",
              edit: () => { keyClick(Qt.Key_A, Qt.ControlModifier); paste("abc def") } },
            { tag: "paste over a part", during: "abc d", created: "abc d", typed: "abc dZ",
              edit: () => { press(Qt.Key_Left, Qt.ShiftModifier, 2); paste("bc d") } },
            { tag: "paste, then the first copy deleted", during: "abc", created: "abc", typed: "Zabc",
              edit: () => {
                  keyClick(Qt.Key_End, Qt.ControlModifier)
                  paste("abc")
                  keyClick(Qt.Key_Home, Qt.ControlModifier)
                  press(Qt.Key_Right, Qt.ShiftModifier, 3)
                  keyClick(Qt.Key_Delete)
              } },
            { tag: "typing after", during: "abc more", created: " more",
              typed: " moreZ", typed_refused: "abc moreZ",
              edit: () => typeText(" more") },
            { tag: "typing after, the caret back inside it", during: "abc more", created: " more",
              typed: " moZre", typed_refused: "abc moZre",
              edit: () => { typeText(" more"); press(Qt.Key_Left, Qt.NoModifier, 2) } },
            { tag: "typing before", during: "Xabc", created: "Xabc", typed: "XZabc",
              edit: () => { keyClick(Qt.Key_Home, Qt.ControlModifier); typeText("X") } },
            { tag: "undo of a paste over all", during: "abc", created: "abc",
              edit: () => {
                  keyClick(Qt.Key_A, Qt.ControlModifier)
                  paste("xyz")
                  keyClick(Qt.Key_Z, Qt.ControlModifier)
              } },
            { tag: "backspace and retype", during: "abc", created: "abc", typed: "abcZ",
              edit: () => { keyClick(Qt.Key_Backspace); typeText("c") } },
            { tag: "an input method's commit after", during: "abc«", created: "«",
              typed: "«Z", typed_refused: "abc«Z",
              edit: () => Driver.commit("«") },
            { tag: "a composition, then its commit", during: "abc«", created: "«",
              typed: "«Z", typed_refused: "abc«Z",
              edit: () => { Driver.compose("<"); Driver.compose("«"); Driver.commit("«") } },
            { tag: "an input method's commit at the start", during: "«abc", created: "«abc",
              typed: "«Zabc",
              edit: () => { keyClick(Qt.Key_Home, Qt.ControlModifier); Driver.commit("«") } },
            { tag: "an input method's commit over all", during: "x", created: "x", typed: "xZ",
              edit: () => { keyClick(Qt.Key_A, Qt.ControlModifier); Driver.commit("x") } },
            // The Driver's input method, unlike a real one, does not commit
            // its composition when the dialog takes the focus: the row shows
            // that the take-off and the dialog leave a composition at the
            // caret, not that a user's composition lives through the dialog.
            { tag: "a composition in progress, not committed by the dialog", during: "abc", created: "", preedit: "«",
              typed: "«", typed_refused: "abc«",
              edit: () => Driver.compose("«"), then: () => Driver.commit("«") }
        ]
        const table = []
        for (const row of rows) {
            table.push({ tag: row.tag + ", created", edit: row.edit, then: row.then, during: row.during,
                         created: true, left: row.created, preedit: row.preedit, typed: row.typed })
            table.push({ tag: row.tag + ", refused", edit: row.edit, then: row.then, during: row.during,
                         created: false, left: row.during, preedit: row.preedit,
                         typed: row.typed_refused !== undefined ? row.typed_refused : row.typed })
        }
        return table
    }

    // A row that failed while the answer was held lets it go.
    function cleanup() {
        Driver.release()
    }

    function test_edits_while_the_answer_is_held(data) {
        shell = createTemporaryObject(shellComponent, testCase)
        if (App.dialog_visible)
            App.dialog_confirmed()
        App.comment_text = ""
        App.open_ticket(42)
        tryCompare(App, "current_page", 7, 10000)
        tryCompare(App, "ticket_id", 42)

        const editor = named("commentEditor")
        const input = findChild(editor, "input")
        const scroll = named("pageScroll")
        scroll.contentY = editor.mapToItem(scroll.contentItem, 0, 0).y - 20
        mouseClick(editor, 40, 20)
        verify(input.activeFocus)
        typeText("abc")
        compare(App.comment_text, "abc")

        if (data.created)
            Driver.hold("POST", "/api/tickets/42/comments", 200, '{"id":77,"body":"abc","isInternal":false}')
        else
            Driver.hold("POST", "/api/tickets/42/comments", 403, '{"message":"Нет доступа"}')
        const sent = Driver.count("POST", "/api/tickets/42/comments")
        const send = named("sendButton")
        mouseClick(send, send.width / 2, send.height / 2)
        tryVerify(() => Driver.count("POST", "/api/tickets/42/comments") === sent + 1, 10000)

        // Back into the editor, the caret after the sent words.
        mouseClick(editor, 40, 20)
        verify(input.activeFocus)
        keyClick(Qt.Key_End, Qt.ControlModifier)
        data.edit()
        compare(editor.text, data.during)
        compare(App.comment_text, data.during)

        Driver.release()
        tryCompare(App, "dialog_visible", true, 10000)
        compare(App.dialog_title, data.created ? "Информация" : "Ошибка")
        compare(App.comment_text, data.left)
        compare(editor.text, data.left)
        compare(input.preeditText, data.preedit !== undefined ? data.preedit : "")
        // The message closed by its key gives the editor its focus back.
        keyClick(Qt.Key_Return)
        tryCompare(App, "dialog_visible", false)
        tryVerify(() => input.activeFocus)
        if (data.then)
            data.then()
        else if (data.typed !== undefined)
            keyClick("Z")
        if (data.typed !== undefined) {
            compare(editor.text, data.typed)
            compare(App.comment_text, data.typed)
        }
    }
}
