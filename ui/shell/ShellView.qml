// Everything inside the main window: the header, the content area with its
// page and dialogs, the footer, the user menu and the tooltip bubble.
//
// Each page, header control and overlay sits in a Loader that is active
// exactly while its condition holds, so only what the state selects exists
// and a page is destroyed as soon as it is left. The pages, the pickers and
// the message dialog are named by file, not by type, so their modules are
// read only when they first open and the first frame shows the sign-in page
// sooner.
import QtQuick
import Vozor.App
import Vozor.SignIn
import Vozor.Widgets

FocusScope {
    id: root

    readonly property bool onSignInPage: App.current_page === App.SignInPage

    // Gives the keyboard focus back to the Enter dispatch.
    function restoreKeyFocus() {
        keyHandler.forceActiveFocus()
    }

    // The picker in front while no message shows, or null.
    function frontPicker(): Item {
        return App.dialog_visible ? null
             : App.watcher_picker_open ? watcherPickerSlot.surface
             : App.due_date_picker_open ? dueDatePickerSlot.surface : null
    }

    // Gives the keyboard to the picker in front, else to the Enter dispatch.
    function keyFocusToFront() {
        const picker = root.frontPicker()
        if (picker)
            picker.forceActiveFocus()
        else
            root.restoreKeyFocus()
    }

    // A modal surface that closes gives the keyboard back to the item that
    // had it when the surface opened, while that item is shown and no other
    // surface lies over it.
    function giveKeyFocusBack(item: Item) {
        if (!App.dialog_visible && item !== null && item.visible && item.Window.window !== null
                && root.within(item, root.frontPicker()))
            item.forceActiveFocus()
        else
            root.keyFocusToFront()
    }

    // Whether `item` lies inside `surface`; anything does when there is none.
    function within(item: Item, surface: Item): bool {
        if (surface === null)
            return true
        for (let up = item; up !== null; up = up.parent) {
            if (up === surface)
                return true
        }
        return false
    }

    width: 900
    height: 620

    // The key handler, or a picker open in front, takes the keyboard when the
    // window is made, before the window is shown or active.
    Component.onCompleted: root.keyFocusToFront()

    Connections {
        target: App
        function onKey_focus_requested() {
            root.restoreKeyFocus()
        }
    }

    // Turns Enter into the action of whatever is in front: the message
    // dialog, an open picker, or else the current page, which handles it in
    // its own `function enterPressed(): bool` (true when it acted). It holds
    // the focus from the start; a focused text field of a page gets Enter
    // instead. A held Enter acts once: its auto-repeats are taken and do
    // nothing, so a message that opens under the key stays.
    FocusScope {
        id: keyHandler
        objectName: "keyHandler"
        x: 450
        y: 310
        focus: true

        Keys.onPressed: event => {
            // Under the message dialog Tab reaches no field of the page.
            if (App.dialog_visible && (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)) {
                event.accepted = true
                return
            }
            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                return
            event.accepted = true
            if (event.isAutoRepeat)
                return
            if (App.dialog_visible) {
                if (!App.dialog_progress_visible)
                    App.dialog_confirmed()
            } else if (App.watcher_picker_open) {
                App.close_watcher_picker()
            } else if (App.due_date_picker_open) {
                App.apply_due_date()
            } else {
                event.accepted = root.passEnterToPage()
            }
        }
    }

    // Calls enterPressed() of the page in front, when it has one.
    function passEnterToPage(): bool {
        const slot = App.current_page >= 0 && App.current_page < pageSlots.length
                   ? pageSlots[App.current_page] : null
        const page = slot ? slot.item : null
        if (!page || typeof page["enterPressed"] !== "function")
            return false
        return page["enterPressed"]() === true
    }
    // The page loaders in the order of App.current_page.
    readonly property list<Loader> pageSlots: [authScreenSlot, ticketsPageSlot, newTicketFormSlot,
        profilePageSlot, filesPageSlot, notificationsPageSlot, settingsPageSlot,
        ticketDetailPageSlot, aboutDialogSlot]

    // The header exists only off the sign-in page, which shows none.
    Loader {
        objectName: "headerSlot"
        active: !root.onSignInPage
        sourceComponent: Rectangle {
            id: headerBar
            objectName: "header"
            width: 900
            height: 72
            color: "#f4efe4"
            border.width: 1
            border.color: Colors.header_border

            Row {
                x: 10
                y: 4
                width: App.brand_block_width
                height: 64
                spacing: 6

                Image {
                    width: 64
                    height: 64
                    sourceSize.width: 64
                    sourceSize.height: 64
                    // Decoded off the UI thread: the first frame does not wait.
                    asynchronous: true
                    source: "icons/logo.svg"
                    // Decorative.
                    Accessible.ignored: true
                }

                TextLabel {
                    objectName: "organizationName"
                    width: App.brand_block_width - 70
                    height: 64
                    text: App.organization_name === "" ? "Текущая компания" : App.organization_name
                    font.pixelSize: 16
                    font.weight: 600
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }

            Rectangle {
                x: App.brand_block_width + 18
                y: 16
                width: 1
                height: 40
                color: Colors.header_border
            }

            Item {
                id: userArea
                objectName: "userArea"
                x: 900 - App.user_button_width - 4
                y: 23
                width: App.user_button_width
                height: 26

                Loader {
                    objectName: "userBarSlot"
                    anchors.fill: parent
                    active: App.signed_in
                    sourceComponent: UserBar {}
                }

                Loader {
                    objectName: "signInButtonSlot"
                    anchors.fill: parent
                    active: !App.signed_in
                    sourceComponent: SignInButton {}
                }
            }

            Rectangle {
                objectName: "rightSeparator"
                visible: App.signed_in
                x: 900 - App.user_button_width - 16
                y: 16
                width: 1
                height: 40
                color: Colors.header_border
            }

            Item {
                id: navigationArea
                objectName: "navigationArea"
                x: App.brand_block_width + 32
                y: 24
                width: App.nav_tabs_width
                height: 24

                Loader {
                    objectName: "navTabsSlot"
                    anchors.fill: parent
                    active: App.signed_in
                    sourceComponent: NavTabs {
                        onTickets_clicked: {
                            App.user_menu_open = false
                            App.show_tickets_page()
                        }
                        onNew_ticket_clicked: {
                            App.user_menu_open = false
                            App.show_new_ticket_page()
                        }
                        onProfile_clicked: {
                            App.user_menu_open = false
                            App.show_profile_page()
                        }
                        onFiles_clicked: {
                            App.user_menu_open = false
                            App.show_files_page()
                        }
                        onSettings_clicked: {
                            App.user_menu_open = false
                            App.show_settings_page()
                        }
                    }
                }
            }
        }
    }

    Item {
        id: contentArea
        objectName: "contentArea"
        y: root.onSignInPage ? 0 : 72
        width: 900
        height: root.onSignInPage ? 616 : 544

        // The 135 degree gradient: a vertical gradient on a square turned by
        // -45 degrees, as long as the diagonal extent of the area.
        Item {
            anchors.fill: parent
            clip: true

            Rectangle {
                readonly property real side: (contentArea.width + contentArea.height) / Math.SQRT2
                width: side
                height: side
                x: (contentArea.width - side) / 2
                y: (contentArea.height - side) / 2
                rotation: -45
                gradient: Gradient {
                    GradientStop { position: 0; color: "#eaf1e6" }
                    GradientStop { position: 0.65; color: "#e3eef7" }
                    GradientStop { position: 1; color: "#f6f1e6" }
                }
            }
        }

        // Pages fill the area; the pickers and the dialog place themselves.
        Loader {
            id: authScreenSlot
            objectName: "authScreenSlot"
            anchors.fill: parent
            active: App.current_page === App.SignInPage
            sourceComponent: AuthScreen {}
        }
        Loader {
            id: ticketsPageSlot
            objectName: "ticketsPageSlot"
            anchors.fill: parent
            active: App.current_page === App.TicketsPage
            source: "../Tickets/TicketsPage.qml"
        }
        Loader {
            id: newTicketFormSlot
            objectName: "newTicketFormSlot"
            anchors.fill: parent
            active: App.current_page === App.NewTicketPage
            source: "../Tickets/NewTicketForm.qml"
        }
        Loader {
            id: profilePageSlot
            objectName: "profilePageSlot"
            anchors.fill: parent
            active: App.current_page === App.ProfilePage
            source: "../Pages/ProfilePage.qml"
        }
        Loader {
            id: filesPageSlot
            objectName: "filesPageSlot"
            anchors.fill: parent
            active: App.current_page === App.FilesPage
            source: "../Pages/FilesPage.qml"
        }
        Loader {
            id: notificationsPageSlot
            objectName: "notificationsPageSlot"
            anchors.fill: parent
            active: App.current_page === App.NotificationsPage
            source: "../Pages/NotificationsPage.qml"
        }
        Loader {
            id: settingsPageSlot
            objectName: "settingsPageSlot"
            anchors.fill: parent
            active: App.current_page === App.SettingsPage
            source: "../Pages/SettingsPage.qml"
        }
        Loader {
            id: ticketDetailPageSlot
            objectName: "ticketDetailPageSlot"
            anchors.fill: parent
            active: App.current_page === App.TicketPage
            source: "../Tickets/TicketDetailPage.qml"
        }
        Loader {
            id: aboutDialogSlot
            objectName: "aboutDialogSlot"
            anchors.fill: parent
            active: App.current_page === App.AboutPage
            source: "../Pages/AboutDialog.qml"
        }

        // A picker takes the keyboard when it opens; the message dialog
        // leaves it to the logic (restore_key_focus). Each gives it back
        // when it goes.
        ModalSlot {
            id: dueDatePickerSlot
            objectName: "dueDatePickerSlot"
            open: App.due_date_picker_open
            onClosed: root.giveKeyFocusBack(focusBefore)
            source: "ShellDueDatePicker.qml"
        }

        ModalSlot {
            id: watcherPickerSlot
            objectName: "watcherPickerSlot"
            open: App.watcher_picker_open
            onClosed: root.giveKeyFocusBack(focusBefore)
            source: "ShellWatcherPicker.qml"
        }

        ModalSlot {
            objectName: "messageDialogSlot"
            open: App.dialog_visible
            onClosed: root.giveKeyFocusBack(focusBefore)
            source: "ShellMessageDialog.qml"
        }

        Item {
            objectName: "footer"
            y: contentArea.height - 18
            width: 900
            height: 18

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                height: 18
                spacing: 6

                TextLabel {
                    height: 18
                    text: "© 2026 Vozor •"
                    color: "#6e7d90"
                    font.pixelSize: 12
                    font.weight: 600
                    verticalAlignment: Text.AlignVCenter
                }

                Text {
                    height: 18
                    text: "vozor.example"
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.Link
                    Accessible.name: text
                    Accessible.onPressAction: App.open_product_site()
                    color: "#2e6bb8"
                    font.family: "Segoe UI"
                    font.pixelSize: 12
                    font.weight: 700
                    verticalAlignment: Text.AlignVCenter

                    MouseArea {
                        objectName: "siteLink"
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: App.open_product_site()
                    }
                }
            }
        }
    }

    Loader {
        objectName: "userMenuOverlaySlot"
        active: App.signed_in && App.user_menu_open
        sourceComponent: UserMenuOverlay {}
    }

    Loader {
        objectName: "userMenuSlot"
        active: App.signed_in && App.user_menu_open
        sourceComponent: UserMenu {}
    }

    Loader {
        objectName: "tooltipSlot"
        active: HintState.visible && HintState.text !== ""
        sourceComponent: TooltipBubble {}
    }
}
