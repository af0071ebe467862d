// The green caption button of the header (the tabs and "Войти").
// The caption is centred in the button; the touch area covers the whole
// button and lies above the caption.
import QtQuick
import Vozor.Widgets

Rectangle {
    id: root

    property string caption
    // The caption's natural width, for owners that size the button by it.
    readonly property real captionWidth: label.implicitWidth

    signal clicked

    // A button; the tabs say they are tabs.
    Accessible.role: Accessible.Button
    Accessible.name: root.caption
    Accessible.onPressAction: root.clicked()

    height: 24
    radius: 8
    border.width: 1
    color: touch.pressed ? Colors.green_pressed : touch.containsMouse ? Colors.green_hover : Colors.green
    border.color: touch.pressed ? Colors.green_border_pressed : touch.containsMouse ? Colors.green_border_hover : Colors.green_border

    Behavior on color {
        ColorAnimation { duration: 120; easing.type: Easing.Linear }
    }
    Behavior on border.color {
        ColorAnimation { duration: 120; easing.type: Easing.Linear }
    }

    TextLabel {
        id: label
        Accessible.ignored: true
        anchors.centerIn: parent
        text: root.caption
        color: Colors.white
        font.pixelSize: 13
        font.weight: 600
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
