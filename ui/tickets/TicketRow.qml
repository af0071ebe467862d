// One ticket of the list: a 66 px band of six fixed columns (number and
// date, subject and summary, status, assignee, due date, "Открыть"), tinted
// by the ticket's status class. Any click on it raises open_ticket once with
// the ticket's id. Texts come already shortened from the logic.
import QtQuick
import Vozor.App
import Vozor.Widgets

Rectangle {
    id: row
    objectName: "ticket_row"

    property int row_index: 0
    // The record: assignee, created_at, due_at, status, subject, summary, id,
    // status_kind, has_unread.
    property var row_data: ({})

    signal open_clicked()

    readonly property real ticket_id: row.row_data.id ?? 0
    readonly property int status_kind: row.row_data.status_kind ?? 0
    readonly property bool has_unread: row.row_data.has_unread ?? false
    readonly property bool hovered: hover.hovered

    function open() {
        App.open_ticket(row.ticket_id)
    }
    onOpen_clicked: row.open()

    // Six fixed columns with their gaps and padding; the height is fixed.
    implicitWidth: 840
    implicitHeight: 66

    // A click anywhere on the row opens the ticket; so does a press of
    // assistive technologies on the row.
    Accessible.role: Accessible.ListItem
    Accessible.name: idText.text + " " + (row.row_data.subject ?? "")
    Accessible.onPressAction: row.open()

    height: 66
    border.width: 1
    border.color: Colors.field_border
    color: {
        switch (row.status_kind) {
        case 1: return row.hovered ? "#cfe3ff" : "#dcebff"
        case 2: return row.hovered ? "#f6ccc8" : "#fad9d6"
        case 3: return row.hovered ? "#fdeeb5" : "#fff4cc"
        default: return row.hovered ? Colors.pressed_surface : Colors.row_background
        }
    }

    Component {
        id: unreadMark
        TicketUnreadMark {}
    }

    // The row's pointer-over state, also while the pointer is on a field.
    HoverHandler {
        id: hover
    }

    MouseArea {
        id: rowTouch
        objectName: "row_touch"
        x: 0
        y: 0
        width: row.width
        height: 66
        cursorShape: Qt.PointingHandCursor
        onClicked: row.open()
    }

    // Number and creation date.
    Item {
        id: idColumn
        objectName: "id_column"
        x: 7
        y: 7
        width: 110
        height: 52

        readonly property real numberHeight: Math.ceil(idText.implicitHeight)
        readonly property real dateHeight: Math.ceil(createdText.implicitHeight)
        // Spare height of the column without the bell, split above and below.
        readonly property real spare: 48 - idColumn.numberHeight - idColumn.dateHeight
        readonly property real lineHeight: row.has_unread
            ? Math.max(idColumn.numberHeight, 14)
            : idColumn.numberHeight + idColumn.spare / 2

        Item {
            id: idLine
            objectName: "id_line"
            x: 0
            y: 0
            width: 110
            height: idColumn.lineHeight

            readonly property real numberWidth: Math.ceil(idText.implicitWidth)

            TextLabel {
                id: idText
                objectName: "id_text"
                x: 0
                y: 0
                width: row.has_unread ? Math.max(87, idLine.numberWidth) : Math.max(110, idLine.numberWidth)
                height: idLine.height
                text: "#" + row.ticket_id
                font.pixelSize: 14
                font.weight: 700
                Accessible.role: Accessible.StaticText
                Accessible.name: idText.text
            }

            Loader {
                objectName: "unread_mark_slot"
                active: row.has_unread
                x: idText.width + 5
                y: 0
                sourceComponent: unreadMark
            }
        }

        TextLabel {
            id: createdText
            objectName: "created_text"
            x: 0
            y: idColumn.lineHeight + 4
            width: 110
            height: 48 - idColumn.lineHeight
            text: row.row_data.created_at ?? ""
            font.pixelSize: 12
            color: Colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: createdText.text
        }
    }

    // Subject and summary.
    Item {
        objectName: "subject_column"
        x: 125
        y: 7
        width: 220
        height: 52

        HintButton {
            id: subjectButton
            objectName: "subject_button"
            x: 0
            y: 0
            width: 220
            text: row.row_data.subject ?? ""
            clickable: true
            own_origin: true
            onClicked: row.open()
        }
        HintButton {
            objectName: "summary_button"
            x: 0
            y: subjectButton.height + 4
            width: 220
            text: row.row_data.summary ?? ""
            font_size: 12
            text_color: Colors.text_secondary
            clickable: true
            own_origin: true
            onClicked: row.open()
        }
    }

    // Status, centred in the column.
    Item {
        objectName: "status_column"
        x: 353
        y: 7
        width: 120
        height: 52

        HintButton {
            objectName: "status_button"
            x: 0
            y: 0
            width: 120
            height: 52
            text: row.row_data.status ?? ""
            clickable: true
            own_origin: true
            onClicked: row.open()
        }
    }

    TicketRowField {
        objectName: "assignee_column"
        x: 481
        caption: "Исполнитель"
        value: row.row_data.assignee ?? ""
        onClicked: row.open()
    }

    TicketRowField {
        objectName: "due_column"
        x: 609
        caption: "Крайний срок"
        value: row.row_data.due_at ?? ""
        onClicked: row.open()
    }

    Item {
        objectName: "action_column"
        x: 737
        y: 7
        width: 96
        height: 52

        Rectangle {
            id: openButton
            objectName: "open_button"
            x: 0
            y: 14
            width: 96
            height: 24
            radius: 8
            border.width: 1
            color: openTouch.pressed ? Colors.green_pressed : openTouch.containsMouse ? Colors.green_hover : Colors.green
            border.color: openTouch.pressed ? Colors.green_border_pressed : openTouch.containsMouse ? Colors.green_border_hover : Colors.green_border
            Behavior on color { ColorAnimation { duration: 120 } }
            Behavior on border.color { ColorAnimation { duration: 120 } }
            Accessible.role: Accessible.Button
            Accessible.name: openText.text
            Accessible.onPressAction: row.open_clicked()

            TextLabel {
                id: openText
                objectName: "open_text"
                x: (96 - openText.width) / 2
                y: (24 - openText.height) / 2
                text: "Открыть"
                font.pixelSize: 13
                font.weight: 600
                color: Colors.white
                Accessible.ignored: true
            }

            MouseArea {
                id: openTouch
                objectName: "open_touch"
                x: 0
                y: 0
                width: 96
                height: 24
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: row.open_clicked()
            }
        }
    }
}
