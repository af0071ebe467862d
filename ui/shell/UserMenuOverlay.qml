// Catches the next click below the header while the user menu is open and
// closes the menu; the click goes no further. It also takes the pointer's
// hover, so the page beneath shows no hover look or hint, and its arrow
// cursor stands over the page's own.
import QtQuick
import Vozor.App

MouseArea {
    // Not a control: it only closes the menu, which has its own entries.
    Accessible.ignored: true
    y: App.current_page === App.SignInPage ? 0 : 72
    width: 900
    height: 620 - y
    hoverEnabled: true
    onClicked: App.user_menu_open = false
}
