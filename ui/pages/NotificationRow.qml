// One notification of the notifications list: the title (with " — " and the
// ticket's subject when there is one), the message, the date, and
// "Открыть", which raises App.open_notification_ticket with the ticket's id.
// A notification that names no ticket shows no button. Unread ones are
// tinted. 84 px high; the holder sets the width. The three lines neither
// wrap nor elide: `minimumWidth` is the widest of them, for the list's
// content width.
import QtQuick
import Vozor.App
import Vozor.Widgets

Rectangle {
    id: row

    required property string title
    required property string ticket_subject
    required property string message
    required property string created_at
    required property double ticket_id
    required property bool unread

    readonly property real minimumWidth: Math.max(72, titleLabel.implicitWidth,
                                                  messageLabel.implicitWidth,
                                                  dateLabel.implicitWidth)

    signal open_clicked()

    onOpen_clicked: App.open_notification_ticket(row.ticket_id)

    height: 84
    color: row.unread ? Colors.unread_row : Colors.row_background
    border.width: 1
    border.color: Colors.field_border

    Column {
        width: row.width
        spacing: 4

        TextLabel {
            id: titleLabel
            objectName: "titleLabel"
            width: row.width
            text: row.ticket_subject === "" ? row.title : row.title + " — " + row.ticket_subject
            font.pixelSize: 12
            font.weight: 600
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        TextLabel {
            id: messageLabel
            objectName: "messageLabel"
            width: row.width
            text: row.message
            color: Colors.text_secondary
            font.pixelSize: 12
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        TextLabel {
            id: dateLabel
            objectName: "dateLabel"
            width: row.width
            text: row.created_at
            color: Colors.text_secondary
            font.pixelSize: 12
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    GreenButton {
        objectName: "openButton"
        visible: row.ticket_id > 0
        y: row.height - 24
        width: row.width
        height: 24
        caption: "Открыть"
        onClicked: row.open_clicked()
    }
}
