// The widget style's colour scheme: 1 dark, 2 light. Nothing changes it, so
// the look is always the light one. `background` is the selection text colour
// of the text inputs; `foreground` the text colour of the edit menu and
// `disabled_foreground` that of its entries that cannot run.
pragma Singleton
import QtQuick

QtObject {
    property int color_scheme: 2
    readonly property color foreground: color_scheme === 1 ? "#ffffff" : "#e6000000"
    readonly property color disabled_foreground: color_scheme === 1 ? "#80ffffff" : "#61000000"
    readonly property color background: color_scheme === 1 ? "#000000" : "#ffffff"
}
