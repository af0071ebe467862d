// The due-date picker: month navigation, hour and minute, the day grid and
// "Без срока", "Отмена", "Применить". It shows App's calendar properties and
// raises its own callbacks, which the shell binds to App's. It holds the
// keyboard while open: Enter applies, Tab goes between the hour and the
// minute, and after a drop-down's list closes the keys are the picker's again.
pragma ComponentBehavior: Bound
import QtQuick
import Vozor.App
import Vozor.Widgets

PickerFrame {
    id: root

    signal previous_month_clicked()
    signal next_month_clicked()
    signal clear_clicked()
    signal cancel_clicked()
    signal apply_clicked()

    // The four rows that follow their texts share what the fixed rows leave
    // of the card's 340 px, in equal parts.
    readonly property real titleHeight: Math.ceil(titleText.implicitHeight)
    readonly property real dateHeight: Math.ceil(dateLine.implicitHeight)
    readonly property real timeHeight: Math.max(32, Math.ceil(hourLabel.implicitHeight))
    readonly property real weekdayHeight: Math.ceil(weekdayProbe.implicitHeight)
    readonly property real share: Math.max(0, 106 - titleHeight - dateHeight - timeHeight - weekdayHeight) / 4

    readonly property real titleY: 10
    readonly property real dateY: titleY + titleHeight + share + 6
    readonly property real navigationY: dateY + dateHeight + share + 6
    readonly property real timeY: navigationY + 24 + 6
    readonly property real weekdayY: timeY + timeHeight + share + 6
    readonly property real gridY: weekdayY + weekdayHeight + share + 6
    readonly property real footerY: gridY + 186 + 6

    objectName: "dueDatePicker"
    Accessible.name: "Крайний срок"
    cardWidth: 410
    cardHeight: 396
    tab_items: [hourCombo, minuteCombo]
    onClose_clicked: root.cancel_clicked()
    onEnter_pressed: root.apply_clicked()

    // A drop-down takes Enter for itself; with its list closed Enter applies,
    // as anywhere in the picker, once for a held key.
    function box_enter(box: DropDown, event: KeyEvent) {
        event.accepted = !box.popup.visible
        if (event.accepted && !event.isAutoRepeat)
            root.apply_clicked()
    }

    Connections {
        target: hourCombo.popup
        function onClosed() { root.take_keyboard() }
    }
    Connections {
        target: minuteCombo.popup
        function onClosed() { root.take_keyboard() }
    }

    TextLabel {
        id: titleText
        x: 10
        y: root.titleY
        width: 390
        height: root.titleHeight + root.share
        text: "Крайний срок"
        font.pixelSize: 17
        font.weight: 700
        horizontalAlignment: Text.AlignHCenter
    }

    TextLabel {
        id: dateLine
        objectName: "pickedDateLine"
        x: 10
        y: root.dateY
        width: 390
        height: root.dateHeight + root.share
        text: App.calendar_selected_date !== "" ? "Дата: " + App.calendar_selected_date : "Выберите дату"
        horizontalAlignment: Text.AlignHCenter
    }

    Item {
        x: 10
        y: root.navigationY
        width: 390
        height: 24

        GreenButton {
            objectName: "previousMonth"
            x: 91
            width: 30
            height: 24
            caption: "<"
            Accessible.name: "Предыдущий месяц"
            onClicked: root.previous_month_clicked()
        }
        TextLabel {
            objectName: "monthCaption"
            x: 127
            width: 136
            height: 24
            text: App.calendar_title
            font.weight: 600
            horizontalAlignment: Text.AlignHCenter
        }
        GreenButton {
            objectName: "nextMonth"
            x: 269
            width: 30
            height: 24
            caption: ">"
            Accessible.name: "Следующий месяц"
            onClicked: root.next_month_clicked()
        }
    }

    Item {
        x: 10
        y: root.timeY
        width: 390
        height: root.timeHeight + root.share

        TextLabel {
            id: hourLabel
            x: 61
            width: 38
            height: parent.height
            text: "Часы"
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
        DropDown {
            id: hourCombo
            objectName: "hourCombo"
            // Tab is the picker's: it goes round the two boxes.
            focusPolicy: Qt.ClickFocus
            Keys.onReturnPressed: event => root.box_enter(hourCombo, event)
            Keys.onEnterPressed: event => root.box_enter(hourCombo, event)
            Accessible.name: "Часы"
            x: 107
            width: 88
            height: parent.height
            model: App.hour_options
            boundIndex: App.due_hour_index
            onChosen: index => App.due_hour_index = index
        }
        TextLabel {
            x: 203
            width: 30
            height: parent.height
            text: "Мин"
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
        DropDown {
            id: minuteCombo
            objectName: "minuteCombo"
            // Tab is the picker's: it goes round the two boxes.
            focusPolicy: Qt.ClickFocus
            Keys.onReturnPressed: event => root.box_enter(minuteCombo, event)
            Keys.onEnterPressed: event => root.box_enter(minuteCombo, event)
            Accessible.name: "Мин"
            x: 241
            width: 88
            height: parent.height
            model: App.minute_options
            boundIndex: App.due_minute_index
            onChosen: index => App.due_minute_index = index
        }
    }

    Item {
        x: 10
        y: root.weekdayY
        width: 390
        height: root.weekdayHeight + root.share

        TextLabel {
            id: weekdayProbe
            visible: false
            text: "Пн"
            font.pixelSize: 12
        }

        Repeater {
            model: ["Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"]
            delegate: Item {
                id: weekday
                required property int index
                required property string modelData
                x: 29 + 48 * index
                width: 44
                height: parent.height

                TextLabel {
                    x: (weekday.width - width) / 2
                    y: (weekday.height - height) / 2
                    text: weekday.modelData
                    font.pixelSize: 12
                    color: Colors.text_secondary
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }
    }

    Rectangle {
        objectName: "dayGrid"
        x: 10
        y: root.gridY
        width: 390
        height: 186
        color: Colors.list_background
        radius: 8
        border.width: 1
        border.color: Colors.field_border

        Repeater {
            model: App.calendar_day_cells
            delegate: CalendarDayCell {}
        }
    }

    Item {
        x: 10
        y: root.footerY
        width: 390
        height: 24

        GreenButton {
            objectName: "clearButton"
            x: 53
            width: 92
            height: 24
            caption: "Без срока"
            onClicked: root.clear_clicked()
        }
        GreenButton {
            objectName: "cancelButton"
            x: 153
            width: 84
            height: 24
            caption: "Отмена"
            onClicked: root.cancel_clicked()
        }
        GreenButton {
            objectName: "applyButton"
            x: 245
            width: 92
            height: 24
            caption: "Применить"
            normalColor: Colors.action_green
            hoverColor: Colors.action_green_hover
            pressedColor: Colors.action_green_pressed
            onClicked: root.apply_clicked()
        }
    }
}
