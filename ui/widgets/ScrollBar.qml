// The standard scroll bar of every list and scroll view: a 14 px bar with a
// track, a thumb and two arrow buttons, drawn over the view's edge.
//
// Use: give the view no dragging of its own (`interactive: false`, the wheel
// through WheelScroller) and put the bar beside it, as a later sibling so it
// lies on top:
//
//     ListView { id: list; x: 0; y: 0; width: 852; height: 420; interactive: false }
//     ScrollBar { flickable: list; x: list.width - 14; y: 0; height: list.height }
//     ScrollBar {                       // a horizontal one, if the view needs it
//         flickable: list; orientation: Qt.Horizontal
//         x: 0; y: list.height - 14; width: list.width - 14
//     }
//
// Properties:
//   flickable    (required) the Flickable or ListView it scrolls. The bar reads
//                its size, content size and offset and writes its contentY
//                (contentX when horizontal), always within [0, maximum].
//   orientation  Qt.Vertical (default) or Qt.Horizontal. The bar is 14 px
//                thick across it (set width for a vertical bar, height for a
//                horizontal one; the other side is 14 by default).
//   policy       0 shows the bar while there is something to scroll (default),
//                1 never, 2 always.
//   maximum, offset, shown, hovered: read only; the scroll range, the
//                distance scrolled, whether the bar shows, and whether the
//                pointer is over the bar.
//
// When the view's maximum shrinks below the offset (a shorter list, a smaller
// content), the bar brings the offset back to the new maximum.
pragma ComponentBehavior: Bound
import QtQuick

Item {
    id: bar

    required property Flickable flickable
    property int orientation: Qt.Vertical
    property int policy: 0

    readonly property bool vertical: bar.orientation === Qt.Vertical
    readonly property real maximum: bar.vertical
        ? bar.flickable.contentHeight - bar.flickable.height
        : bar.flickable.contentWidth - bar.flickable.width
    readonly property real offset: bar.vertical
        ? bar.flickable.contentY - bar.flickable.originY
        : bar.flickable.contentX - bar.flickable.originX
    readonly property bool shown: bar.policy === 2 || (bar.policy === 0 && bar.maximum > 0)
    readonly property bool hovered: track.containsMouse || back.containsMouse || forth.containsMouse
    // Length of the bar along its axis and of the view it scrolls.
    readonly property real length: bar.vertical ? bar.height : bar.width
    readonly property real visibleLength: bar.vertical ? bar.flickable.height : bar.flickable.width

    property real thumbLength: bar.maximum > 0
        ? Math.max(Math.min(bar.length, 16),
                   bar.visibleLength / (bar.maximum + bar.visibleLength) * (bar.length - 32))
        : 0
    Behavior on thumbLength { EaseOutAnimation { objectName: "thumb_length_animation"; duration: 150 } }

    property real thickness: bar.hovered ? 6 : 2
    Behavior on thickness { EaseOutAnimation { objectName: "thickness_animation"; duration: 150 } }

    readonly property real thumbPosition: bar.maximum > 0
        ? 16 + bar.offset / bar.maximum * (bar.length - 32 - bar.thumbLength)
        : 16

    readonly property bool dark: StylePalette.color_scheme === 1
    readonly property color thumbColor: bar.dark ? "#14ffffff" : "#73000000"
    readonly property color arrowColor: bar.dark ? "#14ffffff" : "#73000000"
    readonly property color arrowHoverColor: bar.dark ? "#c9ffffff" : "#99000000"

    width: bar.vertical ? 14 : 0
    height: bar.vertical ? 0 : 14
    visible: bar.shown

    // Moves the view to `value`, limited to [0, maximum].
    function scrollTo(value: real) {
        const limited = Math.min(Math.max(value, 0), Math.max(bar.maximum, 0))
        if (bar.vertical)
            bar.flickable.contentY = bar.flickable.originY + limited
        else
            bar.flickable.contentX = bar.flickable.originX + limited
    }

    onMaximumChanged: {
        if (bar.offset > Math.max(bar.maximum, 0))
            bar.scrollTo(bar.maximum)
    }

    Accessible.role: Accessible.ScrollBar
    Accessible.name: bar.vertical ? "Вертикальная прокрутка" : "Горизонтальная прокрутка"
    Accessible.onIncreaseAction: bar.scrollTo(bar.offset + 10)
    Accessible.onDecreaseAction: bar.scrollTo(bar.offset - 10)

    Rectangle {
        id: background
        objectName: "scroll_bar_background"
        anchors.fill: parent
        radius: 7
        border.width: 1
        border.color: "transparent"
        color: bar.hovered ? (bar.dark ? "#2c2c2c" : "#f0f0f0") : "transparent"
        clip: true

        Rectangle {
            id: thumb
            objectName: "scroll_bar_thumb"
            x: bar.vertical ? 10 - bar.thickness : bar.thumbPosition
            y: bar.vertical ? bar.thumbPosition : 10 - bar.thickness
            width: bar.vertical ? bar.thickness : bar.thumbLength
            height: bar.vertical ? bar.thumbLength : bar.thickness
            radius: bar.thickness / 2
            color: bar.thumbColor
        }

        MouseArea {
            id: track
            objectName: "scroll_bar_track"
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton

            // Maximum, offset and pointer position when the drag started.
            property real startMaximum: 0
            property real startOffset: 0
            property real startPointer: 0

            function pointer(mouse: MouseEvent): real {
                return bar.vertical ? mouse.y : mouse.x
            }

            onPressed: mouse => {
                track.startMaximum = bar.maximum
                track.startOffset = bar.offset
                track.startPointer = track.pointer(mouse)
            }
            onPositionChanged: mouse => {
                if (!track.pressed)
                    return
                if (Math.abs(track.startMaximum - bar.maximum) >= 1e-6) {
                    track.startMaximum = bar.maximum
                    track.startOffset = bar.offset
                    track.startPointer = track.pointer(mouse)
                }
                const room = bar.length - 32 - bar.thumbLength
                if (room <= 0 || bar.maximum <= 0)
                    return
                bar.scrollTo(track.startOffset
                             + (track.pointer(mouse) - track.startPointer) * bar.maximum / room)
            }
            onWheel: wheel => {
                const pixels = bar.vertical ? wheel.pixelDelta.y : wheel.pixelDelta.x
                const angle = bar.vertical ? wheel.angleDelta.y : wheel.angleDelta.x
                const delta = pixels !== 0 ? pixels : angle
                if (Math.abs(delta) < 1e-6) {
                    wheel.accepted = false
                    return
                }
                bar.scrollTo(bar.offset - delta)
                wheel.accepted = true
            }
        }

        ScrollBarArrow {
            id: back
            objectName: "scroll_bar_back"
            vertical: bar.vertical
            forward: false
            x: bar.vertical ? 3 : 4
            y: bar.vertical ? 4 : 3
            opacity: bar.hovered ? 1 : 0
            normalColor: bar.arrowColor
            hoverColor: bar.arrowHoverColor
            onStepped: bar.scrollTo(bar.offset - 10)
        }

        ScrollBarArrow {
            id: forth
            objectName: "scroll_bar_forth"
            vertical: bar.vertical
            forward: true
            x: bar.vertical ? 3 : bar.length - 10
            y: bar.vertical ? bar.length - 10 : 3
            opacity: bar.hovered ? 1 : 0
            normalColor: bar.arrowColor
            hoverColor: bar.arrowHoverColor
            onStepped: bar.scrollTo(bar.offset + 10)
        }
    }
}
