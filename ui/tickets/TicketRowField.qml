// A column of a ticket row with a grey caption at the top and a value at the
// bottom (assignee, due date). The value's hint and click are the row's.
import QtQuick
import Vozor.Widgets

Item {
    id: field

    property string caption: ""
    property string value: ""

    signal clicked()

    y: 7
    width: 120
    height: 52

    TextLabel {
        id: captionText
        objectName: "caption_text"
        x: 0
        y: 0
        width: 120
        height: 48 - valueButton.height
        text: field.caption
        font.pixelSize: 12
        color: Colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: captionText.text
    }

    HintButton {
        id: valueButton
        objectName: "value_button"
        x: 0
        y: 52 - valueButton.height
        width: 120
        text: field.value
        font_size: 12
        clickable: true
        own_origin: true
        onClicked: field.clicked()
    }
}
