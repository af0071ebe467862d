// The registration form (auth_mode 1): seven fields bound to the window, and
// register_account raised by the button or by Enter in any field. The rows
// need 390 px of the 360, so the status line runs 10 px past the bottom edge,
// where the frame's form area cuts it.
import QtQuick
import Vozor.App
import Vozor.Widgets

Item {
    id: root

    readonly property real fieldWidth: App.auth_form_width
    readonly property real columnX: 20 + Math.max(0, (740 - fieldWidth) / 2)

    width: 780
    height: 360

    component RegistrationField: TextField {
        required property int row
        x: 20 + Math.max(0, (740 - App.auth_form_width) / 2)
        y: 30 + row * 40
        width: App.auth_form_width
        onAccepted: App.register_account()
    }

    RegistrationField {
        objectName: "loginField"
        row: 0
        placeholder: "Логин"
        text: App.registration_login
        onEdited: value => App.registration_login = value
    }
    RegistrationField {
        objectName: "emailField"
        row: 1
        placeholder: "Email"
        text: App.registration_email
        onEdited: value => App.registration_email = value
    }
    RegistrationField {
        objectName: "displayNameField"
        row: 2
        placeholder: "Имя"
        text: App.registration_display_name
        onEdited: value => App.registration_display_name = value
    }
    RegistrationField {
        objectName: "phoneField"
        row: 3
        placeholder: "Телефон"
        text: App.registration_phone
        onEdited: value => App.registration_phone = value
    }
    RegistrationField {
        objectName: "innField"
        row: 4
        placeholder: "ИНН организации"
        text: App.registration_inn
        onEdited: value => App.registration_inn = value
    }
    RegistrationField {
        objectName: "passwordField"
        row: 5
        placeholder: "Пароль"
        input_type: 1
        text: App.registration_password
        onEdited: value => App.registration_password = value
    }
    RegistrationField {
        objectName: "passwordRepeatField"
        row: 6
        placeholder: "Повтор пароля"
        input_type: 1
        text: App.registration_password_repeat
        onEdited: value => App.registration_password_repeat = value
    }

    ActionButton {
        objectName: "registerButton"
        x: root.columnX + (root.fieldWidth - width) / 2
        y: 310
        caption: "Зарегистрироваться"
        minimumWidth: 220
        onClicked: App.register_account()
    }

    StatusLine {
        objectName: "statusLine"
        y: 348
        text: App.registration_message
        isError: App.registration_message_is_error
    }
}
