// The one-line note that stands in a list of the ticket page while the list
// is empty: never wraps, cut without an ellipsis.
import QtQuick
import Vozor.Widgets

TextLabel {
    color: Colors.text_secondary
    font.pixelSize: 12
    clip: true
    elide: Text.ElideNone
    wrapMode: Text.NoWrap
    height: implicitHeight
}
