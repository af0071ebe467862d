// The five page tabs of the header. Plain buttons: no tab marks the page
// shown. The owner gives the width; the row is centred in it when it fits
// and starts at the left edge when it does not.
import QtQuick

Item {
    id: root

    signal tickets_clicked
    signal new_ticket_clicked
    signal profile_clicked
    signal files_clicked
    signal settings_clicked

    implicitWidth: row.implicitWidth
    implicitHeight: 24

    Row {
        id: row
        x: root.width > implicitWidth ? (root.width - implicitWidth) / 2 : 0
        spacing: 6

        HeaderButton {
            objectName: "ticketsTab"
            width: 74
            caption: "Заявки"
            Accessible.role: Accessible.PageTab
            onClicked: root.tickets_clicked()
        }
        HeaderButton {
            objectName: "newTicketTab"
            width: 74
            caption: "Создать"
            Accessible.role: Accessible.PageTab
            onClicked: root.new_ticket_clicked()
        }
        HeaderButton {
            objectName: "profileTab"
            width: 74
            caption: "Профиль"
            Accessible.role: Accessible.PageTab
            onClicked: root.profile_clicked()
        }
        HeaderButton {
            objectName: "filesTab"
            width: 66
            caption: "Файлы"
            Accessible.role: Accessible.PageTab
            onClicked: root.files_clicked()
        }
        HeaderButton {
            objectName: "settingsTab"
            width: 96
            caption: "Настройки"
            Accessible.role: Accessible.PageTab
            onClicked: root.settings_clicked()
        }
    }
}
