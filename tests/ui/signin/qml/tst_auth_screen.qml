// The frame: the tabs pick auth_mode and the hosted form, typed texts come
// back with their form, and a mode outside 0 to 2 leaves the form area empty.
import QtQuick
import QtTest
import Vozor.App
import Vozor.SignIn

Item {
    id: root
    width: 900
    height: 616

    Component { id: authScreen; AuthScreen { anchors.fill: parent } }

    TestCase {
        name: "AuthScreen"
        when: windowShown

        function child(parent, name) {
            const found = findChild(parent, name)
            verify(found !== null, name)
            return found
        }

        function init() {
            failOnWarning(/.*/)
            App.auth_mode = 0
        }

        function test_card_geometry() {
            const screen = createTemporaryObject(authScreen, root)
            const card = child(screen, "card")
            compare(card.x, 40)
            compare(card.y, 28)
            compare(child(screen, "tabRow").y, 109)
            compare(child(screen, "formArea").y, 151)
        }

        function test_tabs_switch_the_form_data() {
            return [
                { tag: "registration", tab: "registrationTab", mode: 1, slot: "registrationSlot" },
                { tag: "recovery", tab: "recoveryTab", mode: 2, slot: "recoverySlot" },
                { tag: "login", tab: "loginTab", mode: 0, slot: "loginSlot" },
            ]
        }

        function test_tabs_switch_the_form(data) {
            App.auth_mode = data.mode === 0 ? 1 : 0
            const screen = createTemporaryObject(authScreen, root)
            mouseClick(child(screen, data.tab))
            compare(App.auth_mode, data.mode)
            const slots = ["loginSlot", "registrationSlot", "recoverySlot"]
            for (const slot of slots)
                compare(child(screen, slot).item !== null, slot === data.slot, slot)
        }

        function test_selected_tab_colours() {
            const screen = createTemporaryObject(authScreen, root)
            mouseMove(root, 5, 5)
            tryCompare(child(screen, "loginTab"), "color", Qt.color("#59ae3c"))
            tryCompare(child(screen, "registrationTab"), "color", Qt.color("#66b74a"))
            App.auth_mode = 1
            tryCompare(child(screen, "loginTab"), "color", Qt.color("#66b74a"))
            tryCompare(child(screen, "registrationTab"), "color", Qt.color("#59ae3c"))
        }

        function test_click_on_selected_tab_keeps_the_form() {
            const screen = createTemporaryObject(authScreen, root)
            const form = child(screen, "loginSlot").item
            mouseClick(child(screen, "loginTab"))
            compare(App.auth_mode, 0)
            verify(child(screen, "loginSlot").item === form)
        }

        function test_texts_survive_switching() {
            App.login_name = ""
            const screen = createTemporaryObject(authScreen, root)
            const login = child(child(screen, "loginSlot").item, "loginField")
            mouseClick(login)
            keyClick("a")
            keyClick("b")
            mouseClick(child(screen, "registrationTab"))
            compare(child(screen, "loginSlot").item, null)
            mouseClick(child(screen, "loginTab"))
            compare(child(child(screen, "loginSlot").item, "loginField").text, "ab")
        }

        function test_unknown_mode_leaves_area_empty() {
            const screen = createTemporaryObject(authScreen, root)
            App.auth_mode = 5
            for (const slot of ["loginSlot", "registrationSlot", "recoverySlot"])
                compare(child(screen, slot).item, null, slot)
            for (const tab of ["loginTab", "registrationTab", "recoveryTab"])
                compare(child(screen, tab).selected, false, tab)
        }
    }
}
