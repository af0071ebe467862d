// The password-recovery form (auth_mode 2): one field bound to
// recovery_login, and send_password_recovery raised by the button or by Enter
// in the field. The handler checks the text; the form checks nothing.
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
        objectName: "recoveryField"
        x: root.columnX
        y: 78
        width: root.fieldWidth
        placeholder: "Email или логин"
        text: App.recovery_login
        onEdited: value => App.recovery_login = value
        onAccepted: App.send_password_recovery()
    }

    ActionButton {
        objectName: "sendButton"
        x: root.columnX + (root.fieldWidth - width) / 2
        y: 120
        caption: "Отправить"
        minimumWidth: 180
        onClicked: App.send_password_recovery()
    }

    StatusLine {
        objectName: "statusLine"
        y: 188
        text: App.recovery_message
        isError: App.recovery_message_is_error
    }
}
