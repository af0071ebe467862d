// The sign-in page: one card with the logo and titles, the three mode tabs
// and the form of the current auth_mode. It writes only auth_mode (on a tab
// click); the forms talk to the window themselves.
import QtQuick
import Vozor.App
import Vozor.Widgets

Item {
    id: root

    // Enter on the page sends the form in front.
    function enterPressed(): bool {
        if (App.auth_mode === App.LoginMode)
            App.sign_in()
        else if (App.auth_mode === App.RegistrationMode)
            App.register_account()
        else if (App.auth_mode === App.RecoveryMode)
            App.send_password_recovery()
        else
            return false
        return true
    }

    width: 900
    height: 616

    component ModeTab: Rectangle {
        id: tab

        required property int mode
        required property string caption
        readonly property bool selected: App.auth_mode === mode

        Accessible.role: Accessible.PageTab
        Accessible.name: tab.caption
        Accessible.checkable: true
        Accessible.checked: tab.selected
        Accessible.onPressAction: App.auth_mode = tab.mode

        width: Math.min(210, Math.max(142, tabLabel.width))
        height: 30
        radius: 10
        border.width: 1
        color: tabArea.pressed ? (selected ? Colors.action_green_pressed : Colors.green_pressed)
             : tabArea.containsMouse ? (selected ? Colors.action_green_hover : Colors.green_hover)
             : (selected ? Colors.action_green : Colors.green)
        border.color: tabArea.pressed ? Colors.green_border_pressed : tabArea.containsMouse ? Colors.green_border_hover : Colors.green_border

        Behavior on color { ColorAnimation { duration: 120 } }
        Behavior on border.color { ColorAnimation { duration: 120 } }

        TextLabel {
            id: tabLabel
            Accessible.ignored: true
            x: (tab.width - width) / 2
            y: (tab.height - height) / 2
            width: implicitWidth
            height: implicitHeight
            text: tab.caption
            color: Colors.white
            font.pixelSize: 14
            font.weight: tab.selected ? 700 : 600
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        MouseArea {
            id: tabArea
            objectName: "tabArea"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: App.auth_mode = tab.mode
        }
    }

    Rectangle {
        id: card
        objectName: "card"
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        width: 820
        height: 560
        radius: 12
        color: Colors.white
        border.width: 1
        border.color: Colors.card_border

        // Header row: the logo and the titles, centred as a pair.
        Item {
            id: headerRow
            x: 20
            y: 20
            width: 780
            height: 64

            readonly property real titlesWidth: Math.max(title.implicitWidth, subtitle.implicitWidth)
            readonly property real pairX: (width - (64 + 12 + titlesWidth)) / 2
            // The two label cells share what the 64 px leave over equally.
            readonly property real spare: Math.max(0, 64 - 2 - title.implicitHeight - subtitle.implicitHeight)

            Image {
                objectName: "logo"
                x: headerRow.pairX
                y: 0
                width: 64
                height: 64
                source: "logo.png"
                sourceSize.width: 64
                sourceSize.height: 64
                // Decorative: the title beside it names the program.
                Accessible.ignored: true
            }

            TextLabel {
                id: title
                objectName: "title"
                x: headerRow.pairX + 64 + 12
                y: 0
                width: headerRow.titlesWidth
                height: implicitHeight + headerRow.spare / 2
                text: "Vozor Help Desk"
                font.pixelSize: 22
                font.weight: 700
            }

            TextLabel {
                id: subtitle
                objectName: "subtitle"
                x: title.x
                y: title.height + 2
                width: headerRow.titlesWidth
                height: implicitHeight + headerRow.spare / 2
                text: "Вход в портал"
                color: Colors.text_secondary
                font.pixelSize: 12
            }
        }

        Rectangle {
            objectName: "divider"
            x: 20
            y: 96
            width: 780
            height: 1
            color: Colors.field_border
        }

        Item {
            objectName: "tabRow"
            x: 20
            y: 109
            width: 780
            height: 30

            Row {
                x: (parent.width - width) / 2
                spacing: 8

                ModeTab { objectName: "loginTab"; mode: 0; caption: "Вход" }
                ModeTab { objectName: "registrationTab"; mode: 1; caption: "Регистрация" }
                ModeTab { objectName: "recoveryTab"; mode: 2; caption: "Восстановление" }
            }
        }

        Rectangle {
            objectName: "formArea"
            x: 20
            y: 151
            width: 780
            height: 360
            radius: 10
            color: Colors.white
            border.width: 1
            border.color: Colors.divider
            // The forms are transparent and leave the corners empty, so a
            // rectangular clip cuts them the same as the rounded shape.
            clip: true

            Loader {
                objectName: "loginSlot"
                active: App.auth_mode === App.LoginMode
                sourceComponent: LoginForm {}
            }
            Loader {
                objectName: "registrationSlot"
                active: App.auth_mode === App.RegistrationMode
                sourceComponent: RegistrationForm {}
            }
            Loader {
                objectName: "recoverySlot"
                active: App.auth_mode === App.RecoveryMode
                sourceComponent: ForgotPasswordForm {}
            }
        }
    }
}
