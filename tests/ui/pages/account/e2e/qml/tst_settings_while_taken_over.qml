// The settings page with the real handlers: a second start stores another
// portal address while the page is open, signed out. The client takes it
// over; "Адрес сервера" shows it unless the user edited the field, which
// keeps the typed address, its caret and its undo.
import QtQuick
import QtTest
import Vozor.App
import Vozor.Shell
import PortalShell
import VozorTest

TestCase {
    id: testCase

    property Item shell: null
    property string portal: ""

    name: "SettingsWhileTakenOver"
    width: 900
    height: 620
    visible: true
    when: windowShown

    readonly property string other: "https://127.0.0.1:9"

    Component {
        id: shellComponent
        ShellView { focus: true }
    }

    function named(name, within) {
        const item = findChild(within === undefined ? shell : within, name)
        verify(item, name)
        return item
    }

    function typeText(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function takeOver(address) {
        const taken = Store.taken
        verify(Store.store_portal_address(address))
        tryCompare(Store, "taken", taken + 1, 10000)
    }

    function init() {
        if (portal === "")
            portal = Store.portal_address()
    }

    // The client goes back to the fake portal for the tests that follow.
    function cleanup() {
        if (Store.portal_address() !== portal)
            takeOver(portal)
        compare(Store.portal_address(), portal)
    }

    // `edit` runs with the server field clicked, the caret at its end;
    // `shown` is what the field holds once the client took the address over,
    // `caret` where its caret stands then.
    function test_a_takeover_while_the_user_types_data() {
        return [
            { tag: "typed over, the caret moved home",
              edit: () => {
                  keyClick(Qt.Key_A, Qt.ControlModifier)
                  typeText("https://help.example")
                  keyClick(Qt.Key_Home)
              },
              shown: "https://help.example", caret: 0, undone: true },
            { tag: "nothing typed", edit: () => {}, shown: other, caret: other.length }
        ]
    }

    function test_a_takeover_while_the_user_types(data) {
        shell = createTemporaryObject(shellComponent, testCase)
        if (App.dialog_visible)
            App.dialog_confirmed()
        App.signed_in = false
        App.server_address = portal
        App.current_page = App.SettingsPage
        const field = named("serverField", named("settingsPageSlot").item)
        const input = named("input", field)
        mouseClick(field, 20, 16)
        verify(input.activeFocus)
        keyClick(Qt.Key_End)
        data.edit()

        takeOver(other)
        compare(Store.portal_address(), other)
        compare(App.current_page, App.SettingsPage)
        compare(input.text, data.shown)
        compare(App.server_address, data.shown)
        verify(input.activeFocus)
        compare(input.cursorPosition, data.caret)
        if (data.undone) {
            keyClick(Qt.Key_Z, Qt.ControlModifier)
            compare(input.text, portal)
            compare(App.server_address, portal)
        }
    }
}
