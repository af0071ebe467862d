// The settings page (page 6): the two server addresses and the two options,
// linked both ways with the window, and "Сброс", "Назад", "Сохранить". The
// page stores nothing itself.
//
// Public: signals reset_clicked(), back_clicked(), save_clicked() (raise
// request_settings_reset, leave_settings, apply_settings).
pragma ComponentBehavior: Bound
import QtQuick
import Vozor.App
import Vozor.Widgets

Item {
    id: root

    signal reset_clicked()
    signal back_clicked()
    signal save_clicked()

    onReset_clicked: App.request_settings_reset()
    onBack_clicked: App.leave_settings()
    onSave_clicked: App.apply_settings()

    component SectionCaption: TextLabel {
        width: Math.ceil(implicitWidth)
        height: Math.ceil(implicitHeight)
        color: "#6e7d90"
        font.pixelSize: 14
        font.weight: 700
    }

    component AddressRow: Rectangle {
        id: row
        property alias label: rowLabel.text
        property alias text: field.text
        property alias fieldName: field.objectName
        signal edited(string text)

        width: 788
        height: 54
        color: "transparent"

        TextLabel {
            id: rowLabel
            width: 180
            height: 54
            font.pixelSize: 12
            verticalAlignment: Text.AlignVCenter
            // The field reads it as its name.
            Accessible.ignored: true
        }

        TextField {
            id: field
            x: 182
            y: 11
            width: 606
            Accessible.name: rowLabel.text
            onEdited: value => row.edited(value)
        }
    }

    Item {
        id: page
        y: 15
        width: 900
        height: root.height - 30

        Rectangle {
            id: card
            objectName: "settingsCard"
            x: 20
            y: (page.height - 480) / 2
            width: 860
            height: 480
            color: Colors.white
            radius: 12
            border.width: 1
            border.color: Colors.card_border

            Rectangle {
                x: 20
                y: 20
                width: 820
                height: 40
                color: "transparent"

                TextLabel {
                    y: (40 - height) / 2
                    width: 820
                    height: Math.ceil(implicitHeight)
                    text: "Настройки"
                    font.pixelSize: 28
                    font.weight: 700
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }

            Rectangle {
                objectName: "connectionSection"
                x: 20
                y: 74
                width: 820
                height: 194
                color: Colors.white
                radius: 10
                border.width: 1
                border.color: Colors.divider

                SectionCaption {
                    x: 16
                    y: 10
                    text: "Подключение"
                }

                AddressRow {
                    objectName: "serverRow"
                    x: 16
                    y: 44
                    label: "Адрес сервера:"
                    text: App.server_address
                    onEdited: value => App.edit_server_address(value)
                    fieldName: "serverField"
                }

                AddressRow {
                    objectName: "updateServerRow"
                    x: 16
                    y: 106
                    label: "Сервер обновлений:"
                    text: App.update_server_address
                    onEdited: value => App.update_server_address = value
                    fieldName: "updateServerField"
                }
            }

            Rectangle {
                objectName: "behaviourSection"
                x: 20
                y: 282
                width: 820
                height: 96
                color: Colors.white
                radius: 10
                border.width: 1
                border.color: Colors.divider

                SectionCaption {
                    x: 16
                    y: 8
                    text: "Поведение"
                }

                CheckBox {
                    objectName: "checkUpdatesBox"
                    x: 16
                    y: 36
                    text: "Проверять обновления при старте"
                    font.pixelSize: 12
                    checked: App.check_updates_at_start
                    onToggled: App.check_updates_at_start = checked
                }

                CheckBox {
                    objectName: "autostartBox"
                    x: 16
                    y: 60
                    text: "Автозапуск"
                    font.pixelSize: 12
                    checked: App.autostart_enabled
                    onToggled: App.autostart_enabled = checked
                }
            }

            Rectangle {
                objectName: "buttonRow"
                x: 20
                y: 392
                width: 820
                height: 44
                color: "transparent"

                GreenButton {
                    objectName: "resetButton"
                    x: 128
                    y: 7
                    width: 180
                    height: 30
                    caption: "Сброс"
                    captionSize: 14
                    onClicked: root.reset_clicked()
                }

                GreenButton {
                    objectName: "backButton"
                    x: 320
                    y: 7
                    width: 180
                    height: 30
                    caption: "Назад"
                    captionSize: 14
                    onClicked: root.back_clicked()
                }

                GreenButton {
                    objectName: "saveButton"
                    x: 512
                    y: 7
                    width: 180
                    height: 30
                    caption: "Сохранить"
                    large: true
                    onClicked: root.save_clicked()
                }
            }

            Rectangle {
                x: 20
                y: 450
                width: 820
                height: 24
                color: "transparent"

                TextLabel {
                    objectName: "status"
                    y: (24 - height) / 2
                    width: 820
                    height: Math.ceil(implicitHeight)
                    text: App.settings_message
                    color: App.settings_message_is_error ? Colors.error : Colors.success
                    font.pixelSize: 12
                    font.weight: 600
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
