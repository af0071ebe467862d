// A TestCase with a fresh ShellView per test and App reset to the state
// that start-up gives it. Key presses that the shell rejects reach this
// item and are counted in `passedKeys`.
import QtQuick
import QtTest
import Vozor.App
import Vozor.Shell
import Vozor.Widgets
import VozorTest

TestCase {
    id: testCase

    property Item shell: null
    property int passedKeys: 0

    width: 900
    height: 620
    // TestCase hides itself; the shell under test is shown and takes input.
    visible: true
    when: windowShown

    Keys.onPressed: event => testCase.passedKeys += 1

    Component {
        id: shellComponent
        ShellView {
            focus: true
        }
    }

    function resetApp() {
        App.user_menu_open = false
        App.signed_in = false
        App.signed_in_user_label = ""
        App.organization_name = "Текущая компания"
        App.unread_count_text = ""
        App.unread_badge_alert = false
        App.current_page = 0
        App.auth_mode = 0
        App.dialog_visible = false
        App.dialog_progress_visible = false
        App.dialog_cancel_text = "Нет"
        App.due_date_picker_open = false
        App.watcher_picker_open = false
        HintState.visible = false
        HintState.text = ""
    }

    function init() {
        failOnWarning(/.*/)
        resetApp()
        shell = createTemporaryObject(shellComponent, testCase)
        verify(shell)
        Calls.clear()
        passedKeys = 0
    }

    function named(name) {
        const item = findChild(shell, name)
        verify(item, name)
        return item
    }

    function slotItem(name) {
        return named(name).item
    }

    function signIn(page) {
        App.signed_in = true
        App.signed_in_user_label = "Иван Петров"
        App.current_page = page === undefined ? 1 : page
    }

    function windowPos(item) {
        return item.mapToItem(shell, 0, 0)
    }
}
