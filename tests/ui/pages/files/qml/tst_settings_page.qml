import QtQuick
import QtTest
import Vozor.App
import Vozor.Pages
import PagesTest

PagesTestCase {
    name: "SettingsPage"

    pageComponent: Component { SettingsPage {} }

    function input(fieldName) {
        return named("input", named(fieldName))
    }

    function test_layout() {
        compareRect(named("settingsCard"), 20, 32, 860, 480, "card")
        compareRect(named("serverField"), 238, 161, 606, 32, "server field")
        compareRect(named("updateServerField"), 238, 223, 606, 32, "update server field")
        compareRect(named("checkUpdatesBox"), 56, 350, Math.round(named("checkUpdatesBox").width), 22, "check-updates box")
        compareRect(named("autostartBox"), 56, 374, Math.round(named("autostartBox").width), 22, "autostart box")
        compareRect(named("resetButton"), 168, 431, 180, 30, "reset")
        compareRect(named("backButton"), 360, 431, 180, 30, "back")
        compareRect(named("saveButton"), 552, 431, 180, 30, "save")
        // Texts without a size of their own are drawn at 12 px.
        compare(named("caption", named("autostartBox")).font.pixelSize, 12)
        compare(named("status").font.pixelSize, 12)
        saveShot("settings-page")
    }

    function test_fields_and_boxes_are_linked_both_ways() {
        App.server_address = "https://old.example"
        compare(input("serverField").text, "https://old.example")
        const field = named("serverField")
        mouseClick(field, 50, field.height / 2)
        verify(input("serverField").activeFocus)
        keyClick(Qt.Key_End)
        keyClick(Qt.Key_Backspace)
        keyClick(Qt.Key_X)
        compare(App.server_address, "https://old.examplx")
        compare(App.update_server_address, "")

        clickCentre(named("autostartBox"))
        compare(App.autostart_enabled, false)
        clickCentre(named("checkUpdatesBox"))
        compare(App.check_updates_at_start, false)
        // A write by the logic (the reset) shows at once.
        App.server_address = ""
        App.check_updates_at_start = true
        compare(input("serverField").text, "")
        compare(named("checkUpdatesBox").checked, true)
        // Enter in a field does nothing on this page.
        keyClick(Qt.Key_Return)
        compare(Calls.calls(), [])
    }

    function test_buttons_raise_their_callbacks() {
        clickCentre(named("resetButton"))
        clickCentre(named("backButton"))
        clickCentre(named("saveButton"))
        clickCentre(named("saveButton"))
        compare(Calls.calls(), ["request_settings_reset", "leave_settings", "apply_settings", "apply_settings"])
    }

    function test_save_button_colours() {
        const button = named("saveButton")
        compare(button.color, "#59ae3c")
        mouseMove(button, 20, 10)
        tryCompare(button, "color", "#63b944")
        mousePress(button, 20, 10)
        tryCompare(button, "color", "#4f9f37")
        compare(button.border.color, "#3f7a2e")
        mouseRelease(button, 20, 10)
        const back = named("backButton")
        mouseMove(back, 20, 10)
        tryCompare(back, "color", "#70c154")
    }

    function test_status_colour_follows_the_flag() {
        const status = named("status")
        App.settings_message = "Готово"
        compare(status.text, "Готово")
        compare(status.color, "#2f6b37")
        App.settings_message_is_error = true
        compare(status.color, "#d93025")
    }
}
