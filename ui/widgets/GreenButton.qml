// The green action button: a caption centred at its natural size in a
// rounded box whose background and border follow the pointer (pressed over
// hovered over normal), each change animated over 120 ms. Standard: 13 px
// caption for 20 to 24 px high buttons; `large`: 14 px and the darker greens,
// for 30 px. It never takes the keyboard focus and is never disabled; a click
// (press and release inside) emits clicked().
import QtQuick

Rectangle {
    id: root

    property string caption: ""
    property bool large: false
    property int captionSize: large ? 14 : 13
    property int captionWeight: 600
    property color captionColor: Colors.white
    property color normalColor: large ? Colors.action_green : Colors.green
    property color hoverColor: large ? Colors.action_green_hover : Colors.green_hover
    property color pressedColor: large ? Colors.action_green_pressed : Colors.green_pressed
    property color normalBorder: Colors.green_border
    property color hoverBorder: Colors.green_border_hover
    property color pressedBorder: Colors.green_border_pressed
    readonly property bool pressed: area.pressed
    readonly property bool hovered: area.containsMouse

    signal clicked()

    radius: 8
    border.width: 1
    color: area.pressed ? pressedColor : area.containsMouse ? hoverColor : normalColor
    border.color: area.pressed ? pressedBorder : area.containsMouse ? hoverBorder : normalBorder

    Behavior on color { ColorAnimation { duration: 120 } }
    Behavior on border.color { ColorAnimation { duration: 120 } }

    Accessible.role: Accessible.Button
    Accessible.name: root.caption
    Accessible.onPressAction: root.clicked()

    TextLabel {
        objectName: "caption"
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        width: implicitWidth
        height: implicitHeight
        text: root.caption
        color: root.captionColor
        font.pixelSize: root.captionSize
        font.weight: root.captionWeight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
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
