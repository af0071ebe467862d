// The login form (auth_mode 0): login and password bound to the window, and
// sign_in raised by the button or by Enter in either field. It keeps no state
// and checks nothing.
import QtQuick
import Vozor.App
import Vozor.Widgets

Item {
    id: root

    readonly property real fieldWidth: App.auth_form_width
    readonly property real columnX: 20 + Math.max(0, (740 - fieldWidth) / 2)

    width: 780
    height: 360

    TextField {
        id: loginField
        objectName: "loginField"
        x: root.columnX
        y: 56
        width: root.fieldWidth
        placeholder: "Логин или email"
        text: App.login_name
        onEdited: value => App.login_name = value
        onAccepted: App.sign_in()
    }

    TextField {
        id: passwordField
        objectName: "passwordField"
        x: root.columnX
        y: 98
        width: root.fieldWidth
        placeholder: "Пароль"
        input_type: 1
        text: App.login_password
        onEdited: value => App.login_password = value
        onAccepted: App.sign_in()
    }

    ActionButton {
        objectName: "signInButton"
        x: root.columnX + (root.fieldWidth - width) / 2
        y: 140
        caption: "Войти"
        minimumWidth: 160
        onClicked: App.sign_in()
    }

    StatusLine {
        objectName: "statusLine"
        y: 202
        text: App.login_message
        isError: App.login_message_is_error
    }
}
