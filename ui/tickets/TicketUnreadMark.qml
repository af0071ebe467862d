// The bell beside a ticket's number while the ticket has unread activity. It
// blinks with the header's unread badge: #d93025 while the alert phase is
// on, #e8aaa2 otherwise. The glyph box reaches 6 px below the mark.
import QtQuick
import Vozor.App
import Vozor.Widgets

Item {
    id: mark
    objectName: "unread_mark"

    width: 18
    height: 14

    Item {
        objectName: "mark_glyph_box"
        x: 0
        y: 2
        width: 18
        height: 18

        Icon {
            objectName: "mark_glyph"
            anchors.centerIn: parent
            width: 16
            height: 16
            name: "bell"
            color: App.unread_badge_alert ? Colors.error : "#e8aaa2"
            Accessible.role: Accessible.StaticText
            Accessible.name: "🔔"
        }
    }
}
