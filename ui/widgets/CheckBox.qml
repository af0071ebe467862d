// Check box: an 18 x 18 box, green with a white "V" while checked, and a
// caption on its right. A click anywhere on it flips `checked` and raises
// `toggled`.
//
// Public: checked (bool, in-out; a click flips it and keeps the holder's
// binding on it), text (caption), font (the caption's), width (default max(20, caption + 28)),
// signal toggled() (after a click; read `checked` for the new state).
// Height 22.
pragma ComponentBehavior: Bound
import QtQuick
import Vozor.Widgets

Item {
    id: root

    property bool checked: false
    property string text: ""
    property alias font: caption.font

    signal toggled()

    function toggle() {
        BindingKeeper.write(root, "checked", !root.checked)
        root.toggled()
    }

    Accessible.role: Accessible.CheckBox
    Accessible.name: root.text
    Accessible.checkable: true
    Accessible.checked: root.checked
    Accessible.onPressAction: root.toggle()
    Accessible.onToggleAction: root.toggle()

    implicitWidth: Math.max(20, caption.implicitWidth + 28)
    implicitHeight: 22

    Rectangle {
        objectName: "box"
        y: 2
        width: 18
        height: 18
        radius: 4
        border.width: 1
        color: root.checked ? Colors.green : Colors.white
        border.color: root.checked ? Colors.green_border : Colors.field_focus_border
    }

    TextLabel {
        objectName: "mark"
        Accessible.ignored: true
        y: 2
        width: 18
        height: 18
        visible: root.checked
        text: "V"
        color: Colors.white
        font.pixelSize: 12
        font.weight: 700
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    TextLabel {
        id: caption
        objectName: "caption"
        Accessible.ignored: true
        x: 26
        width: Math.max(0, root.width - 26)
        height: 22
        text: root.text
        verticalAlignment: Text.AlignVCenter
    }

    MouseArea {
        objectName: "clickArea"
        width: root.width
        height: 22
        onClicked: root.toggle()
    }
}
