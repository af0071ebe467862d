// The small menu under the user-name button. Each item closes the menu
// before it raises its callback.
import QtQuick
import Vozor.App
import Vozor.Widgets

Rectangle {
    x: 760
    y: App.current_page === App.SignInPage ? 15 : 51
    width: 136
    height: 68
    color: Colors.white
    border.width: 1
    border.color: "#cfc7ba"
    radius: 6
    Accessible.role: Accessible.PopupMenu
    Accessible.name: App.signed_in_user_label

    component MenuRow: Item {
        id: menuRow

        required property string caption

        signal clicked

        Accessible.role: Accessible.MenuItem
        Accessible.name: menuRow.caption
        Accessible.onPressAction: menuRow.clicked()

        width: 128
        height: 28

        TextLabel {
            x: 10
            width: 118
            height: 28
            text: menuRow.caption
            Accessible.ignored: true
            font.pixelSize: 13
            verticalAlignment: Text.AlignVCenter
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: menuRow.clicked()
        }
    }

    Column {
        x: 4
        y: 4

        MenuRow {
            objectName: "profileItem"
            caption: "Профиль"
            onClicked: {
                App.user_menu_open = false
                App.show_profile_page()
            }
        }
        Rectangle {
            width: 128
            height: 1
            color: "#e5e0d6"
        }
        MenuRow {
            objectName: "signOutItem"
            caption: "Выход"
            onClicked: {
                App.user_menu_open = false
                App.sign_out()
            }
        }
    }
}
