// The grey note of an empty list of the new-ticket form.
import QtQuick
import Vozor.Widgets

TextLabel {
    x: 6
    y: 6
    font.pixelSize: 13
    color: Colors.note
}
