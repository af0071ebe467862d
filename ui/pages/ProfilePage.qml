// The profile page: the profile fields with "Сохранить", the password change
// and the Telegram link, one column in a scroll view. Every field is bound
// two-way to its App property and every button raises its App callback; the
// page keeps nothing of its own. The six profile fields hand the user's edits
// to App.edit_<name>, so that the profile's load leaves a field the user
// edited as it is.
//
// The page is 30 px shorter than the content area and sits 15 px below its
// top. The column's rows are 24 px from each side, 12 px apart, with 24 px
// above and below; the content is as wide as the widest text row needs, at
// least the 900 px in view, so horizontal scrolling appears only for a line
// wider than 852 px.
pragma ComponentBehavior: Bound
import QtQuick
import Vozor.App
import Vozor.Widgets

Item {
    id: root

    signal save_clicked()
    signal change_password_clicked()
    signal connect_telegram_clicked()
    signal disconnect_telegram_clicked()
    signal test_telegram_clicked()

    onSave_clicked: App.save_profile()
    onChange_password_clicked: App.change_password()
    onConnect_telegram_clicked: App.connect_telegram()
    onDisconnect_telegram_clicked: App.disconnect_telegram()
    onTest_telegram_clicked: App.test_telegram()

    Item {
        id: pageRoot
        objectName: "pageRoot"
        y: 15
        width: 900
        height: 620 - (App.current_page === App.SignInPage ? 0 : 72) - 34

        FocusInView {
            flickable: viewport
        }

        Flickable {
            id: viewport
            objectName: "contentViewport"
            width: 900
            height: pageRoot.height
            clip: true
            // Dragging the content never scrolls it; the wheel does.
            interactive: false
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: Math.max(width, column.minimumWidth)
            contentHeight: Math.max(height, column.implicitHeight)

            Column {
                id: column
                objectName: "contentColumn"

                readonly property real rowWidth: width - 48
                // Each text line measured up to the next whole pixel.
                readonly property real minimumWidth: 48 + Math.ceil(Math.max(232,
                    title.implicitWidth, profileStatus.implicitWidth, passwordTitle.implicitWidth,
                    passwordStatus.implicitWidth, telegramTitle.implicitWidth,
                    telegramStatus.implicitWidth, telegramMessage.implicitWidth))

                width: viewport.contentWidth
                topPadding: 24
                bottomPadding: 24
                spacing: 12

                TextLabel {
                    id: title
                    objectName: "profileTitle"
                    x: 24
                    width: column.rowWidth
                    text: "Профиль"
                    font.pixelSize: 20
                    font.weight: 600
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                ProfileField {
                    objectName: "loginField"
                    placeholder: "Логин"
                    text: App.profile_login
                    onEdited: value => App.edit_profile_login(value)
                }
                ProfileField {
                    objectName: "emailField"
                    placeholder: "Email"
                    text: App.profile_email
                    onEdited: value => App.edit_profile_email(value)
                }
                ProfileField {
                    objectName: "organizationField"
                    placeholder: "Организация"
                    text: App.profile_organization
                    onEdited: value => App.edit_profile_organization(value)
                }
                ProfileField {
                    objectName: "displayNameField"
                    placeholder: "Имя"
                    text: App.profile_display_name
                    onEdited: value => App.edit_profile_display_name(value)
                }
                ProfileField {
                    objectName: "positionField"
                    placeholder: "Должность"
                    text: App.profile_position
                    onEdited: value => App.edit_profile_position(value)
                }
                ProfileField {
                    objectName: "phoneField"
                    placeholder: "Телефон"
                    text: App.profile_phone
                    onEdited: value => App.edit_profile_phone(value)
                }

                GreenButton {
                    objectName: "saveButton"
                    x: 24
                    width: column.rowWidth
                    height: 30
                    large: true
                    caption: "Сохранить"
                    onClicked: root.save_clicked()
                }

                TextLabel {
                    id: profileStatus
                    objectName: "profileStatusLine"
                    x: 24
                    width: column.rowWidth
                    text: App.profile_message
                    color: App.profile_message_is_error ? Colors.error : Colors.success
                    font.pixelSize: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                TextLabel {
                    id: passwordTitle
                    objectName: "passwordTitle"
                    x: 24
                    width: column.rowWidth
                    text: "Смена пароля"
                    font.pixelSize: 12
                    font.weight: 600
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                ProfileField {
                    objectName: "currentPasswordField"
                    placeholder: "Текущий пароль"
                    input_type: 1
                    text: App.current_password
                    onEdited: value => App.current_password = value
                }
                ProfileField {
                    objectName: "newPasswordField"
                    placeholder: "Новый пароль"
                    input_type: 1
                    text: App.new_password
                    onEdited: value => App.new_password = value
                }
                ProfileField {
                    objectName: "passwordRepeatField"
                    placeholder: "Повтор пароля"
                    input_type: 1
                    text: App.password_repeat
                    onEdited: value => App.password_repeat = value
                }

                GreenButton {
                    objectName: "changePasswordButton"
                    x: 24
                    width: column.rowWidth
                    height: 30
                    large: true
                    caption: "Сменить пароль"
                    onClicked: root.change_password_clicked()
                }

                TextLabel {
                    id: passwordStatus
                    objectName: "passwordStatusLine"
                    x: 24
                    width: column.rowWidth
                    text: App.password_message
                    color: App.password_message_is_error ? Colors.error : Colors.success
                    font.pixelSize: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                TextLabel {
                    id: telegramTitle
                    objectName: "telegramTitle"
                    x: 24
                    width: column.rowWidth
                    text: "Telegram"
                    font.pixelSize: 12
                    font.weight: 600
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                TextLabel {
                    id: telegramStatus
                    objectName: "telegramStatusLine"
                    x: 24
                    width: column.rowWidth
                    text: App.telegram_status
                    font.pixelSize: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                // Three buttons of at most 180 px, 8 px apart; what is left
                // of the row stays empty on the right.
                Item {
                    objectName: "telegramButtonRow"
                    x: 24
                    width: column.rowWidth
                    height: 24

                    readonly property real buttonWidth: Math.max(72, Math.min(180, (width - 16) / 3))

                    GreenButton {
                        objectName: "connectTelegramButton"
                        x: 0
                        width: parent.buttonWidth
                        height: 24
                        caption: "Подключить"
                        onClicked: root.connect_telegram_clicked()
                    }
                    GreenButton {
                        objectName: "disconnectTelegramButton"
                        x: parent.buttonWidth + 8
                        width: parent.buttonWidth
                        height: 24
                        caption: "Отключить"
                        onClicked: root.disconnect_telegram_clicked()
                    }
                    GreenButton {
                        objectName: "testTelegramButton"
                        x: 2 * (parent.buttonWidth + 8)
                        width: parent.buttonWidth
                        height: 24
                        caption: "Тест"
                        onClicked: root.test_telegram_clicked()
                    }
                }

                TextLabel {
                    id: telegramMessage
                    objectName: "telegramMessageLine"
                    x: 24
                    width: column.rowWidth
                    text: App.telegram_message
                    color: Colors.success
                    font.pixelSize: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        WheelScroller {
            objectName: "contentWheel"
            width: viewport.width
            height: viewport.height
            flickable: viewport
        }

        ScrollBar {
            id: verticalBar
            objectName: "verticalScrollBar"
            flickable: viewport
            x: viewport.width - 14
            height: viewport.height - (horizontalBar.shown ? 14 : 0)
        }

        ScrollBar {
            id: horizontalBar
            objectName: "horizontalScrollBar"
            flickable: viewport
            orientation: Qt.Horizontal
            y: viewport.height - 14
            width: viewport.width - (verticalBar.shown ? 14 : 0)
        }
    }

    // A field of the column: 24 px in, as wide as the rows.
    component ProfileField: TextField {
        x: 24
        width: parent ? parent.width - 48 : 0
    }
}
