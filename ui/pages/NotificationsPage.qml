// The notifications page: the title with "Обновить" and "Прочитать все", and
// a white card with the list of App.notification_rows, one NotificationRow
// each. The buttons raise their App callbacks; the list only reads the
// model. An empty list shows the empty card.
//
// The list's content is as wide as the widest row in view, at least the
// card's 852 px; dragging never scrolls it, the wheel does.
pragma ComponentBehavior: Bound
import QtQuick
import Vozor.App
import Vozor.Widgets

Item {
    id: root

    signal refresh_clicked()
    signal read_all_clicked()

    onRefresh_clicked: App.refresh_notifications()
    onRead_all_clicked: App.read_all_notifications()

    Item {
        id: page
        objectName: "pageRoot"
        y: 15
        width: 900
        height: 620 - (App.current_page === App.SignInPage ? 0 : 72) - 34

        Item {
            id: headerRow
            objectName: "headerRow"
            x: 24
            y: 24
            width: 852
            height: Math.max(24, title.implicitHeight)

            TextLabel {
                id: title
                objectName: "title"
                width: implicitWidth
                height: headerRow.height
                text: "Уведомления"
                font.pixelSize: 20
                font.weight: 600
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            GreenButton {
                objectName: "refreshButton"
                x: 852 - 136 - 8 - 96
                width: 96
                height: 24
                caption: "Обновить"
                onClicked: root.refresh_clicked()
            }

            GreenButton {
                objectName: "readAllButton"
                x: 852 - 136
                width: 136
                height: 24
                caption: "Прочитать все"
                onClicked: root.read_all_clicked()
            }
        }

        Rectangle {
            id: card
            objectName: "listCard"
            x: 24
            y: 36 + headerRow.height
            width: 852
            height: 420
            color: Colors.white
            radius: 12
            border.width: 1
            border.color: Colors.card_border

            ListView {
                id: list
                objectName: "notificationList"

                // The widest minimum width among the rows in view.
                property real widestRow: 0

                function measureRows() {
                    let widest = 0
                    const top = list.contentY
                    const bottom = top + list.height
                    const rows = list.contentItem.children
                    for (let i = 0; i < rows.length; ++i) {
                        const row = rows[i] as NotificationRow
                        if (row !== null && row.y + row.height > top && row.y < bottom)
                            widest = Math.max(widest, row.minimumWidth)
                    }
                    list.widestRow = widest
                }

                width: 852
                height: 420
                clip: true
                cacheBuffer: 0
                reuseItems: false
                // No current row: the list would keep its delegate alive out of view.
                currentIndex: -1
                keyNavigationEnabled: false
                interactive: false
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.HorizontalAndVerticalFlick
                contentWidth: Math.max(852, widestRow)
                model: App.notification_rows
                onContentYChanged: measureLater.restart()
                onCountChanged: measureLater.restart()
                Accessible.role: Accessible.List
                Accessible.name: title.text

                delegate: NotificationRow {
                    width: 852
                    onMinimumWidthChanged: measureLater.restart()
                    Component.onCompleted: measureLater.restart()
                }
            }

            // Measures once the list has placed its rows.
            Timer {
                id: measureLater
                interval: 0
                onTriggered: list.measureRows()
            }

            WheelScroller {
                objectName: "listWheel"
                width: list.width
                height: list.height
                flickable: list
            }

            ScrollBar {
                id: verticalBar
                objectName: "verticalScrollBar"
                flickable: list
                x: list.width - 14
                height: list.height - (horizontalBar.shown ? 14 : 0)
            }

            ScrollBar {
                id: horizontalBar
                objectName: "horizontalScrollBar"
                flickable: list
                orientation: Qt.Horizontal
                y: list.height - 14
                width: list.width - (verticalBar.shown ? 14 : 0)
            }
        }
    }
}
