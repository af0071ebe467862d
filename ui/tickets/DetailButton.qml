// A green button of the ticket page and its rows: a centred white caption in
// a bordered box whose colours follow the pointer (pressed over hovered over
// normal), each change animated over 120 ms. Never takes the focus; a click
// (press and release inside) emits clicked(). The holder sets the size.
import QtQuick
import Vozor.Widgets

Rectangle {
    id: root

    property string caption: ""
    property real font_size: 13
    property int font_weight: 600
    property color fill_normal: "#66b74a"
    property color fill_hovered: "#70c154"
    property color fill_pressed: "#5cab42"

    signal clicked()

    radius: 8
    border.width: 1
    color: area.pressed ? root.fill_pressed : area.containsMouse ? root.fill_hovered : root.fill_normal
    border.color: area.pressed ? "#3f7a2e" : area.containsMouse ? "#478a33" : "#4f9a37"

    Behavior on color { ColorAnimation { duration: 120 } }
    Behavior on border.color { ColorAnimation { duration: 120 } }

    TextLabel {
        objectName: "caption"
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        width: implicitWidth
        height: implicitHeight
        text: root.caption
        color: "#ffffff"
        font.pixelSize: root.font_size
        font.weight: root.font_weight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    MouseArea {
        id: area
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
