// A green button of the message dialog, 30 high; its colours follow the
// pointer (pressed before hover) through a 120 ms animation. A click (press
// and release inside) raises `clicked` once.
//
// Public: text, cancel_palette (bool: the lighter cancel colours),
// signal clicked(). The holder sets x, y and width.
pragma ComponentBehavior: Bound
import QtQuick

Rectangle {
    id: root

    property string text: ""
    property bool cancel_palette: false

    signal clicked()

    Accessible.role: Accessible.Button
    Accessible.name: root.text
    Accessible.onPressAction: root.clicked()

    height: 30
    radius: 8
    border.width: 1
    color: area.pressed ? (root.cancel_palette ? Colors.green_pressed : Colors.action_green_pressed)
         : area.containsMouse ? (root.cancel_palette ? Colors.green_hover : Colors.action_green_hover)
         : (root.cancel_palette ? Colors.green : Colors.action_green)
    border.color: area.pressed ? Colors.green_border_pressed : area.containsMouse ? Colors.green_border_hover : Colors.green_border

    Behavior on color {
        ColorAnimation { duration: 120; easing.type: Easing.Linear }
    }
    Behavior on border.color {
        ColorAnimation { duration: 120; easing.type: Easing.Linear }
    }

    TextLabel {
        objectName: "label"
        Accessible.ignored: true
        x: (root.width - width) / 2
        y: (30 - height) / 2
        text: root.text
        color: Colors.white
        font.pixelSize: 14
        font.weight: 600
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    MouseArea {
        id: area
        objectName: "pointerArea"
        width: root.width
        height: 30
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
