// One file chosen for the comment being written: its name and "Удалить",
// which takes it off the comment by its place in the list.
import QtQuick
import Vozor.App
import Vozor.Widgets

Item {
    id: row

    required property string name
    required property int index

    width: 820
    height: 22

    TextLabel {
        objectName: "name"
        width: 740
        height: 22
        text: row.name
        font.pixelSize: 13
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    GreenButton {
        objectName: "removeButton"
        x: 746
        width: 62
        height: 20
        radius: 7
        caption: "Удалить"
        captionSize: 12
        onClicked: App.remove_comment_file(row.index)
    }
}
