// The right end of the header while signed in: the bell with its unread
// badge, then the user-name button that opens and closes the user menu.
import QtQuick
import Vozor.App
import Vozor.Widgets

Item {
    id: root

    height: 26

    function open_notifications() {
        App.user_menu_open = false
        App.show_notifications_page()
    }

    Item {
        id: bell
        width: 24
        height: 26
        Accessible.role: Accessible.Button
        Accessible.name: App.unread_count_text === "" ? "Уведомления" : "Уведомления: " + App.unread_count_text
        Accessible.onPressAction: root.open_notifications()

        TextLabel {
            y: 1
            width: 20
            height: 20
            text: "🔔"
            Accessible.ignored: true
            font.family: "Segoe UI Emoji"
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        Loader {
            objectName: "badgeSlot"
            active: App.unread_count_text !== ""
            sourceComponent: UnreadBadge {}
        }

        // Above the badge: a click on the badge is a click on the bell.
        MouseArea {
            objectName: "bellTouch"
            anchors.fill: parent
            onClicked: root.open_notifications()
        }
    }

    Item {
        x: 24
        width: root.width - 24
        height: 26
        Accessible.role: Accessible.Button
        Accessible.name: App.signed_in_user_label
        Accessible.onPressAction: App.user_menu_open = !App.user_menu_open

        TextLabel {
            anchors.fill: parent
            text: App.signed_in_user_label
            Accessible.ignored: true
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }

        MouseArea {
            objectName: "nameTouch"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: App.user_menu_open = !App.user_menu_open
        }
    }
}
