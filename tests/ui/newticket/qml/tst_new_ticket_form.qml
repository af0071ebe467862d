// The new-ticket page: its places, its first view, what each control raises,
// how the two lists follow their models, the wheel, Tab and the status line.
import QtQuick
import QtTest
import Vozor.App
import VozorTest

NewTicketTestCase {
    name: "NewTicketForm"

    function test_places() {
        const page = named("pageScrollView", form())
        compare(windowRect(page), Qt.rect(0, 87, 900, 514))
        const card = named("formCard", form())
        compare(card.x, 10)
        compare(card.width, 880)
        compare(page.contentWidth, 900)
        compare(windowRect(named("subjectField", form())).width, 856)
        compare(windowRect(named("dueBox", form())).x, 10 + 12 + 538)
        compare(windowRect(named("watcherList", form())).width, 420)
        compare(windowRect(named("fileList", form())).x - windowRect(named("watcherList", form())).x, 432)
        const create = windowRect(named("createButton", form()))
        compare(create.x - windowRect(card).x, 367)
        compare(create.width, 170)
        compare(create.height, 30)
    }

    function test_first_view() {
        const f = form()
        compare(findChild(named("subjectField", f), "placeholder").text, "Тема")
        compare(named("priorityCombo", f).displayText, "Нормальный")
        compare(named("categoryCombo", f).currentIndex, -1)
        const due = named("dueText", f)
        compare(due.text, "Срок не установлен")
        verify(Qt.colorEqual(due.color, "#9b8f7d"))
        compare(named("watchersCountLabel", f).text, "Выбрано: 0")
        compare(named("filesCountLabel", f).text, "Файлов: 0")
        verify(findChild(f, "noWatchersChosenNote"))
        verify(findChild(f, "noFilesAddedNote"))
        App.due_date_label = "14.02.2026 - 15:30"
        compare(due.text, "14.02.2026 - 15:30")
        verify(Qt.colorEqual(due.color, "#2b2b2b"))
    }

    function test_subject_edits_raise_their_place_and_the_whole_text() {
        mouseClick(named("subjectField", form()), 20, 16)
        typeText("ab")
        compare(App.new_ticket_subject, "ab")
        compare(Calls.calls(), ["subject_edited_at(0, 0, 1)", "subject_edited(a)",
                                "subject_edited_at(1, 0, 1)", "subject_edited(ab)"])
        Calls.clear()
        keyClick(Qt.Key_Return)
        compare(Calls.calls(), [])
        // A write by the logic shows at once and raises nothing.
        App.new_ticket_subject = "x".repeat(50)
        compare(named("subjectField", form()).text, "x".repeat(50))
        compare(Calls.calls(), [])
    }

    function test_due_box_clicks_data() {
        return [
            { tag: "first 20 px", x: 10, raised: [] },
            { tag: "text", x: 60, raised: ["open_due_date_picker"] },
            { tag: "divider", x: 130, raised: ["open_due_date_picker"] },
            { tag: "button, left part", x: 140, raised: ["open_due_date_picker"] },
            { tag: "button, right part", x: 155, raised: ["open_due_date_picker"] },
        ]
    }

    function test_due_box_clicks(data) {
        mouseClick(named("dueBox", form()), data.x, 16)
        compare(Calls.calls(), data.raised)
    }

    function test_buttons_data() {
        return [
            { tag: "Выбрать", button: "chooseWatchersButton", raised: "open_watcher_picker" },
            { tag: "Добавить файл", button: "addFileButton", raised: "add_new_ticket_file" },
            { tag: "Создать заявку", button: "createButton", raised: "create_ticket" },
        ]
    }

    function test_buttons(data) {
        const button = named(data.button, form())
        clickCentre(button)
        clickCentre(button)
        compare(Calls.calls(), [data.raised, data.raised])
    }

    function test_combo_boxes_follow_the_window() {
        const category = named("categoryCombo", form())
        Rows.set_categories(["<i>x</i>", "Сеть"])
        App.category_index = 1
        compare(category.currentIndex, 1)
        compare(category.displayText, "Сеть")
        // A new list takes the window's index again.
        App.category_index = 0
        Rows.set_categories(["<i>x</i>"])
        compare(category.currentIndex, 0)
        compare(category.contentItem.text, "<i>x</i>")
        compare(category.contentItem.textFormat, Text.PlainText)
        App.priority_index = 3
        compare(named("priorityCombo", form()).displayText, "Критический")
    }

    function test_lists() {
        const f = form()
        Rows.set_files([{ name: "a.txt", size_text: "1.2 КБ" }, { name: "b.png", size_text: "3 Б" },
                        { name: "c.pdf", size_text: "1 МБ" }])
        compare(named("filesCountLabel", f).text, "Файлов: 3")
        tryVerify(() => !findChild(f, "noFilesAddedNote"))
        const box = named("fileList", f)
        compare(box.flickable.contentHeight, 84)
        const rows = []
        for (let i = 0; i < box.flickable.contentItem.children.length; ++i) {
            const child = box.flickable.contentItem.children[i]
            if (child.text !== undefined && child.remove_requested !== undefined)
                rows.push(child)
        }
        compare(rows.length, 3)
        rows.sort((a, b) => a.y - b.y)
        compare(rows.map(r => r.y), [6, 31, 56])
        compare(rows[0].text, "a.txt (1.2 КБ)")
        clickCentre(findChild(rows[2], "removeButton"))
        compare(Calls.calls(), ["remove_new_ticket_file(2)"])

        Rows.set_chosen_watchers([{ name: "Антон", id: 5000000001 }, { name: "Яков", id: 7 }])
        compare(named("watchersCountLabel", f).text, "Выбрано: 2")
        const watcherBox = named("watcherList", f)
        compare(watcherBox.flickable.contentHeight, 78)
        Calls.clear()
        const first = findChild(watcherBox, "removeButton")
        clickCentre(first)
        compare(Calls.calls(), ["remove_chosen_watcher(5000000001)"])
        Rows.set_chosen_watchers([])
        verify(findChild(f, "noWatchersChosenNote"))
    }

    function test_status_line() {
        const status = named("statusLabel", form())
        App.new_ticket_message = "Не удалось загрузить наблюдателей: нет связи"
        App.new_ticket_message_is_error = true
        verify(Qt.colorEqual(status.color, "#d93025"))
        App.new_ticket_message_is_error = false
        verify(Qt.colorEqual(status.color, "#2f6b37"))
        compare(status.text, "Не удалось загрузить наблюдателей: нет связи")
    }

    // The four views of the page and how far each is scrolled.
    function offsets() {
        const f = form()
        return {
            page: named("pageScrollView", f).contentY,
            watchers: named("watcherList", f).flickable.contentY,
            files: named("fileList", f).flickable.contentY,
            description: findChild(named("descriptionArea", f), "view").contentY,
        }
    }

    function test_wheel_moves_what_is_under_the_pointer_data() {
        return [
            { tag: "watcher box", over: "watcherList", moves: "watchers" },
            { tag: "file box", over: "fileList", moves: "files" },
            { tag: "description", over: "descriptionArea", moves: "description" },
            { tag: "empty part, the page fits", over: "", moves: "" },
            { tag: "empty part, the page is taller", over: "", tall: true, moves: "page" },
            { tag: "a box with nothing to scroll, the page is taller", over: "watcherList", rows: 2,
              tall: true, moves: "page" },
            { tag: "a description that fits, the page is taller", over: "descriptionArea",
              lines: 2, tall: true, moves: "page" },
        ]
    }

    function test_wheel_moves_what_is_under_the_pointer(data) {
        const watchers = []
        const files = []
        for (let i = 0; i < (data.rows === undefined ? 5 : data.rows); ++i) {
            watchers.push({ name: "Наблюдатель " + i, id: i + 1 })
            files.push({ name: "файл-" + i + ".txt", size_text: "1 КБ" })
        }
        Rows.set_chosen_watchers(watchers)
        Rows.set_files(files)
        const lines = []
        for (let i = 1; i <= (data.lines === undefined ? 20 : data.lines); ++i)
            lines.push("Строка " + i)
        App.new_ticket_description = lines.join("\n")
        // Five lines of status make the page taller than its 514 px.
        if (data.tall)
            App.new_ticket_message = "Строка\n".repeat(4) + "Строка"
        const f = form()
        waitForRendering(shell)
        let target, x, y
        if (data.over !== "") {
            target = named(data.over, f)
            x = target.width / 2
            y = target.height / 2
        } else {
            // The card right of "Создать заявку": nothing but the page there.
            target = named("createButton", f)
            x = target.width + 200
            y = target.height / 2
        }
        mouseMove(target, x, y)
        mouseWheel(target, x, y, 0, -120)
        const moved = offsets()
        for (const view in moved) {
            if (view === data.moves)
                verify(moved[view] > 0, view + " moved")
            else
                compare(moved[view], 0, view + " stayed")
        }
    }

    function test_tab_walks_the_form() {
        const f = form()
        App.new_ticket_description = "ab"
        const order = [findChild(named("subjectField", f), "input"),
                       findChild(named("descriptionArea", f), "input"),
                       named("priorityCombo", f), named("categoryCombo", f)]
        mouseClick(named("subjectField", f), 20, 16)
        verify(order[0].activeFocus)
        for (let i = 1; i < order.length; ++i) {
            keyClick(Qt.Key_Tab)
            verify(order[i].activeFocus, "Tab to " + i)
        }
        for (let i = order.length - 2; i >= 0; --i) {
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            verify(order[i].activeFocus, "Shift+Tab to " + i)
        }
        // Tab in "Описание" moved on and typed nothing.
        compare(App.new_ticket_description, "ab")
        compare(App.priority_index, 1)
    }

    function test_a_long_status_stays_in_the_card() {
        const f = form()
        waitForRendering(shell)
        const before = grabImage(shell)
        App.new_ticket_message = ("Не удалось загрузить наблюдателей: " + "нет связи с сервером; ".repeat(13))
            .substring(0, 300)
        waitForRendering(shell)
        const after = grabImage(shell)
        if (Rows.shots_folder !== "")
            after.save(Rows.shots_folder + "/new-ticket-long-status.png")
        const box = windowRect(named("statusLabel", f))
        let drawn = false
        for (let y = box.y; y < box.y + box.height; ++y) {
            for (let x = box.x + box.width - 40; x < box.x + box.width; ++x)
                drawn = drawn || !Qt.colorEqual(after.pixel(x, y), before.pixel(x, y))
            // From the end of the line's box to the window's edge nothing
            // changed: not the card's margin, not its border, not the page.
            for (let x = box.x + box.width; x < 900; ++x)
                verify(Qt.colorEqual(after.pixel(x, y), before.pixel(x, y)), "pixel " + x + "," + y)
        }
        verify(drawn, "the text reaches the end of its box")
        compare(named("formCard", f).height, 464)
    }
}
