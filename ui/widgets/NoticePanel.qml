// The plain message of the message dialog: the message text centred above
// one confirm button. 480 x 170.
//
// A message that does not fit the 60 px above the button moves up within the
// panel, and one taller than the 112 px above the button scrolls there, in a
// view of whole lines with its scroll bar shown, so the text never runs under
// the button and every line can be reached.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic

Item {
    id: root

    required property string message
    required property string confirm_text

    signal confirmed()

    implicitWidth: 480
    implicitHeight: 170

    FontMetrics {
        id: lineMetrics
        font: messageText.font
    }

    Flickable {
        id: messageView
        objectName: "messageView"
        readonly property real text_height: messageText.height
        readonly property real line_height: Math.max(1, messageText.lineCount > 0 ? messageText.implicitHeight / messageText.lineCount : lineMetrics.height)
        readonly property bool scrolls: text_height > 112
        // The whole lines that fit above the button.
        readonly property real view_height: Math.floor(112 / line_height) * line_height
        y: scrolls ? 0 : Math.max(0, Math.min(52, 112 - text_height))
        width: 480
        height: scrolls ? view_height : text_height
        clip: scrolls
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: 480
        contentHeight: text_height

        Basic.ScrollBar.vertical: ViewScrollBar {
            objectName: "verticalBar"
            policy: messageView.scrolls ? Basic.ScrollBar.AlwaysOn : Basic.ScrollBar.AsNeeded
        }

        TextLabel {
            id: messageText
            objectName: "message"
            // Clear of the scroll bar while it shows.
            width: messageView.scrolls ? 468 : 480
            height: implicitHeight
            text: root.message
            color: "#4d4d4d"
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            // At word boundaries, and inside a word (a long file name) wider than a line.
            wrapMode: Text.Wrap
            // The dialog's description reads it (MessageDialog).
            Accessible.role: Accessible.Paragraph
        }
    }

    WheelScroller {
        anchors.fill: messageView
        flickable: messageView
        step: messageView.line_height
    }

    DialogButton {
        objectName: "confirmButton"
        x: 170
        y: 112
        width: 140
        text: root.confirm_text
        onClicked: root.confirmed()
    }
}
