// The ticket list page: title, search field and "Скрыть выполненные" above a
// card with the list of the signed-in user's tickets. The page filters
// nothing itself: edits and clicks reach the logic, which rebuilds
// App.ticket_rows. Only the rows in view exist.
pragma ComponentBehavior: Bound
import QtQuick
import Vozor.App
import Vozor.Widgets

Item {
    id: page

    // What the page asks of its holder: its column's natural size.
    implicitWidth: headerRow.titleWidth + hideClosedCheck.width + 16 + 48
    implicitHeight: 32 + 12 + 420 + 48

    // The page's box in the content area: 15 px free above and below.
    Item {
        id: pageRoot
        objectName: "page_root"
        x: 0
        y: 15
        width: 900
        height: 620 - (App.current_page !== App.SignInPage ? 72 : 0) - 34

        Item {
            id: headerRow
            objectName: "header_row"
            x: 24
            y: 24
            width: 852
            height: 32

            readonly property real titleWidth: Math.ceil(titleLabel.implicitWidth)

            TextLabel {
                id: titleLabel
                objectName: "title_label"
                x: 0
                y: 0
                width: headerRow.titleWidth
                height: 32
                text: "Заявки"
                font.pixelSize: 20
                font.weight: 600
                Accessible.role: Accessible.StaticText
                Accessible.name: titleLabel.text
            }

            TextField {
                id: searchField
                objectName: "search_field"
                x: headerRow.titleWidth + 8
                y: 0
                width: 836 - headerRow.titleWidth - hideClosedCheck.width
                placeholder: "Поиск"
                text: App.ticket_search
                onEdited: value => {
                    App.ticket_search = value
                    App.ticket_search_changed(value)
                }
                onAccepted: value => App.ticket_search_changed(value)
            }

            CheckBox {
                id: hideClosedCheck
                objectName: "hide_closed_check"
                x: 852 - hideClosedCheck.width
                y: 0
                text: "Скрыть выполненные"
                checked: App.hide_closed_tickets
                onToggled: {
                    App.hide_closed_tickets = hideClosedCheck.checked
                    App.hide_closed_toggled(App.hide_closed_tickets)
                }
            }
        }

        Rectangle {
            id: listCard
            objectName: "list_card"
            x: 24
            y: 68
            width: 852
            height: 420
            color: Colors.white
            border.width: 1
            border.color: Colors.card_border
            radius: 12

            ListView {
                id: ticketList
                objectName: "ticket_list"
                x: 0
                y: 0
                width: 852
                height: 420
                clip: true
                interactive: false
                boundsBehavior: Flickable.StopAtBounds
                cacheBuffer: 0
                reuseItems: false
                // No current row: the list would keep its delegate alive out of view.
                currentIndex: -1
                keyNavigationEnabled: false
                model: App.ticket_rows
                Accessible.role: Accessible.List
                Accessible.name: titleLabel.text

                // How far the list is scrolled, as scrolling left it. When rows
                // come or go above the view, the view moves its origin to keep
                // its rows in place; the list keeps this distance instead,
                // limited to the new maximum.
                property real distance: 0
                onContentYChanged: {
                    if (!ticketList.restoring)
                        ticketList.distance = ticketList.contentY - ticketList.originY
                }
                property bool restoring: false
                function restoreDistance() {
                    ticketList.forceLayout()
                    ticketList.restoring = true
                    const maximum = Math.max(0, ticketList.contentHeight - ticketList.height)
                    ticketList.distance = Math.min(ticketList.distance, maximum)
                    ticketList.contentY = ticketList.originY + ticketList.distance
                    ticketList.restoring = false
                }
                Connections {
                    target: ticketList.model
                    function onRowsInserted() { restoreLater.restart() }
                    function onRowsRemoved() { restoreLater.restart() }
                    function onRowsMoved() { restoreLater.restart() }
                    function onModelReset() { restoreLater.restart() }
                }

                delegate: TicketRow {
                    required property int index
                    required property var model

                    width: ticketList.width
                    row_index: index
                    row_data: model
                }
            }

            // Restores the distance once the view has laid out its new rows.
            Timer {
                id: restoreLater
                interval: 0
                onTriggered: ticketList.restoreDistance()
            }

            WheelScroller {
                anchors.fill: ticketList
                flickable: ticketList
            }

            ScrollBar {
                objectName: "vertical_scroll_bar"
                flickable: ticketList
                x: ticketList.width - 14
                y: 0
                height: ticketList.height
            }

            ScrollBar {
                objectName: "horizontal_scroll_bar"
                flickable: ticketList
                orientation: Qt.Horizontal
                x: 0
                y: ticketList.height - 14
                width: ticketList.width
            }
        }
    }
}
