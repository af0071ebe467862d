import QtQuick
import QtTest
import Vozor.App
import Vozor.Tickets
import Vozor.Widgets
import TicketsTest

Item {
    id: top
    width: 900
    height: 300

    TicketRow {
        id: row
        x: 24
        y: 100
        width: 852
        row_data: ({ id: 5000000001, subject: "Принтер", summary: "Не печатает",
                     status: "Новая", status_kind: 1, assignee: "Не назначен",
                     due_at: "Не установлен", created_at: "07.03.2026 10:00",
                     has_unread: true })
    }

    TestCase {
        name: "TicketRow"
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
        function at(item) {
            const p = item.mapToItem(row, 0, 0)
            return Qt.rect(p.x, p.y, item.width, item.height)
        }
        function setData(changes) {
            const d = Object.assign({ id: 5000000001, subject: "Принтер", summary: "Не печатает",
                                      status: "Новая", status_kind: 1, assignee: "Не назначен",
                                      due_at: "Не установлен", created_at: "07.03.2026 10:00",
                                      has_unread: true }, changes)
            row.row_data = d
        }

        function init() {
            failOnWarning(/.?/)
            setData({})
            App.unread_badge_alert = false
            HintState.visible = false
            HintState.text = ""
            mouseMove(top, 5, 5)
            Calls.clear()
        }

        function test_columns() {
            const names = ["id_column", "subject_column", "status_column", "assignee_column",
                           "due_column", "action_column"]
            const xs = [7, 125, 353, 481, 609, 737]
            const ws = [110, 220, 120, 120, 120, 96]
            for (let i = 0; i < names.length; ++i)
                compare(at(find(row, names[i])), Qt.rect(xs[i], 7, ws[i], 52), names[i])
            compare(row.height, 66)
            // What the row asks of the list: 840 wide, 66 high.
            compare([row.implicitWidth, row.implicitHeight], [840, 66])
            compare(at(find(row, "open_button")), Qt.rect(737, 21, 96, 24))
            compare(at(find(row, "status_button")), Qt.rect(353, 7, 120, 52))
        }

        // One click anywhere raises open_ticket once, with the whole id.
        function test_one_click_anywhere_data() {
            return [
                { tag: "free area", x: 845, y: 60 },
                { tag: "number", x: 12, y: 12 },
                { tag: "date", x: 12, y: 45 },
                { tag: "subject", x: 140, y: 15 },
                { tag: "summary", x: 140, y: 40 },
                { tag: "status", x: 380, y: 33 },
                { tag: "assignee caption", x: 490, y: 12 },
                { tag: "assignee", x: 490, y: 50 },
                { tag: "due date", x: 620, y: 50 },
                { tag: "bell", x: 107, y: 14 },
                { tag: "open", x: 785, y: 33 },
            ]
        }
        function test_one_click_anywhere(data) {
            mouseMove(row, data.x, data.y)
            mouseClick(row, data.x, data.y)
            compare(Calls.calls(), ["open_ticket(5000000001)"])
        }

        function test_bell_only_while_unread() {
            setData({ id: 42 })
            verify(find(row, "unread_mark") !== null)
            compare(at(find(row, "unread_mark")), Qt.rect(99, 7, 18, 14))
            compare(find(row, "id_text").width, 87)
            setData({ has_unread: false })
            compare(find(row, "unread_mark"), null)
            compare(find(row, "id_text").width, 110)
            // A number wider than its share pushes the bell right.
            setData({ id: 5000000001 })
            const wide = find(row, "id_text")
            verify(wide.implicitWidth > 87)
            compare(at(find(row, "unread_mark")).x, 7 + wide.width + 5)
        }

        function test_bell_follows_the_alert_phase() {
            const glyph = find(row, "mark_glyph")
            verify(Qt.colorEqual(glyph.color, "#e8aaa2"))
            App.unread_badge_alert = true
            verify(Qt.colorEqual(glyph.color, "#d93025"))
            App.unread_badge_alert = false
            verify(Qt.colorEqual(glyph.color, "#e8aaa2"))
        }

        function test_colours_by_status_data() {
            return [
                { tag: "new", kind: 1, normal: "#dcebff", over: "#cfe3ff" },
                { tag: "in progress", kind: 2, normal: "#fad9d6", over: "#f6ccc8" },
                { tag: "waiting", kind: 3, normal: "#fff4cc", over: "#fdeeb5" },
                { tag: "other", kind: 0, normal: "#f7f4ec", over: "#f3efe6" },
                { tag: "four", kind: 4, normal: "#f7f4ec", over: "#f3efe6" },
                { tag: "negative", kind: -1, normal: "#f7f4ec", over: "#f3efe6" },
            ]
        }
        function test_colours_by_status(data) {
            setData({ status_kind: data.kind })
            verify(Qt.colorEqual(row.color, data.normal))
            mouseMove(row, 845, 60)
            verify(Qt.colorEqual(row.color, data.over))
            // Over a field the row stays in its hover colour.
            mouseMove(row, 140, 15)
            verify(Qt.colorEqual(row.color, data.over))
        }

        function test_open_button_colours() {
            const button = find(row, "open_button")
            const touch = find(row, "open_touch")
            tryVerify(() => Qt.colorEqual(button.color, "#66b74a"))
            verify(Qt.colorEqual(button.border.color, "#4f9a37"))
            mouseMove(touch, 48, 12)
            tryVerify(() => Qt.colorEqual(button.color, "#70c154"))
            tryVerify(() => Qt.colorEqual(button.border.color, "#478a33"))
            mousePress(touch, 48, 12)
            tryVerify(() => Qt.colorEqual(button.color, "#5cab42"))
            tryVerify(() => Qt.colorEqual(button.border.color, "#3f7a2e"))
            compare(Calls.calls(), [])
            mouseRelease(touch, 48, 12)
            compare(Calls.calls(), ["open_ticket(5000000001)"])
        }

        function test_portal_text_shows_as_typed() {
            const markup = "<b>x</b><img src=https://127.0.0.1:1/t>"
            setData({ subject: markup })
            const caption = find(find(row, "subject_button"), "caption")
            compare(caption.text, markup)
            compare(caption.textFormat, Text.PlainText)
        }

        // The hint of a cut caption appears beside the pointer in the window.
        function test_hint_at_the_rows_place() {
            setData({ subject: "Очень длинная тема заявки про принтер на третьем этаже" })
            const subject = find(row, "subject_button")
            verify(subject.truncated)
            mouseMove(subject, 30, 10)
            verify(HintState.visible)
            const p = subject.mapToItem(null, 30, 10)
            compare(HintState.x, p.x + 12)
            compare(HintState.y, p.y + 18)
        }

        function test_a_caption_that_fits_shows_no_hint() {
            mouseMove(find(row, "subject_button"), 30, 10)
            verify(!HintState.visible)
        }
    }
}
