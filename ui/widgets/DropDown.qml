// The standard drop-down with plain-text entries, 32 px high. Its choice
// follows `boundIndex` (the holder binds it to a window property) whenever
// that value or the model changes; only a choice of the user is reported,
// through chosen(index), which the holder writes back. An index outside the
// model shows nothing chosen.
//
// The model is a list of texts: a JS array or a list model whose one role is
// `display`.
//
// Assistive technologies read the choice as its value (and its description),
// its entries as its children, and hear each new choice while it has the
// keyboard (combo_accessible.h); its name is the choice too, unless the
// holder names it with Accessible.name (the label beside it).
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic

Basic.ComboBox {
    id: root

    property int boundIndex: -1

    signal chosen(int index)

    function sync() {
        if (root.currentIndex !== root.boundIndex)
            root.currentIndex = root.boundIndex
    }

    implicitHeight: 32
    focusPolicy: Qt.StrongFocus
    onBoundIndexChanged: sync()
    onCountChanged: sync()
    onModelChanged: sync()
    onActivated: index => root.chosen(index)
    Component.onCompleted: sync()

    Connections {
        target: root.model
        ignoreUnknownSignals: true
        function onModelReset() { root.sync() }
        function onDataChanged() { root.sync() }
        function onRowsInserted() { root.sync() }
        function onRowsRemoved() { root.sync() }
    }

    Accessible.role: Accessible.ComboBox
    Accessible.name: root.displayText

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 32
        color: root.down ? Colors.pressed_surface : Colors.white
        radius: 6
        border.width: 1
        border.color: root.activeFocus ? Colors.field_focus_border : Colors.field_border
    }

    contentItem: TextLabel {
        Accessible.ignored: true
        leftPadding: 8
        text: root.displayText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    delegate: Basic.ItemDelegate {
        id: entry
        required property int index
        required property var modelData
        width: ListView.view ? ListView.view.width : root.width
        highlighted: root.highlightedIndex === entry.index
        Accessible.name: entry.modelData
        // The combo box takes a clicked entry as the user's choice.
        Accessible.onPressAction: entry.clicked()
        contentItem: TextLabel {
            Accessible.ignored: true
            text: entry.modelData
            verticalAlignment: Text.AlignVCenter
        }
    }
}
