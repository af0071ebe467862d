// The About page (page 8): a card with the title, the slogan, seven rows of
// facts (two of them links) and "Закрыть". No keys, no focus.
//
// Public: signal close_clicked() (raises close_about). The links raise
// open_developer_site and open_product_site.
pragma ComponentBehavior: Bound
import QtQuick
import Vozor.App
import Vozor.Widgets

Item {
    id: root

    signal close_clicked()

    onClose_clicked: App.close_about()

    component InfoRow: Item {
        id: row
        property alias label: labelCell.text
        property string value: ""
        property bool link: false
        signal clicked()

        x: 32
        width: 406
        height: 30

        TextLabel {
            id: labelCell
            width: 206
            height: 30
            font.pixelSize: 14
            verticalAlignment: Text.AlignVCenter
        }

        TextLabel {
            objectName: "value"
            x: 215
            width: 191
            height: 30
            text: row.value
            color: row.link ? "#2e6bb8" : Colors.text
            font.pixelSize: 14
            font.weight: row.link ? 600 : 400
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            // A link reads as its area below.
            Accessible.ignored: row.link

            MouseArea {
                objectName: "linkArea"
                visible: row.link
                Accessible.role: Accessible.Link
                Accessible.name: row.value
                Accessible.onPressAction: row.clicked()
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: row.clicked()
            }
        }
    }

    Rectangle {
        id: card
        objectName: "aboutCard"
        x: (root.width - 550) / 2
        y: (root.height - 430) / 2
        width: 550
        height: 430
        color: Colors.white
        radius: 12
        border.width: 1
        border.color: Colors.card_border

        Item {
            x: 20
            y: 8
            width: 510
            height: 60

            TextLabel {
                width: 510
                height: 26
                text: "О Программе"
                font.pixelSize: 19
                font.weight: 700
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }

            TextLabel {
                objectName: "slogan"
                x: 20
                y: 32
                width: 470
                height: 24
                text: App.product_slogan
                color: Colors.text_secondary
                font.pixelSize: 14
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        Rectangle {
            x: 20
            y: 72
            width: 510
            height: 1
            color: Colors.field_border
        }

        Rectangle {
            objectName: "infoBlock"
            x: 40
            y: 88
            width: 470
            height: 260
            color: Colors.white
            radius: 10
            border.width: 1
            border.color: Colors.divider

            TextLabel {
                y: 10
                width: 470
                height: 24
                text: "Сведения"
                color: "#6e7d90"
                font.pixelSize: 16
                font.weight: 700
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }

            InfoRow {
                y: 40
                label: "Разработчик:"
                value: App.developer_name
            }
            InfoRow {
                y: 70
                label: "Дата основания проекта:"
                value: App.founding_date
            }
            InfoRow {
                objectName: "developerSiteRow"
                y: 100
                label: "Сайт разработчика:"
                value: App.developer_site_host
                link: true
                onClicked: App.open_developer_site()
            }
            InfoRow {
                objectName: "productSiteRow"
                y: 130
                label: "Сайт программы:"
                value: App.product_site_host
                link: true
                onClicked: App.open_product_site()
            }
            InfoRow {
                y: 160
                label: "Дата первой версии приложения:"
                value: App.first_version_date
            }
            InfoRow {
                objectName: "versionRow"
                y: 190
                label: "Текущая версия:"
                value: App.app_version
            }
            InfoRow {
                objectName: "versionDateRow"
                y: 220
                label: "Дата версии:"
                value: App.version_date
            }
        }

        Item {
            x: 20
            y: 374
            width: 510
            height: 40

            Rectangle {
                objectName: "closeButton"
                x: 175
                y: 5
                width: 160
                height: 30
                radius: 8
                border.width: 1
                color: closeArea.pressed ? Colors.action_green_pressed : closeArea.containsMouse ? Colors.action_green_hover : Colors.action_green
                border.color: closeArea.pressed ? Colors.green_border_pressed : closeArea.containsMouse ? Colors.green_border_hover : Colors.green_border
                Accessible.role: Accessible.Button
                Accessible.name: "Закрыть"
                Accessible.onPressAction: root.close_clicked()

                TextLabel {
                    Accessible.ignored: true
                    x: (160 - width) / 2
                    y: (30 - height) / 2
                    width: Math.ceil(implicitWidth)
                    height: Math.ceil(implicitHeight)
                    text: "Закрыть"
                    color: Colors.white
                    font.pixelSize: 14
                    font.weight: 600
                }

                MouseArea {
                    id: closeArea
                    objectName: "closeArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.close_clicked()
                }
            }
        }
    }
}
