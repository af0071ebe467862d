// The registration form sent by Enter, and Enter again while the portal holds the first
// answer: one request, and its answer is the one told.
import QtQuick
import QtTest
import Vozor.App
import Vozor.Shell
import PortalShell

TestCase {
    id: testCase

    property Item shell: null

    name: "RegistrationEndToEnd"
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

    function test_enter_while_a_registration_runs_sends_nothing() {
        shell = createTemporaryObject(shellComponent, testCase)
        App.current_page = App.SignInPage
        App.auth_mode = App.RegistrationMode
        Driver.hold("POST", "/api/auth/register", 200, "{\"message\":\"Регистрация успешна.\"}")
        const form = named("registrationSlot").item
        const field = named("loginField", form)
        mouseClick(field, 20, field.height / 2)
        for (const letter of "newbie")
            keyClick(letter)
        compare(App.registration_login, "newbie")

        keyClick(Qt.Key_Return)
        tryVerify(() => Driver.count("POST", "/api/auth/register") === 1, 10000)
        keyClick(Qt.Key_Return)
        mouseClick(named("registerButton", form))
        Driver.release()
        verify(Driver.settle())
        compare(Driver.count("POST", "/api/auth/register"), 1)
        compare(App.dialog_visible, true)
        compare(App.dialog_message, "Регистрация успешна.")
    }
}
