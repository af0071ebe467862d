import QtQuick
import QtTest
import Vozor.App
import Vozor.Shell
import VozorTest

ShellTestCase {
    id: headerCase
    name: "Header"

    Component {
        id: tabsComponent
        NavTabs {}
    }

    function test_tab_click_closes_menu_then_raises_data() {
        return [
            { tag: "Заявки", tab: "ticketsTab", call: "show_tickets_page" },
            { tag: "Создать", tab: "newTicketTab", call: "show_new_ticket_page" },
            { tag: "Профиль", tab: "profileTab", call: "show_profile_page" },
            { tag: "Файлы", tab: "filesTab", call: "show_files_page" },
            { tag: "Настройки", tab: "settingsTab", call: "show_settings_page" },
        ]
    }

    function test_tab_click_closes_menu_then_raises(data) {
        signIn(1)
        App.user_menu_open = true
        mouseClick(named(data.tab))
        compare(Calls.calls(), [data.call])
        compare(Calls.menu_open_at_call(), [false])
        compare(App.user_menu_open, false)
        compare(slotItem("userMenuSlot"), null)
    }

    function test_tab_placement_data() {
        return [
            { tag: "wide row", width: 500, xs: [46, 126, 206, 286, 358] },
            { tag: "exact row", width: 408, xs: [0, 80, 160, 240, 312] },
            { tag: "narrow row", width: 300, xs: [0, 80, 160, 240, 312] },
        ]
    }

    function test_tab_placement(data) {
        const tabs = createTemporaryObject(tabsComponent, headerCase, { width: data.width })
        const names = ["ticketsTab", "newTicketTab", "profileTab", "filesTab", "settingsTab"]
        const widths = [74, 74, 74, 66, 96]
        for (let i = 0; i < names.length; ++i) {
            const tab = findChild(tabs, names[i])
            compare(tab.mapToItem(tabs, 0, 0).x, data.xs[i], names[i])
            compare(tab.width, widths[i])
            compare(tab.height, 24)
        }
    }

    function test_tab_colours_follow_the_pointer() {
        signIn(1)
        const files = named("filesTab")
        const tickets = named("ticketsTab")
        const looks = (tab, bg, border) => Qt.colorEqual(tab.color, bg) && Qt.colorEqual(tab.border.color, border)
        verify(looks(files, "#66b74a", "#4f9a37"))
        mouseMove(files, 10, 10)
        tryVerify(() => looks(files, "#70c154", "#478a33"))
        mousePress(files, 10, 10)
        tryVerify(() => looks(files, "#5cab42", "#3f7a2e"))
        verify(looks(tickets, "#66b74a", "#4f9a37"))
        mouseRelease(files, 10, 10)
        mouseMove(shell, 450, 300)
        tryVerify(() => looks(files, "#66b74a", "#4f9a37"))
    }

    // A 70-character organisation name and a user label at its 240 px limit:
    // the name is elided before the tabs, the tabs end before the bell, the
    // name button stays inside the window and still opens the menu.
    function test_long_texts_never_hide_the_controls_data() {
        return [
            { tag: "long organisation", organization: "Общество с ограниченной ответственностью «Ромашка и партнёры» Москва", label: "Иван" },
            { tag: "label at its limit", organization: "ООО", label: "W".repeat(40) },
            { tag: "both", organization: "Общество с ограниченной ответственностью «Ромашка и партнёры» Москва", label: "W".repeat(40) },
        ]
    }

    function test_long_texts_never_hide_the_controls(data) {
        App.organization_name = data.organization
        App.signed_in_user_label = data.label
        signIn(1)
        const organization = named("organizationName")
        const logoRight = 10 + 64
        verify(windowPos(organization).x >= logoRight)
        verify(organization.paintedWidth <= organization.width + 0.5)
        const separatorX = App.brand_block_width + 18
        verify(windowPos(organization).x + organization.width <= separatorX)
        const settings = named("settingsTab")
        const bell = named("bellTouch")
        verify(windowPos(settings).x + settings.width <= windowPos(bell).x,
               "tabs end at " + (windowPos(settings).x + settings.width) + ", bell at " + windowPos(bell).x)
        const name = named("nameTouch")
        verify(windowPos(name).x + name.width <= 900)
        mouseClick(name)
        verify(slotItem("userMenuSlot"))
    }

    function test_sign_in_button_goes_to_the_login_form() {
        App.current_page = 3
        App.auth_mode = 2
        App.user_menu_open = true
        const button = named("signInButton")
        compare(button.width, 72)
        compare(windowPos(button).x, 808 + 16)
        mouseClick(button)
        compare(App.current_page, 0)
        compare(App.auth_mode, 0)
        compare(App.user_menu_open, false)
        compare(Calls.calls(), [])
    }

    function test_sign_in_button_ignores_the_rest_of_its_area_data() {
        return [
            { tag: "left of the button", x: 8, y: 12 },
            { tag: "strip below the button", x: 50, y: 25 },
        ]
    }

    function test_sign_in_button_ignores_the_rest_of_its_area(data) {
        App.current_page = 3
        App.auth_mode = 1
        mouseClick(named("userArea"), data.x, data.y)
        compare(App.current_page, 3)
        compare(App.auth_mode, 1)
    }

    function test_header_geometry_data() {
        return [
            { tag: "signed out", signedIn: false, label: "", userX: 808, userWidth: 88, navEnd: 794, separator: false },
            { tag: "signed in, empty label", signedIn: true, label: "", userX: 800, userWidth: 96, navEnd: 774, separator: true },
            { tag: "signed in, very long label", signedIn: true, label: "Ш".repeat(40), userX: 656, userWidth: 240, navEnd: 630, separator: true },
        ]
    }

    function test_header_geometry(data) {
        App.signed_in = data.signedIn
        App.signed_in_user_label = data.label
        App.current_page = 1
        const area = named("userArea")
        compare(area.x, data.userX)
        compare(area.width, data.userWidth)
        const nav = named("navigationArea")
        compare(nav.x + nav.width, data.navEnd)
        compare(named("rightSeparator").visible, data.separator)
    }

    function test_brand_block_limits_data() {
        return [
            { tag: "empty name", name: "", text: "Текущая компания" },
            // Signed in, what the tabs (408 px) and the user area leave.
            { tag: "very long name", name: "Организация".repeat(10), room: true },
            { tag: "zero-width name", name: "\u200b", width: 12 },
        ]
    }

    function test_brand_block_limits(data) {
        App.organization_name = data.name
        signIn(1)
        const name = named("organizationName")
        if (data.text !== undefined)
            compare(name.text, data.text)
        if (data.width !== undefined)
            compare(name.width, data.width)
        if (data.room)
            compare(name.width, 900 - App.user_button_width - 4 - 12 - 14 - 408 - 32 - 70)
        compare(named("navigationArea").x, name.width + 70 + 32)
    }

    function test_badge_data() {
        return [
            { tag: "no count", text: "", badge: false },
            { tag: "one digit", text: "3", badge: true },
            { tag: "three digits", text: "128", badge: true },
            { tag: "spaces", text: "  ", badge: true },
        ]
    }

    function test_badge(data) {
        signIn(1)
        App.unread_count_text = data.text
        const badge = slotItem("badgeSlot")
        compare(badge !== null, data.badge)
        if (!data.badge)
            return
        compare(Qt.rect(badge.x, badge.y, badge.width, badge.height), Qt.rect(11, 0, 14, 14))
        const count = findChild(badge, "count")
        compare(count.text, data.text)
        fuzzyCompare(count.x + count.width / 2, 7, 0.5)
        fuzzyCompare(count.y + count.height / 2, 7, 0.5)
    }

    function test_badge_colour_follows_alert() {
        signIn(1)
        App.unread_count_text = "5"
        const badge = slotItem("badgeSlot")
        App.unread_badge_alert = true
        verify(Qt.colorEqual(badge.color, "#d93025"))
        App.unread_badge_alert = false
        verify(Qt.colorEqual(badge.color, "#d3a917"))
    }

    function test_bell_and_badge_open_notifications_data() {
        return [
            { tag: "bell", onBadge: false },
            { tag: "badge", onBadge: true },
        ]
    }

    function test_bell_and_badge_open_notifications(data) {
        signIn(1)
        App.unread_count_text = "7"
        App.user_menu_open = true
        const bell = named("bellTouch")
        if (data.onBadge) {
            const badge = slotItem("badgeSlot")
            const p = badge.mapToItem(shell, 7, 7)
            mouseClick(shell, p.x, p.y)
        } else {
            mouseClick(bell, 8, 13)
        }
        compare(Calls.calls(), ["show_notifications_page"])
        compare(Calls.menu_open_at_call(), [false])
        compare(App.user_menu_open, false)
    }

    function test_name_button_toggles_the_menu_data() {
        return [
            { tag: "with a name", label: "Иван Петров" },
            { tag: "empty name", label: "", width: 72 },
        ]
    }

    function test_name_button_toggles_the_menu(data) {
        signIn(1)
        App.signed_in_user_label = data.label
        const name = named("nameTouch")
        if (data.width !== undefined)
            compare(name.width, data.width)
        if (data.room)
            compare(name.width, 900 - App.user_button_width - 4 - 12 - 14 - 408 - 32 - 70)
        mouseClick(name)
        compare(App.user_menu_open, true)
        verify(slotItem("userMenuSlot"))
        mouseClick(name)
        compare(App.user_menu_open, false)
        compare(slotItem("userMenuSlot"), null)
        compare(Calls.calls(), [])
    }

    function test_footer_link_opens_the_site() {
        mouseClick(named("siteLink"))
        compare(Calls.calls(), ["open_product_site"])
    }

    function test_title_follows_window_title() {
        const component = Qt.createComponent("qrc:/Vozor/Shell/Main.qml")
        const window = createTemporaryObject(component, headerCase)
        verify(window)
        App.window_title = "Vozor Help Desk v1.1.185"
        compare(window.title, "Vozor Help Desk v1.1.185")
        compare(window.minimumWidth, 900)
        compare(window.maximumWidth, 900)
        compare(window.minimumHeight, 620)
        compare(window.maximumHeight, 620)
        window.close()
    }
}
