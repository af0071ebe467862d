import QtQuick
import QtTest
import Vozor.App
import VozorTest

ShellTestCase {
    id: enterCase
    name: "EnterKey"

    TextInput {
        id: field
        width: 100
        height: 20
    }

    function test_dispatch_data() {
        const base = { dialog: false, progress: false, watcher: false, due: false, page: 0, mode: 0 }
        const row = (tag, changes, call, passes) => Object.assign({ tag: tag, call: call, passes: passes }, base, changes)
        return [
            row("login form", {}, "sign_in", false),
            row("registration form", { mode: 1 }, "register_account", false),
            row("recovery form", { mode: 2 }, "send_password_recovery", false),
            row("unknown form", { mode: 3 }, null, true),
            row("dialog", { dialog: true }, "dialog_confirmed", false),
            row("dialog with progress", { dialog: true, progress: true }, null, false),
            row("dialog over a picker", { dialog: true, watcher: true, page: 2 }, "dialog_confirmed", false),
            row("watcher picker", { watcher: true, page: 2 }, "close_watcher_picker", false),
            row("both pickers", { watcher: true, due: true, page: 2 }, "close_watcher_picker", false),
            row("due-date picker", { due: true, page: 2 }, "apply_due_date", false),
            row("ticket list", { page: 1 }, null, true),
            row("settings signed out", { page: 6, mode: 0 }, null, true),
        ]
    }

    function test_dispatch(data) {
        App.current_page = data.page
        App.auth_mode = data.mode
        App.watcher_picker_open = data.watcher
        App.due_date_picker_open = data.due
        App.dialog_progress_visible = data.progress
        App.dialog_visible = data.dialog
        // What the logic does right after it shows the dialog.
        App.restore_key_focus()
        verify(named("keyHandler").activeFocus)
        keyClick(Qt.Key_Return)
        compare(Calls.calls(), data.call === null ? [] : [data.call])
        compare(passedKeys > 0, data.passes)
    }

    // A held Enter acts once, wherever the focus is: its auto-repeats neither
    // confirm nor raise a field's or a picker's action. `focus` names the item
    // given the keyboard; none leaves it where the state put it.
    function test_held_enter_acts_once_data() {
        return [
            { tag: "key handler", focus: "keyHandler", call: "sign_in" },
            { tag: "key handler over the dialog", dialog: true, focus: "keyHandler",
              call: "dialog_confirmed" },
            { tag: "recovery field", mode: 2, focus: "recoveryField",
              call: "send_password_recovery" },
            { tag: "login field", focus: "loginField", call: "sign_in" },
            { tag: "watcher filter", page: 2, watcher: true, call: "close_watcher_picker" },
            { tag: "due-date picker", page: 2, due: true, call: "apply_due_date" },
            { tag: "hour box", page: 2, due: true, focus: "hourCombo", call: "apply_due_date" },
        ]
    }

    function test_held_enter_acts_once(data) {
        App.current_page = data.page === undefined ? 0 : data.page
        App.auth_mode = data.mode === undefined ? 0 : data.mode
        App.watcher_picker_open = data.watcher === true
        App.due_date_picker_open = data.due === true
        App.dialog_visible = data.dialog === true
        if (data.focus !== undefined)
            named(data.focus).forceActiveFocus()
        Keyboard.hold(Qt.Key_Return, 5)
        compare(Calls.calls(), [data.call])
        Keyboard.hold(Qt.Key_Return, 0)
        compare(Calls.calls(), [data.call, data.call])
    }

    function test_dialog_holding_the_focus_confirms_on_enter() {
        App.dialog_cancel_text = ""
        App.dialog_visible = true
        keyClick(Qt.Key_Return)
        compare(Calls.calls(), ["dialog_confirmed"])
        App.dialog_visible = false
        verify(named("keyHandler").activeFocus)
        keyClick(Qt.Key_Return)
        compare(Calls.calls(), ["dialog_confirmed", "sign_in"])
    }

    function test_keypad_enter_counts_as_enter() {
        keyClick(Qt.Key_Enter)
        compare(Calls.calls(), ["sign_in"])
    }

    function test_other_keys_pass() {
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Escape)
        compare(Calls.calls(), [])
        compare(passedKeys, 2)
    }

    function test_focused_field_gets_enter_until_focus_is_restored() {
        field.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(Calls.calls(), [])
        App.dialog_visible = true
        App.restore_key_focus()
        verify(named("keyHandler").activeFocus)
        keyClick(Qt.Key_Return)
        compare(Calls.calls(), ["dialog_confirmed"])
    }
}
