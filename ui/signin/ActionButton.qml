// The green action button of the sign-in forms: a caption centred in a
// rounded box whose colours follow the pointer (pressed over hovered over
// normal), each change animated over 120 ms. It never takes the keyboard
// focus; a click (press and release inside) emits clicked().
import QtQuick
import Vozor.Widgets

Rectangle {
    id: root

    required property string caption
    property real minimumWidth: 160
    property real maximumWidth: 260

    signal clicked()

    Accessible.role: Accessible.Button
    Accessible.name: root.caption
    Accessible.onPressAction: root.clicked()

    width: Math.min(maximumWidth, Math.max(minimumWidth, label.width))
    height: 30
    radius: 8
    border.width: 1
    color: area.pressed ? Colors.action_green_pressed : area.containsMouse ? Colors.action_green_hover : Colors.action_green
    border.color: area.pressed ? Colors.green_border_pressed : area.containsMouse ? Colors.green_border_hover : Colors.green_border

    Behavior on color { ColorAnimation { duration: 120 } }
    Behavior on border.color { ColorAnimation { duration: 120 } }

    TextLabel {
        id: label
        Accessible.ignored: true
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        width: implicitWidth
        height: implicitHeight
        text: root.caption
        color: Colors.white
        font.pixelSize: 14
        font.weight: 600
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    MouseArea {
        id: area
        objectName: "clickArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
