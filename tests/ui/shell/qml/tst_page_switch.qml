import QtQuick
import QtTest
import Vozor.App
import Vozor.Widgets
import VozorTest

ShellTestCase {
    name: "PageSwitch"

    readonly property var pageSlots: ["authScreenSlot", "ticketsPageSlot", "newTicketFormSlot",
        "profilePageSlot", "filesPageSlot", "notificationsPageSlot", "settingsPageSlot",
        "ticketDetailPageSlot", "aboutDialogSlot"]

    function test_pages_data() {
        const rows = []
        for (const signedIn of [false, true]) {
            for (const page of [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1])
                rows.push({ tag: (signedIn ? "signed in, page " : "signed out, page ") + page,
                            signedIn: signedIn, page: page })
        }
        return rows
    }

    function test_pages(data) {
        App.signed_in = data.signedIn
        App.current_page = data.page
        for (let i = 0; i < pageSlots.length; ++i)
            compare(slotItem(pageSlots[i]) !== null, i === data.page, pageSlots[i])

        // The sign-in page has no header at all; elsewhere it shows the user
        // bar and tabs or the sign-in button.
        const onSignInPage = data.page === 0
        compare(slotItem("headerSlot") !== null, !onSignInPage, "header")
        if (!onSignInPage) {
            compare(slotItem("userBarSlot") !== null, data.signedIn, "user bar")
            compare(slotItem("navTabsSlot") !== null, data.signedIn, "tabs")
            compare(slotItem("signInButtonSlot") !== null, !data.signedIn, "sign-in button")
        }
        const content = named("contentArea")
        compare(content.y, onSignInPage ? 0 : 72)
        compare(content.height, onSignInPage ? 616 : 544)
        compare(windowPos(named("footer")).y, 598)
    }

    function test_leaving_a_page_destroys_it() {
        signIn(1)
        const first = slotItem("ticketsPageSlot")
        first.objectName = "first tickets page"
        App.current_page = 4
        verify(slotItem("filesPageSlot"))
        compare(slotItem("ticketsPageSlot"), null)
        App.current_page = 1
        const second = slotItem("ticketsPageSlot")
        verify(second)
        verify(second.objectName !== "first tickets page")
        compare(slotItem("filesPageSlot"), null)
    }

    function test_overlays_data() {
        return [
            { tag: "nothing open", dialog: false, due: false, watcher: false, menu: false, signedIn: true },
            { tag: "dialog", dialog: true, due: false, watcher: false, menu: false, signedIn: false },
            { tag: "dialog over the watcher picker", dialog: true, due: false, watcher: true, menu: false, signedIn: true },
            { tag: "both pickers", dialog: false, due: true, watcher: true, menu: false, signedIn: true },
            { tag: "menu signed in", dialog: false, due: false, watcher: false, menu: true, signedIn: true },
            { tag: "menu flag signed out", dialog: false, due: false, watcher: false, menu: true, signedIn: false },
            { tag: "everything", dialog: true, due: true, watcher: true, menu: true, signedIn: true },
        ]
    }

    function test_overlays(data) {
        App.signed_in = data.signedIn
        App.current_page = data.signedIn ? 2 : 0
        App.dialog_visible = data.dialog
        App.due_date_picker_open = data.due
        App.watcher_picker_open = data.watcher
        App.user_menu_open = data.menu
        compare(slotItem("messageDialogSlot") !== null, data.dialog, "dialog")
        compare(slotItem("dueDatePickerSlot") !== null, data.due, "due-date picker")
        compare(slotItem("watcherPickerSlot") !== null, data.watcher, "watcher picker")
        const menuShown = data.menu && data.signedIn
        compare(slotItem("userMenuOverlaySlot") !== null, menuShown, "menu overlay")
        compare(slotItem("userMenuSlot") !== null, menuShown, "menu")
        compare(slotItem(pageSlots[App.current_page]) !== null, true, "the page stays")
    }

    function test_menu_flag_kept_while_signed_out() {
        App.user_menu_open = true
        compare(slotItem("userMenuSlot"), null)
        signIn(1)
        verify(slotItem("userMenuOverlaySlot"))
        verify(slotItem("userMenuSlot"))
        App.signed_in = false
        compare(slotItem("userMenuSlot"), null)
        compare(App.user_menu_open, true)
    }

    function test_tooltip_data() {
        return [
            { tag: "hidden, empty", visible: false, text: "", bubble: false },
            { tag: "visible, empty", visible: true, text: "", bubble: false },
            { tag: "hidden, text", visible: false, text: "Подсказка", bubble: false },
            { tag: "visible, text", visible: true, text: "Подсказка", bubble: true },
        ]
    }

    function test_tooltip(data) {
        HintState.text = data.text
        HintState.visible = data.visible
        compare(slotItem("tooltipSlot") !== null, data.bubble)
    }

    function test_dialog_buttons_raise_dialog_callbacks() {
        App.dialog_title = "Вопрос"
        App.dialog_message = "Продолжить?"
        App.dialog_confirm_text = "Да"
        App.dialog_cancel_text = "Нет"
        App.dialog_visible = true
        const dialog = slotItem("messageDialogSlot")
        verify(dialog)
        dialog.confirmed()
        dialog.cancelled()
        dialog.close_clicked()
        compare(Calls.calls(), ["dialog_confirmed", "dialog_cancelled", "dialog_cancelled"])
    }
}
