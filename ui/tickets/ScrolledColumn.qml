// A small list box of the ticket page: a clipped view over a column of
// children that scrolls with the wheel and the standard bars (shown only when
// needed), never by dragging the content. Starts at the top. A list for
// assistive technologies; the holder names it (Accessible.name).
import QtQuick
import Vozor.Widgets

Item {
    id: root

    default property alias content: column.data
    property alias column: column
    property alias view: view
    property real spacing: 0
    property real top_padding: 0
    property real bottom_padding: 0
    // Width of the column; 0: as wide as the view.
    property real column_width: 0
    property bool centred: false

    Accessible.role: Accessible.List

    Flickable {
        id: view
        objectName: "view"
        anchors.fill: parent
        clip: true
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: Math.max(width, column.implicitWidth)
        contentHeight: Math.max(height, column.implicitHeight)

        Column {
            id: column
            x: root.centred ? (view.contentWidth - width) / 2 : 0
            width: root.column_width > 0 ? root.column_width : view.width
            spacing: root.spacing
            topPadding: root.top_padding
            bottomPadding: root.bottom_padding
        }
    }

    WheelScroller {
        anchors.fill: view
        flickable: view
    }

    ScrollBar {
        objectName: "verticalBar"
        flickable: view
        x: view.width - 14
        height: view.height
    }
    ScrollBar {
        objectName: "horizontalBar"
        flickable: view
        orientation: Qt.Horizontal
        y: view.height - 14
        width: view.width - 14
    }
}
