import QtQuick
import QtTest
import Vozor.Widgets

Item {
    id: top
    width: 400
    height: 200

    property bool holderFlag: false

    CheckBox {
        id: box
        x: 10
        y: 10
        text: "Автозапуск"
        checked: top.holderFlag
        onToggled: top.holderFlag = box.checked
    }

    CheckBox {
        id: narrow
        x: 10
        y: 60
        width: 22
        text: "Скрыть выполненные"
    }

    SignalSpy { id: toggledSpy; target: box; signalName: "toggled" }

    TestCase {
        name: "CheckBox"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
            top.holderFlag = false
            toggledSpy.clear()
        }

        function findChild(item, name) {
            return findChildInternal(item, name)
        }
        function findChildInternal(item, name) {
            for (let i = 0; i < item.children.length; ++i) {
                const c = item.children[i]
                if (c.objectName === name)
                    return c
                const r = findChildInternal(c, name)
                if (r)
                    return r
            }
            return null
        }

        function test_click_areas_data() {
            return [
                { tag: "box", x: 9 },
                { tag: "caption", x: 60 }
            ]
        }

        function test_click_areas(data) {
            const boxRect = findChild(box, "box")
            compare(boxRect.color, Qt.color("#ffffff"))
            compare(boxRect.border.color, Qt.color("#c7bdaa"))
            verify(!findChild(box, "mark").visible)
            mouseClick(box, data.x, 11)
            verify(box.checked)
            compare(toggledSpy.count, 1)
            compare(boxRect.color, Qt.color("#66b74a"))
            compare(boxRect.border.color, Qt.color("#4f9a37"))
            verify(findChild(box, "mark").visible)
        }

        // The holder's binding survives a click: a later change of the
        // holder's flag still reaches the box.
        function test_holder_binding_survives_click() {
            mouseClick(box, 9, 11)
            verify(top.holderFlag)
            top.holderFlag = false
            verify(!box.checked)
            compare(toggledSpy.count, 1)
            top.holderFlag = true
            verify(box.checked)
            compare(toggledSpy.count, 1)
        }

        function test_widths() {
            const caption = findChild(box, "caption")
            compare(box.width, Math.max(20, caption.implicitWidth + 28))
            compare(narrow.width, 22)
            compare(findChild(narrow, "caption").width, 0)
        }
    }
}
