// The plain message of the message dialog: the message text centred above
// one confirm button. 480 x 170.
//
// A message that does not fit the 60 px above the button moves up within the
// panel, and one taller than the 112 px above the button scrolls there, so the
// text never runs under the button.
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

    Flickable {
        id: messageView
        objectName: "messageView"
        readonly property real textHeight: messageText.height
        y: Math.max(0, Math.min(52, 112 - textHeight))
        width: 480
        height: Math.min(textHeight, 112)
        clip: textHeight > 112
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: 480
        contentHeight: textHeight

        Basic.ScrollBar.vertical: Basic.ScrollBar {
            objectName: "verticalBar"
            policy: Basic.ScrollBar.AsNeeded
        }

        TextLabel {
            id: messageText
            objectName: "message"
            width: 480
            height: implicitHeight
            text: root.message
            color: "#4d4d4d"
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }

    WheelScroller {
        anchors.fill: messageView
        flickable: messageView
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
