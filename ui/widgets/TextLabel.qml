// The plain text element of every widget and screen: "Segoe UI" in #2b2b2b,
// always plain text (texts come from the portal). Everything else is the
// holder's, through the ordinary Text properties (font.pixelSize,
// font.weight, horizontalAlignment, verticalAlignment, wrapMode, elide ...).
import QtQuick

Text {
    color: Colors.text
    font.family: "Segoe UI"
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
