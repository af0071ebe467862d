// An arrow button of ScrollBar: raises stepped() once per click (press and
// release on it) or press of assistive technologies, never repeats while
// held. The arrow shrinks while pressed and darkens while hovered.
import QtQuick
import Vozor.Widgets

MouseArea {
    id: button

    required property bool vertical
    // Towards the end (down or right) rather than the start.
    required property bool forward
    required property color normalColor
    required property color hoverColor

    signal stepped()

    // Width of the arrow's view box; a vertical bar's arrows are 8 x 6.
    readonly property real naturalWidth: button.vertical ? 8 : 6
    readonly property real naturalHeight: button.vertical ? 6 : 8

    width: button.naturalWidth
    height: button.naturalHeight
    hoverEnabled: true
    acceptedButtons: Qt.LeftButton
    onClicked: button.stepped()

    Accessible.role: Accessible.Button
    Accessible.onPressAction: button.stepped()
    Accessible.name: button.vertical ? (button.forward ? "Вниз" : "Вверх")
                                     : (button.forward ? "Вправо" : "Влево")

    Icon {
        id: arrow
        objectName: "scroll_bar_arrow"
        property real iconWidth: button.pressed ? button.naturalWidth - 2 : button.naturalWidth
        Behavior on iconWidth { EaseOutAnimation { objectName: "arrow_size_animation"; duration: 150 } }

        width: arrow.iconWidth
        height: arrow.iconWidth * button.naturalHeight / button.naturalWidth
        x: (button.width - arrow.width) / 2
        y: (button.height - arrow.height) / 2
        name: button.vertical ? (button.forward ? "arrow-down" : "arrow-up")
                              : (button.forward ? "arrow-right" : "arrow-left")
        color: button.containsMouse && !button.pressed ? button.hoverColor : button.normalColor
        Behavior on color { ColorAnimation { duration: 150 } }
    }
}
