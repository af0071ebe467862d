// One watcher of the open ticket: the name on one line, cut with an ellipsis
// and then shown whole in the hover hint. Raises nothing.
import QtQuick
import Vozor.Widgets

HintButton {
    id: row

    required property string name

    width: 156
    text: row.name
    font_size: 12
    own_origin: true
}
