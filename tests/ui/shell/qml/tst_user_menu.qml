import QtQuick
import QtTest
import Vozor.App
import Vozor.Widgets
import VozorTest

ShellTestCase {
    name: "UserMenu"

    function openMenu(page) {
        signIn(page)
        mouseClick(named("nameTouch"))
        verify(slotItem("userMenuSlot"))
    }

    function test_items_close_the_menu_then_raise_data() {
        return [
            { tag: "Профиль", item: "profileItem", call: "show_profile_page" },
            { tag: "Выход", item: "signOutItem", call: "sign_out" },
        ]
    }

    function test_items_close_the_menu_then_raise(data) {
        openMenu(1)
        mouseClick(named(data.item))
        compare(Calls.calls(), [data.call])
        compare(Calls.menu_open_at_call(), [false])
        compare(App.user_menu_open, false)
        compare(slotItem("userMenuSlot"), null)
        compare(slotItem("userMenuOverlaySlot"), null)
    }

    function test_click_below_the_header_only_closes_the_menu_data() {
        return [
            { tag: "middle of the page", x: 450, y: 300 },
            { tag: "footer link", link: true },
            { tag: "just below the header", x: 10, y: 73 },
        ]
    }

    function test_click_below_the_header_only_closes_the_menu(data) {
        openMenu(1)
        if (data.link) {
            mouseClick(named("siteLink"))
        } else {
            mouseClick(shell, data.x, data.y)
        }
        compare(App.user_menu_open, false)
        compare(slotItem("userMenuSlot"), null)
        compare(Calls.calls(), [])
    }

    // While the menu is open, the page beneath shows neither hover colours
    // nor hints; once it is closed, the same pointer move shows both.
    function test_page_beneath_shows_no_hover_while_open() {
        App.ticket_subject = "Принтер на третьем этаже не печатает ни с одного компьютера отдела"
        App.ticket_subject_short = App.ticket_subject
        openMenu(7)
        const send = named("sendButton")
        const title = named("titleButton")
        verify(title.truncated)
        for (const open of [true, false]) {
            App.user_menu_open = open
            mouseMove(send, 20, 10)
            compare(send.hovered, !open, "send button")
            tryVerify(() => Qt.colorEqual(send.color, open ? send.normalColor : send.hoverColor))
            mouseMove(title, 30, 10)
            compare(HintState.visible, !open, "hint")
            compare(send.hovered, false)
            mouseMove(shell, 450, 300)
        }
        compare(Calls.calls(), [])
    }

    function test_header_stays_reachable_while_open() {
        openMenu(1)
        mouseClick(named("filesTab"))
        compare(Calls.calls(), ["show_files_page"])
        compare(Calls.menu_open_at_call(), [false])
    }

    function test_placement_data() {
        return [
            { tag: "below the header", page: 1, overlayY: 72, cardY: 51 },
            { tag: "header hidden", page: 0, overlayY: 0, cardY: 15 },
        ]
    }

    function test_placement(data) {
        signIn(data.page)
        App.user_menu_open = true
        const overlay = slotItem("userMenuOverlaySlot")
        const card = slotItem("userMenuSlot")
        const o = windowPos(overlay)
        compare(Qt.rect(o.x, o.y, overlay.width, overlay.height), Qt.rect(0, data.overlayY, 900, 620 - data.overlayY))
        const c = windowPos(card)
        compare(Qt.rect(c.x, c.y, card.width, card.height), Qt.rect(760, data.cardY, 136, 68))
        const profile = windowPos(named("profileItem"))
        const signOut = windowPos(named("signOutItem"))
        compare([profile.x - c.x, profile.y - c.y, signOut.y - c.y], [4, 4, 33])
    }

    function test_dialog_under_the_menu_waits_for_the_menu_to_close() {
        openMenu(1)
        App.dialog_visible = true
        verify(slotItem("messageDialogSlot"))
        mouseClick(shell, 450, 300)
        compare(App.user_menu_open, false)
        compare(Calls.calls(), [])
    }
}
