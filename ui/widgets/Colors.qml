// The colours that the screens share, named once. Screen-specific shades
// stay beside their one use.
pragma Singleton
import QtQuick

QtObject {
    // Texts
    readonly property color text: "#2b2b2b"
    readonly property color text_secondary: "#6a756f"
    readonly property color placeholder: "#9b8f7d"
    readonly property color note: "#7d8a82"
    readonly property color error: "#d93025"
    readonly property color success: "#2f6b37"
    readonly property color glyph: "#111111"
    readonly property color white: "#ffffff"

    // Surfaces and lines
    readonly property color card_border: "#e0d8c9"
    readonly property color field_border: "#e6e0d5"
    readonly property color field_focus_border: "#c7bdaa"
    readonly property color divider: "#e7e0d2"
    readonly property color header_border: "#ddd4c2"
    readonly property color list_background: "#f8f6f1"
    readonly property color row_background: "#f7f4ec"
    readonly property color pressed_surface: "#f3efe6"
    readonly property color unread_row: "#fdebea"
    readonly property color highlight: "#eaf7e3"
    readonly property color backdrop: "#40000000"

    // The green buttons: background and border by state; the action buttons
    // ("Создать заявку", "Применить", "Добавить") take the darker greens.
    readonly property color green: "#66b74a"
    readonly property color green_hover: "#70c154"
    readonly property color green_pressed: "#5cab42"
    readonly property color action_green: "#59ae3c"
    readonly property color action_green_hover: "#63b944"
    readonly property color action_green_pressed: "#4f9f37"
    readonly property color green_border: "#4f9a37"
    readonly property color green_border_hover: "#478a33"
    readonly property color green_border_pressed: "#3f7a2e"
}
