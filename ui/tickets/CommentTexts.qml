// The texts of a comment row: the grey header line over the wrapped body;
// as tall as both with the card's padding.
import QtQuick
import Vozor.Widgets

Item {
    id: texts

    property string header_text: ""
    property string body: ""

    height: body.y + body.height + 8

    TextLabel {
        id: header
        objectName: "header"
        x: 8
        y: 8
        width: texts.width - 16
        height: implicitHeight
        text: texts.header_text
        color: Colors.text_secondary
        font.pixelSize: 12
        elide: Text.ElideRight
    }

    TextLabel {
        id: body
        objectName: "body"
        x: 8
        y: header.y + header.height + 4
        width: texts.width - 16
        height: implicitHeight
        text: texts.body
        wrapMode: Text.Wrap
    }
}
