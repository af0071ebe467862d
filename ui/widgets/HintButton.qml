// One-line caption of fixed width that cuts an over-long text with an
// ellipsis and, while the pointer rests on a cut caption, publishes the full
// text as the window's hover hint (HintState; TooltipBubble draws it). Can
// act as a link-like label.
//
// Public: text, hint_text (published instead of the caption when not empty),
// width (every holder sets it), height (default max(20, caption height)),
// origin_x, origin_y (window position of the button's top-left corner, as the
// holder computes it), font_size (14), font_weight (400), text_color
// (#2b2b2b), clickable (hand cursor and `clicked`), anchored, anchor_x,
// anchor_y, anchor_width (bubble above that window rectangle instead of at
// the pointer), hint_max_width (420), window_width (900), window_height
// (620), own_origin (origin and anchor taken from where the button is in the
// window when the hint shows, so they follow scrolling); readonly truncated;
// signal clicked().
//
// Under a resting pointer the hint follows the caption: a new text or hint
// text is published again, a caption that stops being cut hides it and one
// that becomes cut shows it. A button that goes hides the hint it shows.
pragma ComponentBehavior: Bound
import QtQuick

Item {
    id: root

    property string text: ""
    property string hint_text: ""
    property real origin_x: 0
    property real origin_y: 0
    property real font_size: 14
    property int font_weight: 400
    property color text_color: Colors.text
    property bool clickable: false
    property bool anchored: false
    property real anchor_x: 0
    property real anchor_y: 0
    property real anchor_width: 0
    property real hint_max_width: 420
    property real window_width: 900
    property real window_height: 620
    property bool own_origin: false
    readonly property bool truncated: root.text !== "" && caption.implicitWidth > root.width

    signal clicked()

    implicitHeight: Math.max(20, caption.implicitHeight)

    function publish(pointerX: real, pointerY: real) {
        const origin = root.own_origin ? root.mapToItem(null, 0, 0) : Qt.point(root.origin_x, root.origin_y)
        HintState.visible = true
        HintState.text = root.hint_text !== "" ? root.hint_text : root.text
        HintState.x = pointerX + origin.x + 12
        HintState.y = pointerY + origin.y + 18
        HintState.anchored = root.anchored
        HintState.anchor_x = root.own_origin ? origin.x : root.anchor_x
        HintState.anchor_y = root.own_origin ? origin.y : root.anchor_y
        HintState.anchor_width = root.anchor_width
        HintState.max_width = root.hint_max_width
        HintState.font_size = root.font_size
        HintState.font_weight = root.font_weight
        HintState.window_width = root.window_width
        HintState.window_height = root.window_height
        HintState.owner = root
    }

    // Publishes again, or hides, for the pointer resting where it is.
    function follow_caption() {
        if (!area.containsMouse)
            return
        if (root.truncated)
            root.publish(area.mouseX, area.mouseY)
        else
            root.hide_if_shown()
    }
    onTruncatedChanged: root.follow_caption()
    onTextChanged: root.follow_caption()
    onHint_textChanged: root.follow_caption()

    Component.onDestruction: {
        if (HintState.owner === root && HintState.visible) {
            HintState.visible = false
            HintState.text = ""
            HintState.anchored = false
        }
    }

    function hide_if_shown() {
        if (HintState.visible) {
            HintState.visible = false
            HintState.text = ""
        }
    }

    // A clickable one is a button; otherwise its caption reads as text.
    Accessible.role: root.clickable ? Accessible.Button : Accessible.StaticText
    Accessible.name: root.text
    Accessible.description: root.hint_text
    Accessible.onPressAction: {
        if (root.clickable)
            root.clicked()
    }

    TextLabel {
        id: caption
        objectName: "caption"
        Accessible.ignored: true
        width: root.width
        height: root.height
        text: root.text
        color: root.text_color
        font.pixelSize: root.font_size
        font.weight: root.font_weight
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    MouseArea {
        id: area
        objectName: "pointerArea"
        // Not a control of its own: the hint follows the pointer; a click
        // is the button's, which assistive technologies press directly.
        Accessible.ignored: true
        width: root.width
        height: root.height
        hoverEnabled: true
        cursorShape: root.clickable ? Qt.PointingHandCursor : Qt.ArrowCursor

        onContainsMouseChanged: {
            if (area.containsMouse && root.truncated)
                root.publish(area.mouseX, area.mouseY)
            else
                root.hide_if_shown()
        }
        onPositionChanged: mouse => {
            if (!area.pressed)
                return
            if (root.truncated)
                root.publish(mouse.x, mouse.y)
            else
                root.hide_if_shown()
        }
        onClicked: {
            if (HintState.visible) {
                HintState.visible = false
                HintState.text = ""
                HintState.anchored = false
            }
            if (root.clickable)
                root.clicked()
        }
    }
}
