// A TestCase with a fresh ShellView per test on the new-ticket page, App
// reset to its first values and the lists empty.
import QtQuick
import QtTest
import Vozor.App
import Vozor.Shell
import VozorTest

TestCase {
    id: testCase

    property Item shell: null

    width: 900
    height: 620
    visible: true
    when: windowShown

    Component {
        id: shellComponent
        ShellView {
            focus: true
        }
    }

    function init() {
        failOnWarning(/.*/)
        App.dialog_visible = false
        App.dialog_progress_visible = false
        App.due_date_picker_open = false
        App.watcher_picker_open = false
        App.new_ticket_subject = ""
        App.new_ticket_description = ""
        App.priority_index = 1
        App.category_index = -1
        App.due_date_label = ""
        App.calendar_selected_date = ""
        App.calendar_title = "Февраль 2026"
        App.new_ticket_message = ""
        App.new_ticket_message_is_error = false
        App.watcher_filter = ""
        App.due_hour_index = 0
        App.due_minute_index = 0
        Rows.set_chosen_watchers([])
        Rows.set_files([])
        Rows.set_candidates([])
        Rows.set_categories([])
        Rows.set_time_options()
        Rows.set_february(0, 0)
        App.signed_in = true
        App.current_page = 2
        shell = createTemporaryObject(shellComponent, testCase)
        verify(shell)
        Calls.clear()
    }

    function named(name, within) {
        const item = findChild(within === undefined ? shell : within, name)
        verify(item, name)
        return item
    }

    function form() {
        return named("newTicketFormSlot").item
    }

    function windowRect(item) {
        const p = item.mapToItem(shell, 0, 0)
        return Qt.rect(Math.round(p.x), Math.round(p.y), item.width, item.height)
    }

    function clickCentre(item) {
        mouseClick(item, item.width / 2, item.height / 2)
    }

    function typeText(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }
}
