// A modal over the real shell is all that a screen reader meets: the page
// under it leaves the shown tree (Qt's own interfaces leave the tree
// whole), and its nodes offer no action and a press on them does nothing;
// when the modal closes the page shows again and the keyboard is back where
// it was.
import QtQuick
import QtTest
import Vozor.App
import Vozor.Shell
import VozorTest

TestCase {
    id: testCase

    name: "Modals"
    width: 900
    height: 620
    visible: true
    when: windowShown

    Component {
        id: shellComponent
        ShellView { focus: true }
    }

    // As the logic shows a message: the texts, then the dialog, then the
    // keyboard to the key handler.
    function message(title, text, cancel) {
        return () => {
            App.dialog_title = title
            App.dialog_message = text
            App.dialog_confirm_text = cancel === "" ? "OK" : "Открыть"
            App.dialog_cancel_text = cancel
            App.dialog_visible = true
            App.restore_key_focus()
        }
    }

    function test_modal_data() {
        const closeMessage = () => { App.dialog_visible = false }
        return [
            { tag: "start-up prompt", page: "signin-login", focus: "text:Логин или email",
              dialog: "dialog:Сервер не назначен", close: closeMessage,
              open: message("Сервер не назначен", "В приложении не указан адрес сервера.", "Позже") },
            { tag: "message over the settings page", page: "settings", focus: "text:Адрес сервера:",
              dialog: "dialog:Настройки", close: closeMessage,
              open: message("Настройки", "Настройки сохранены", "") },
            { tag: "due-date picker", page: "new-ticket", focus: "text:Тема", dialog: "dialog:Крайний срок",
              open: () => { App.due_date_picker_open = true },
              close: () => { App.due_date_picker_open = false } },
            { tag: "watcher picker", page: "new-ticket", focus: "text:Описание",
              dialog: "dialog:Выбор наблюдателей",
              open: () => { App.watcher_picker_open = true },
              close: () => { App.watcher_picker_open = false } },
            // The picker holds the keyboard; the page and the picker go under.
            { tag: "message over the due-date picker", page: "new-ticket-due-date", focus: "",
              dialog: "dialog:Ошибка", close: closeMessage,
              open: message("Ошибка", "Выберите дату в календаре.", "") },
        ]
    }

    function test_modal(data) {
        verify(Access.show(data.page))
        const shell = createTemporaryObject(shellComponent, testCase)
        waitForRendering(shell)
        if (data.focus !== "") {
            const field = Access.node(shell, data.focus)
            verify(field, data.focus)
            field.forceActiveFocus()
        }
        const had = shell.Window.activeFocusItem
        verify(had)
        const page = Access.node_objects(shell)
        verify(page.length > 5, JSON.stringify(Access.nodes(shell)))
        Calls.clear()

        data.open()
        verify(Access.nodes(shell).indexOf(data.dialog) >= 0, JSON.stringify(Access.nodes(shell)))
        const inTree = object => Access.node_objects(shell, true).indexOf(object) >= 0
        // Qt's own interfaces leave the tree once the event loop is back.
        tryVerify(() => page.every(object => !inTree(object) || !Access.reads_shown(object)),
                  5000, "no node of the page reads shown")
        const shown = Access.node_objects(shell)
        const left = page.filter(object => inTree(object))
        verify(left.length > 0)
        for (const object of page)
            verify(shown.indexOf(object) < 0)
        for (const object of left) {
            compare(Access.actions(object), [])
            Access.act_all(object)
        }
        compare(Calls.calls(), [], "a press on the page under the modal")

        data.close()
        verify(had.activeFocus, "the keyboard is back where it was")
        tryVerify(() => {
            const now = Access.node_objects(shell)
            return page.every(object => now.indexOf(object) >= 0)
        }, 5000, "the page shows again")
        verify(page.every(object => Access.reads_shown(object)))
    }
}
