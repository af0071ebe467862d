// One comment of the open ticket: "author — date" in grey over the wrapped
// text, on a light card as tall as both (at least 96); nothing runs past the
// card's edges.
//
// The texts are made and laid out only once the page brings the row near the
// view (`realized`); until then the row takes a height estimated from the
// length of the text, so that a ticket with hundreds of long comments fills
// the page at once.
import QtQuick
import Vozor.Widgets

Rectangle {
    id: row

    required property string author
    required property string body
    required property string created_at
    required property bool highlighted
    readonly property bool realized: row.texts !== null
    // Of the body's font, for the estimate; the page measures them once.
    property real average_character_width: 7
    property real line_spacing: 17
    property real header_height: 16

    readonly property real estimatedBodyHeight: {
        const perLine = Math.max(1, Math.floor((row.width - 16) / row.average_character_width))
        let lines = 0
        for (const paragraph of row.body.split("\n"))
            lines += Math.max(1, Math.ceil(paragraph.length / perLine))
        return lines * row.line_spacing
    }

    height: Math.max(96, row.texts !== null ? row.texts.height
                                            : 8 + row.header_height + 4 + row.estimatedBodyHeight + 8)
    color: row.highlighted ? Colors.unread_row : Colors.row_background
    border.width: 1
    border.color: Colors.field_border

    // Made by realize(); owned by the row.
    property CommentTexts texts: null

    // Makes the texts, once.
    function realize() {
        if (row.texts !== null)
            return
        const made = texts_component.createObject(row) as CommentTexts
        made.width = Qt.binding(() => row.width)
        made.header_text = Qt.binding(() => row.author + " — " + row.created_at)
        made.body = Qt.binding(() => row.body)
        row.texts = made
    }

    readonly property Component texts_component: Qt.createComponent("CommentTexts.qml")
}
