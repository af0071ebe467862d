// The one modal dialog: a plain message, a confirmation or the progress of a
// download, on a dimmed backdrop over the page area. Generic: the holder binds
// the properties below to its own state and connects the signals; the dialog
// writes nothing back.
//
// Public: title, message, confirm_text ("Да"), cancel_text ("Нет"; empty
// gives the plain message with one button), progress_visible (progress bar
// instead of buttons; the close button is off and Enter does nothing),
// progress (0..1), progress_text, sign_in_page (over the sign-in page: 900 x
// 616 and the card at y 148; else 900 x 544 and the card at y 112); signals
// confirmed() (a confirm button, or Enter unless progress_visible),
// cancelled() (the cancel button), close_clicked() (the close button).
//
// Assistive technologies read it as a dialog named by its title and
// described by its message, whatever its length: a screen reader speaks
// both as the dialog takes the focus. The message itself reads as a
// paragraph, so that it is not read again as one of the dialog's labels.
//
// While it exists it holds the keyboard focus and takes every key, so Enter
// reaches the dialog only; the backdrop takes every press, hover and wheel
// over the page underneath and raises nothing. When it goes away the holder
// gives the focus back where it belongs.
// Not bound: in Qt 6.4 a Loader refuses to create a bound inline component
// once the dialog exists, and the panels come and go while it is open. So the
// panels reach the dialog's properties through its id.
// qmllint disable unqualified
import QtQuick
import QtQuick.Layouts

FocusScope {
    id: root

    property string title: ""
    property string message: ""
    property string confirm_text: "Да"
    property string cancel_text: "Нет"
    property bool progress_visible: false
    property real progress: 0
    property string progress_text: ""
    property bool sign_in_page: false

    signal confirmed()
    signal cancelled()
    signal close_clicked()

    readonly property bool notice_shown: root.cancel_text === "" && !root.progress_visible
    readonly property bool scrolled_shown: root.cancel_text !== "" || root.progress_visible
    readonly property bool button_row_shown: root.cancel_text !== "" && !root.progress_visible

    width: 900
    height: root.sign_in_page ? 616 : 544
    focus: true

    Component.onCompleted: root.forceActiveFocus()

    Accessible.role: Accessible.Dialog
    Accessible.name: root.title
    Accessible.description: root.message

    Keys.onPressed: event => {
        event.accepted = true
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !event.isAutoRepeat
                && !root.progress_visible)
            root.confirmed()
    }
    Keys.onShortcutOverride: event => {
        event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
    }

    Rectangle {
        objectName: "backdrop"
        width: 900
        height: root.height
        color: Colors.backdrop

        MouseArea {
            objectName: "backdropArea"
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: wheel => wheel.accepted = true
        }

        Rectangle {
            objectName: "card"
            x: 190
            y: root.sign_in_page ? 148 : 112
            width: 520
            height: 320
            color: Colors.white
            radius: 12
            border.width: 1
            border.color: Colors.card_border

            Item {
                objectName: "content"
                x: 20
                y: 20
                width: 480
                height: 280

                ColumnLayout {
                    objectName: "column"
                    width: 480
                    height: 280
                    spacing: 12

                    TextLabel {
                        objectName: "title"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumHeight: Math.ceil(titleMetrics.height)
                        clip: true
                        text: root.title
                        font.pixelSize: 18
                        font.weight: 700
                        horizontalAlignment: Text.AlignHCenter

                        FontMetrics {
                            id: titleMetrics
                            font.family: "Segoe UI"
                            font.pixelSize: 18
                            font.weight: 700
                        }
                    }

                    Loader {
                        objectName: "noticeSlot"
                        active: root.notice_shown
                        visible: active
                        Layout.preferredWidth: 480
                        Layout.preferredHeight: 170
                        sourceComponent: NoticePanel {
                            message: root.message
                            confirm_text: root.confirm_text
                            onConfirmed: root.confirmed()
                        }
                    }

                    Loader {
                        objectName: "scrolledSlot"
                        active: root.scrolled_shown
                        visible: active
                        Layout.preferredWidth: 480
                        Layout.preferredHeight: 170
                        sourceComponent: ScrolledMessagePanel {
                            message: root.message
                        }
                    }

                    Loader {
                        objectName: "progressSlot"
                        active: root.progress_visible
                        visible: active
                        Layout.preferredWidth: 480
                        Layout.preferredHeight: 44
                        sourceComponent: ProgressPanel {
                            progress_text: root.progress_text
                            progress: root.progress
                        }
                    }

                    Loader {
                        objectName: "buttonRowSlot"
                        active: root.button_row_shown
                        visible: active
                        Layout.preferredWidth: 480
                        Layout.preferredHeight: 44
                        sourceComponent: ButtonRow {
                            cancel_text: root.cancel_text
                            confirm_text: root.confirm_text
                            onCancelled: root.cancelled()
                            onConfirmed: root.confirmed()
                        }
                    }
                }

                Rectangle {
                    id: closeButton
                    objectName: "closeButton"
                    Accessible.role: Accessible.Button
                    Accessible.name: "Закрыть"
                    Accessible.onPressAction: {
                        if (!root.progress_visible)
                            root.close_clicked()
                    }
                    // Greyed, and read so, while a download runs.
                    enabled: !root.progress_visible
                    x: 468
                    y: -10
                    width: 22
                    height: 22
                    radius: 6
                    border.width: 1
                    color: root.progress_visible ? "#c5d3bd"
                         : closeArea.pressed ? Colors.green_pressed
                         : closeArea.containsMouse ? Colors.green_hover : Colors.green
                    border.color: root.progress_visible ? "#aab8a2"
                                : closeArea.pressed ? Colors.green_border_pressed
                                : closeArea.containsMouse ? Colors.green_border_hover : Colors.green_border

                    Behavior on color {
                        ColorAnimation { duration: 120; easing.type: Easing.Linear }
                    }
                    Behavior on border.color {
                        ColorAnimation { duration: 120; easing.type: Easing.Linear }
                    }

                    TextLabel {
                        width: 22
                        height: 22
                        text: "X"
                        Accessible.ignored: true
                        color: Colors.glyph
                        font.pixelSize: 12
                        font.weight: 700
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }

                    MouseArea {
                        id: closeArea
                        objectName: "closeArea"
                        width: 22
                        height: 22
                        enabled: !root.progress_visible
                        hoverEnabled: true
                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: root.close_clicked()
                    }
                }
            }
        }
    }
}
