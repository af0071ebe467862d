// The notifications page: header and card geometry, the two buttons and
// "Открыть" under real clicks, what a row shows, plain text only, the
// list's content width, and scrolling.
import QtQuick
import QtTest
import Vozor.App
import Vozor.Pages
import VozorTest

Item {
    id: root
    width: 900
    height: 544

    Component { id: notificationsPage; NotificationsPage { width: 900; height: 544 } }

    TestCase {
        name: "NotificationsPage"
        when: windowShown

        function child(parent, name) {
            const found = findChild(parent, name)
            verify(found !== null, name)
            return found
        }

        function inPage(page, item) {
            return item.mapToItem(child(page, "pageRoot"), 0, 0)
        }

        // The row delegate of model index i, once the list has laid it out.
        function rowAt(page, i) {
            const list = child(page, "notificationList")
            list.forceLayout()
            const item = list.itemAtIndex(i)
            verify(item !== null, "row " + i)
            return item
        }

        function init() {
            failOnWarning(/.*/)
            App.current_page = 5
            Fixture.set_notifications([])
            Calls.clear()
        }

        function test_header_and_card_geometry() {
            const page = createTemporaryObject(notificationsPage, root)
            compare(child(page, "pageRoot").y, 15)
            compare(child(page, "pageRoot").height, 514)
            const title = child(page, "title")
            compare(title.text, "Уведомления")
            compare(title.font.pixelSize, 20)
            compare(title.font.weight, 600)
            const boxes = { refreshButton: [636, 24, 96, 24, "Обновить"],
                            readAllButton: [740, 24, 136, 24, "Прочитать все"] }
            for (const name in boxes) {
                const button = child(page, name)
                const at = inPage(page, button)
                compare([at.x, at.y, button.width, button.height, child(button, "caption").text],
                        boxes[name], name)
            }
            const card = child(page, "listCard")
            compare([card.x, card.width, card.height, card.radius], [24, 852, 420, 12])
            compare(card.y, 36 + child(page, "headerRow").height)
            compare(card.color, Qt.color("#ffffff"))
            compare(card.border.color, Qt.color("#e0d8c9"))
        }

        function test_buttons_raise_one_call_per_click() {
            const page = createTemporaryObject(notificationsPage, root)
            mouseClick(child(child(page, "refreshButton"), "clickArea"))
            mouseClick(child(child(page, "readAllButton"), "clickArea"))
            mouseClick(child(child(page, "readAllButton"), "clickArea"))
            compare(Calls.calls(), ["refresh_notifications", "read_all_notifications",
                                    "read_all_notifications"])
            mouseClick(child(child(page, "refreshButton"), "clickArea"), 5, 5, Qt.RightButton)
            for (const key of [Qt.Key_Tab, Qt.Key_Return, Qt.Key_Space])
                keyClick(key)
            compare(Calls.calls().length, 3)
        }

        function test_a_row_shows_its_notification_data() {
            return [
                { tag: "unread with subject", title: "A", subject: "B", unread: true,
                  line: "A — B", colour: "#fdebea" },
                { tag: "read without subject", title: "A", subject: "", unread: false,
                  line: "A", colour: "#f7f4ec" },
                { tag: "subject only", title: "", subject: "B", unread: false,
                  line: " — B", colour: "#f7f4ec" },
            ]
        }

        function test_a_row_shows_its_notification(data) {
            Fixture.set_notifications([{ id: 1, title: data.title, ticket_subject: data.subject,
                                         message: "M", created_at: "16.12.2026 10:15",
                                         ticket_id: 42, unread: data.unread }])
            const page = createTemporaryObject(notificationsPage, root)
            const row = rowAt(page, 0)
            compare(child(row, "titleLabel").text, data.line)
            compare(child(row, "titleLabel").font.pixelSize, 12)
            compare(child(row, "titleLabel").font.weight, 600)
            compare(child(row, "messageLabel").text, "M")
            compare(child(row, "dateLabel").text, "16.12.2026 10:15")
            compare(row.color, Qt.color(data.colour))
            compare([row.width, row.height], [852, 84])
        }

        function test_open_raises_the_ticket_and_needs_a_ticket() {
            Fixture.set_notifications([{ id: 1, title: "A", ticket_id: 42, unread: true },
                                       { id: 2, title: "B", ticket_id: 0 }])
            const page = createTemporaryObject(notificationsPage, root)
            const open = child(rowAt(page, 0), "openButton")
            compare(open.y + open.height, 84)
            compare(open.width, 852)
            mouseClick(child(open, "clickArea"))
            compare(Calls.calls(), ["open_notification_ticket(42)"])
            verify(!child(rowAt(page, 1), "openButton").visible)
        }

        function test_markup_is_shown_as_typed() {
            const typed = "<img src=https://127.0.0.1:1/t>"
            Fixture.set_notifications([{ id: 1, title: typed, message: "<b>m</b>" }])
            const page = createTemporaryObject(notificationsPage, root)
            const row = rowAt(page, 0)
            compare(child(row, "titleLabel").text, typed)
            compare(child(row, "titleLabel").textFormat, Text.PlainText)
            compare(child(row, "messageLabel").textFormat, Text.PlainText)
        }

        function test_content_width_follows_the_widest_row_in_view() {
            const rows = []
            for (let i = 1; i <= 12; ++i)
                rows.push({ id: i, title: "T" + i, message: i === 1 ? "Ж".repeat(150) : "m" })
            Fixture.set_notifications(rows)
            const page = createTemporaryObject(notificationsPage, root)
            const list = child(page, "notificationList")
            const wide = rowAt(page, 0).minimumWidth
            verify(wide > 852)
            tryCompare(list, "contentWidth", wide)
            // Scrolled past the wide row: back to the card's width.
            list.contentY = 7 * 84
            tryCompare(list, "contentWidth", 852)
        }

        function test_vertical_bar_follows_the_number_of_rows_data() {
            return [
                { tag: "none", rows: 0, shown: false },
                { tag: "five fill the card", rows: 5, shown: false },
                { tag: "six", rows: 6, shown: true, thumb: 420 / 504 * 388 },
                { tag: "ten", rows: 10, shown: true, thumb: 194 },
                { tag: "a thousand", rows: 1000, shown: true, thumb: 16 },
            ]
        }

        function test_vertical_bar_follows_the_number_of_rows(data) {
            Fixture.set_numbered_notifications(data.rows, false)
            const page = createTemporaryObject(notificationsPage, root)
            const bar = child(page, "verticalScrollBar")
            const list = child(page, "notificationList")
            list.forceLayout()
            compare(bar.visible, data.shown)
            if (!data.shown)
                return
            compare([bar.x, bar.height], [838, 420])
            tryCompare(child(bar, "scroll_bar_thumb"), "height", data.thumb)
            mouseMove(bar, 7, 100)
            mouseClick(child(bar, "scroll_bar_forth"))
            compare(list.contentY, 10)
            mouseClick(child(bar, "scroll_bar_back"))
            mouseClick(child(bar, "scroll_bar_back"))
            compare(list.contentY, 0)
        }

        function test_replacing_the_rows_while_scrolled_keeps_the_place() {
            Fixture.set_numbered_notifications(20, true)
            const page = createTemporaryObject(notificationsPage, root)
            const list = child(page, "notificationList")
            mouseWheel(list, 400, 200, 0, -240)
            const offset = list.contentY
            verify(offset > 0)
            Fixture.set_numbered_notifications(20, false)
            list.forceLayout()
            compare(list.contentY, offset)
            compare(rowAt(page, 5).color, Qt.color("#f7f4ec"))
        }

        // After rows came or went above the scrolled list, the wheel still
        // reaches the first row and stops at the last one.
        function test_wheel_reaches_both_ends_after_rows_above_changed_data() {
            const listed = []
            for (let i = 1; i <= 20; ++i)
                listed.push({ id: i, title: "N" + i, message: "m", ticket_id: i })
            const arrived = [{ id: 22, title: "N22", message: "m" }, { id: 21, title: "N21", message: "m" }]
            return [
                { tag: "rows arrived above", listed: listed, next: arrived.concat(listed) },
                { tag: "rows left above", listed: listed, next: listed.slice(3) },
            ]
        }

        function test_wheel_reaches_both_ends_after_rows_above_changed(data) {
            Fixture.set_notifications(data.listed)
            const page = createTemporaryObject(notificationsPage, root)
            const list = child(page, "notificationList")
            waitForRendering(list)
            mouseWheel(list, 400, 200, 0, -720)
            compare(list.contentY - list.originY, 360)
            Fixture.set_notifications(data.next)
            waitForRendering(list)

            const last = data.next.length - 1
            mouseWheel(list, 400, 200, 0, -120 * 100)
            waitForRendering(list)
            compare(list.contentY - list.originY, 84 * data.next.length - 420)
            compare(rowAt(page, last).y + 84 - list.contentY, 420)
            compare(child(rowAt(page, last), "titleLabel").text, data.next[last].title)

            mouseWheel(list, 400, 200, 0, 120 * 100)
            waitForRendering(list)
            compare(list.contentY - list.originY, 0)
            compare(rowAt(page, 0).y, list.contentY)
            compare(child(rowAt(page, 0), "titleLabel").text, data.next[0].title)
        }

        // Scrolled to its end, the list keeps no row of its top: neither as
        // an item of its content nor for a screen reader.
        function test_rows_that_leave_the_view_are_dropped() {
            Fixture.set_numbered_notifications(20, true)
            const page = createTemporaryObject(notificationsPage, root)
            const list = child(page, "notificationList")
            waitForRendering(list)
            verify(Fixture.accessible_tree(list).some(seen => seen.startsWith(Accessible.StaticText + "|N1|")))
            mouseWheel(list, 400, 200, 0, -120 * 100)
            waitForRendering(list)
            compare(list.contentY - list.originY, 84 * 20 - 420)
            const made = []
            const rows = list.contentItem.children
            for (let i = 0; i < rows.length; ++i)
                made.push(rows[i].title)
            compare(made.sort(), ["N16", "N17", "N18", "N19", "N20"])
            const tree = Fixture.accessible_tree(list)
            for (const title of ["N1", "N2", "N15"])
                verify(!tree.some(seen => seen.startsWith(Accessible.StaticText + "|" + title + "|")), title)
            verify(tree.some(seen => seen.startsWith(Accessible.StaticText + "|N20|")))
        }

        function test_accessibility() {
            Fixture.set_notifications([{ id: 1, title: "A", message: "M", ticket_id: 3 }])
            const page = createTemporaryObject(notificationsPage, root)
            compare(Fixture.accessible(child(page, "title")),
                    Accessible.StaticText + "|Уведомления|")
            compare(Fixture.accessible(child(page, "notificationList")).split("|")[0],
                    "" + Accessible.List)
            compare(Fixture.accessible(child(rowAt(page, 0), "messageLabel")),
                    Accessible.StaticText + "|M|")
            compare(Fixture.accessible(child(child(page, "refreshButton"), "clickArea")), "none")
        }
    }
}
