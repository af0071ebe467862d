// The progress display of the message dialog: a centred text above an 8 px
// track whose fill grows from the middle. 480 x 44, no input.
pragma ComponentBehavior: Bound
import QtQuick

Item {
    id: root

    required property string progress_text
    // 0..1, kept in range by its producer; a fill wider than the track is cut.
    required property real progress

    implicitWidth: 480
    implicitHeight: 44
    clip: true

    TextLabel {
        objectName: "progressText"
        width: 480
        height: 30
        text: root.progress_text
        color: "#6b6b6b"
        font.pixelSize: 12
        horizontalAlignment: Text.AlignHCenter
    }

    Rectangle {
        objectName: "track"
        y: 36
        width: 480
        height: 8
        radius: 6
        color: Colors.divider
        clip: true

        Rectangle {
            objectName: "fill"
            width: 480 * root.progress
            x: (480 - width) / 2
            height: 8
            radius: 6
            color: "#63b04b"
        }
    }
}
