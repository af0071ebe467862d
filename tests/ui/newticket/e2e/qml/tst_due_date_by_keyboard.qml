// The due-date picker with the real handlers right after a sign-in through
// the login form: Enter applies at the first opening, and after an hour
// chosen with the mouse.
import QtQuick
import QtTest
import Vozor.App
import Vozor.Shell
import VozorTest

TestCase {
    id: testCase

    property Item shell: null

    name: "DueDateByKeyboard"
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

    function typeText(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function openPicker() {
        mouseClick(named("dueBox", named("newTicketFormSlot").item), 60, 16)
        verify(App.due_date_picker_open)
        return named("dueDatePickerSlot").item
    }

    function test_enter_right_after_a_sign_in() {
        App.signed_in = false
        App.current_page = 0
        shell = createTemporaryObject(shellComponent, testCase)
        mouseClick(named("loginField"), 20, 16)
        typeText("ivanov")
        mouseClick(named("passwordField"), 20, 16)
        typeText("secret")
        keyClick(Qt.Key_Return)
        tryCompare(App, "current_page", 1, 10000)
        clickCentre(named("newTicketTab"))
        compare(App.current_page, 2)

        // Next month's 15th, then Enter.
        let picker = openPicker()
        clickCentre(named("nextMonth", picker))
        clickCentre(dayCell(picker, "15"))
        keyClick(Qt.Key_Return)
        verify(!App.due_date_picker_open)
        verify(App.due_date_label.startsWith("15."), App.due_date_label)
        verify(App.due_date_label.endsWith(" - 00:00"), App.due_date_label)

        // The 16th at 05 chosen with the mouse, then Enter.
        picker = openPicker()
        clickCentre(dayCell(picker, "16"))
        const hours = named("hourCombo", picker)
        clickCentre(hours)
        tryVerify(() => hours.popup.opened)
        waitForRendering(shell)
        clickCentre(hours.popup.contentItem.itemAtIndex(5))
        tryVerify(() => !hours.popup.visible)
        keyClick(Qt.Key_Return)
        verify(!App.due_date_picker_open)
        verify(App.due_date_label.startsWith("16."), App.due_date_label)
        verify(App.due_date_label.endsWith(" - 05:00"), App.due_date_label)
        compare(named("dueText", named("newTicketFormSlot").item).text, App.due_date_label)
    }
}
