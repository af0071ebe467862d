// The input that takes the keyboard comes into view of its scrolled page, by
// the least scroll: by Tab, by Shift+Tab and by a click on the part of it
// that shows; an input higher than the view shows its top; an input outside
// the page scrolls nothing.
import QtQuick
import QtTest
import Vozor.Widgets

Item {
    id: top
    width: 400
    height: 500

    FocusInView {
        flickable: view
    }

    Flickable {
        id: view
        y: 20
        width: 300
        height: 200
        clip: true
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: 300
        contentHeight: column.height

        Column {
            id: column
            width: 300
            spacing: 40

            Repeater {
                model: 6
                TextField {
                    required property int index
                    objectName: "field" + index
                    width: 300
                }
            }
            TextArea {
                objectName: "tallArea"
                width: 300
                height: 260
            }
            TextField {
                objectName: "last"
                width: 300
            }
        }
    }

    TextField {
        objectName: "outside"
        y: 240
        width: 300
    }

    TestCase {
        name: "FocusInView"
        when: windowShown

        readonly property var chain: ["field0", "field1", "field2", "field3", "field4", "field5",
                                      "tallArea", "last"]

        function part(name: string): Item {
            const found = findChild(top, name)
            verify(found !== null, name)
            return found
        }

        function input(name: string): Item {
            return findChild(part(name), "input")
        }

        // Where `name` lies in the view: [top, bottom].
        function place(name: string): var {
            const item = part(name)
            const box = item.mapToItem(view, 0, 0, item.width, item.height)
            return [box.y, box.y + box.height]
        }

        function whole_in_view(name: string): bool {
            const [from, to] = place(name)
            return from >= -0.01 && to <= view.height + 0.01
        }

        function init() {
            view.contentY = 0
            mouseClick(part("field0"), 10, 16)
            verify(input("field0").activeFocus)
        }

        function test_tab_and_shift_tab_bring_each_input_into_view() {
            for (const name of chain.slice(1)) {
                keyClick(Qt.Key_Tab)
                verify(part(name).activeFocus, name)
                if (name === "tallArea")
                    compare(place(name)[0], 0)
                else
                    verify(whole_in_view(name), name + " at " + place(name))
            }
            // Down the page: each came in at the bottom edge, the least scroll.
            compare(place("last")[1], view.height)
            for (const name of chain.slice(0, -1).reverse()) {
                keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
                verify(part(name).activeFocus, name)
                if (name === "tallArea")
                    compare(place(name)[0], 0)
                else
                    verify(whole_in_view(name), name + " at " + place(name))
            }
            compare(view.contentY, 0)
        }

        // The field shows its top 12 px at the view's bottom: the click there
        // gives it the keyboard, and it comes in whole under the pointer.
        function test_a_click_on_a_field_half_shown_brings_it_into_view() {
            const field = part("field4")
            view.contentY = field.y + 12 - view.height
            compare(place("field4")[0], view.height - 12)
            mouseClick(view, 20, view.height - 6)
            verify(input("field4").activeFocus)
            compare(place("field4")[1], view.height)
            keyClick(Qt.Key_X)
            compare(field.text, "x")
        }

        function test_an_input_outside_the_page_scrolls_nothing() {
            view.contentY = 50
            mouseClick(part("outside"), 10, 16)
            verify(input("outside").activeFocus)
            compare(view.contentY, 50)
        }
    }
}
