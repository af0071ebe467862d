// The ticket page with real key and mouse input: the header's texts and
// fallbacks, the notes of empty lists, the read-only description, the
// comment editor and the buttons, the rows and their callbacks, the
// comments' heights and where hints appear.
import QtQuick
import QtTest
import Vozor.App
import Vozor.Tickets
import Vozor.Widgets
import TicketDetailTest

Item {
    id: root
    width: 900
    height: 544

    Component { id: pageComponent; TicketDetailPage { width: 900; height: 544 } }
    Component { id: spyComponent; SignalSpy {} }

    TestCase {
        id: test
        name: "TicketDetailPage"
        when: windowShown

        function child(parent, name) {
            const found = findChild(parent, name)
            verify(found !== null, name)
            return found
        }

        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function makePage() {
            return createTemporaryObject(pageComponent, root)
        }

        // The i-th delegate of a repeater of the page.
        function rowsOf(page, boxName) {
            const column = child(page, boxName).column
            const rows = []
            for (let i = 0; i < column.children.length; ++i) {
                const item = column.children[i]
                if (item.name !== undefined && item.visible)
                    rows.push(item)
            }
            return rows
        }

        function scrollTo(page, y) {
            child(page, "pageScroll").contentY = y
        }

        function init() {
            failOnWarning(/.*/)
            Detail.reset()
            HintState.visible = false
            HintState.text = ""
            App.ticket_id = 42
            App.ticket_subject = "Принтер"
            App.ticket_subject_short = "Принтер"
            App.ticket_created_at = ""
            App.ticket_status = ""
            App.ticket_assignee = ""
            App.ticket_requester = ""
            App.ticket_category = ""
            App.ticket_organization = ""
            App.ticket_due_at = ""
            App.ticket_priority = ""
            App.ticket_description = ""
            App.comment_text = ""
            App.comment_message = ""
            App.due_date = ""
            App.due_time = ""
            App.current_page = 7
        }

        function test_title_data() {
            return [
                { tag: "subject", subject: "Принтер", text: "Заявка #42  Принтер" },
                { tag: "empty subject", subject: "", text: "Заявка #42  Тема заявки" },
            ]
        }

        function test_title(data) {
            App.ticket_subject = data.subject
            App.ticket_subject_short = data.subject
            const page = makePage()
            compare(child(page, "titleButton").text, data.text)
            compare(child(page, "titleButton").hint_text, data.text)
        }

        function test_field_fallbacks_data() {
            return [
                { tag: "empty", values: ["", "", "", "", "", ""],
                  shown: ["—", "—", "Не назначен", "—", "—", "—"] },
                { tag: "given", values: ["01.02.2024 10:00", "Новая", "Пётр", "Иван", "Сеть", "ООО"],
                  shown: ["01.02.2024 10:00", "Новая", "Пётр", "Иван", "Сеть", "ООО"] },
                { tag: "blanks stay", values: ["  ", "  ", "  ", "  ", "  ", "  "],
                  shown: ["  ", "  ", "  ", "  ", "  ", "  "] },
            ]
        }

        function test_field_fallbacks(data) {
            App.ticket_created_at = data.values[0]
            App.ticket_status = data.values[1]
            App.ticket_assignee = data.values[2]
            App.ticket_requester = data.values[3]
            App.ticket_category = data.values[4]
            App.ticket_organization = data.values[5]
            const page = makePage()
            for (let i = 0; i < 6; ++i)
                compare(child(child(page, "field" + i), "value").text, data.shown[i], "field " + i)
        }

        function test_due_and_priority_data() {
            return [
                { tag: "no due date", due: "", shown: "не указан" },
                { tag: "Не установлен", due: "Не установлен", shown: "не указан" },
                { tag: "не установлен", due: "не установлен", shown: "не указан" },
                { tag: "capitals stay", due: "НЕ УСТАНОВЛЕН", shown: "НЕ УСТАНОВЛЕН" },
                { tag: "a date", due: "03.02.2024 12:30", shown: "03.02.2024 12:30" },
            ]
        }

        function test_due_and_priority(data) {
            App.ticket_due_at = data.due
            const page = makePage()
            compare(child(page, "dueValue").text, data.shown)
            compare(child(page, "priorityValue").text, "Нормальный")
            App.ticket_priority = "Высокий"
            compare(child(page, "priorityValue").text, "Высокий")
        }

        function test_requester_value_follows_its_label() {
            const page = makePage()
            const box = child(page, "field3")
            const label = child(box, "label")
            const value = child(box, "value")
            compare(value.x, label.width + 10)
            compare(value.x + value.width, 200)
        }

        function test_long_subject_is_cut_and_its_hint_carries_fifty_characters() {
            const subject = "Очень длинная тема заявки про принтер, который не печатает уже неделю!!"
            verify(subject.length > 60)
            App.ticket_subject = subject
            App.ticket_subject_short = subject.substring(0, 50)
            const page = makePage()
            const title = child(page, "titleButton")
            verify(title.truncated)
            mouseMove(title, 20, 10)
            tryCompare(HintState, "visible", true)
            compare(HintState.text, "Заявка #42  " + subject.substring(0, 50))
            verify(HintState.anchored)
            const place = title.mapToItem(null, 0, 0)
            compare(HintState.anchor_x, place.x)
            compare(HintState.anchor_y, place.y)
            mouseMove(root, 5, 500)
            tryCompare(HintState, "visible", false)
        }

        function test_hints_appear_where_the_value_is_also_when_scrolled() {
            App.ticket_organization = "Общество с ограниченной ответственностью Ромашка"
            const page = makePage()
            scrollTo(page, 30)
            const value = child(child(page, "field5"), "value")
            verify(value.truncated)
            mouseMove(value, 10, 8)
            tryCompare(HintState, "visible", true)
            const place = value.mapToItem(null, 0, 0)
            compare(HintState.text, App.ticket_organization)
            compare(HintState.x, place.x + 10 + 12)
            compare(HintState.y, place.y + 8 + 18)
        }

        function test_notes_of_empty_lists() {
            const page = makePage()
            verify(child(child(page, "noDescriptionSlot"), "noDescriptionNote") !== null)
            compare(child(page, "descriptionSlot").item, null)
            compare(child(page, "noFilesNote").text, "Файлов нет")
            verify(child(page, "noFilesNote").visible)
            verify(child(page, "noWatchersNote").visible)
            verify(child(page, "noCommentFilesNote").visible)
            compare(child(page, "noCommentFilesNote").text, "Вложения к комментарию не добавлены")
            compare(child(page, "fileCount").text, "Файлов: 0")

            App.ticket_description = " "
            compare(child(page, "noDescriptionSlot").item, null)
            verify(child(page, "descriptionSlot").item !== null)
            Detail.set_files(["a.pdf"])
            Detail.set_watchers(["Иван"])
            Detail.set_pending(["b.png"])
            verify(!child(page, "noFilesNote").visible)
            verify(!child(page, "noWatchersNote").visible)
            verify(!child(page, "noCommentFilesNote").visible)
            compare(child(page, "fileCount").text, "Файлов: 1")
            Detail.set_files([])
            verify(child(page, "noFilesNote").visible)
        }

        function test_small_lists_scroll_once_they_are_full_data() {
            return [
                { tag: "files", box: "filesScroll", fits: 3, overflows: 4 },
                { tag: "watchers", box: "watchersScroll", fits: 2, overflows: 3 },
                { tag: "comment files", box: "commentFilesScroll", fits: 2, overflows: 3 },
            ]
        }

        function test_small_lists_scroll_once_they_are_full(data) {
            const page = makePage()
            const fill = n => {
                const names = []
                for (let i = 0; i < n; ++i)
                    names.push("файл-" + i + ".txt")
                if (data.box === "filesScroll")
                    Detail.set_files(names)
                else if (data.box === "watchersScroll")
                    Detail.set_watchers(names)
                else
                    Detail.set_pending(names)
            }
            const box = child(page, data.box)
            fill(data.fits)
            waitForRendering(box)
            verify(!child(box, "verticalBar").shown)
            fill(data.overflows)
            tryVerify(() => child(box, "verticalBar").shown)
            verify(!child(box, "horizontalBar").shown)
            // The wheel scrolls the list, not the page.
            mouseWheel(box, 20, 20, 0, -120)
            verify(box.view.contentY > 0)
            compare(child(page, "pageScroll").contentY, 0)
        }

        // A small list with nothing to scroll leaves the wheel to the page:
        // with the pointer held still where the list first is, the page
        // scrolls to its end.
        function test_the_page_scrolls_past_a_list_that_fits_data() {
            return [
                { tag: "files", box: "filesScroll", fill: names => Detail.set_files(names) },
                { tag: "watchers", box: "watchersScroll", fill: names => Detail.set_watchers(names) },
                { tag: "comment files", box: "commentFilesScroll", fill: names => Detail.set_pending(names) },
                { tag: "no comment files", box: "commentFilesScroll", fill: names => Detail.set_pending([]) },
            ]
        }

        function test_the_page_scrolls_past_a_list_that_fits(data) {
            Detail.set_comments([
                { author: "Иван", body: "Коротко", created_at: "" },
                { author: "Анна", body: "Строка комментария. ".repeat(60), created_at: "" },
            ])
            data.fill(["a.pdf", "b.pdf"])
            const page = makePage()
            const box = child(page, data.box)
            const scroll = child(page, "pageScroll")
            waitForRendering(page)
            verify(!child(box, "verticalBar").shown)
            const pointer = box.mapToItem(root, 30, box.height / 2)
            verify(pointer.y < root.height)
            mouseWheel(root, pointer.x, pointer.y, 0, -120)
            compare(scroll.contentY, 60)
            compare(box.view.contentY, 0)
            const end = scroll.contentHeight - scroll.height
            for (let i = 0; i < 100 && scroll.contentY < end; ++i)
                mouseWheel(root, pointer.x, pointer.y, 0, -120)
            compare(scroll.contentY, end)
        }

        function test_description_can_be_copied_but_not_changed() {
            App.ticket_description = "Не печатает"
            const page = makePage()
            const view = child(page, "descriptionSlot").item
            const input = child(view, "input")
            mouseClick(input, 20, 10)
            typeText("xy")
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Return)
            keyClick("x", Qt.ControlModifier)
            keyClick("v", Qt.ControlModifier)
            compare(App.ticket_description, "Не печатает")
            compare(input.text, "Не печатает")
            keyClick("a", Qt.ControlModifier)
            keyClick("c", Qt.ControlModifier)
            const editor = child(child(page, "commentEditor"), "input")
            mouseClick(editor, 20, 10)
            keyClick("v", Qt.ControlModifier)
            compare(App.comment_text, "Не печатает")
        }

        // The read-only view moves and selects by keyboard: Shift+arrows,
        // Shift+Home/End, Ctrl+A, then Ctrl+C.
        function test_description_selects_by_keyboard() {
            App.ticket_description = "Не печатает\nвторая строка"
            const page = makePage()
            const input = child(child(page, "descriptionSlot").item, "input")
            mouseClick(input, 20, 10)
            keyClick(Qt.Key_Home, Qt.ControlModifier)
            keyClick(Qt.Key_Right, Qt.ShiftModifier)
            keyClick(Qt.Key_Right, Qt.ShiftModifier)
            compare(input.selectedText, "Не")
            keyClick(Qt.Key_Home)
            keyClick(Qt.Key_End, Qt.ShiftModifier)
            compare(input.selectedText, "Не печатает")
            keyClick("c", Qt.ControlModifier)
            keyClick(Qt.Key_Home, Qt.ShiftModifier)
            compare(input.selectedText, "")
            keyClick("a", Qt.ControlModifier)
            compare(input.selectedText.length, App.ticket_description.length)
            typeText("x")
            keyClick(Qt.Key_Delete)
            compare(App.ticket_description, "Не печатает\nвторая строка")

            const editor = child(child(page, "commentEditor"), "input")
            mouseClick(editor, 20, 10)
            keyClick("v", Qt.ControlModifier)
            compare(App.comment_text, "Не печатает")
        }

        function test_editor_writes_comment_text_and_enter_breaks_the_line() {
            const page = makePage()
            const editor = child(child(page, "commentEditor"), "input")
            mouseClick(editor, 20, 10)
            typeText("ab")
            keyClick(Qt.Key_Return)
            typeText("c")
            compare(App.comment_text, "ab\nc")
            compare(Detail.raised, [])
            App.comment_text = ""
            compare(editor.text, "")
        }

        // Each button raises its page callback once; the comment buttons'
        // go on to App.
        function test_buttons_data() {
            return [
                { tag: "send", button: "sendButton", callback: "send_clicked", raised: ["send_comment"] },
                { tag: "add file", button: "addFileButton", callback: "add_file_clicked", raised: ["add_comment_file"] },
                { tag: "complete", button: "completeButton", callback: "complete_ticket_clicked", raised: [] },
                { tag: "save", button: "saveButton", callback: "save_changes_clicked", raised: [] },
                { tag: "calendar", button: "calendarButton", callback: "due_date_clicked", raised: [] },
            ]
        }

        function test_buttons(data) {
            App.due_date = "10.03.2030"
            App.due_time = "12:00"
            const page = makePage()
            const spy = createTemporaryObject(spyComponent, test, { target: page, signalName: data.callback })
            mouseClick(child(page, data.button))
            compare(spy.count, 1)
            compare(Detail.raised, data.raised)
            compare(App.due_date, "10.03.2030")
            compare(App.due_time, "12:00")
            compare(App.due_date_picker_open, false)
        }

        function test_download_from_the_arrow_only() {
            const page = makePage()
            Detail.set_files(["отчёт.pdf"], [7])
            const rows = rowsOf(page, "filesScroll")
            compare(rows.length, 1)
            mouseClick(child(rows[0], "nameButton"))
            compare(Detail.raised, [])
            mouseClick(child(rows[0], "downloadButton"))
            compare(Detail.raised, ["download_ticket_attachment:7,отчёт.pdf"])
        }

        function test_remove_raises_the_row_index() {
            const page = makePage()
            Detail.set_pending(["a.txt", "b.txt", "c.txt"])
            const rows = rowsOf(page, "commentFilesScroll")
            compare(rows.length, 3)
            scrollTo(page, 120)
            const view = child(page, "commentFilesScroll").view
            tryVerify(() => view.contentHeight > view.height)
            view.contentY = view.contentHeight - view.height
            mouseClick(child(rows[2], "removeButton"))
            compare(Detail.raised, ["remove_comment_file:2"])
        }

        function test_comments_are_readable_in_full() {
            let longText = ""
            while (longText.length < 3000)
                longText += "слово" + longText.length + " "
            Detail.set_comments([
                { author: "Иван", body: "Коротко", created_at: "01.02.2024 10:00" },
                { author: "", body: longText, created_at: "01.02.2024 10:00" },
            ])
            const page = makePage()
            const list = child(page, "commentsList")
            waitForRendering(page)
            const first = child(list.children[0], "header")
            compare(first.text, "Иван — 01.02.2024 10:00")
            compare(list.children[0].height, 96)
            const second = list.children[1]
            compare(child(second, "header").text, " — 01.02.2024 10:00")
            const body = child(second, "body")
            verify(body.lineCount > 10)
            verify(body.contentWidth <= 852 - 16)
            verify(body.y + body.height + 8 <= second.height)
            compare(second.y, list.children[0].height)
            compare(list.height, list.children[0].height + second.height)
            // The page grows with its comments and scrolls to the last line.
            const scroll = child(page, "pageScroll")
            tryVerify(() => scroll.contentHeight >= 567 + list.height)
            mouseWheel(scroll, 400, 300, 0, -12000)
            compare(scroll.contentY, scroll.contentHeight - scroll.height)
        }

        function test_far_comments_are_laid_out_once_reached() {
            const comments = []
            for (let i = 0; i < 60; ++i)
                comments.push({ author: "Автор " + i, body: "Строка комментария. ".repeat(40), created_at: "" })
            Detail.set_comments(comments)
            const page = makePage()
            const list = child(page, "commentsList")
            tryVerify(() => list.children[0].realized)
            const last = list.children[59]
            verify(!last.realized)
            const scroll = child(page, "pageScroll")
            for (let i = 0; i < 50 && scroll.contentY < scroll.contentHeight - scroll.height; ++i)
                mouseWheel(scroll, 400, 300, 0, -1200)
            tryVerify(() => last.realized)
            tryVerify(() => {
                mouseWheel(scroll, 400, 300, 0, -1200)
                return scroll.contentY === scroll.contentHeight - scroll.height
            })
            const body = child(last, "body")
            verify(body.y + body.height + 8 <= last.height)
            compare(child(last, "header").text, "Автор 59 — ")
        }

        function test_a_new_page_starts_at_the_top_and_keeps_the_draft() {
            Detail.set_pending(["a.txt"])
            let page = makePage()
            const editor = child(child(page, "commentEditor"), "input")
            mouseClick(editor, 20, 10)
            typeText("draft")
            scrollTo(page, 200)
            page.destroy()
            wait(0)
            page = makePage()
            compare(child(page, "pageScroll").contentY, 0)
            compare(child(child(page, "commentEditor"), "input").text, "draft")
            compare(rowsOf(page, "commentFilesScroll").length, 1)
        }

        // A full ticket, kept as pictures when a folder is given.
        function test_screenshot() {
            const folder = Detail.shots_folder
            function shoot(page, name) {
                waitForRendering(page)
                const shot = grabImage(page)
                compare(shot.width, page.width)
                compare(shot.height, page.height)
                if (folder !== "")
                    shot.save(folder + "/" + name)
            }
            App.ticket_subject = "Принтер в бухгалтерии не печатает после обновления драйвера"
            App.ticket_subject_short = App.ticket_subject.substring(0, 50)
            App.ticket_created_at = "01.02.2024 10:00"
            App.ticket_status = "В работе"
            App.ticket_assignee = "Пётр Сидоров"
            App.ticket_requester = "Иван Иванов"
            App.ticket_category = "Оборудование"
            App.ticket_organization = "ООО Ромашка и партнёры"
            App.ticket_due_at = "03.02.2024 12:30"
            App.ticket_priority = "Высокий"
            App.ticket_description = "После обновления драйвера принтер HP в бухгалтерии перестал печатать.\nОшибка: «Принтер не в сети»."
            Detail.set_files(["отчёт.pdf", "скриншот ошибки печати.png"])
            Detail.set_watchers(["Анна Смирнова", "Олег Кузнецов"])
            Detail.set_pending(["журнал.txt"])
            App.comment_text = "Перезагрузили принтер, не помогло."
            Detail.set_comments([
                { author: "Иван Иванов", body: "Принтер не печатает с утра.", created_at: "01.02.2024 10:00" },
                { author: "Пётр Сидоров", body: "Проверю драйвер. ".repeat(30), created_at: "01.02.2024 11:15" },
            ])
            const page = makePage()
            shoot(page, "ticket-detail-top.png")
            // The description's first line selected by keyboard.
            const description = child(child(page, "descriptionSlot").item, "input")
            mouseClick(description, 20, 10)
            keyClick(Qt.Key_Home, Qt.ControlModifier)
            keyClick(Qt.Key_End, Qt.ShiftModifier)
            verify(description.selectedText !== "")
            verify(App.ticket_description.startsWith(description.selectedText), description.selectedText)
            verify(!description.selectedText.includes("Ошибка"), description.selectedText)
            shoot(page, "ticket-detail-selection.png")
            scrollTo(page, 400)
            compare(child(page, "pageScroll").contentY, 400)
            shoot(page, "ticket-detail-comments.png")
        }
    }
}
