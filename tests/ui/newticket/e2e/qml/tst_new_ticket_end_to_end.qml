// The new-ticket page with the real handlers against the fake portal: the
// subject cut as an edit of the field, a due date picked in the calendar, a
// pasted screenshot, and the created ticket with its attachment.
import QtQuick
import QtTest
import Vozor.App
import Vozor.Shell
import VozorTest
import PortalShell

TestCase {
    id: testCase

    property Item shell: null

    name: "NewTicketEndToEnd"
    width: 900
    height: 620
    visible: true
    when: windowShown

    Component {
        id: shellComponent
        ShellView { focus: true }
    }

    function named(name, within) {
        const item = findChild(within === undefined ? shell : within, name)
        verify(item, name)
        return item
    }

    function clickCentre(item) {
        mouseMove(item, item.width / 2, item.height / 2)
        mouseClick(item, item.width / 2, item.height / 2)
    }

    function dayCell(picker, label) {
        const grid = named("dayGrid", picker)
        for (let i = 0; i < grid.children.length; ++i) {
            const cell = grid.children[i]
            if (cell.model !== undefined && cell.model.in_month && cell.model.label === label)
                return cell
        }
        fail("no day " + label)
    }

    // The draft stays on the page: each run begins with an empty one.
    function init() {
        if (App.dialog_visible)
            App.dialog_confirmed()
        App.new_ticket_subject = ""
        App.new_ticket_description = ""
        App.clear_due_date()
        while (App.new_ticket_file_rows.count > 0)
            App.remove_new_ticket_file(0)
    }

    // The next runs paste text alone.
    function cleanup() {
        Portal.take_image_off_clipboard()
    }

    function test_a_ticket_from_the_form() {
        shell = createTemporaryObject(shellComponent, testCase)
        App.show_new_ticket_page()
        compare(App.current_page, 2)
        tryCompare(App.category_names, "count", 2, 10000)
        const form = named("newTicketFormSlot").item

        // The handler keeps the first 50 characters of what is typed.
        mouseClick(named("subjectField", form), 20, 16)
        for (let i = 0; i < 51; ++i)
            keyClick("x")
        compare(App.new_ticket_subject, "x".repeat(50))
        compare(named("subjectField", form).text, "x".repeat(50))

        // Next month's 15th at 00:00.
        mouseClick(named("dueBox", form), 60, 16)
        verify(App.due_date_picker_open)
        const picker = named("dueDatePickerSlot").item
        clickCentre(named("nextMonth", picker))
        clickCentre(dayCell(picker, "15"))
        compare(named("pickedDateLine", picker).text.indexOf("Дата: 15."), 0)
        clickCentre(named("applyButton", picker))
        verify(!App.due_date_picker_open)
        compare(App.due_date_label.indexOf("15."), 0)
        verify(App.due_date_label.endsWith(" - 00:00"))

        // A pasted image becomes a pending file.
        Portal.put_image_on_clipboard()
        mouseClick(named("descriptionArea", form), 20, 20)
        keyClick(Qt.Key_V, Qt.ControlModifier)
        tryCompare(App, "dialog_visible", true, 10000)
        compare(App.dialog_message, "Скриншот добавлен")
        App.dialog_confirmed()
        compare(App.new_ticket_file_rows.count, 1)

        // The portal counts the requests of every run.
        const created = Driver.count("POST", "/api/tickets")
        const uploaded = Driver.count("POST", "/api/tickets/77/attachments")
        clickCentre(named("createButton", form))
        clickCentre(named("createButton", form))
        tryCompare(App, "dialog_message", "Заявка создана", 10000)
        compare(Driver.count("POST", "/api/tickets"), created + 1)
        compare(Driver.count("POST", "/api/tickets/77/attachments"), uploaded + 1)
        verify(Portal.last_body("POST", "/api/tickets").indexOf('"subject":"' + "x".repeat(50) + '"') >= 0)
        compare(App.new_ticket_subject, "")
        compare(App.new_ticket_file_rows.count, 0)
    }

    // Keys typed into the middle of a full subject land where the caret is:
    // the handler cuts the end, and the caret stays after what was typed.
    function test_typing_into_a_full_subject() {
        shell = createTemporaryObject(shellComponent, testCase)
        if (App.dialog_visible)
            App.dialog_confirmed()
        App.show_new_ticket_page()
        compare(App.current_page, 2)
        const field = named("subjectField", named("newTicketFormSlot").item)
        mouseClick(field, 20, 16)
        const full = "0123456789".repeat(5)
        for (let i = 0; i < full.length; ++i)
            keyClick(full[i])
        compare(App.new_ticket_subject, full)
        keyClick(Qt.Key_Home)
        for (let i = 0; i < 10; ++i)
            keyClick(Qt.Key_Right)
        keyClick("a")
        keyClick("b")
        keyClick("c")
        const expected = full.slice(0, 10) + "abc" + full.slice(10, 47)
        compare(App.new_ticket_subject, expected)
        compare(field.text, expected)
        compare(field.cursor_position, 13)
        // At the end, the key is cut and the caret stays at the limit.
        keyClick(Qt.Key_End)
        keyClick("z")
        compare(App.new_ticket_subject, expected)
        compare(field.cursor_position, 50)
    }

    // The cut is an edit of the field: undo takes back the typing as in any
    // field, the cut with it.
    function test_the_cut_subject_undoes_as_typed() {
        shell = createTemporaryObject(shellComponent, testCase)
        App.show_new_ticket_page()
        const field = named("subjectField", named("newTicketFormSlot").item)
        mouseClick(field, 20, 16)
        for (let i = 0; i < 51; ++i)
            keyClick("x")
        compare(field.text, "x".repeat(50))
        compare(field.cursor_position, 50)
        keyClick(Qt.Key_Z, Qt.ControlModifier)
        compare(field.text, "")
        compare(App.new_ticket_subject, "")
        keyClick(Qt.Key_Z, Qt.ControlModifier | Qt.ShiftModifier)
        compare(field.text, "x".repeat(50))
        compare(App.new_ticket_subject, "x".repeat(50))
    }
}
