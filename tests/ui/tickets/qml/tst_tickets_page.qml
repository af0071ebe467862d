import QtQuick
import QtTest
import Vozor.App
import Vozor.Tickets
import Vozor.Widgets
import TicketsTest

Item {
    id: top
    width: 900
    height: 620

    // The shell's content area below the 72 px header.
    Item {
        id: contentArea
        x: 0
        y: 72
        width: 900
        height: 544

        Loader {
            id: slot
            anchors.fill: parent
            sourceComponent: TicketsPage {}
        }
    }

    TestCase {
        name: "TicketsPage"
        when: windowShown

        function find(item, name) {
            for (let i = 0; i < item.children.length; ++i) {
                const c = item.children[i]
                if (c.objectName === name)
                    return c
                const r = find(c, name)
                if (r)
                    return r
            }
            return null
        }
        function page() { return slot.item }
        function list() { return find(page(), "ticket_list") }
        function rows() {
            const out = []
            const items = list().contentItem.children
            for (let i = 0; i < items.length; ++i) {
                // A released row waits for its deletion hidden.
                if (items[i].objectName === "ticket_row" && items[i].visible)
                    out.push(items[i])
            }
            return out.sort((a, b) => a.row_index - b.row_index)
        }
        function row(index) {
            return rows().find(r => r.row_index === index) ?? null
        }
        function windowRect(item) {
            const p = item.mapToItem(null, 0, 0)
            return Qt.rect(p.x, p.y, item.width, item.height)
        }
        function reopen() {
            slot.active = false
            slot.active = true
            waitForRendering(slot.item)
        }

        // Tickets `from`..`to`, newest first when `from` > `to`.
        function tickets(from, to, subject) {
            const out = []
            const step = from <= to ? 1 : -1
            for (let id = from; id !== to + step; id += step)
                out.push({ id: id, subject: subject + " " + id, status: "Новая", status_kind: 1 })
            return out
        }

        function init() {
            failOnWarning(/.?/)
            contentArea.y = 72
            App.current_page = 1
            App.ticket_search = ""
            App.hide_closed_tickets = true
            App.unread_badge_alert = false
            Rows.set([])
            mouseMove(top, 450, 20)
            reopen()
            Calls.clear()
        }

        function test_layout() {
            compare(find(page(), "title_label").text, "Заявки")
            const search = find(page(), "search_field")
            compare(search.placeholder, "Поиск")
            const check = find(page(), "hide_closed_check")
            compare(check.text, "Скрыть выполненные")
            verify(check.checked)

            const card = find(page(), "list_card")
            compare(windowRect(card), Qt.rect(24, 155, 852, 420))
            verify(Qt.colorEqual(card.color, "#ffffff"))
            verify(Qt.colorEqual(card.border.color, "#e0d8c9"))
            compare(card.border.width, 1)
            compare(card.radius, 12)

            const header = find(page(), "header_row")
            compare(windowRect(header), Qt.rect(24, 111, 852, 32))
            compare(check.height, 22)
            compare(windowRect(check).y, 111)
            compare(windowRect(check).x + check.width, 876)
            compare(search.height, 32)
            const title = find(page(), "title_label")
            compare(search.x, title.width + 8)
            compare(search.x + search.width + 8, check.x)
            // What the page asks of its holder: its column's natural size.
            compare(page().implicitWidth, title.width + check.width + 16 + 48)
            compare(page().implicitHeight, 512)
        }

        function test_search_edits_and_enter() {
            const field = find(page(), "search_field")
            mouseClick(field, 20, 16)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            keyClick(Qt.Key_C)
            keyClick(Qt.Key_Return)
            compare(App.ticket_search, "abc")
            compare(Calls.calls(), ["ticket_search_changed(a)", "ticket_search_changed(ab)",
                                    "ticket_search_changed(abc)", "ticket_search_changed(abc)"])
            Calls.clear()
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keyClick(Qt.Key_Delete)
            compare(App.ticket_search, "")
            compare(Calls.calls(), ["ticket_search_changed()"])
        }

        function test_logic_writes_show_and_raise_nothing() {
            App.ticket_search = "принтер"
            App.hide_closed_tickets = false
            compare(find(page(), "search_field").text, "принтер")
            verify(!find(page(), "hide_closed_check").checked)
            compare(Calls.calls(), [])
        }

        function test_check_box_flips_the_choice() {
            const check = find(page(), "hide_closed_check")
            mouseClick(check, 8, 11)
            compare(App.hide_closed_tickets, false)
            mouseClick(check, 8, 11)
            compare(App.hide_closed_tickets, true)
            compare(Calls.calls(), ["hide_closed_toggled(false)", "hide_closed_toggled(true)"])
            // The binding survived the clicks.
            App.hide_closed_tickets = false
            verify(!check.checked)
        }

        function test_bar_shows_from_seven_rows_data() {
            return [
                { tag: "none", count: 0, bar: false },
                { tag: "six", count: 6, bar: false },
                { tag: "seven", count: 7, bar: true },
            ]
        }
        function test_bar_shows_from_seven_rows(data) {
            Rows.numbered(data.count)
            waitForItemPolished(list())
            compare(rows().length, data.count)
            compare(find(page(), "vertical_scroll_bar").visible, data.bar)
            verify(!find(page(), "horizontal_scroll_bar").visible)
            if (data.count > 0)
                compare(row(data.count - 1).y, 66 * (data.count - 1))
        }

        // Only rows in view exist; a shorter list brings the offset back.
        function test_scrolling_and_shorter_lists() {
            Rows.numbered(50)
            const view = list()
            view.contentY = 100
            waitForRendering(view)
            compare(rows().map(r => r.row_index), [1, 2, 3, 4, 5, 6, 7])
            compare(row(1).y - view.contentY, -34)
            view.contentY = 65
            waitForRendering(view)
            compare(rows().length, 8)

            view.contentY = 2880
            waitForRendering(view)
            Rows.numbered(10)
            waitForRendering(view)
            compare(view.contentY - view.originY, 240)
            compare(rows().map(r => r.row_index), [3, 4, 5, 6, 7, 8, 9])
            compare(row(3).y - view.contentY, -42)
            compare(row(9).y + 66 - view.contentY, 420)

            Rows.numbered(3)
            waitForRendering(view)
            compare(view.contentY - view.originY, 0)
            compare(rows().map(r => r.y - view.contentY), [0, 66, 132])
            verify(!find(page(), "vertical_scroll_bar").visible)
        }

        // Rows that arrive or go above the view leave the distance as it was,
        // so the same places of the list stay in view.
        function test_rows_above_the_view_keep_the_distance() {
            const view = list()
            const listed = tickets(1, 50, "Заявка")
            Rows.set(listed)
            view.contentY = 200
            waitForRendering(view)
            const places = rows().map(r => r.row_index)
            compare(places, [3, 4, 5, 6, 7, 8, 9])
            // Two tickets arrive at the top, then they go again.
            for (const next of [tickets(52, 51, "Новая").concat(listed), listed]) {
                Rows.set(next)
                waitForRendering(view)
                compare(view.contentY - view.originY, 200)
                compare(rows().map(r => r.row_index), places)
                compare(row(3).y - view.contentY, 3 * 66 - 200)
                compare(row(3).row_data.id, next[3].id)
            }
        }

        // The page may be made before the content area has its place, as
        // right after a sign-in: a hint still shows at the pointer, within
        // the row, also while the list is scrolled.
        function test_hints_at_the_row_after_the_area_moved() {
            contentArea.y = 0
            reopen()
            contentArea.y = 72
            Rows.set(tickets(1, 20, "Очень длинная тема заявки про принтер на третьем этаже"))
            for (const distance of [0, 100]) {
                list().contentY = distance
                waitForRendering(list())
                const shown = row(2)
                const subject = find(shown, "subject_button")
                verify(subject.truncated)
                mouseMove(subject, 30, 10)
                tryCompare(HintState, "visible", true)
                const pointer = subject.mapToItem(null, 30, 10)
                compare([HintState.x, HintState.y], [pointer.x + 12, pointer.y + 18])
                const place = windowRect(shown)
                verify(HintState.y > place.y && HintState.y < place.y + 66, "within the row")
                mouseMove(top, 450, 20)
                tryCompare(HintState, "visible", false)
            }
        }

        // After rows came or went above the scrolled view, the wheel still
        // reaches the first row and stops at the last one.
        function test_wheel_reaches_both_ends_after_rows_above_changed_data() {
            const listed = tickets(1, 50, "Заявка")
            return [
                { tag: "rows arrived above", listed: listed, next: tickets(54, 51, "Новая").concat(listed) },
                { tag: "rows left above", listed: listed, next: listed.slice(4) },
            ]
        }

        function test_wheel_reaches_both_ends_after_rows_above_changed(data) {
            const view = list()
            Rows.set(data.listed)
            waitForRendering(view)
            mouseWheel(view, 400, 200, 0, -600)
            compare(view.contentY - view.originY, 300)
            Rows.set(data.next)
            waitForRendering(view)
            compare(view.contentY - view.originY, 300)

            const last = data.next.length - 1
            mouseWheel(view, 400, 200, 0, -120 * 100)
            waitForRendering(view)
            compare(view.contentY - view.originY, 66 * data.next.length - 420)
            compare(row(last).y + 66 - view.contentY, 420)
            compare(row(last).row_data.id, data.next[last].id)

            mouseWheel(view, 400, 200, 0, 120 * 100)
            waitForRendering(view)
            compare(view.contentY - view.originY, 0)
            compare(row(0).y, view.contentY)
            compare(row(0).row_data.id, data.next[0].id)
        }

        function test_wheel_over_rows_scrolls() {
            Rows.numbered(50)
            waitForRendering(list())
            mouseWheel(list(), 400, 200, 0, -120)
            compare(list().contentY, 60)
            mouseWheel(list(), 400, 200, 0, 240)
            compare(list().contentY, 0)
        }

        function test_page_switch_starts_at_the_top() {
            Rows.numbered(50)
            list().contentY = 500
            App.ticket_search = "x"
            reopen()
            compare(list().contentY, 0)
            compare(find(page(), "search_field").text, "x")
        }

        function test_identical_refresh_keeps_offset_and_hover() {
            Rows.numbered(50)
            list().contentY = 100
            waitForRendering(list())
            const hovered = row(2)
            mouseMove(hovered, 40, 30)
            verify(hovered.hovered)
            Rows.numbered(50)
            waitForRendering(list())
            compare(list().contentY, 100)
            verify(row(2) === hovered, "the same delegate")
            verify(hovered.hovered)
            verify(Qt.colorEqual(hovered.color, "#cfe3ff"))
        }
    }
}
