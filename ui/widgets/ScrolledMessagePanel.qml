// The message of a confirmation or a progress display: a bordered 480 x 170
// box whose text wraps and scrolls vertically (bar and wheel) when long.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic

Rectangle {
    id: root

    required property string message

    implicitWidth: 480
    implicitHeight: 170
    color: Colors.white
    radius: 8
    border.width: 1
    border.color: Colors.field_border

    Flickable {
        id: view
        objectName: "messageView"
        x: 8
        y: 8
        width: 464
        height: 154
        clip: true
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: 464
        contentHeight: Math.max(messageText.implicitHeight + 4, 154)

        Basic.ScrollBar.vertical: ViewScrollBar {
            objectName: "verticalBar"
            policy: Basic.ScrollBar.AsNeeded
        }
        Basic.ScrollBar.horizontal: ViewScrollBar {
            objectName: "horizontalBar"
            policy: Basic.ScrollBar.AsNeeded
        }

        TextLabel {
            id: messageText
            objectName: "message"
            width: 464
            height: implicitHeight
            text: root.message
            color: "#4d4d4d"
            font.pixelSize: 14
            // At word boundaries, and inside a word (a long file name) wider than a line.
            wrapMode: Text.Wrap
            // The dialog's description reads it (MessageDialog).
            Accessible.role: Accessible.Paragraph
            Accessible.name: root.message
        }
    }

    WheelScroller {
        anchors.fill: view
        flickable: view
    }
}
