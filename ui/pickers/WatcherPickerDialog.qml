// The watcher picker: a filter over the portal's users, their list with a
// tick each (applied at once), the count of chosen watchers, "Отмена" and
// "Добавить", which only close it. While open the filter field has the
// keyboard; Enter closes the picker.
pragma ComponentBehavior: Bound
import QtQuick
import Vozor.App
import Vozor.Widgets

PickerFrame {
    id: root

    signal cancel_clicked()
    signal add_clicked()

    objectName: "watcherPicker"
    Accessible.name: "Выбор наблюдателей"
    cardWidth: 640
    cardHeight: 470
    keyboard_item: filterField
    tab_items: [filterField]
    onEnter_pressed: App.close_watcher_picker()

    TextLabel {
        x: 16
        y: 16
        width: 608
        height: 28
        text: "Выбор наблюдателей"
        font.pixelSize: 18
        font.weight: 700
    }

    TextField {
        id: filterField
        objectName: "filterField"
        x: 16
        y: 54
        width: 608
        placeholder: "Фильтр по имени или логину"
        // Tab goes round the picker's own items.
        tab_stop: false
        text: App.watcher_filter
        onEdited: text => {
            App.watcher_filter = text
            App.watcher_filter_changed()
        }
        onAccepted: App.close_watcher_picker()
    }

    Rectangle {
        x: 16
        y: 96
        width: 608
        height: 290
        color: Colors.white
        radius: 8
        border.width: 1
        border.color: Colors.field_border

        ListView {
            id: candidates
            objectName: "candidateList"
            anchors.fill: parent
            clip: true
            interactive: false
            boundsBehavior: Flickable.StopAtBounds
            cacheBuffer: 0
            reuseItems: false
            // No current item: it would keep its row alive out of view.
            currentIndex: -1
            keyNavigationEnabled: false
            // As wide as the widest row made needs: the rows stay 608 wide
            // and a longer name is reached by scrolling sideways.
            contentWidth: {
                let widest = candidates.width
                const rows = candidates.contentItem.children
                for (let i = 0; i < rows.length; ++i)
                    widest = Math.max(widest, rows[i].implicitWidth)
                return widest
            }
            model: App.watcher_candidate_rows
            Accessible.role: Accessible.List
            Accessible.name: "Наблюдатели"
            delegate: WatcherPickerRow {}
        }

        WheelScroller {
            anchors.fill: parent
            flickable: candidates
        }

        ScrollBar {
            id: verticalBar
            objectName: "candidateScrollBar"
            flickable: candidates
            x: candidates.width - 14
            height: candidates.height
        }
        ScrollBar {
            objectName: "candidateHorizontalBar"
            flickable: candidates
            orientation: Qt.Horizontal
            y: candidates.height - 14
            width: candidates.width - (verticalBar.shown ? 14 : 0)
        }
    }

    TextLabel {
        objectName: "chosenCount"
        x: 16
        y: 396 + (20 - height) / 2
        width: 640
        text: "Выбрано: " + App.chosen_watcher_rows.count
        color: Colors.text_secondary
        horizontalAlignment: Text.AlignHCenter
    }

    GreenButton {
        objectName: "cancelButton"
        x: 16 + 205
        y: 426
        width: 110
        height: 24
        caption: "Отмена"
        onClicked: root.cancel_clicked()
    }

    GreenButton {
        objectName: "addButton"
        x: 16 + 325
        y: 426
        width: 110
        height: 24
        caption: "Добавить"
        normalColor: Colors.action_green
        hoverColor: Colors.action_green_hover
        pressedColor: Colors.action_green_pressed
        onClicked: root.add_clicked()
    }
}
