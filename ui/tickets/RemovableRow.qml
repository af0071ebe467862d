// The 22-px row of the new-ticket form's two lists: a 318-px text cut at its
// right edge and a small green "Удалить" at x 324. The holder sets `text`
// and handles remove_requested().
import QtQuick
import Vozor.Widgets

Item {
    id: root

    property string text: ""

    signal remove_requested()

    height: 22
    implicitWidth: 394

    TextLabel {
        objectName: "rowLabel"
        width: 318
        height: 22
        clip: true
        text: root.text
        font.pixelSize: 13
        verticalAlignment: Text.AlignVCenter
    }

    GreenButton {
        objectName: "removeButton"
        x: 324
        width: 62
        height: 20
        radius: 7
        caption: "Удалить"
        captionSize: 12
        onClicked: root.remove_requested()
    }
}
