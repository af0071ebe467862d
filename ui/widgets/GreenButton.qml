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
    property color captionColor: "#ffffff"
    property color normalColor: large ? "#59ae3c" : "#66b74a"
    property color hoverColor: large ? "#63b944" : "#70c154"
    property color pressedColor: large ? "#4f9f37" : "#5cab42"
    property color normalBorder: "#4f9a37"
    property color hoverBorder: "#478a33"
    property color pressedBorder: "#3f7a2e"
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
