// The ticket page with the real handlers against the fake portal: the
// comment editor edited by keys and the clipboard while the portal holds the
// comment's answer keeps every character the user made; a created comment
// takes off only the sent words still untouched at the editor's start, a
// refused one nothing.
import QtQuick
import QtTest
import Vozor.App
import Vozor.Shell
import TicketDetailEndToEnd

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
        Portal.set_clipboard(text)
        keyClick(Qt.Key_V, Qt.ControlModifier)
    }

    function press(key, modifiers, times) {
        for (let i = 0; i < times; ++i)
            keyClick(key, modifiers)
    }

    // Each row's edits run with "abc" sent and the caret after it; `during`
    // is the editor's text while the answer is held, `created` and `refused`
    // what it holds after each answer.
    function test_edits_while_the_answer_is_held_data() {
        const rows = [
            { tag: "paste over all", during: "abc def", created: "abc def",
              edit: () => { keyClick(Qt.Key_A, Qt.ControlModifier); paste("abc def") } },
            { tag: "paste over a part", during: "abc d", created: "abc d",
              edit: () => { press(Qt.Key_Left, Qt.ShiftModifier, 2); paste("bc d") } },
            { tag: "paste, then the first copy deleted", during: "abc", created: "abc",
              edit: () => {
                  keyClick(Qt.Key_End, Qt.ControlModifier)
                  paste("abc")
                  keyClick(Qt.Key_Home, Qt.ControlModifier)
                  press(Qt.Key_Right, Qt.ShiftModifier, 3)
                  keyClick(Qt.Key_Delete)
              } },
            { tag: "typing after", during: "abc more", created: " more",
              edit: () => typeText(" more") },
            { tag: "typing before", during: "Xabc", created: "Xabc",
              edit: () => { keyClick(Qt.Key_Home, Qt.ControlModifier); typeText("X") } },
            { tag: "undo of a paste over all", during: "abc", created: "abc",
              edit: () => {
                  keyClick(Qt.Key_A, Qt.ControlModifier)
                  paste("xyz")
                  keyClick(Qt.Key_Z, Qt.ControlModifier)
              } },
            { tag: "backspace and retype", during: "abc", created: "abc",
              edit: () => { keyClick(Qt.Key_Backspace); typeText("c") } }
        ]
        const table = []
        for (const row of rows) {
            table.push({ tag: row.tag + ", created", edit: row.edit, during: row.during,
                         created: true, left: row.created })
            table.push({ tag: row.tag + ", refused", edit: row.edit, during: row.during,
                         created: false, left: row.during })
        }
        return table
    }

    // A row that failed while the answer was held lets it go.
    function cleanup() {
        Portal.release()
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
        const scroll = named("pageScroll")
        scroll.contentY = editor.mapToItem(scroll.contentItem, 0, 0).y - 20
        mouseClick(editor, 40, 20)
        verify(findChild(editor, "input").activeFocus)
        typeText("abc")
        compare(App.comment_text, "abc")

        Portal.hold_comments(data.created)
        const sent = Portal.count("POST", "/api/tickets/42/comments")
        const send = named("sendButton")
        mouseClick(send, send.width / 2, send.height / 2)
        tryVerify(() => Portal.count("POST", "/api/tickets/42/comments") === sent + 1, 10000)

        // Back into the editor, the caret after the sent words.
        mouseClick(editor, 40, 20)
        verify(findChild(editor, "input").activeFocus)
        keyClick(Qt.Key_End, Qt.ControlModifier)
        data.edit()
        compare(editor.text, data.during)
        compare(App.comment_text, data.during)

        Portal.release()
        tryCompare(App, "dialog_visible", true, 10000)
        compare(App.dialog_title, data.created ? "Информация" : "Ошибка")
        compare(App.comment_text, data.left)
        compare(editor.text, data.left)
        App.dialog_confirmed()
        tryCompare(App, "dialog_visible", false)
    }
}
