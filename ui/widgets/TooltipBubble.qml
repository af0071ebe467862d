// The hover hint that a HintButton publishes in HintState: a small bubble at
// the pointer or centred above an anchor, kept 8 px inside the window. The
// window creates it while HintState.visible is true and HintState.text is not
// empty. Reads HintState only; takes no pointer or key input.
//
// Public (readonly): text_width, text_height, bubble_width, bubble_height,
// bubble_x, bubble_y.
pragma ComponentBehavior: Bound
import QtQuick

Item {
    id: root

    readonly property real text_width: label.implicitWidth
    readonly property real text_height: label.implicitHeight
    readonly property real bubble_width: Math.min(HintState.max_width, Math.max(120, root.text_width + 18))
    readonly property real bubble_height: Math.max(24, root.text_height + 8)
    readonly property real bubble_x: {
        const candidate = HintState.anchored
            ? HintState.anchor_x + (HintState.anchor_width - root.bubble_width) / 2
            : HintState.x
        return Math.min(Math.max(candidate, 8), HintState.window_width - root.bubble_width - 8)
    }
    readonly property real bubble_y: {
        const candidate = HintState.anchored
            ? HintState.anchor_y - root.bubble_height - 6
            : HintState.y
        return Math.min(Math.max(candidate, 8), HintState.window_height - root.bubble_height - 8)
    }

    width: 900
    height: 620

    Rectangle {
        objectName: "bubble"
        x: root.bubble_x
        y: root.bubble_y
        width: root.bubble_width
        height: root.bubble_height
        color: Colors.list_background
        border.width: 1
        border.color: "#cfc6b8"
        radius: 6

        TextLabel {
            id: label
            objectName: "hintText"
            x: 8
            width: root.bubble_width - 16
            height: root.bubble_height
            clip: true
            text: HintState.text
            font.pixelSize: HintState.font_size
            font.weight: HintState.font_weight
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: HintState.text
        }
    }
}
