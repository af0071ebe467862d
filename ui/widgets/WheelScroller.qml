// Turns the mouse wheel into scrolling of a Flickable whose content cannot be
// dragged (a non-interactive Flickable ignores the wheel): vertical, and
// sideways where the content is wider than the view. Lets every button press
// through.
import QtQuick

MouseArea {
    id: scroller

    required property Flickable flickable

    acceptedButtons: Qt.NoButton

    onWheel: wheel => {
        const f = scroller.flickable
        const range = Math.max(0, f.contentHeight - f.height)
        // 3 lines of 20 px per notch; a touchpad gives pixels.
        const delta = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 120 * 60
        f.contentY = Math.min(Math.max(f.contentY - delta, 0), range)
        const across = Math.max(0, f.contentWidth - f.width)
        const deltaX = wheel.pixelDelta.x !== 0 ? wheel.pixelDelta.x : wheel.angleDelta.x / 120 * 60
        if (across > 0 && deltaX !== 0)
            f.contentX = Math.min(Math.max(f.contentX - deltaX, 0), across)
        wheel.accepted = true
    }
}
