// "Войти" at the right end of the header while nobody is signed in. A click
// only switches to the login form; it raises no callback.
import QtQuick
import Vozor.App

Item {
    id: root

    height: 26

    HeaderButton {
        id: button
        objectName: "signInButton"
        width: Math.min(180, Math.max(72, captionWidth))
        x: root.width - width
        caption: "Войти"
        onClicked: {
            App.user_menu_open = false
            App.current_page = App.SignInPage
            App.auth_mode = App.LoginMode
        }
    }
}
