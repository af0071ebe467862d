import QtQuick
import QtTest
import Vozor.Widgets
import VozorTest

Item {
    id: top
    width: 300
    height: 200

    // Catches what the bar leaves to the elements below it.
    MouseArea {
        id: below
        anchors.fill: parent
        property int wheels: 0
        onWheel: wheel => { below.wheels += 1; wheel.accepted = true }
    }

    Flickable {
        id: view
        x: 0
        y: 0
        width: 200
        height: 100
        interactive: false
        contentWidth: 200
        contentHeight: 200
    }

    ScrollBar {
        id: bar
        flickable: view
        x: view.width - 14
        y: 0
        height: view.height
    }

    ScrollBar {
        id: across
        flickable: view
        orientation: Qt.Horizontal
        x: 0
        y: view.height - 14
        width: view.width - 14
    }

    TestCase {
        name: "ScrollBar"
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
        function thumb() { return find(bar, "scroll_bar_thumb") }

        function init() {
            failOnWarning(/.?/)
            mouseMove(top, 100, 190)
            bar.policy = 0
            view.contentWidth = 200
            view.contentHeight = 200
            view.contentY = 0
            view.contentX = 0
            StylePalette.color_scheme = 2
            below.wheels = 0
            verify(TestSupport.until(bar, "thickness", 2))
            verify(TestSupport.until(bar, "thumbLength", 34))
        }

        function test_visibility_data() {
            return [
                { tag: "fits", content: 100, policy: 0, shown: false },
                { tag: "one pixel more", content: 101, policy: 0, shown: true },
                { tag: "never", content: 500, policy: 1, shown: false },
                { tag: "always", content: 50, policy: 2, shown: true },
            ]
        }
        function test_visibility(data) {
            view.contentHeight = data.content
            bar.policy = data.policy
            compare(bar.visible, data.shown)
            compare(across.visible, false)
        }

        // Length = visible / (maximum + visible) x (bar - 32), never under 16.
        function test_thumb_length_data() {
            return [
                { tag: "half", content: 200, length: 34 },
                { tag: "quarter", content: 400, length: 17 },
                { tag: "very tall", content: 100000, length: 16 },
                { tag: "nothing to scroll", content: 100, length: 0 },
            ]
        }
        function test_thumb_length(data) {
            view.contentHeight = data.content
            verify(TestSupport.until(bar, "thumbLength", data.length))
            if (data.length > 0)
                compare(thumb().height, data.length)
        }

        function test_thumb_runs_between_the_arrows() {
            compare(thumb().y, 16)
            view.contentY = 100
            compare(thumb().y, 100 - 16 - 34)
        }

        function test_arrows_step_ten_pixels_without_repeat() {
            const down = find(bar, "scroll_bar_forth")
            const up = find(bar, "scroll_bar_back")
            mouseMove(down, 4, 3)
            mousePress(down, 4, 3)
            wait(700)
            compare(view.contentY, 0, "a held arrow does nothing until released")
            mouseRelease(down, 4, 3)
            compare(view.contentY, 10)
            for (let i = 0; i < 12; ++i)
                mouseClick(down, 4, 3)
            compare(view.contentY, 100, "stops at the maximum")
            mouseMove(up, 4, 3)
            mouseClick(up, 4, 3)
            compare(view.contentY, 90)
            view.contentY = 5
            mouseClick(up, 4, 3)
            compare(view.contentY, 0, "stops at the top")
        }

        function test_pressed_arrow_shrinks_hovered_darkens() {
            const down = find(bar, "scroll_bar_forth")
            const arrow = find(down, "scroll_bar_arrow")
            mouseMove(down, 4, 3)
            verify(TestSupport.until(arrow, "color", "#99000000"))
            compare(arrow.width, 8)
            mousePress(down, 4, 3)
            verify(TestSupport.until(arrow, "width", 6))
            compare(arrow.height, 4.5)
            verify(TestSupport.until(arrow, "color", "#73000000"))
            mouseRelease(down, 4, 3)
            verify(TestSupport.until(arrow, "width", 8))
        }

        // The thumb moves by as much as the pointer, wherever it was grabbed;
        // past the end the content stays at its limit until the pointer is
        // back where the limit was reached.
        function test_drag_follows_the_pointer() {
            const track = find(bar, "scroll_bar_track")
            const room = 100 - 32 - 34
            mousePress(track, 7, 20)
            mouseMove(track, 7, 30)
            fuzzyCompare(view.contentY, 10 * 100 / room, 1e-9)
            fuzzyCompare(thumb().y, 26, 1e-9)
            mouseMove(track, 7, 95)
            compare(view.contentY, 100)
            mouseMove(track, 7, 20 + room)
            compare(view.contentY, 100)
            mouseMove(track, 7, 20 + room - 17)
            fuzzyCompare(view.contentY, 50, 1e-9)
            mouseRelease(track, 7, 20 + room - 17)
            mouseMove(track, 7, 20)
            fuzzyCompare(view.contentY, 50, 1e-9, "no drag after the release")
        }

        function test_press_beside_the_thumb_does_not_page() {
            const track = find(bar, "scroll_bar_track")
            mouseMove(track, 7, 80)
            mouseClick(track, 7, 80)
            compare(view.contentY, 0)
        }

        function test_wheel_over_the_bar() {
            const track = find(bar, "scroll_bar_track")
            mouseWheel(track, 7, 50, 0, -30)
            compare(view.contentY, 30)
            mouseWheel(track, 7, 50, 0, -500)
            compare(view.contentY, 100)
            mouseWheel(track, 7, 50, 0, 45)
            compare(view.contentY, 55)
            compare(below.wheels, 0)
            // A purely horizontal turn is not the vertical bar's.
            mouseWheel(track, 7, 50, -40, 0)
            compare(view.contentY, 55)
            compare(below.wheels, 1)
        }

        function test_hover_widens_the_thumb() {
            const background = find(bar, "scroll_bar_background")
            const arrow = find(bar, "scroll_bar_back")
            compare(arrow.opacity, 0)
            verify(Qt.colorEqual(background.color, "transparent"))
            mouseMove(bar, 7, 50)
            verify(Qt.colorEqual(background.color, "#f0f0f0"))
            compare(arrow.opacity, 1)
            verify(TestSupport.until(thumb(), "width", 6))
            compare(thumb().x + thumb().width, 10, "widens towards the middle")
            mouseMove(top, 100, 190)
            verify(TestSupport.until(thumb(), "width", 2))
            compare(arrow.opacity, 0)
        }

        // The thumb's length and thickness and the arrows' size change over
        // 150 ms, easing out along the cubic Bezier curve (0, 0, 0.58, 1):
        // its points, solved apart, at a few moments of the change.
        function test_sizes_ease_out() {
            const animations = [
                findChild(bar, "thumb_length_animation"),
                findChild(bar, "thickness_animation"),
                findChild(find(bar, "scroll_bar_back"), "arrow_size_animation"),
                findChild(find(bar, "scroll_bar_forth"), "arrow_size_animation"),
            ]
            const curve = [[0.1, 0.160572], [0.25, 0.378138], [0.5, 0.684643], [0.75, 0.906535]]
            for (const animation of animations) {
                verify(animation !== null)
                compare(animation.duration, 150)
                for (const [progress, value] of curve)
                    fuzzyCompare(TestSupport.eased(animation.easing, progress), value, 0.002,
                                 animation.objectName + " at " + progress)
            }
        }

        function test_colours_by_scheme_data() {
            return [
                { tag: "light", scheme: 2, thumb: "#73000000", hover: "#f0f0f0" },
                { tag: "dark", scheme: 1, thumb: "#14ffffff", hover: "#2c2c2c" },
            ]
        }
        function test_colours_by_scheme(data) {
            StylePalette.color_scheme = data.scheme
            verify(Qt.colorEqual(thumb().color, data.thumb))
            mouseMove(bar, 7, 50)
            verify(Qt.colorEqual(find(bar, "scroll_bar_background").color, data.hover))
        }

        // A shrinking content pulls an offset that is out of range back.
        function test_offset_follows_a_shrinking_maximum_data() {
            return [
                { tag: "shorter", content: 150, offset: 50 },
                { tag: "fits", content: 80, offset: 0 },
                { tag: "still in range", content: 190, offset: 90 },
            ]
        }
        function test_offset_follows_a_shrinking_maximum(data) {
            view.contentY = 90
            view.contentHeight = data.content
            compare(view.contentY, data.offset)
        }

        function test_horizontal_bar() {
            view.contentWidth = 400
            verify(across.visible)
            const right = find(across, "scroll_bar_forth")
            compare(right.x, across.width - 10)
            mouseMove(right, 3, 4)
            mouseClick(right, 3, 4)
            compare(view.contentX, 10)
            mouseWheel(find(across, "scroll_bar_track"), 50, 7, -25, 0)
            compare(view.contentX, 35)
            view.contentWidth = 210
            compare(view.contentX, 10)
        }
    }
}
