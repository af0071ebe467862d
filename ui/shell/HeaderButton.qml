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
    Accessible.focusable: true
    Accessible.onPressAction: root.clicked()

    height: 24
    radius: 8
    border.width: 1
    color: touch.pressed ? "#5cab42" : touch.containsMouse ? "#70c154" : "#66b74a"
    border.color: touch.pressed ? "#3f7a2e" : touch.containsMouse ? "#478a33" : "#4f9a37"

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
        color: "#ffffff"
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
