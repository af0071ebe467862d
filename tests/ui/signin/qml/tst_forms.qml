// The three forms: typing reaches the window's properties, Enter in a field
// and a click on the button raise the form's callback exactly once, and a
// press released outside the button raises nothing.
import QtQuick
import QtTest
import Vozor.App
import Vozor.SignIn
import SignInTest

Item {
    id: root
    width: 900
    height: 616

    Component { id: loginForm; LoginForm {} }
    Component { id: registrationForm; RegistrationForm {} }
    Component { id: recoveryForm; ForgotPasswordForm {} }

    TestCase {
        name: "SignInForms"
        when: windowShown

        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function field(form, name) {
            const found = findChild(form, name)
            verify(found !== null, name)
            return found
        }

        function raisedCount(callback) {
            return Raised[callback]
        }

        function init() {
            failOnWarning(/.*/)
            Raised.reset()
        }

        // Each form with its fields, the window property behind each field
        // and the callback it raises.
        function test_typing_then_enter_data() {
            return [
                { tag: "login: login field", form: loginForm, fieldName: "loginField",
                  property: "login_name", callback: "sign_in" },
                { tag: "login: password field", form: loginForm, fieldName: "passwordField",
                  property: "login_password", callback: "sign_in" },
                { tag: "registration: login", form: registrationForm, fieldName: "loginField",
                  property: "registration_login", callback: "register_account" },
                { tag: "registration: email", form: registrationForm, fieldName: "emailField",
                  property: "registration_email", callback: "register_account" },
                { tag: "registration: name", form: registrationForm, fieldName: "displayNameField",
                  property: "registration_display_name", callback: "register_account" },
                { tag: "registration: phone", form: registrationForm, fieldName: "phoneField",
                  property: "registration_phone", callback: "register_account" },
                { tag: "registration: inn", form: registrationForm, fieldName: "innField",
                  property: "registration_inn", callback: "register_account" },
                { tag: "registration: password", form: registrationForm, fieldName: "passwordField",
                  property: "registration_password", callback: "register_account" },
                { tag: "registration: repeat", form: registrationForm,
                  fieldName: "passwordRepeatField", property: "registration_password_repeat",
                  callback: "register_account" },
                { tag: "recovery", form: recoveryForm, fieldName: "recoveryField",
                  property: "recovery_login", callback: "send_password_recovery" },
            ]
        }

        function test_typing_then_enter(data) {
            App[data.property] = ""
            const form = createTemporaryObject(data.form, root)
            const input = field(form, data.fieldName)
            mouseClick(input)
            typeText("ivan 7")
            compare(App[data.property], "ivan 7")
            compare(raisedCount(data.callback), 0)
            keyClick(Qt.Key_Return)
            compare(raisedCount(data.callback), 1)
            compare(App[data.property], "ivan 7")
        }

        function test_enter_with_empty_fields_raises() {
            App.login_name = ""
            App.login_password = ""
            const form = createTemporaryObject(loginForm, root)
            mouseClick(field(form, "passwordField"))
            keyClick(Qt.Key_Enter)
            compare(Raised.sign_in, 1)
        }

        function test_window_value_shows_in_field() {
            App.recovery_login = "from logic"
            const form = createTemporaryObject(recoveryForm, root)
            compare(field(form, "recoveryField").text, "from logic")
            App.recovery_login = "changed"
            compare(field(form, "recoveryField").text, "changed")
        }

        function test_button_click_data() {
            return [
                { tag: "login", form: loginForm, button: "signInButton", callback: "sign_in",
                  minWidth: 160 },
                { tag: "registration", form: registrationForm, button: "registerButton",
                  callback: "register_account", minWidth: 220 },
                { tag: "recovery", form: recoveryForm, button: "sendButton",
                  callback: "send_password_recovery", minWidth: 180 },
            ]
        }

        function test_button_click(data) {
            const form = createTemporaryObject(data.form, root)
            const button = field(form, data.button)
            verify(button.width >= data.minWidth && button.width <= 260)
            // Centred under the 640-wide field column that starts at x 70.
            fuzzyCompare(button.x + button.width / 2, 390, 0.5)
            mouseClick(button)
            compare(raisedCount(data.callback), 1)

            // Pressed inside, released outside: nothing.
            mousePress(button, 5, 5)
            mouseMove(form, 5, 5)
            mouseRelease(form, 5, 5)
            compare(raisedCount(data.callback), 1)
        }

        function test_pressed_colours_win_over_hover() {
            const form = createTemporaryObject(loginForm, root)
            const button = field(form, "signInButton")
            mouseMove(button, 10, 10)
            tryCompare(button, "color", Qt.color("#63b944"))
            mousePress(button, 10, 10)
            tryCompare(button, "color", Qt.color("#4f9f37"))
            tryCompare(button.border, "color", Qt.color("#3f7a2e"))
            mouseRelease(button, 10, 10)
            mouseMove(root, 890, 600)
            tryCompare(button, "color", Qt.color("#59ae3c"))
        }

        function test_passwords_are_masked_data() {
            return [
                { tag: "login password", form: loginForm, fieldName: "passwordField", masked: true },
                { tag: "login", form: loginForm, fieldName: "loginField", masked: false },
                { tag: "registration password", form: registrationForm,
                  fieldName: "passwordField", masked: true },
                { tag: "registration repeat", form: registrationForm,
                  fieldName: "passwordRepeatField", masked: true },
                { tag: "registration inn", form: registrationForm, fieldName: "innField",
                  masked: false },
            ]
        }

        function test_passwords_are_masked(data) {
            const form = createTemporaryObject(data.form, root)
            compare(field(form, data.fieldName).input_type, data.masked ? 1 : 0)
        }

        function test_status_line_follows_window() {
            App.login_message = "Готово"
            App.login_message_is_error = false
            const form = createTemporaryObject(loginForm, root)
            const status = field(form, "statusLine")
            compare(status.text, "Готово")
            compare(status.color, Qt.color("#2f6b37"))
            App.login_message_is_error = true
            compare(status.color, Qt.color("#d93025"))
            compare(status.text, "Готово")
            App.login_message = ""
            compare(status.height, 22)
            App.login_message_is_error = false
        }
    }
}
