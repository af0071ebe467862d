// The one-line status text under a sign-in form: 780 wide from x 20, so its
// centred text sits 20 px right of the form's middle.
import QtQuick
import Vozor.Widgets

TextLabel {
    property bool isError: false

    x: 20
    width: 780
    height: 22
    color: isError ? Colors.error : Colors.success
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignTop
    wrapMode: Text.NoWrap
}
