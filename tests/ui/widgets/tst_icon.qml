import QtQuick
import QtTest
import Vozor.Widgets

Item {
    id: top
    width: 200
    height: 100

    // Grabs show the window's pixels: the icons lie on white.
    Rectangle { anchors.fill: parent; color: "#ffffff" }

    Icon { id: bell; x: 10; y: 10; name: "bell"; color: "#d93025" }
    Icon { id: arrow; x: 40; y: 10; width: 16; height: 12; name: "arrow-up"; color: "#73000000" }
    Icon { id: unknown; x: 70; y: 10; width: 16; height: 16; name: "no-such-icon"; color: "#d93025" }

    TestCase {
        name: "Icon"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
        }

        function test_natural_size() {
            compare(bell.width, 16)
            compare(bell.height, 16)
            compare(unknown.implicitWidth, 0)
        }

        // The shape takes the colour it is given; outside it nothing is drawn.
        function test_tint_data() {
            return [
                { tag: "red", color: "#d93025" },
                { tag: "pale", color: "#e8aaa2" },
                { tag: "white", color: "#ffffff" },
            ]
        }
        function test_tint(data) {
            bell.color = data.color
            const image = grabImage(bell)
            verify(Qt.colorEqual(image.pixel(8, 8), data.color), String(image.pixel(8, 8)))
            verify(Qt.colorEqual(image.pixel(0, 0), "#ffffff"))
        }

        // The icon's own opacity multiplies the colour's alpha; scaling keeps
        // the shape filling the item.
        function test_alpha_and_scale() {
            const image = grabImage(arrow)
            // Black at alpha 0x73 x 0.5442 over white.
            fuzzyCompare(image.pixel(8, 9).r, 1 - 0x73 / 255 * 0.5442, 0.02)
            verify(Qt.colorEqual(image.pixel(0, 0), "#ffffff"))
        }

        function test_unknown_name_draws_nothing() {
            const image = grabImage(unknown)
            verify(Qt.colorEqual(image.pixel(8, 8), "#ffffff"))
        }
    }
}
