// The profile page with the real handlers against the fake portal: the user
// signs in through the form and opens "Профиль" while the portal holds the
// profile's answer. A field the user edits before it lands keeps the typed
// words, its caret and its undo; the others take the answer; "Сохранить" then
// sends what the fields hold.
import QtQuick
import QtTest
import Vozor.App
import Vozor.Shell
import PortalShell

TestCase {
    id: testCase

    property Item shell: null

    name: "ProfileWhileLoaded"
    width: 900
    height: 620
    visible: true
    when: windowShown

    readonly property var answer: ({
        username: "ivanov", email: "ivanov@example.ru", organizationName: "ООО Ромашка",
        displayName: "Иван", phone: "+7 900", position: "Инженер",
        telegramPersonalEnabled: true
    })
    // Each field and the property it stands for, with the answer's value.
    readonly property var fields: [
        { name: "loginField", property: "profile_login", loaded: "ivanov" },
        { name: "emailField", property: "profile_email", loaded: "ivanov@example.ru" },
        { name: "organizationField", property: "profile_organization", loaded: "ООО Ромашка" },
        { name: "displayNameField", property: "profile_display_name", loaded: "Иван" },
        { name: "positionField", property: "profile_position", loaded: "Инженер" },
        { name: "phoneField", property: "profile_phone", loaded: "+7 900" }
    ]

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

    function clickTab(name) {
        const tab = named(name, named("navTabsSlot").item)
        mouseClick(tab, tab.width / 2, tab.height / 2)
    }

    function profilePage() {
        tryCompare(App, "current_page", App.ProfilePage)
        return named("profilePageSlot").item
    }

    // Signs in through the form, with the profile's answer held, and opens
    // the profile page.
    function signInAndOpenTheProfile() {
        // As a sign-out leaves the window.
        for (const field of fields)
            App[field.property] = ""
        App.telegram_status = "Не подключено"
        App.login_name = ""
        App.login_password = ""
        App.signed_in = false
        App.current_page = App.SignInPage
        App.auth_mode = App.LoginMode
        Driver.hold("GET", "/api/profile", 200, JSON.stringify(answer))
        const loads = Driver.count("GET", "/api/profile")
        const form = named("authScreenSlot").item
        mouseClick(named("loginField", form), 20, 16)
        typeText("ivanov")
        mouseClick(named("passwordField", form), 20, 16)
        typeText("secret")
        keyClick(Qt.Key_Return)
        tryCompare(App, "current_page", App.TicketsPage, 10000)
        tryVerify(() => Driver.count("GET", "/api/profile") === loads + 1, 10000)
        clickTab("profileTab")
        return profilePage()
    }

    function cleanup() {
        Driver.release()
        if (App.dialog_visible)
            App.dialog_confirmed()
    }

    // `edit` runs in the page with the field `field` clicked; `kept` is what
    // that field holds once the answer landed (none: the answer) and `caret`
    // where its caret stands then (none: not checked).
    function test_an_answer_that_lands_while_the_user_types_data() {
        return [
            { tag: "typing into Должность, the caret moved back", field: "positionField",
              edit: () => { typeText("Head of IT"); keyClick(Qt.Key_Left); keyClick(Qt.Key_Left) },
              kept: "Head of IT", caret: 8 },
            { tag: "an input method's commit into Должность", field: "positionField",
              edit: () => Driver.commit("Начальник"), kept: "Начальник", caret: 9 },
            { tag: "Имя pasted over", field: "displayNameField",
              edit: () => {
                  Driver.set_clipboard("Пётр")
                  keyClick(Qt.Key_V, Qt.ControlModifier)
              },
              kept: "Пётр", caret: 4 },
            { tag: "the caret in Должность, nothing typed", field: "positionField",
              edit: () => {} },
            { tag: "typing into Должность, away to the ticket list and back",
              field: "positionField",
              edit: () => {
                  typeText("Head of IT")
                  clickTab("ticketsTab")
                  tryCompare(App, "current_page", App.TicketsPage)
                  clickTab("profileTab")
              },
              kept: "Head of IT" }
        ]
    }

    function test_an_answer_that_lands_while_the_user_types(data) {
        shell = createTemporaryObject(shellComponent, testCase)
        if (App.dialog_visible)
            App.dialog_confirmed()
        let page = signInAndOpenTheProfile()
        mouseClick(named(data.field, page), 20, 16)
        data.edit()
        page = profilePage()

        Driver.release()
        tryCompare(App, "profile_login", "ivanov", 10000)
        tryCompare(App, "telegram_status", "Подключено", 10000)
        for (const field of fields) {
            const expected = field.name === data.field && data.kept !== undefined
                ? data.kept : field.loaded
            compare(named(field.name, page).text, expected, field.name)
            compare(App[field.property], expected, field.property)
        }
        const input = named("input", named(data.field, page))
        if (data.caret !== undefined) {
            verify(input.activeFocus)
            compare(input.cursorPosition, data.caret)
        }

        // What is saved is what the fields hold.
        const save = named("saveButton", page)
        mouseClick(save, save.width / 2, save.height / 2)
        tryCompare(App, "dialog_visible", true, 10000)
        compare(App.dialog_message, "Профиль сохранен")
        compare(JSON.parse(Driver.last_body("PUT", "/api/profile")), {
            displayName: App.profile_display_name,
            phone: App.profile_phone,
            position: App.profile_position
        })
    }

    // The typing before the answer stays in the field's undo history.
    function test_undo_after_the_answer_takes_back_the_typing() {
        shell = createTemporaryObject(shellComponent, testCase)
        if (App.dialog_visible)
            App.dialog_confirmed()
        const page = signInAndOpenTheProfile()
        const field = named("positionField", page)
        mouseClick(field, 20, 16)
        typeText("Head of IT")
        Driver.release()
        tryCompare(App, "profile_login", "ivanov", 10000)
        const input = named("input", field)
        verify(input.activeFocus)
        keyClick(Qt.Key_Z, Qt.ControlModifier)
        compare(input.text, "")
        compare(App.profile_position, "")
    }
}
