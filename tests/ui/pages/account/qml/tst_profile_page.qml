// The profile page: its column, the two-way fields, the buttons under real
// clicks, the keyboard (Tab among the nine inputs, no key for a button), what
// assistive technology reads, and scrolling.
import QtQuick
import QtTest
import Vozor.App
import Vozor.Pages
import VozorTest

Item {
    id: root
    width: 900
    height: 544

    Component { id: profilePage; ProfilePage { width: 900; height: 544 } }

    readonly property var fieldNames: ["loginField", "emailField", "organizationField",
        "displayNameField", "positionField", "phoneField",
        "currentPasswordField", "newPasswordField", "passwordRepeatField"]

    TestCase {
        name: "ProfilePage"
        when: windowShown

        function child(parent, name) {
            const found = findChild(parent, name)
            verify(found !== null, name)
            return found
        }

        function input(page, fieldName) {
            return child(child(page, fieldName), "input")
        }

        function inColumn(page, item) {
            return item.mapToItem(child(page, "contentColumn"), 0, 0)
        }

        // Scrolls the page until `item` is in view.
        function reveal(page, item) {
            const viewport = child(page, "contentViewport")
            const y = inColumn(page, item).y
            viewport.contentY = Math.max(0, Math.min(y - 100, viewport.contentHeight - viewport.height))
        }

        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function init() {
            failOnWarning(/.*/)
            App.current_page = 3
            for (const p of ["profile_login", "profile_email", "profile_organization",
                             "profile_display_name", "profile_position", "profile_phone",
                             "current_password", "new_password", "password_repeat",
                             "profile_message", "password_message", "telegram_message"])
                App[p] = ""
            App.telegram_status = "Не подключено"
            App.profile_message_is_error = false
            Calls.clear()
        }

        function test_texts_and_looks() {
            const page = createTemporaryObject(profilePage, root)
            const title = child(page, "profileTitle")
            compare(title.text, "Профиль")
            compare(title.font.pixelSize, 20)
            compare(title.font.weight, 600)
            compare(child(page, "passwordTitle").text, "Смена пароля")
            compare(child(page, "telegramTitle").text, "Telegram")
            compare(child(page, "telegramStatusLine").text, "Не подключено")
            for (const name of ["passwordTitle", "telegramTitle", "telegramStatusLine",
                                "profileStatusLine", "passwordStatusLine", "telegramMessageLine"])
                compare(child(page, name).font.pixelSize, 12, name)
            const placeholders = ["Логин", "Email", "Организация", "Имя", "Должность", "Телефон",
                                  "Текущий пароль", "Новый пароль", "Повтор пароля"]
            for (let i = 0; i < 9; ++i)
                compare(child(child(page, root.fieldNames[i]), "placeholder").text,
                        placeholders[i])
            const captions = { saveButton: "Сохранить", changePasswordButton: "Сменить пароль",
                               connectTelegramButton: "Подключить",
                               disconnectTelegramButton: "Отключить", testTelegramButton: "Тест" }
            for (const name in captions)
                compare(child(child(page, name), "caption").text, captions[name])
            compare(child(page, "telegramMessageLine").color, Qt.color("#2f6b37"))
        }

        function test_status_line_colour_follows_the_error_flag() {
            const page = createTemporaryObject(profilePage, root)
            const line = child(page, "profileStatusLine")
            App.profile_message = "Сохранено"
            compare(line.color, Qt.color("#2f6b37"))
            App.profile_message_is_error = true
            compare(line.color, Qt.color("#d93025"))
            compare(line.text, "Сохранено")
        }

        function test_column_geometry() {
            const page = createTemporaryObject(profilePage, root)
            const pageRoot = child(page, "pageRoot")
            compare(pageRoot.y, 15)
            compare(pageRoot.height, 514)
            const t1 = child(page, "profileTitle").height
            for (let n = 0; n < 6; ++n) {
                const field = child(page, root.fieldNames[n])
                const at = inColumn(page, field)
                compare(at.x, 24)
                compare(at.y, 36 + t1 + 44 * n, root.fieldNames[n])
                compare(field.width, 852)
                compare(field.height, 32)
            }
            const first = inColumn(page, child(page, "currentPasswordField")).y
            for (let n = 1; n < 3; ++n)
                compare(inColumn(page, child(page, root.fieldNames[6 + n])).y, first + 44 * n)
            compare(child(page, "saveButton").width, 852)
            compare(child(page, "saveButton").height, 30)
            const xs = { connectTelegramButton: 24, disconnectTelegramButton: 212,
                         testTelegramButton: 400 }
            for (const name in xs) {
                const button = child(page, name)
                compare(inColumn(page, button).x, xs[name], name)
                compare(button.width, 180)
                compare(button.height, 24)
            }
            // 24 px below the last row.
            const last = child(page, "telegramMessageLine")
            compare(child(page, "contentColumn").height, inColumn(page, last).y + last.height + 24)
        }

        function test_a_line_wider_than_the_column_widens_every_row() {
            App.telegram_status = "Ж".repeat(200)
            const page = createTemporaryObject(profilePage, root)
            const wide = child(page, "telegramStatusLine").implicitWidth
            verify(wide > 852)
            compare(child(page, "contentViewport").contentWidth, Math.ceil(wide) + 48)
            compare(child(page, "saveButton").width, Math.ceil(wide))
            compare(child(page, "connectTelegramButton").width, 180)
        }

        function test_fields_are_two_way() {
            App.profile_display_name = "Иван"
            const page = createTemporaryObject(profilePage, root)
            const name = input(page, "displayNameField")
            compare(name.text, "Иван")
            mouseClick(name)
            keyClick(Qt.Key_End)
            typeText("a")
            compare(App.profile_display_name, "Иванa")
            App.profile_display_name = ""
            compare(name.text, "")
            compare(child(child(page, "displayNameField"), "placeholder").text, "Имя")
            typeText("x")
            compare(App.profile_display_name, "x")
        }

        function test_password_fields_mask_and_follow_the_window() {
            const page = createTemporaryObject(profilePage, root)
            for (let i = 6; i < 9; ++i) {
                const field = input(page, root.fieldNames[i])
                compare(field.echoMode, TextInput.Password, root.fieldNames[i])
                verify(field.inputMethodHints & Qt.ImhSensitiveData)
                verify(field.inputMethodHints & Qt.ImhNoPredictiveText)
                verify(field.inputMethodHints & Qt.ImhHiddenText)
            }
            compare(input(page, "displayNameField").echoMode, TextInput.Normal)
            mouseClick(input(page, "newPasswordField"))
            typeText("secret")
            compare(App.new_password, "secret")
            verify(input(page, "newPasswordField").displayText !== "secret")
            App.new_password = ""
            compare(input(page, "newPasswordField").text, "")
        }

        function test_accessibility_reports_no_password_value() {
            App.profile_login = "ivanov"
            App.current_password = "secret"
            App.new_password = "secret"
            App.password_repeat = "secret"
            const page = createTemporaryObject(profilePage, root)
            const seen = Fixture.accessible_tree(page)
            const inputs = seen.filter(entry => entry.startsWith(Accessible.EditableText + "|"))
            compare(inputs.length, 9)
            compare(inputs.filter(entry => entry.indexOf("|password") >= 0).length, 3)
            verify(inputs.indexOf(Accessible.EditableText + "|Логин|ivanov|ivanov") >= 0, inputs)
            for (const entry of seen)
                verify(entry.indexOf("secret") < 0, entry)
            const texts = seen.filter(entry => entry.startsWith(Accessible.StaticText + "|"))
            verify(texts.indexOf(Accessible.StaticText + "|Профиль||") >= 0, texts)
            // Seven texts, the nine inputs and the five buttons, each named by
            // its caption; the caption and the click area are not exposed apart.
            compare(texts.length, 7)
            const buttons = seen.filter(entry => entry.startsWith(Accessible.Button + "|"))
            for (const caption of ["Сохранить", "Сменить пароль", "Подключить", "Отключить", "Тест"])
                verify(buttons.some(entry => entry.startsWith(Accessible.Button + "|" + caption + "|")),
                       caption + ": " + buttons)
            compare(Fixture.accessible(child(child(page, "saveButton"), "clickArea")), "none")
        }

        function test_buttons_raise_their_callbacks_data() {
            return [
                { tag: "save", button: "saveButton", call: "save_profile" },
                { tag: "password", button: "changePasswordButton", call: "change_password" },
                { tag: "connect", button: "connectTelegramButton", call: "connect_telegram" },
                { tag: "disconnect", button: "disconnectTelegramButton",
                  call: "disconnect_telegram" },
                { tag: "test", button: "testTelegramButton", call: "test_telegram" },
            ]
        }

        function test_buttons_raise_their_callbacks(data) {
            const page = createTemporaryObject(profilePage, root)
            const area = child(child(page, data.button), "clickArea")
            reveal(page, area)
            mouseClick(area)
            compare(Calls.calls(), [data.call])
            // Pressed here, released elsewhere: nothing.
            mousePress(area, 5, 5)
            mouseMove(area, area.width / 2, -20)
            mouseRelease(area, area.width / 2, -20)
            compare(Calls.calls(), [data.call])
        }

        function test_keyboard_reaches_only_the_nine_inputs() {
            const page = createTemporaryObject(profilePage, root)
            for (const name of root.fieldNames)
                verify(!input(page, name).activeFocus, name)
            mouseClick(input(page, "loginField"))
            const seen = []
            for (let i = 0; i < 9; ++i) {
                for (const name of root.fieldNames) {
                    if (input(page, name).activeFocus)
                        seen.push(name)
                }
                keyClick(Qt.Key_Tab)
            }
            compare(seen, root.fieldNames)
            verify(input(page, "loginField").activeFocus)
            for (const key of [Qt.Key_Return, Qt.Key_Enter, Qt.Key_Space])
                keyClick(key)
            compare(Calls.calls(), [])
        }

        // Each field that Tab or Shift+Tab reaches shows whole in the page:
        // "Повтор пароля" lies below the first screen.
        function test_the_field_tabbed_to_comes_into_view() {
            const page = createTemporaryObject(profilePage, root)
            const viewport = child(page, "contentViewport")
            const shows = name => {
                const field = child(page, name)
                const box = field.mapToItem(viewport, 0, 0, field.width, field.height)
                return box.y >= 0 && box.y + box.height <= viewport.height
            }
            mouseClick(input(page, "loginField"))
            verify(!shows("passwordRepeatField"))
            for (const name of root.fieldNames.slice(1)) {
                keyClick(Qt.Key_Tab)
                verify(input(page, name).activeFocus, name)
                verify(shows(name), name)
            }
            verify(viewport.contentY > 0)
            for (const name of root.fieldNames.slice(0, -1).reverse()) {
                keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
                verify(input(page, name).activeFocus, name)
                verify(shows(name), name)
            }
        }

        function test_leaving_and_coming_back_builds_a_fresh_page_with_the_same_values() {
            let page = createTemporaryObject(profilePage, root)
            mouseClick(input(page, "phoneField"))
            typeText("12")
            child(page, "contentViewport").contentY = 100
            page.destroy()
            page = createTemporaryObject(profilePage, root)
            compare(input(page, "phoneField").text, "12")
            compare(child(page, "contentViewport").contentY, 0)
            verify(!input(page, "phoneField").activeFocus)
            compare(Calls.calls(), [])
        }

        function test_vertical_bar_shows_from_the_start_and_takes_the_wheel() {
            const page = createTemporaryObject(profilePage, root)
            const viewport = child(page, "contentViewport")
            const bar = child(page, "verticalScrollBar")
            verify(bar.visible)
            verify(!child(page, "horizontalScrollBar").visible)
            compare([bar.x, bar.height], [886, 514])
            compare(child(bar, "scroll_bar_thumb").y, 16)
            mouseWheel(bar, 7, 200, 0, -37)
            compare(viewport.contentY, 37)
            mouseClick(child(bar, "scroll_bar_forth"))
            compare(viewport.contentY, 47)
        }

        function test_wheel_scrolls_and_dragging_does_not() {
            const page = createTemporaryObject(profilePage, root)
            const viewport = child(page, "contentViewport")
            verify(viewport.contentHeight > 514)
            mouseWheel(viewport, 450, 300, 0, -120)
            verify(viewport.contentY > 0)
            const before = viewport.contentY
            mouseDrag(child(page, "profileTitle"), 5, 5, 0, 200)
            compare(viewport.contentY, before)
            mouseWheel(viewport, 450, 300, 0, 12000)
            compare(viewport.contentY, 0)
        }
    }
}
