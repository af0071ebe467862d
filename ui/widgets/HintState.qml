// The window's one hover hint. HintButton writes every field and reads
// `visible`; TooltipBubble and the window's condition for it read the rest.
// UI thread only.
//
// Fields: anchored (bool), font_size (real), font_weight (int), max_width,
// anchor_width, anchor_x, anchor_y (real), text (string; empty: no hint),
// window_height, window_width (real), visible (bool), x, y (real: the
// pointer-based place of the bubble, window coordinates), owner (the
// HintButton that published the hint last).
pragma Singleton
import QtQuick

QtObject {
    property bool anchored: false
    property real font_size: 14
    property int font_weight: 400
    property real max_width: 420
    property real anchor_width: 0
    property real anchor_x: 0
    property real anchor_y: 0
    property string text: ""
    property real window_height: 620
    property real window_width: 900
    property bool visible: false
    property real x: 0
    property real y: 0
    property Item owner: null
}
