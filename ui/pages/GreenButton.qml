// The green action button of the account pages: a caption centred at its
// natural size in a rounded box whose colours follow the pointer (pressed
// over hovered over normal), each change animated over 120 ms. Standard:
// 13 px caption, for 24 px high buttons; large: 14 px, for 30 px. It takes
// no keyboard focus; a click (press and release inside) emits clicked().
import QtQuick
import Vozor.Widgets

Rectangle {
    id: root

    required property string caption
    property bool large: false

    signal clicked()

    radius: 8
    border.width: 1
    color: area.pressed ? (root.large ? "#4f9f37" : "#5cab42")
         : area.containsMouse ? (root.large ? "#63b944" : "#70c154")
         : (root.large ? "#59ae3c" : "#66b74a")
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
        font.pixelSize: root.large ? 14 : 13
        font.weight: 600
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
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
