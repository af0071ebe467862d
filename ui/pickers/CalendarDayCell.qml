// One day of the due-date calendar. Its looks follow its record alone: the
// pick is green with white text, today light green, days of the other months
// grey; only days of the shown month react, and a click raises
// calendar_pick_day with the day.
import QtQuick
import Vozor.App
import Vozor.Widgets

Rectangle {
    id: cell

    required property int index
    required property var model

    x: 4 + 55 * (index % 7)
    y: 4 + (163 / 6 + 3) * Math.floor(index / 7)
    width: 52
    height: 163 / 6
    radius: 6
    border.width: 1
    color: cell.model.selected ? Colors.green : cell.model.is_today ? Colors.highlight : Colors.white
    border.color: cell.model.selected ? Colors.green_border : Colors.card_border
    // Days of the other months take no click and read so.
    enabled: cell.model.enabled
    Accessible.role: Accessible.Button
    Accessible.name: cell.model.label
    Accessible.checkable: true
    Accessible.checked: cell.model.selected
    Accessible.onPressAction: App.calendar_pick_day(cell.model.day)

    TextLabel {
        Accessible.ignored: true
        x: (cell.width - width) / 2
        y: (cell.height - height) / 2
        text: cell.model.label
        font.pixelSize: 12
        color: cell.model.selected ? Colors.white : cell.model.in_month ? Colors.text : "#a8a8a8"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    MouseArea {
        objectName: "dayArea"
        anchors.fill: parent
        enabled: cell.model.enabled
        onClicked: App.calendar_pick_day(cell.model.day)
    }
}
