// A 420 x 78 framed box of the new-ticket form that scrolls its entries:
// the note while `rows` is empty, else one row per record, 22 px high every
// 25 px from y 6. No drag; the wheel and the bar scroll, and a wheel with
// nothing to scroll here goes on to the page. A list for
// assistive technologies; the holder names it (Accessible.name).
pragma ComponentBehavior: Bound
import QtQuick
import Vozor.Widgets

Rectangle {
    id: root

    required property var rows
    required property Component note
    required property Component row
    readonly property alias flickable: view

    width: 420
    height: 78
    color: Colors.list_background
    radius: 8
    border.width: 1
    border.color: Colors.field_border
    Accessible.role: Accessible.List

    Flickable {
        id: view
        anchors.fill: parent
        clip: true
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        readonly property int rowCount: root.rows ? root.rows.count : 0
        contentWidth: Math.max(420, 394 + 12)
        contentHeight: rowCount > 0 ? Math.max(78, 25 * rowCount + 9)
                                    : Math.max(78, 12 + Math.ceil(noteLoader.implicitHeight))

        Loader {
            id: noteLoader
            active: view.rowCount === 0
            sourceComponent: root.note
        }

        Repeater {
            model: root.rows
            delegate: root.row
        }
    }

    WheelScroller {
        anchors.fill: parent
        flickable: view
    }

    ScrollBar {
        objectName: "listScrollBar"
        flickable: view
        x: view.width - 14
        height: view.height
    }
}
