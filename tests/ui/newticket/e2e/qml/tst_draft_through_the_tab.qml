// The new-ticket page with the real handlers against the fake portal: the
// header's "Создать" tab keeps the draft, also while its ticket is created;
// the create sends the files it took at the click, a pasted screenshot
// removed meanwhile among them, and that screenshot leaves the disk once it
// went up.
import QtQuick
import QtTest
import Vozor.App
import Vozor.Shell
import VozorTest
import PortalShell

TestCase {
    id: testCase

    property Item shell: null

    name: "DraftThroughTheTab"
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

    // The page is made anew each time it is shown.
    function form() {
        return named("newTicketFormSlot").item
    }

    function clickCentre(item) {
        mouseClick(item, item.width / 2, item.height / 2)
    }

    function typeText(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function cleanup() {
        Driver.release()
        Portal.take_image_off_clipboard()
    }

    function test_a_create_held_while_the_tab_is_clicked_and_its_screenshot_removed() {
        shell = createTemporaryObject(shellComponent, testCase)
        App.show_new_ticket_page()
        compare(App.current_page, 2)
        mouseClick(named("subjectField", form()), 20, 16)
        typeText("Printer")
        mouseClick(named("descriptionArea", form()), 20, 20)
        typeText("Line one")
        Portal.put_image_on_clipboard()
        keyClick(Qt.Key_V, Qt.ControlModifier)
        tryCompare(App, "dialog_visible", true, 10000)
        compare(App.dialog_message, "Скриншот добавлен")
        keyClick(Qt.Key_Return)
        tryCompare(App, "dialog_visible", false)
        compare(App.new_ticket_file_rows.count, 1)
        const screenshots = Portal.screenshot_files()
        compare(screenshots.length, 1)

        // Another page, then back by the tab: the draft is as it was.
        clickCentre(named("ticketsTab"))
        tryCompare(App, "current_page", 1)
        clickCentre(named("newTicketTab"))
        compare(App.current_page, 2)
        compare(named("subjectField", form()).text, "Printer")
        compare(named("descriptionArea", form()).text, "Line one")
        compare(App.new_ticket_file_rows.count, 1)

        Driver.hold("POST", "/api/tickets", 200, '{"data":{"id":77}}')
        const created = Driver.count("POST", "/api/tickets")
        const uploaded = Portal.uploaded_names("/api/tickets/77/attachments").length
        clickCentre(named("createButton", form()))
        tryVerify(() => Driver.count("POST", "/api/tickets") === created + 1, 10000)
        clickCentre(named("newTicketTab"))
        compare(named("subjectField", form()).text, "Printer")
        compare(App.new_ticket_file_rows.count, 1)
        clickCentre(named("removeButton", named("fileList", form())))
        compare(App.new_ticket_file_rows.count, 0)
        // Still to be sent: it stays on disk.
        compare(Portal.screenshot_files(), screenshots)

        Driver.release()
        tryCompare(App, "dialog_visible", true, 10000)
        compare(App.dialog_title, "Информация")
        compare(App.dialog_message, "Заявка создана")
        compare(Portal.uploaded_names("/api/tickets/77/attachments").slice(uploaded), screenshots)
        compare(Portal.screenshot_files(), [])
        compare(named("subjectField", form()).text, "")
        compare(named("descriptionArea", form()).text, "")
        keyClick(Qt.Key_Return)
        tryCompare(App, "dialog_visible", false)
    }
}
