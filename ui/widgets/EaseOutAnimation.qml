// The widgets' ease-out: a number animation along the cubic Bezier curve
// (0, 0, 0.58, 1). The holder gives the duration.
import QtQuick

NumberAnimation {
    easing.type: Easing.BezierSpline
    easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
}
