// The files page (page 4): the title "Файлы" and "Обновить" over a white
// card with the portal's files, and the status line under the card. The list
// makes rows only for what is in view; its content is as wide as the widest
// row in view, at least the card's 852.
//
// Public: signal refresh_clicked() (raises refresh_files).
pragma ComponentBehavior: Bound
import QtQuick
import Vozor.App
import Vozor.Widgets

Item {
    id: root

    signal refresh_clicked()

    onRefresh_clicked: App.refresh_files()

    Item {
        id: page
        objectName: "filesPage"
        y: 15
        width: 900
        height: root.height - 30

        readonly property real headerHeight: Math.max(24, Math.ceil(title.implicitHeight))
        readonly property real statusHeight: Math.ceil(status.implicitHeight)

        Item {
            objectName: "headerRow"
            x: 24
            y: 24
            width: 852
            height: page.headerHeight

            TextLabel {
                id: title
                objectName: "title"
                width: 664
                height: parent.height
                text: "Файлы"
                font.pixelSize: 20
                font.weight: 600
            }

            GreenButton {
                id: refreshButton
                objectName: "refreshButton"
                x: 672
                width: 180
                height: 24
                caption: "Обновить"
                onClicked: root.refresh_clicked()
            }
        }

        Rectangle {
            id: card
            objectName: "listCard"
            x: 24
            y: 36 + page.headerHeight
            width: 852
            height: Math.max(50, page.height - 72 - page.headerHeight - page.statusHeight)
            color: Colors.white
            radius: 12
            border.width: 1
            border.color: Colors.card_border

            ListView {
                id: list
                objectName: "fileList"
                width: 852
                height: card.height
                clip: true
                interactive: false
                boundsBehavior: Flickable.StopAtBounds
                cacheBuffer: 0
                // No current row: it would keep its row alive out of view.
                currentIndex: -1
                model: App.file_rows
                // The widest row that exists now, that is, that is in view.
                readonly property real widestRow: {
                    const rows = list.contentItem.children
                    let widest = 0
                    for (let i = 0; i < rows.length; ++i)
                        widest = Math.max(widest, rows[i].implicitWidth)
                    return widest
                }
                contentWidth: Math.max(852, widestRow)
                Accessible.role: Accessible.List
                Accessible.name: title.text

                delegate: FileRow {
                    width: 852
                }

                // A list that is replaced whole keeps the offset it had.
                property real keptY: 0
                Connections {
                    target: list.model
                    function onModelAboutToBeReset() {
                        list.keptY = list.contentY
                    }
                    function onModelReset() {
                        restoreTimer.restart()
                    }
                }
            }

            // After the list's own handling of the reset.
            Timer {
                id: restoreTimer
                interval: 0
                onTriggered: list.contentY = Math.max(0, Math.min(list.keptY, list.contentHeight - list.height))
            }

            WheelScroller {
                anchors.fill: list
                flickable: list
            }

            ScrollBar {
                id: verticalBar
                objectName: "verticalBar"
                flickable: list
                x: 852 - 14
                width: 14
                height: card.height - (horizontalBar.shown ? 14 : 0)
            }

            ScrollBar {
                id: horizontalBar
                objectName: "horizontalBar"
                flickable: list
                orientation: Qt.Horizontal
                y: card.height - 14
                width: verticalBar.shown ? 838 : 852
                height: 14
            }
        }

        TextLabel {
            id: status
            objectName: "status"
            x: 24
            y: page.height - 24 - page.statusHeight
            width: 852
            height: page.statusHeight
            // One line, cut at its right edge.
            clip: true
            text: App.files_message
            font.pixelSize: 12
        }
    }
}
