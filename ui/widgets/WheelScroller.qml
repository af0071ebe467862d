// Turns the mouse wheel into scrolling of a Flickable whose content cannot be
// dragged (a non-interactive Flickable ignores the wheel): vertical, and
// sideways where the content is wider than the view. Lets every button press
// through. With a `step` (a line's height), the content moves up and down by
// whole steps, at least one per notch. A turn goes on to the items below when
// the area cannot scroll along any axis the turn moves along (its content
// fits there), so an inner area that fits its content leaves the turn to the
// page behind it; an area that can scroll along the turn keeps it, also at
// its end.
//
// The scroll distance is kept within [0, maximum] from the content's origin,
// which a ListView moves when rows come or go above its view.
import QtQuick

MouseArea {
    id: scroller

    required property Flickable flickable
    property real step: 0

    acceptedButtons: Qt.NoButton

    onWheel: wheel => {
        const f = scroller.flickable
        const range = Math.max(0, f.contentHeight - f.height)
        const across = Math.max(0, f.contentWidth - f.width)
        // 3 lines of 20 px per notch; a touchpad gives pixels.
        let delta = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 120 * 60
        const deltaX = wheel.pixelDelta.x !== 0 ? wheel.pixelDelta.x : wheel.angleDelta.x / 120 * 60
        if ((range <= 0 || delta === 0) && (across <= 0 || deltaX === 0)) {
            wheel.accepted = false
            return
        }
        if (scroller.step > 0 && delta !== 0)
            delta = Math.sign(delta) * Math.max(1, Math.round(Math.abs(delta) / scroller.step)) * scroller.step
        const distance = Math.min(Math.max(f.contentY - f.originY - delta, 0), range)
        f.contentY = f.originY + distance
        if (across > 0 && deltaX !== 0)
            f.contentX = f.originX + Math.min(Math.max(f.contentX - f.originX - deltaX, 0), across)
        wheel.accepted = true
    }
}
