// "Выход" from the user menu while the portal holds the logout's answer: the login form at
// the click; a sign-in by the form and a subject typed before the answer, which then changes
// nothing.
import QtQuick
import QtTest
import Vozor.App
import Vozor.Shell
import PortalShell

TestCase {
    id: testCase

    property Item shell: null

    name: "SignOutEndToEnd"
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

    function typeInto(item, text) {
        mouseClick(item, 20, item.height / 2)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function test_sign_out_at_the_click_and_its_late_answer() {
        shell = createTemporaryObject(shellComponent, testCase)
        App.show_tickets_page()
        compare(App.current_page, App.TicketsPage)
        Driver.hold("POST", "/api/auth/logout", 200, "{}")

        mouseClick(named("nameTouch"))
        mouseClick(named("signOutItem"))
        compare(App.signed_in, false)
        compare(App.current_page, App.SignInPage)
        compare(App.auth_mode, App.LoginMode)
        tryVerify(() => Driver.count("POST", "/api/auth/logout") === 1, 10000)
        // The tray's "Выход" meanwhile.
        App.sign_out()

        const form = named("loginSlot").item
        typeInto(named("loginField", form), "ivanov")
        typeInto(named("passwordField", form), "secret")
        keyClick(Qt.Key_Return)
        tryCompare(App, "signed_in", true, 10000)
        App.show_new_ticket_page()
        typeInto(named("subjectField", named("newTicketFormSlot").item), "Printer")
        compare(App.new_ticket_subject, "Printer")

        Driver.release()
        verify(Driver.settle())
        compare(App.signed_in, true)
        compare(App.current_page, App.NewTicketPage)
        compare(App.new_ticket_subject, "Printer")
        compare(App.dialog_visible, false)
        compare(Driver.count("POST", "/api/auth/logout"), 1)
        compare(Driver.count("POST", "/api/auth/login"), 1)
    }
}
