import QtQuick
import QtTest
import QtQuick.Controls.Basic as Basic
import Vozor.Widgets
import VozorTest

Item {
    id: holder
    width: 900
    height: 700

    // The holder's state, as the window keeps it.
    property bool dialog_visible: false
    property string title: "Ошибка"
    property string message: "Сообщение"
    property string confirm_text: "OK"
    property string cancel_text: ""
    property bool progress_visible: false
    property real progress: 0
    property string progress_text: ""
    property bool sign_in_page: false

    // The page underneath: a focused field and an area that would see hover,
    // presses and the wheel.
    Item {
        id: page
        y: 72
        width: 900
        height: 544

        MouseArea {
            id: pageArea
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            property int presses: 0
            property int wheels: 0
            onPressed: pageArea.presses += 1
            onWheel: pageArea.wheels += 1
        }

        TextField {
            id: field
            x: 200
            y: 200
            width: 300
        }
    }

    Loader {
        id: slot
        y: 72
        active: holder.dialog_visible
        sourceComponent: MessageDialog {
            title: holder.title
            message: holder.message
            confirm_text: holder.confirm_text
            cancel_text: holder.cancel_text
            progress_visible: holder.progress_visible
            progress: holder.progress
            progress_text: holder.progress_text
            sign_in_page: holder.sign_in_page
            onConfirmed: confirmedCount.count += 1
            onCancelled: cancelledCount.count += 1
            onClose_clicked: closeCount.count += 1
        }
    }

    QtObject { id: confirmedCount; property int count: 0 }
    QtObject { id: cancelledCount; property int count: 0 }
    QtObject { id: closeCount; property int count: 0 }
    SignalSpy { id: fieldAccepted; target: field; signalName: "accepted" }

    TestCase {
        name: "MessageDialog"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
            holder.title = "Ошибка"
            holder.message = "Сообщение"
            holder.confirm_text = "OK"
            holder.cancel_text = ""
            holder.progress_visible = false
            holder.progress = 0
            holder.progress_text = ""
            holder.sign_in_page = false
            confirmedCount.count = 0
            cancelledCount.count = 0
            closeCount.count = 0
            pageArea.presses = 0
            pageArea.wheels = 0
            fieldAccepted.clear()
            mouseMove(holder, 5, 5)
            mouseClick(field, 10, 10)
            verify(findChild(field, "input").activeFocus)
            holder.dialog_visible = true
            verify(slot.item)
        }

        function cleanup() {
            holder.dialog_visible = false
        }

        // The column lays its rows out at the next polish.
        function settle() {
            waitForItemPolished(part("column"))
        }

        function dialog(): Item {
            return slot.item
        }

        function part(name: string): Item {
            return findChild(slot.item, name)
        }

        function slotItem(name: string): Item {
            const s = part(name)
            return s.active ? s : null
        }

        function test_variant_data() {
            return [
                { tag: "plain message", cancel: "", progress: false, panels: ["noticeSlot"], titleHeight: 98, ys: [110] },
                { tag: "confirmation", cancel: "Нет", progress: false, panels: ["scrolledSlot", "buttonRowSlot"], titleHeight: 42, ys: [54, 236] },
                { tag: "blank cancel text", cancel: " ", progress: false, panels: ["scrolledSlot", "buttonRowSlot"], titleHeight: 42, ys: [54, 236] },
                { tag: "progress", cancel: "", progress: true, panels: ["scrolledSlot", "progressSlot"], titleHeight: 42, ys: [54, 236] },
                { tag: "progress with cancel text", cancel: "Нет", progress: true, panels: ["scrolledSlot", "progressSlot"], titleHeight: 42, ys: [54, 236] }
            ]
        }

        function test_variant(data) {
            holder.cancel_text = data.cancel
            holder.progress_visible = data.progress
            settle()
            const all = ["noticeSlot", "scrolledSlot", "progressSlot", "buttonRowSlot"]
            const present = all.filter(name => part(name).active)
            compare(present, data.panels)
            compare(part("title").y, 0)
            compare(part("title").height, data.titleHeight)
            compare(data.panels.map(name => part(name).y), data.ys)
            compare(part("card").width, 520)
            compare(part("card").height, 320)
        }

        function test_geometry_by_page_data() {
            return [
                { tag: "sign-in page", sign_in: true, height: 616, cardY: 148 },
                { tag: "other page", sign_in: false, height: 544, cardY: 112 }
            ]
        }

        function test_geometry_by_page(data) {
            holder.sign_in_page = data.sign_in
            compare(dialog().width, 900)
            compare(dialog().height, data.height)
            compare(part("card").x, 190)
            compare(part("card").y, data.cardY)
        }

        function test_switch_to_progress_keeps_the_message_panel() {
            holder.cancel_text = "Отмена"
            holder.message = "строка\n".repeat(40)
            const scrolled = part("scrolledSlot").item
            const view = findChild(scrolled, "messageView")
            mouseWheel(view, 100, 50, 0, -120)
            const offset = view.contentY
            verify(offset > 0)
            holder.progress_visible = true
            settle()
            compare(part("scrolledSlot").item, scrolled)
            compare(view.contentY, offset)
            verify(!part("buttonRowSlot").active)
            compare(part("progressSlot").y, 236)
            // Back to a plain message.
            holder.cancel_text = ""
            holder.progress_visible = false
            settle()
            compare(part("noticeSlot").active, true)
            verify(!part("scrolledSlot").active)
            verify(!part("progressSlot").active)
            compare(part("noticeSlot").y, 110)
            compare(part("title").height, 98)
        }

        function test_buttons_raise_their_signal_data() {
            return [
                { tag: "notice confirm", cancel: "", slot: "noticeSlot", button: "confirmButton", confirmed: 1, cancelled: 0 },
                { tag: "row confirm", cancel: "Нет", slot: "buttonRowSlot", button: "confirmButton", confirmed: 1, cancelled: 0 },
                { tag: "row cancel", cancel: "Нет", slot: "buttonRowSlot", button: "cancelButton", confirmed: 0, cancelled: 1 },
                { tag: "row cancel with a blank label", cancel: " ", slot: "buttonRowSlot", button: "cancelButton", confirmed: 0, cancelled: 1 }
            ]
        }

        function test_buttons_raise_their_signal(data) {
            holder.cancel_text = data.cancel
            const button = findChild(part(data.slot).item, data.button)
            mouseClick(button)
            compare(confirmedCount.count, data.confirmed)
            compare(cancelledCount.count, data.cancelled)
            compare(closeCount.count, 0)
            compare(pageArea.presses, 0)
        }

        function test_empty_confirm_text_still_confirms() {
            holder.confirm_text = ""
            mouseClick(findChild(part("noticeSlot").item, "confirmButton"))
            compare(confirmedCount.count, 1)
        }

        function test_press_and_release_outside_raises_nothing() {
            const button = findChild(part("noticeSlot").item, "confirmButton")
            mousePress(button, 10, 10)
            mouseMove(button, 200, 10, -1, Qt.LeftButton)
            mouseRelease(button, 200, 10)
            compare(confirmedCount.count, 0)
            verify(TestSupport.until(button, "color", "#59ae3c"))
        }

        function test_button_colours_follow_the_pointer() {
            const button = findChild(part("noticeSlot").item, "confirmButton")
            mouseMove(button, 10, 10)
            verify(TestSupport.until(button, "color", "#63b944"))
            verify(TestSupport.until(button.border, "color", "#478a33"))
            mousePress(button, 10, 10)
            verify(TestSupport.until(button, "color", "#4f9f37"))
            mouseRelease(button, 10, 10)
        }

        function test_close_button() {
            const close = part("closeButton")
            compare(close.x + part("content").x, 488)
            mouseClick(close)
            compare(closeCount.count, 1)
            compare(cancelledCount.count, 0)
            // During a progress display it is greyed and ignores clicks.
            holder.progress_visible = true
            verify(TestSupport.until(close, "color", "#c5d3bd"))
            compare(close.border.color, Qt.color("#aab8a2"))
            compare(part("closeArea").cursorShape, Qt.ArrowCursor)
            mouseClick(close)
            compare(closeCount.count, 1)
            compare(pageArea.presses, 0)
        }

        // Clicks on the backdrop and on an empty part of the card raise
        // nothing and reach nothing underneath; nor do hover and the wheel.
        function test_modal() {
            const points = [[20, 20], [450, 500], [220, 150], [690, 420]]
            for (const p of points) {
                mouseMove(dialog(), p[0], p[1])
                mouseClick(dialog(), p[0], p[1])
                mouseClick(dialog(), p[0], p[1], Qt.RightButton)
                mouseWheel(dialog(), p[0], p[1], 0, -120)
            }
            compare(pageArea.containsMouse, false)
            compare(pageArea.presses, 0)
            compare(pageArea.wheels, 0)
            compare([confirmedCount.count, cancelledCount.count, closeCount.count], [0, 0, 0])
            verify(slot.item)
        }

        function test_enter_data() {
            return [
                { tag: "Return, plain", key: Qt.Key_Return, cancel: "", progress: false, confirmed: 1 },
                { tag: "Enter, confirmation", key: Qt.Key_Enter, cancel: "Нет", progress: false, confirmed: 1 },
                { tag: "Return, progress", key: Qt.Key_Return, cancel: "", progress: true, confirmed: 0 },
                { tag: "Escape", key: Qt.Key_Escape, cancel: "Нет", progress: false, confirmed: 0 }
            ]
        }

        // The dialog has the keyboard: Enter never reaches the field under it.
        function test_enter(data) {
            holder.cancel_text = data.cancel
            holder.progress_visible = data.progress
            verify(dialog().activeFocus)
            keyClick(data.key)
            compare(confirmedCount.count, data.confirmed)
            compare(cancelledCount.count, 0)
            compare(fieldAccepted.count, 0)
            verify(slot.item)
        }

        // Each kind of message, as it opens, reads its title as its name and
        // its message, however short, as its description; the message's own
        // text reads as a paragraph, not as one more label of the dialog.
        function test_screen_readers_hear_title_and_message_data() {
            return [
                { tag: "plain, two words", cancel: "", progress: false, slot: "noticeSlot", message: "Заявка создана" },
                { tag: "plain, one word", cancel: "", progress: false, slot: "noticeSlot", message: "Сохранено" },
                { tag: "plain, a sentence", cancel: "", progress: false, slot: "noticeSlot", message: "Неверный логин и/или пароль!" },
                { tag: "confirmation", cancel: "Нет", progress: false, slot: "scrolledSlot", message: "Установить обновление?" },
                { tag: "progress", cancel: "Нет", progress: true, slot: "scrolledSlot", message: "Версия 1.5.0" },
            ]
        }

        function test_screen_readers_hear_title_and_message(data) {
            holder.dialog_visible = false
            holder.title = "Информация"
            holder.message = data.message
            holder.cancel_text = data.cancel
            holder.progress_visible = data.progress
            holder.dialog_visible = true
            const seen = TestSupport.accessible(dialog())
            compare(seen.role, Accessible.Dialog)
            compare(seen.name, "Информация")
            compare(seen.description, data.message)
            const text = TestSupport.accessible(findChild(part(data.slot).item, "message"))
            compare(text.role, Accessible.Paragraph)
            compare(text.name, data.message)
            verify(text.exposed)
            // A new message in the open dialog is its description at once.
            holder.message = "Комментарий отправлен"
            compare(TestSupport.accessible(dialog()).description, "Комментарий отправлен")
        }

        function test_typing_does_not_reach_the_page() {
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_B)
            compare(field.text, "")
            verify(dialog().activeFocus)
        }

        function test_long_message_scrolls_in_its_box() {
            holder.cancel_text = "Нет"
            const panel = part("scrolledSlot").item
            const view = findChild(panel, "messageView")
            const bar = findChild(panel, "verticalBar")
            holder.message = "Короткое сообщение"
            compare(view.contentHeight, 154)
            mouseWheel(view, 100, 50, 0, -120)
            compare(view.contentY, 0)
            holder.message = "Очень длинное сообщение об ошибке сервера. ".repeat(60)
            const text = findChild(panel, "message")
            compare(view.contentHeight, text.implicitHeight + 4)
            verify(bar.size < 1)
            settle()
            compare([panel.width, panel.height], [480, 170])
            compare(part("buttonRowSlot").y, 236)
            mouseWheel(view, 100, 50, 0, -120)
            verify(view.contentY > 0)
            // A word wider than the box does not scroll sideways.
            holder.message = "ж".repeat(300)
            compare(view.contentWidth, 464)
            compare(findChild(panel, "horizontalBar").size, 1)
        }

        // A name with no break in it (an archive entry of 256 bytes) breaks
        // inside itself and stays in the card, in both message panels.
        function test_long_name_wraps_inside_the_card_data() {
            const ascii = "a".repeat(256)
            const cyrillic = "ж".repeat(128)
            const path = "lib/" + "x".repeat(120) + "/" + "y".repeat(131)
            const rows = []
            for (const variant of [{ name: "plain", cancel: "", slot: "noticeSlot" },
                                   { name: "confirmation", cancel: "Нет", slot: "scrolledSlot" }]) {
                for (const name of [{ tag: "ascii", text: ascii }, { tag: "cyrillic", text: cyrillic },
                                    { tag: "path", text: path }]) {
                    rows.push({ tag: variant.name + ", " + name.tag, cancel: variant.cancel,
                                slot: variant.slot, name: name.text })
                }
            }
            return rows
        }

        function test_long_name_wraps_inside_the_card(data) {
            holder.cancel_text = data.cancel
            holder.message = "Обновление не установлено: в пакете «" + data.name + "» — ссылка."
            settle()
            const panel = part(data.slot).item
            const text = findChild(panel, "message")
            verify(text.lineCount >= 3, "lines: " + text.lineCount)
            verify(text.contentWidth <= text.width, text.contentWidth + " > " + text.width)
            const card = part("card")
            const left = text.mapToItem(card, 0, 0).x
            verify(left >= 0)
            verify(left + text.contentWidth <= card.width - 20, "right edge " + (left + text.contentWidth))
        }

        // The mend: a long plain message stays above its button.
        function test_plain_message_stays_above_its_button_data() {
            return [
                { tag: "short", message: "Неверный логин или пароль.", y: 52, scrolls: false },
                { tag: "long", message: "Длинное сообщение. ".repeat(12), y: -1, scrolls: false },
                { tag: "very long", message: "Очень длинное сообщение. ".repeat(200), y: 0, scrolls: true }
            ]
        }

        function test_plain_message_stays_above_its_button(data) {
            holder.message = data.message
            const panel = part("noticeSlot").item
            const view = findChild(panel, "messageView")
            const button = findChild(panel, "confirmButton")
            compare(button.y, 112)
            verify(view.y + view.height <= button.y)
            if (data.y >= 0)
                compare(view.y, data.y)
            else
                verify(view.y < 52 && view.y > 0)
            compare(view.contentHeight > view.height, data.scrolls)
            if (data.scrolls) {
                mouseWheel(view, 100, 50, 0, -120)
                verify(view.contentY > 0)
            }
        }

        // Scrolled, the view shows whole lines only, its bar shows, and the
        // wheel reaches the last line.
        function test_long_plain_message_reads_in_whole_lines() {
            holder.message = "Очень длинное сообщение. ".repeat(200)
            const panel = part("noticeSlot").item
            const view = findChild(panel, "messageView")
            const text = findChild(panel, "message")
            const bar = findChild(panel, "verticalBar")
            const line = text.implicitHeight / text.lineCount
            const lines = view.height / line
            fuzzyCompare(lines, Math.round(lines), 0.001)
            verify(Math.round(lines) >= 5)
            compare(bar.policy, Basic.ScrollBar.AlwaysOn)
            verify(bar.visible && bar.width > 0)
            verify(text.width + bar.width <= 480)
            for (let i = 0; i < 100 && view.contentY < view.contentHeight - view.height; ++i) {
                mouseWheel(view, 100, 20, 0, -120)
                const shifted = view.contentY / line
                fuzzyCompare(shifted, Math.round(shifted), 0.001)
            }
            fuzzyCompare(view.contentY, view.contentHeight - view.height, 0.001)
        }

        function test_progress_fill_data() {
            return [
                { tag: "0", progress: 0, x: 240, width: 0 },
                { tag: "0.25", progress: 0.25, x: 180, width: 120 },
                { tag: "0.5", progress: 0.5, x: 120, width: 240 },
                { tag: "1", progress: 1, x: 0, width: 480 }
            ]
        }

        function test_progress_fill(data) {
            holder.progress_visible = true
            holder.progress_text = "Загрузка: 25%"
            holder.progress = data.progress
            const panel = part("progressSlot").item
            const fill = findChild(panel, "fill")
            compare([fill.x, fill.width], [data.x, data.width])
            compare(findChild(panel, "progressText").text, "Загрузка: 25%")
            compare(findChild(panel, "track").y, 36)
        }

        function test_texts_are_plain() {
            holder.title = "<b>Заголовок</b>"
            compare(part("title").textFormat, Text.PlainText)
            compare(findChild(part("noticeSlot").item, "message").textFormat, Text.PlainText)
        }
    }
}
