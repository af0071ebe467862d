// The modal look of both pickers: a dark backdrop over the page area that
// swallows clicks, hover and the wheel, a white card of fixed size centred in
// it, and the close glyph "X" 10 px in from the card's top and right edges,
// drawn over the card's content. The page area is 900 x 544 below the header,
// 900 x 616 on the sign-in page. A dialog for assistive technologies; the
// picker names it (Accessible.name).
//
// The picker owns the keyboard while it is open: `keyboard_item` (the frame
// unless the picker names another) takes it when the picker is made and
// whenever the frame is given it, no key goes past the frame, Tab and
// Shift+Tab go round `tab_items` and never leave the picker, and Enter
// raises enter_pressed() when no item inside took it (once for a held key:
// not on its auto-repeats). The holder gives the
// keyboard back when the picker closes.
import QtQuick
import Vozor.App
import Vozor.Widgets

Rectangle {
    id: root

    required property real cardWidth
    required property real cardHeight
    default property alias content: card.data
    readonly property alias card: card
    property Item keyboard_item: root
    property list<Item> tab_items

    signal close_clicked()
    signal enter_pressed()

    function take_keyboard() {
        root.keyboard_item.forceActiveFocus()
    }

    function move_focus(forward: bool) {
        const count = root.tab_items.length
        if (count === 0)
            return
        let at = -1
        for (let i = 0; i < count; ++i) {
            if (root.tab_items[i].activeFocus)
                at = i
        }
        const next = at < 0 ? (forward ? 0 : count - 1) : (at + (forward ? 1 : count - 1)) % count
        root.tab_items[next].forceActiveFocus(Qt.TabFocusReason)
    }

    Component.onCompleted: root.take_keyboard()
    onActiveFocusChanged: {
        if (root.activeFocus && root.keyboard_item !== root)
            root.take_keyboard()
    }

    Keys.onPressed: event => {
        event.accepted = true
        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)
            root.move_focus(event.key === Qt.Key_Tab)
        else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !event.isAutoRepeat)
            root.enter_pressed()
    }

    width: 900
    height: App.current_page === App.SignInPage ? 616 : 544
    color: Colors.backdrop
    Accessible.role: Accessible.Dialog

    MouseArea {
        objectName: "backdropArea"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    Rectangle {
        id: card
        objectName: "card"
        x: (root.width - root.cardWidth) / 2
        y: (root.height - root.cardHeight) / 2
        width: root.cardWidth
        height: root.cardHeight
        color: Colors.white
        radius: 12
        border.width: 1
        border.color: Colors.card_border
    }

    GreenButton {
        objectName: "closeGlyph"
        x: card.x + card.width - 32
        y: card.y + 10
        width: 22
        height: 22
        radius: 6
        caption: "X"
        captionSize: 12
        captionWeight: 700
        captionColor: Colors.glyph
        Accessible.name: "Закрыть"
        onClicked: root.close_clicked()
    }
}
