// The Controls scroll bar of the text views (the text areas and the message
// dialog's panels). Hidden from assistive technologies: they read the text
// it scrolls whole, through the view itself.
import QtQuick
import QtQuick.Controls.Basic as Basic

Basic.ScrollBar {
    Accessible.ignored: true
}
