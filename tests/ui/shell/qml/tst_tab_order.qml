// Tab and Shift+Tab on each page of the shell, from the key handler as the
// page opens: the keyboard goes round the page's text inputs (and the new
// ticket's two drop-downs) in element order and never reaches a button;
// typing lands in the input that has the keyboard, and Enter in a sign-in
// field still raises its form's callback once. Unlike ShellTestCase, nothing
// here takes the keys the shell leaves, so Tab reaches the window.
import QtQuick
import QtTest
import Vozor.App
import Vozor.Shell
import VozorTest

TestCase {
    id: testCase

    property Item shell: null

    name: "TabOrder"
    width: 900
    height: 620
    visible: true
    when: windowShown

    Component {
        id: shellComponent
        ShellView { focus: true }
    }

    function init() {
        failOnWarning(/.*/)
        App.dialog_visible = false
        App.due_date_picker_open = false
        App.watcher_picker_open = false
        App.user_menu_open = false
        App.signed_in = false
        App.current_page = 0
        App.auth_mode = 0
        App.ticket_description = ""
        shell = createTemporaryObject(shellComponent, testCase)
        verify(shell)
        Calls.clear()
    }

    // The accessible name of what has the keyboard: the field's label or
    // placeholder; "" for the key handler.
    function focusName() {
        const item = shell.Window.activeFocusItem
        verify(item !== null, "something has the keyboard")
        return item.objectName === "keyHandler" ? "" : item.Accessible.name
    }

    function typeText(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function test_tab_goes_round_the_inputs_in_element_order_data() {
        const signIn = (mode) => ({ page: App.SignInPage, mode: mode, signedIn: false })
        const page = (number) => ({ page: number, mode: 0, signedIn: true })
        return [
            Object.assign({ tag: "sign-in", order: ["Логин или email", "Пароль"] }, signIn(0)),
            Object.assign({ tag: "registration", order: ["Логин", "Email", "Имя", "Телефон",
                "ИНН организации", "Пароль", "Повтор пароля"] }, signIn(1)),
            Object.assign({ tag: "password recovery", order: ["Email или логин"] }, signIn(2)),
            Object.assign({ tag: "ticket list", order: ["Поиск"] }, page(App.TicketsPage)),
            Object.assign({ tag: "new ticket", order: ["Тема", "Описание", "Приоритет",
                "Категория"] }, page(App.NewTicketPage)),
            Object.assign({ tag: "profile", order: ["Логин", "Email", "Организация", "Имя",
                "Должность", "Телефон", "Текущий пароль", "Новый пароль", "Повтор пароля"] },
                page(App.ProfilePage)),
            Object.assign({ tag: "settings", order: ["Адрес сервера:",
                "Сервер обновлений:"] }, page(App.SettingsPage)),
            Object.assign({ tag: "ticket", description: "Не работает почта",
                order: ["Описание", "Создание комментария"] }, page(App.TicketPage)),
            Object.assign({ tag: "settings signed out", order: ["Адрес сервера:",
                "Сервер обновлений:"] }, { page: App.SettingsPage, mode: 0,
                signedIn: false }),
        ]
    }

    function test_tab_goes_round_the_inputs_in_element_order(data) {
        App.signed_in = data.signedIn
        App.auth_mode = data.mode
        App.ticket_description = data.description ?? ""
        App.current_page = data.page
        App.restore_key_focus()
        compare(focusName(), "")
        const forward = []
        for (let i = 0; i <= data.order.length; ++i) {
            keyClick(Qt.Key_Tab)
            forward.push(focusName())
        }
        compare(forward, data.order.concat([data.order[0]]))
        const backward = []
        for (let i = 0; i < data.order.length; ++i) {
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            backward.push(focusName())
        }
        compare(backward, data.order.slice().reverse())
        compare(Calls.calls(), [])
    }

    function test_keyboard_alone_signs_in_with_what_was_typed_data() {
        return [
            { tag: "sign-in", mode: 0, fields: ["loginField", "passwordField"],
              properties: ["login_name", "login_password"], call: "sign_in" },
            { tag: "registration", mode: 1, fields: ["loginField", "emailField",
                "displayNameField", "phoneField", "innField", "passwordField",
                "passwordRepeatField"],
              properties: ["registration_login", "registration_email",
                "registration_display_name", "registration_phone", "registration_inn",
                "registration_password", "registration_password_repeat"],
              call: "register_account" },
            { tag: "password recovery", mode: 2, fields: ["recoveryField"],
              properties: ["recovery_login"], call: "send_password_recovery" },
        ]
    }

    // Tab, a value, Tab, the next value ... Enter: every value is where its
    // field keeps it when the form's callback runs, raised once.
    function test_keyboard_alone_signs_in_with_what_was_typed(data) {
        for (const property of data.properties)
            App[property] = ""
        App.auth_mode = data.mode
        const values = data.properties.map((property, i) => "v" + i + "z")
        for (const value of values) {
            keyClick(Qt.Key_Tab)
            typeText(value)
        }
        const form = findChild(shell, "authScreenSlot").item
        for (let i = 0; i < data.fields.length; ++i) {
            compare(App[data.properties[i]], values[i], data.properties[i])
            compare(findChild(form, data.fields[i]).text, values[i], data.fields[i])
        }
        keyClick(Qt.Key_Return)
        compare(Calls.calls(), [data.call])
    }

    function test_a_message_keeps_the_keyboard_from_the_page_data() {
        return [
            { tag: "sign-in", page: App.SignInPage, signedIn: false },
            { tag: "profile", page: App.ProfilePage, signedIn: true },
            { tag: "new ticket", page: App.NewTicketPage, signedIn: true },
        ]
    }

    // Tab and Shift+Tab under the message dialog leave the keyboard with the
    // key handler, so Enter confirms the message.
    function test_a_message_keeps_the_keyboard_from_the_page(data) {
        App.signed_in = data.signedIn
        App.current_page = data.page
        keyClick(Qt.Key_Tab)
        verify(focusName() !== "")
        App.dialog_cancel_text = ""
        App.dialog_visible = true
        App.restore_key_focus()
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        compare(focusName(), "")
        keyClick(Qt.Key_Return)
        compare(Calls.calls(), ["dialog_confirmed"])
    }
}
