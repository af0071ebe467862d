import QtQuick
import QtTest
import Vozor.Widgets

Item {
    id: top
    width: 900
    height: 620

    property bool hintWasClearedBeforeClick: false

    HintButton {
        id: cut
        x: 100
        y: 100
        width: 60
        height: 60
        origin_x: 300
        origin_y: 200
        clickable: true
        text: "Очень длинное название заявки"
        onClicked: top.hintWasClearedBeforeClick = !HintState.visible && HintState.text === "" && !HintState.anchored
    }

    HintButton {
        id: fits
        x: 100
        y: 300
        width: 400
        text: "Коротко"
        hint_text: "Подсказка"
    }

    HintButton {
        id: plain
        x: 100
        y: 400
        width: 40
        text: "Не нажимается, но длинное"
    }

    Component {
        id: passingButton
        HintButton {
            x: 600
            y: 100
            width: 60
            text: "Кнопка, которая уйдёт"
        }
    }

    // As the window holds it: only while a hint is shown.
    Loader {
        id: bubbleSlot
        active: HintState.visible && HintState.text !== ""
        sourceComponent: TooltipBubble {}
    }

    SignalSpy { id: cutClicked; target: cut; signalName: "clicked" }
    SignalSpy { id: plainClicked; target: plain; signalName: "clicked" }

    TestCase {
        name: "HintButton"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
            cut.text = "Очень длинное название заявки"
            mouseMove(top, 890, 610)
            for (const button of [cut, fits, plain])
                tryCompare(findChild(button, "pointerArea"), "containsMouse", false)
            HintState.visible = false
            HintState.text = ""
            HintState.anchored = false
            HintState.x = 0
            HintState.y = 0
            cut.hint_text = ""
            cut.anchored = false
            fits.width = 400
            cutClicked.clear()
            plainClicked.clear()
            top.hintWasClearedBeforeClick = false
        }

        function test_truncation_data() {
            return [
                { tag: "empty caption with hint text", text: "", hint: "Подсказка", width: 10, truncated: false },
                { tag: "fits", text: "Коротко", hint: "Подсказка", width: 400, truncated: false },
                { tag: "cut", text: "Коротко", hint: "", width: 20, truncated: true }
            ]
        }

        function test_truncation(data) {
            fits.text = data.text
            fits.hint_text = data.hint
            fits.width = data.width
            compare(fits.truncated, data.truncated)
            mouseMove(fits, 5, 5)
            compare(HintState.visible, data.truncated)
            compare(bubbleSlot.active, data.truncated)
            fits.text = "Коротко"
            fits.hint_text = "Подсказка"
        }

        function test_exact_fit_is_not_cut() {
            const caption = findChild(fits, "caption")
            fits.width = caption.implicitWidth
            verify(!fits.truncated)
            fits.width = caption.implicitWidth - 1
            verify(fits.truncated)
        }

        function test_hover_publishes_at_the_pointer() {
            mouseMove(cut, 5, 7)
            compare(HintState.visible, true)
            compare(HintState.text, "Очень длинное название заявки")
            compare(HintState.x, 300 + 5 + 12)
            compare(HintState.y, 200 + 7 + 18)
            compare(HintState.font_size, 14)
            // Moving without a press leaves the hint where it appeared.
            mouseMove(cut, 30, 20)
            compare(HintState.x, 317)
            compare(HintState.y, 225)
            // Leaving hides it and empties the text; anchored keeps its value.
            cut.anchored = true
            mouseMove(cut, 30, 20)
            mouseMove(top, 890, 610)
            compare(HintState.visible, false)
            compare(HintState.text, "")
            verify(!bubbleSlot.active)
        }

        function test_hint_text_and_anchor_are_published() {
            cut.hint_text = "Полный текст"
            cut.anchored = true
            cut.anchor_x = 256
            cut.anchor_y = 100
            cut.anchor_width = 396
            cut.hint_max_width = 876
            mouseMove(cut, 5, 5)
            compare(HintState.text, "Полный текст")
            compare(HintState.anchored, true)
            compare([HintState.anchor_x, HintState.anchor_y, HintState.anchor_width, HintState.max_width],
                    [256, 100, 396, 876])
            cut.hint_max_width = 420
            mouseMove(top, 890, 610)
            compare(HintState.anchored, true)
        }

        function test_held_move_follows_the_pointer() {
            mousePress(cut, 5, 5)
            mouseMove(cut, 20, 30, -1, Qt.LeftButton)
            compare(HintState.x, 300 + 20 + 12)
            compare(HintState.y, 200 + 30 + 18)
            // The caption stops being cut during the drag: the next move hides.
            cut.text = "Да"
            mouseMove(cut, 21, 30, -1, Qt.LeftButton)
            compare(HintState.visible, false)
            mouseRelease(cut, 21, 30)
            // The pointer goes on moving after the release, as a hand does;
            // the hover tracking of the window takes the button up again.
            mouseMove(cut, 22, 30)
        }

        function test_click_hides_before_clicked() {
            cut.anchored = true
            mouseMove(cut, 5, 5)
            compare(HintState.visible, true)
            mouseClick(cut, 5, 5)
            compare(cutClicked.count, 1)
            verify(top.hintWasClearedBeforeClick)
            compare(HintState.anchored, false)
        }

        function test_double_click_then_leave() {
            mouseMove(cut, 5, 5)
            mouseDoubleClickSequence(cut, 5, 5)
            mouseMove(top, 890, 610)
            compare(findChild(cut, "pointerArea").containsMouse, false)
            compare(HintState.visible, false)
        }

        function test_not_clickable_raises_nothing() {
            mouseMove(plain, 5, 5)
            compare(HintState.visible, true)
            mouseClick(plain, 5, 5)
            compare(plainClicked.count, 0)
            compare(HintState.visible, false)
        }

        // Under a resting pointer the hint follows the caption and the cut.
        function test_resting_pointer_follows_the_caption() {
            mouseMove(cut, 5, 7)
            compare(HintState.text, "Очень длинное название заявки")
            cut.text = "Другое длинное название заявки"
            compare(HintState.text, "Другое длинное название заявки")
            compare([HintState.x, HintState.y], [317, 225])
            cut.hint_text = "Подсказка"
            compare(HintState.text, "Подсказка")
            cut.text = "Да"
            verify(!HintState.visible)
            compare(HintState.text, "")
            cut.text = "Очень длинное название заявки"
            verify(HintState.visible)
            compare(HintState.text, "Подсказка")

            // A wider button stops the cut without a new text, a narrower one
            // brings it back.
            fits.text = "Коротко"
            fits.hint_text = ""
            mouseMove(fits, 5, 5)
            verify(!HintState.visible)
            fits.width = 20
            verify(HintState.visible)
            compare(HintState.text, "Коротко")
            fits.width = 400
            verify(!HintState.visible)
            fits.hint_text = "Подсказка"
        }

        // A button that goes takes its hint along, and only its own.
        function test_a_destroyed_button_hides_its_hint() {
            const passing = createTemporaryObject(passingButton, top)
            mouseMove(passing, 5, 5)
            verify(HintState.visible)
            passing.destroy()
            tryCompare(HintState, "visible", false)
            compare(HintState.text, "")

            const other = createTemporaryObject(passingButton, top)
            mouseMove(cut, 5, 5)
            verify(HintState.visible)
            const items = top.children.length
            other.destroy()
            tryVerify(() => top.children.length === items - 1)
            verify(HintState.visible)
            compare(HintState.text, "Очень длинное название заявки")
        }

        // The bubble takes no pointer input: the button under it keeps the
        // hover and the hint stays.
        function test_bubble_lets_the_pointer_through() {
            cut.origin_x = cut.x
            cut.origin_y = cut.y
            mouseMove(cut, 2, 2)
            const bubble = findChild(bubbleSlot.item, "bubble")
            verify(bubble.x < 100 + 40 && bubble.y < 100 + 40)
            mouseMove(cut, 40, 40)
            compare(findChild(cut, "pointerArea").containsMouse, true)
            compare(HintState.visible, true)
            cut.origin_x = 300
            cut.origin_y = 200
        }
    }

    TestCase {
        name: "TooltipBubble"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
            HintState.anchored = false
            HintState.max_width = 420
            HintState.font_size = 14
            HintState.font_weight = 400
            HintState.window_width = 900
            HintState.window_height = 620
            HintState.x = 0
            HintState.y = 0
        }

        function cleanup() {
            HintState.visible = false
            HintState.text = ""
        }

        function show(text: string): Item {
            HintState.text = text
            HintState.visible = true
            verify(bubbleSlot.active)
            return bubbleSlot.item
        }

        function test_shown_only_with_visible_and_text_data() {
            return [
                { tag: "visible, empty text", visible: true, text: "", shown: false },
                { tag: "text, not visible", visible: false, text: "Подсказка", shown: false },
                { tag: "both", visible: true, text: "Подсказка", shown: true }
            ]
        }

        function test_shown_only_with_visible_and_text(data) {
            HintState.visible = data.visible
            HintState.text = data.text
            compare(bubbleSlot.active, data.shown)
        }

        function test_width_and_height() {
            let bubble = show("Я")
            compare(bubble.bubble_width, 120)
            compare(bubble.bubble_height, Math.max(24, bubble.text_height + 8))
            bubble = show("Длинная подсказка ".repeat(8))
            verify(bubble.text_width > 420)
            compare(bubble.bubble_width, 420)
            compare(findChild(bubble, "hintText").width, 404)
            HintState.max_width = 2000
            compare(bubble.bubble_width, bubble.text_width + 18)
        }

        function test_placement_data() {
            return [
                { tag: "pointer", anchored: false, x: 300, y: 200, bx: 300, by: h => 200 },
                { tag: "pointer near the right edge", anchored: false, x: 850, y: 200, bx: 900 - 120 - 8, by: h => 200 },
                { tag: "pointer near the bottom", anchored: false, x: 300, y: 610, bx: 300, by: h => 620 - h - 8 },
                { tag: "pointer near the top-left corner", anchored: false, x: 2, y: 3, bx: 8, by: h => 8 },
                { tag: "anchored", anchored: true, ax: 256, ay: 100, aw: 396, bx: 256 + (396 - 120) / 2, by: h => 100 - h - 6 },
                { tag: "anchored near the top", anchored: true, ax: 256, ay: 20, aw: 396, bx: 394, by: h => 8 },
                { tag: "anchored at the left edge", anchored: true, ax: 0, ay: 300, aw: 40, bx: 8, by: h => 300 - h - 6 }
            ]
        }

        // A one-letter hint: the bubble is 120 wide and one line + 8 high.
        function test_placement(data) {
            HintState.anchored = data.anchored
            HintState.x = data.x ?? 0
            HintState.y = data.y ?? 0
            HintState.anchor_x = data.ax ?? 0
            HintState.anchor_y = data.ay ?? 0
            HintState.anchor_width = data.aw ?? 0
            const bubble = show("Я")
            const h = bubble.bubble_height
            compare([bubble.bubble_width, h], [120, Math.max(24, bubble.text_height + 8)])
            const rect = findChild(bubble, "bubble")
            compare([rect.x, rect.y], [data.bx, data.by(h)])
        }

        function test_small_window_keeps_the_upper_bound() {
            HintState.window_width = 100
            HintState.x = 50
            const bubble = show("Я")
            compare(bubble.bubble_x, 100 - 120 - 8)
        }

        function test_bubble_follows_a_new_publish() {
            const bubble = show("Я")
            HintState.x = 400
            compare(findChild(bubble, "bubble").x, 400)
            HintState.font_size = 20
            compare(findChild(bubble, "hintText").font.pixelSize, 20)
        }
    }
}
