// One attachment of the open ticket: its name (a hint shows it whole when it
// is cut) and "↓", which downloads it. The name itself downloads nothing.
import QtQuick
import Vozor.App
import Vozor.Widgets

Item {
    id: row

    required property string name
    required property var model

    width: 184
    height: 20

    HintButton {
        id: nameButton
        objectName: "nameButton"
        x: -8
        width: 164
        height: 20
        text: row.name
        font_size: 12
        own_origin: true
    }

    GreenButton {
        objectName: "downloadButton"
        x: 157
        y: 1
        width: 20
        height: 18
        radius: 5
        caption: "↓"
        captionSize: 12
        captionWeight: 400
        onClicked: App.download_ticket_attachment(row.model.id, row.name)
    }
}
