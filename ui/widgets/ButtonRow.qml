// The two buttons of a confirmation: cancel on the left, confirm on the
// right, centred in a 480 x 44 row.
pragma ComponentBehavior: Bound
import QtQuick

Item {
    id: root

    required property string cancel_text
    required property string confirm_text

    signal cancelled()
    signal confirmed()

    implicitWidth: 480
    implicitHeight: 44

    DialogButton {
        objectName: "cancelButton"
        x: 134
        y: 7
        width: 100
        cancel_palette: true
        text: root.cancel_text
        onClicked: root.cancelled()
    }

    DialogButton {
        objectName: "confirmButton"
        x: 246
        y: 7
        width: 100
        text: root.confirm_text
        onClicked: root.confirmed()
    }
}
