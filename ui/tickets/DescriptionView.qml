// The ticket's description, read-only: it can be scrolled, selected and
// copied, never changed; the text follows ticket_description one way.
import QtQuick
import Vozor.App
import Vozor.Widgets

TextArea {
    x: 1
    y: 1
    width: 402
    height: 130
    read_only: true
    Accessible.name: "Описание"
    text: App.ticket_description
}
