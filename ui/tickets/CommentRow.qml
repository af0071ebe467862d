// One comment of the open ticket: "author — date" in grey over the wrapped
// text, on a light card as tall as both (at least 96); nothing runs past the
// card's edges.
import QtQuick
import Vozor.Widgets

Rectangle {
    id: row

    required property string author
    required property string body
    required property string created_at
    required property bool highlighted

    height: Math.max(96, 8 + header.height + 4 + text.height + 8)
    color: row.highlighted ? "#fdebea" : "#f7f4ec"
    border.width: 1
    border.color: "#e6e0d5"

    TextLabel {
        id: header
        objectName: "header"
        x: 8
        y: 8
        width: row.width - 16
        height: implicitHeight
        text: row.author + " — " + row.created_at
        color: "#6a756f"
        font.pixelSize: 12
        elide: Text.ElideRight
    }

    TextLabel {
        id: text
        objectName: "body"
        x: 8
        y: header.y + header.height + 4
        width: row.width - 16
        height: implicitHeight
        text: row.body
        wrapMode: Text.Wrap
    }
}
